// What a package handed over to oxel-install leaves behind: the install request naming it, and a
// launch request for oxel-install with oxel-config to fall back on.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "oxeldj/platform/odj_platform.h"
#include "oxeldj/system/installer/odj_installer.h"
#include "oxeldj/system/registry/odj_registry.h"

// The request's 512 bytes for a package: its path, a NUL, zeros.
inline std::string odj_test_install_req_for(const std::string &package) {
    std::string request(ODJ_INSTALL_REQ_SIZE, '\0');
    return request.replace(0, package.size(), package);
}

inline void odj_test_expect_handed_over(const std::string &package) {
    std::ifstream in(odj_path(ODJ_INSTALL_REQ), std::ios::binary);
    const std::string request((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(request, odj_test_install_req_for(package));
    const odj_launch_req_t *req = odj_registry_load_launch_req(ODJ_REGISTRY_NEW_LAUNCH_REQ);
    ASSERT_NE(req, nullptr) << "a launch request is committed";
    EXPECT_STREQ(req->app_install.registry_name, "oxel-install");
    EXPECT_STREQ(req->fallback_install.registry_name, "oxel-config");
}

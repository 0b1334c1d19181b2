// The install request: the package the installer program is to install, as a 512-byte image.
#include "oxeldj/system/installer/odj_installer.h"

#include "oxeldj/platform/odj_platform.h"
#include "oxeldj/system/odj_fs.h"
#include "oxeldj/system/registry/odj_registry.h"

#include <cstdio>
#include <cstring>

bool odj_install_req_write(const char *package_path) {
    if (!package_path) return false;
    // A path that does not fit whole is refused: a cut one could name another package.
    const size_t length = std::strlen(package_path);
    if (length >= ODJ_INSTALL_REQ_SIZE) return false;
    odj_install_req_t req{};
    std::memcpy(req.path, package_path, length);
    return odj_fs_write_file_atomically(odj_path(ODJ_INSTALL_REQ).c_str(), &req, sizeof req) == ODJ_HEALTH_STATUS_OKAY;
}

bool odj_install_req_read(odj_install_req_t *out) {
    if (!out) return false;
    const bool whole =
        odj_registry_read_record(odj_path(ODJ_INSTALL_REQ).c_str(), out, sizeof *out) == ODJ_HEALTH_STATUS_UNKNOWN;
    out->path[sizeof out->path - 1] = '\0';
    return whole;
}

void odj_install_req_remove() { std::remove(odj_path(ODJ_INSTALL_REQ).c_str()); }

bool odj_install_req_hand_over(const char *package_path) {
    if (!odj_install_req_write(package_path)) return false;
    odj_launch_req_t *req = odj_registry_create_launch_req("oxel-install", "oxel-config");
    odj_registry_commit_launch_req(req);
    odj_registry_free_launch_req(req);
    return true;
}

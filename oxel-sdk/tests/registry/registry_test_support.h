// Registry tests: a fresh root and registry per test, and records made to order.
#pragma once

#include "oxeldj/system/odj_generation.h"
#include "oxeldj/system/registry/odj_registry.h"
#include "support/odj_test_package.h"
#include "support/odj_test_root.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

class RegistryTest : public OdjRootTest {
protected:
    void SetUp() override {
        OdjRootTest::SetUp();
        odj_registry_reset_for_test();
        odj_set_sdk_generation(ODJ_SDK_GEN_CURRENT);
    }
    void TearDown() override {
        odj_registry_reset_for_test();
        odj_set_sdk_generation(ODJ_SDK_GEN_CURRENT);
        OdjRootTest::TearDown();
    }

    static odj_install_t install(const char *name, const char *category = "music") {
        odj_install_t r = odj_test_install_record(name, std::string("/usr/bin/") + name, category);
        std::snprintf(r.display_name, sizeof r.display_name, "App %s", name);
        return r;
    }
    static std::string image(const void *record, size_t size) {
        return std::string(static_cast<const char *>(record), size);
    }
    // Writes a record file under the install folder as raw bytes.
    void put_install_file(const std::string &file_name, const odj_install_t &r, size_t size = sizeof(odj_install_t)) {
        write_file(std::string(ODJ_REGISTRY_INSTALL_DIR) + "/" + file_name, image(&r, size));
    }
};

// Little-endian bytes of a 32-bit value, as the records store them.
inline std::string le32(uint32_t v) {
    std::string s(4, '\0');
    for (int i = 0; i < 4; ++i) s[size_t(i)] = char((v >> (8 * i)) & 0xff);
    return s;
}

// Writes the fuzzers' first corpus into <dir>/registry and <dir>/package: whole and damaged record
// images, and packages made the way the installer's tests make them.
#include "oxeldj/system/registry/odj_registry_records.h"
#include "support/odj_test_package.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

void put(const fs::path &path, const void *data, size_t size) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(static_cast<const char *>(data), std::streamsize(size));
}

void registry_seeds(const fs::path &dir) {
    fs::create_directories(dir);
    const odj_install_t app = odj_test_install_record("app", "/usr/bin/app");
    put(dir / "install", &app, sizeof app);
    put(dir / "install-short", &app, 3000);
    const odj_install_t outside = odj_test_install_record("app", "/usr/bin/../etc", "music");
    put(dir / "install-outside", &outside, sizeof outside);
    odj_launch_req_t req{};
    req.app_install = app;
    req.fallback_install = odj_test_install_record("tool", "/usr/bin/tool");
    put(dir / "launch-req", &req, sizeof req);
    odj_os_sysreg_t os{};
    std::snprintf(os.display_name, sizeof os.display_name, "OS");
    std::snprintf(os.version_major, sizeof os.version_major, "1");
    std::snprintf(os.version_build_desc, sizeof os.version_build_desc, "seed");
    os.installer_props.valid = true;
    put(dir / "os", &os, sizeof os);
    const std::string unterminated(sizeof(odj_launch_req_t), 'A');
    put(dir / "unterminated", unterminated.data(), unterminated.size());
}

void package_seed(const fs::path &path, const odj_test_package &package) {
    const std::vector<unsigned char> bytes = odj_test_package_bytes(package);
    put(path, bytes.data(), bytes.size());
}

void package_seeds(const fs::path &dir) {
    fs::create_directories(dir);
    const odj_test_package whole = odj_test_package_of(
        "app", "/usr/bin/app",
        {{"app", "#!/bin/sh\n"}, {"res/data.bin", std::string(300, 'd')}, {"/usr/bin/app/lib/x.so", "elf"}});
    package_seed(dir / "whole", whole);
    odj_test_package same_name = odj_test_package_of("app", "/usr/bin/app", {{"a/run", "one"}, {"b/run", "two"}});
    package_seed(dir / "same-name", same_name);
    odj_test_package climbing =
        odj_test_package_of("app", "/usr/bin/app", {{"../other/x", "out"}, {"/etc/passwd", "pw"}});
    package_seed(dir / "climbing", climbing);
    odj_test_package cut = whole;
    cut.truncate_to = 12000;
    package_seed(dir / "truncated", cut);
    odj_test_package wrapping = whole;
    wrapping.binary_length = 0x7fffffff;
    package_seed(dir / "wrapping", wrapping);
    odj_test_package outside = odj_test_package_of("app", "/usr/bin/../etc", {{"x", "y"}});
    package_seed(dir / "outside", outside);
}

}  // namespace

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s DIR\n", argv[0]);
        return 2;
    }
    const fs::path dir = argv[1];
    registry_seeds(dir / "registry");
    package_seeds(dir / "package");
    return 0;
}

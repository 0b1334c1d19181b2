// Reading the registry's raw record images, and making what was read safe to use.
#include "oxeldj/system/registry/odj_registry_records.h"

#include <cstdio>
#include <cstring>

namespace {

// A field read from a file may fill its width without a terminator.
template <size_t N>
void terminate(char (&text)[N]) {
    text[N - 1] = '\0';
}

// A stored flag byte may hold any value; reading it as a bool before it is 0 or 1 is undefined.
void normalise(bool &flag) {
    unsigned char byte;
    std::memcpy(&byte, &flag, 1);
    flag = byte != 0;
}

}  // namespace

odj_health_status_t odj_registry_read_record(const char *path, void *out, size_t size) {
    std::memset(out, 0, size);
    std::FILE *f = path ? std::fopen(path, "rb") : nullptr;
    if (!f) return ODJ_HEALTH_STATUS_NO_REG_RECORD;
    const size_t got = std::fread(out, 1, size, f);
    std::fclose(f);
    return got == size ? ODJ_HEALTH_STATUS_UNKNOWN : ODJ_HEALTH_STATUS_BAD_REG_RECORD;
}

void odj_registry_sanitize_record(odj_install_t *install) {
    terminate(install->registry_name);
    terminate(install->display_name);
    terminate(install->short_name);
    terminate(install->description);
    terminate(install->category);
    terminate(install->uuid);
    terminate(install->bin_dir);
    terminate(install->version.desc);
    normalise(install->protected_);
    install->next = nullptr;
    install->prev = nullptr;
}

void odj_registry_sanitize_record(odj_launch_req_t *req) {
    odj_registry_sanitize_record(&req->app_install);
    odj_registry_sanitize_record(&req->fallback_install);
}

void odj_registry_sanitize_record(odj_os_sysreg_t *sysreg) {
    terminate(sysreg->display_name);
    terminate(sysreg->short_name);
    terminate(sysreg->uuid);
    terminate(sysreg->description);
    terminate(sysreg->version_major);
    terminate(sysreg->version_minor);
    terminate(sysreg->version_hotfix);
    terminate(sysreg->version_build);
    terminate(sysreg->version_build_desc);
    terminate(sysreg->bootloader_img);
    terminate(sysreg->bootloader_sum);
    terminate(sysreg->linux_img);
    terminate(sysreg->linux_sum);
    terminate(sysreg->rootfs_img);
    terminate(sysreg->rootfs_sum);
    normalise(sysreg->installer_props.valid);
    normalise(sysreg->installer_props.has_bootloader);
    normalise(sysreg->installer_props.has_linux);
    normalise(sysreg->installer_props.has_rootfs);
}

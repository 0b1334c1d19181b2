// The OS release record, read for display. The earlier generation keeps it in the install record's
// layout, with integer version fields; the current one in its own layout, with version texts.
#include "oxeldj/system/registry/odj_registry.h"

#include "oxeldj/platform/odj_platform.h"
#include "oxeldj/system/odj_generation.h"

#include <cstdio>
#include <string>

namespace {

constexpr size_t kNameOut = 128;
constexpr size_t kShortOut = 64;
constexpr size_t kInstallOut = 128;

bool earlier_layout() { return odj_sdk_generation() != ODJ_SDK_GEN_CURRENT; }

// The record in the current layout; false when there is no file.
bool read_current(odj_os_sysreg_t *out) {
    const std::string path = odj_path(ODJ_REGISTRY_OS_SYSREG);
    if (odj_registry_read_record(path.c_str(), out, sizeof *out) == ODJ_HEALTH_STATUS_NO_REG_RECORD) return false;
    odj_registry_sanitize_record(out);
    return true;
}

// The record in the earlier generation's layout; false when there is no file.
bool read_earlier(odj_install_t *out) {
    const std::string path = odj_path(ODJ_REGISTRY_OS_SYSREG);
    if (odj_registry_read_record(path.c_str(), out, sizeof *out) == ODJ_HEALTH_STATUS_NO_REG_RECORD) return false;
    odj_registry_sanitize_record(out);
    return true;
}

}  // namespace

odj_error_type_t odj_registry_put_os_sysreg(odj_os_sysreg_t *out) {
    if (!out || !read_current(out)) return ODJ_ERROR_BAD_REG_RECORD;
    return ODJ_ERROR_OKAY;
}

void odj_registry_put_system_display_name_str(char *out) {
    if (!out) return;
    if (earlier_layout()) {
        odj_install_t r;
        if (read_earlier(&r)) std::snprintf(out, kNameOut, "%s", r.display_name);
        return;
    }
    odj_os_sysreg_t r;
    if (read_current(&r)) std::snprintf(out, kNameOut, "%s", r.display_name);
}

void odj_registry_put_system_build_desc_str(char *out) {
    if (!out) return;
    if (earlier_layout()) {
        odj_install_t r;
        if (read_earlier(&r)) std::snprintf(out, kShortOut, "%s", r.version.desc);
        return;
    }
    odj_os_sysreg_t r;
    if (read_current(&r)) std::snprintf(out, kShortOut, "%s", r.version_build_desc);
}

void odj_registry_put_system_version_str(char *out) {
    if (!out) return;
    if (earlier_layout()) {
        odj_install_t r;
        if (read_earlier(&r)) {
            std::snprintf(out, kShortOut, "%d.%d.%d r%d", int(r.version.major), int(r.version.minor),
                          int(r.version.hotfix), int(r.version.build));
        }
        return;
    }
    odj_os_sysreg_t r;
    if (read_current(&r)) {
        std::snprintf(out, kShortOut, "%s.%s.%s r%s", r.version_major, r.version_minor, r.version_hotfix,
                      r.version_build);
    }
}

void odj_registry_put_system_install_str(char *out) {
    if (!out) return;
    if (earlier_layout()) {
        odj_install_t r;
        if (read_earlier(&r)) {
            std::snprintf(out, kInstallOut, "%s  (%d.%d.%d)", r.version.desc, int(r.version.major),
                          int(r.version.minor), int(r.version.hotfix));
        }
        return;
    }
    // Read in the layout the current OS installer writes, so the version is the record's own.
    odj_os_sysreg_t r;
    if (read_current(&r)) {
        std::snprintf(out, kInstallOut, "%s  (%s.%s.%s)", r.version_build_desc, r.version_major, r.version_minor,
                      r.version_hotfix);
    }
}

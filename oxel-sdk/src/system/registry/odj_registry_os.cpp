// The OS release record, read for display. The earlier generation keeps it in the install record's
// layout, with integer version fields; the current one in its own layout, with version texts.
#include "oxeldj/system/registry/odj_registry.h"

#include "oxeldj/platform/odj_platform.h"
#include "oxeldj/system/odj_generation_profile.h"

#include <cstdarg>
#include <cstdio>
#include <optional>
#include <string>

namespace {

constexpr size_t kNameOut = 128;
constexpr size_t kShortOut = 64;
constexpr size_t kInstallOut = 128;

// What the pages show of the record, whichever layout it has.
struct os_texts {
    std::string display_name, build_desc, version, install;
};

std::string format(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
std::string format(const char *fmt, ...) {
    char buf[kInstallOut];
    va_list args;
    va_start(args, fmt);
    std::vsnprintf(buf, sizeof buf, fmt, args);
    va_end(args);
    return buf;
}

// Reads the record whole or in part (what is missing reads as zeros); false when there is no file.
template <typename R>
bool read_layout(R *out) {
    const std::string path = odj_path(ODJ_REGISTRY_OS_SYSREG);
    if (odj_registry_read_record(path.c_str(), out, sizeof *out) == ODJ_HEALTH_STATUS_NO_REG_RECORD) return false;
    odj_registry_sanitize_record(out);
    return true;
}

std::optional<os_texts> read_os_texts() {
    if (odj_generation_profile().system.os_registry_install_layout) {
        odj_install_t r;
        if (!read_layout(&r)) return std::nullopt;
        const odj_version_t &v = r.version;
        return os_texts{r.display_name, v.desc,
                        format("%d.%d.%d r%d", int(v.major), int(v.minor), int(v.hotfix), int(v.build)),
                        format("%s  (%d.%d.%d)", v.desc, int(v.major), int(v.minor), int(v.hotfix))};
    }
    // The install string, too, is read in the layout the current OS installer writes, so its
    // version is the record's own.
    odj_os_sysreg_t r;
    if (!read_layout(&r)) return std::nullopt;
    return os_texts{r.display_name, r.version_build_desc,
                    format("%s.%s.%s r%s", r.version_major, r.version_minor, r.version_hotfix, r.version_build),
                    format("%s  (%s.%s.%s)", r.version_build_desc, r.version_major, r.version_minor, r.version_hotfix)};
}

void put_text(char *out, size_t size, std::string os_texts::*field) {
    if (!out) return;
    if (const std::optional<os_texts> texts = read_os_texts())
        std::snprintf(out, size, "%s", ((*texts).*field).c_str());
}

}  // namespace

odj_error_type_t odj_registry_put_os_sysreg(odj_os_sysreg_t *out) {
    if (!out || !read_layout(out)) return ODJ_ERROR_BAD_REG_RECORD;
    return ODJ_ERROR_OKAY;
}

void odj_registry_put_system_display_name_str(char *out) { put_text(out, kNameOut, &os_texts::display_name); }

void odj_registry_put_system_build_desc_str(char *out) { put_text(out, kShortOut, &os_texts::build_desc); }

void odj_registry_put_system_version_str(char *out) { put_text(out, kShortOut, &os_texts::version); }

void odj_registry_put_system_install_str(char *out) { put_text(out, kInstallOut, &os_texts::install); }

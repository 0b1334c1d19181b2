// The registry's records. Each file under /etc/registry is the raw image of one of these structures,
// written and read whole in the machine's byte order (little-endian), with no header, tag or
// checksum; the launcher outside the system reads the same bytes. The layouts are pinned below:
// a changed field breaks every record already on a console.
#pragma once

#include "oxeldj/system/odj_error.h"

#include <cstddef>
#include <cstdint>

typedef struct {
    int32_t major;
    int32_t minor;
    int32_t hotfix;
    int32_t build;
    char desc[64];  // version text
} odj_version_t;

// One installed application: /etc/registry/install/<registry_name>.
typedef struct odj_install_t {
    char registry_name[256];  // the record's file name, and the name launch requests use
    char display_name[128];
    char short_name[16];
    char description[1024];
    char category[32];  // "music", "util"
    char uuid[32];
    char bin_dir[2048];  // the folder holding the application's files
    odj_version_t version;
    // An odj_health_status_t. Held as the stored integer so that whatever a file holds reads safely.
    int32_t health;
    // The record's "protected" flag (the word is reserved in C++): a protected application is never
    // removed.
    bool protected_;
    // In-memory list links. Their stored bytes mean nothing; every reader sets them to NULL.
    struct odj_install_t *next;
    struct odj_install_t *prev;
} odj_install_t;

// What an application asks the launcher to start next (and the boot request, of the same layout).
// The applications write health, crash_count and launch_timestamp as 0: they are the launcher's.
typedef struct {
    odj_install_t app_install;
    odj_install_t fallback_install;  // all zero when there is none
    int32_t health;                  // an odj_health_status_t
    int32_t crash_count;
    uint64_t launch_timestamp;
} odj_launch_req_t;

typedef struct {
    bool valid;
    bool has_bootloader;
    bool has_linux;
    bool has_rootfs;
} odj_os_installer_props_t;

// The OS release record, written by the OS installer; every text field is NUL-terminated.
typedef struct {
    char display_name[128];
    char short_name[16];
    char uuid[64];
    char description[1024];
    char version_major[8];  // the version numbers, as texts
    char version_minor[8];
    char version_hotfix[8];
    char version_build[8];
    char version_build_desc[64];
    char bootloader_img[256];  // image file name
    char bootloader_sum[256];  // its CRC-32 checksum text
    char linux_img[256];
    char linux_sum[256];
    char rootfs_img[256];
    char rootfs_sum[256];
    odj_os_installer_props_t installer_props;
} odj_os_sysreg_t;

inline constexpr size_t ODJ_INSTALL_RECORD_SIZE = 3640;
inline constexpr size_t ODJ_LAUNCH_REQ_RECORD_SIZE = 7296;
inline constexpr size_t ODJ_OS_SYSREG_RECORD_SIZE = 2868;

static_assert(sizeof(int32_t *) == 8, "the records hold 8-byte links");
static_assert(sizeof(odj_install_t) == ODJ_INSTALL_RECORD_SIZE);
static_assert(offsetof(odj_install_t, registry_name) == 0);
static_assert(offsetof(odj_install_t, display_name) == 256);
static_assert(offsetof(odj_install_t, short_name) == 384);
static_assert(offsetof(odj_install_t, description) == 400);
static_assert(offsetof(odj_install_t, category) == 1424);
static_assert(offsetof(odj_install_t, uuid) == 1456);
static_assert(offsetof(odj_install_t, bin_dir) == 1488);
static_assert(offsetof(odj_install_t, version) + offsetof(odj_version_t, major) == 3536);
static_assert(offsetof(odj_install_t, version) + offsetof(odj_version_t, minor) == 3540);
static_assert(offsetof(odj_install_t, version) + offsetof(odj_version_t, hotfix) == 3544);
static_assert(offsetof(odj_install_t, version) + offsetof(odj_version_t, build) == 3548);
static_assert(offsetof(odj_install_t, version) + offsetof(odj_version_t, desc) == 3552);
static_assert(offsetof(odj_install_t, health) == 3616);
static_assert(offsetof(odj_install_t, protected_) == 3620);
static_assert(offsetof(odj_install_t, next) == 3624);
static_assert(offsetof(odj_install_t, prev) == 3632);

static_assert(sizeof(odj_launch_req_t) == ODJ_LAUNCH_REQ_RECORD_SIZE);
static_assert(offsetof(odj_launch_req_t, app_install) == 0);
static_assert(offsetof(odj_launch_req_t, fallback_install) == 3640);
static_assert(offsetof(odj_launch_req_t, health) == 7280);
static_assert(offsetof(odj_launch_req_t, crash_count) == 7284);
static_assert(offsetof(odj_launch_req_t, launch_timestamp) == 7288);

static_assert(sizeof(odj_os_sysreg_t) == ODJ_OS_SYSREG_RECORD_SIZE);
static_assert(offsetof(odj_os_sysreg_t, short_name) == 128);
static_assert(offsetof(odj_os_sysreg_t, uuid) == 144);
static_assert(offsetof(odj_os_sysreg_t, description) == 208);
static_assert(offsetof(odj_os_sysreg_t, version_major) == 1232);
static_assert(offsetof(odj_os_sysreg_t, version_minor) == 1240);
static_assert(offsetof(odj_os_sysreg_t, version_hotfix) == 1248);
static_assert(offsetof(odj_os_sysreg_t, version_build) == 1256);
static_assert(offsetof(odj_os_sysreg_t, version_build_desc) == 1264);
static_assert(offsetof(odj_os_sysreg_t, bootloader_img) == 1328);
static_assert(offsetof(odj_os_sysreg_t, bootloader_sum) == 1584);
static_assert(offsetof(odj_os_sysreg_t, linux_img) == 1840);
static_assert(offsetof(odj_os_sysreg_t, linux_sum) == 2096);
static_assert(offsetof(odj_os_sysreg_t, rootfs_img) == 2352);
static_assert(offsetof(odj_os_sysreg_t, rootfs_sum) == 2608);
static_assert(offsetof(odj_os_sysreg_t, installer_props) + offsetof(odj_os_installer_props_t, valid) == 2864);
static_assert(offsetof(odj_os_sysreg_t, installer_props) + offsetof(odj_os_installer_props_t, has_bootloader) == 2865);
static_assert(offsetof(odj_os_sysreg_t, installer_props) + offsetof(odj_os_installer_props_t, has_linux) == 2866);
static_assert(offsetof(odj_os_sysreg_t, installer_props) + offsetof(odj_os_installer_props_t, has_rootfs) == 2867);

// ---- Reading and writing the images -------------------------------------------------------------
// Paths here are already rooted (odj_path).
// Reads the first `size` bytes of the file into `out` (zeroed first): NO_REG_RECORD when it is
// missing or cannot be opened, BAD_REG_RECORD when it is shorter, UNKNOWN when read whole.
[[nodiscard]] odj_health_status_t odj_registry_read_record(const char *path, void *out, size_t size);
// Makes a record read from outside safe to use: every text field ends within its width, every
// flag is 0 or 1, and the links are NULL. The field's bytes are otherwise kept.
void odj_registry_sanitize_record(odj_install_t *install);
void odj_registry_sanitize_record(odj_launch_req_t *req);
void odj_registry_sanitize_record(odj_os_sysreg_t *sysreg);
// Records are written with odj_fs_write_file_atomically, so a reader never sees a torn image.

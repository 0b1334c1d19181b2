// The OS update volume as the console reads it: an image file that a platform script mounts at
// /mnt/update, holding the new release record ("sysreg") and the images that record names, each
// with its CRC-32 and presence flag. The OS page checks an update here before it offers it, and the
// install worker checks it again before it writes anything. Paths given and kept are the system's
// ("/mnt/update/..."); the file calls root them. Any thread; the scripts and checksums block.
#pragma once

#include "oxeldj/system/registry/odj_registry_records.h"

inline constexpr const char *ODJ_OS_UPDATE_MOUNT_SCRIPT = "/root/boot/mount_reset_partition.sh";
inline constexpr const char *ODJ_OS_UPDATE_UNMOUNT_SCRIPT = "/root/boot/unmount_reset_partition.sh";
inline constexpr const char *ODJ_OS_UPDATE_DIR = "/mnt/update";
inline constexpr const char *ODJ_OS_UPDATE_SYSREG = "/mnt/update/sysreg";

// A checksum text: 8 hexadecimal digits and the terminator.
inline constexpr size_t ODJ_OS_SUM_SIZE = 9;

// The images an update may carry, in the order they are checked and installed.
typedef enum {
    ODJ_OS_IMAGE_BOOTLOADER = 0,
    ODJ_OS_IMAGE_LINUX = 1,
    ODJ_OS_IMAGE_ROOTFS = 2,
    ODJ_OS_IMAGE_COUNT = 3,
} odj_os_image_t;

// Where a release record keeps an image: its file name, its checksum and its presence flag.
typedef struct {
    const char *what;  // "bootloader", "linux img", "rootfs img": for the printed lines
    char (odj_os_sysreg_t::*name)[256];
    char (odj_os_sysreg_t::*sum)[256];
    bool odj_os_installer_props_t::*present;
} odj_os_image_fields_t;

const odj_os_image_fields_t &odj_os_image_fields(odj_os_image_t image);
bool odj_os_image_present(const odj_os_sysreg_t &record, odj_os_image_t image);
const char *odj_os_image_sum(const odj_os_sysreg_t &record, odj_os_image_t image);

// How a file compares with the checksum a record gives for it. Anything but MATCH is a mismatch.
typedef enum {
    ODJ_OS_IMAGE_CHECK_MATCH = 0,
    ODJ_OS_IMAGE_CHECK_BAD_NAME = 1,    // the record's image name is not a plain file name
    ODJ_OS_IMAGE_CHECK_BAD_SUM = 2,     // the record's checksum is not 8 hexadecimal digits
    ODJ_OS_IMAGE_CHECK_UNREADABLE = 3,  // the file is missing or cannot be read
    ODJ_OS_IMAGE_CHECK_MISMATCH = 4,
} odj_os_image_check_t;

// A file name of the update volume's own folder: not empty, no "/", not "." or "..".
bool odj_os_image_name_is_plain(const char *name);
// Exactly 8 hexadecimal digits.
bool odj_os_sum_is_well_formed(const char *sum);
// The checksum of the file at the system's path `file` against `expected`; the checksum computed
// goes to `computed` ("" when the file could not be read or the expected one is malformed, which is
// not read at all).
[[nodiscard]] odj_os_image_check_t odj_os_check_file_sum(const char *file, const char *expected,
                                                         char (&computed)[ODJ_OS_SUM_SIZE]);
// The image of `record` on the mounted update volume ("/mnt/update/<name>") against its checksum.
[[nodiscard]] odj_os_image_check_t odj_os_update_check_image(const odj_os_sysreg_t &record, odj_os_image_t image,
                                                             char (&computed)[ODJ_OS_SUM_SIZE]);

// Runs the mount script on the image file at the system's path `image_path`, as one argument:
// whether it ended with status 0.
[[nodiscard]] bool odj_os_update_mount(const char *image_path);
void odj_os_update_unmount();
// The release record of the mounted volume, read whole and made safe (text fields terminated, flags
// 0 or 1). False when it is missing or short.
[[nodiscard]] bool odj_os_update_read_record(odj_os_sysreg_t *out);
// Prints the record: "sysreg:", then its fields one a line.
void odj_os_print_sysreg(const odj_os_sysreg_t &record);

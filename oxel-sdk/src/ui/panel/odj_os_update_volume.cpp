/*
 * Finds and checks the images of an OS update. A table of member pointers maps each image to its
 * fields in the release record, so one code path serves all three. After a successful mount, a
 * caller reads the record, then checks each image it marks present: the name first, then the
 * checksum's form, then the file itself. No state is kept between calls; the record and the
 * checksum buffer belong to the caller.
 */
#include "ui/panel/odj_os_update_volume.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>

#include "oxeldj/platform/odj_platform.h"
#include "oxeldj/system/odj_fs.h"
#include "oxeldj/system/registry/odj_registry.h"

namespace os_update_volume {
namespace {

// The rows follow the enum's order because odj_os_image_fields indexes by its value without a
// range check: ODJ_OS_IMAGE_LINUX (1) must find the has_linux row.
constexpr odj_os_image_fields_t kImages[ODJ_OS_IMAGE_COUNT] = {
    {"bootloader", &odj_os_sysreg_t::bootloader_img, &odj_os_sysreg_t::bootloader_sum,
     &odj_os_installer_props_t::has_bootloader},
    {"linux img", &odj_os_sysreg_t::linux_img, &odj_os_sysreg_t::linux_sum, &odj_os_installer_props_t::has_linux},
    {"rootfs img", &odj_os_sysreg_t::rootfs_img, &odj_os_sysreg_t::rootfs_sum, &odj_os_installer_props_t::has_rootfs},
};
static_assert(std::size(kImages) == ODJ_OS_IMAGE_COUNT);

}  // namespace
}  // namespace os_update_volume

const odj_os_image_fields_t &odj_os_image_fields(odj_os_image_t image) { return os_update_volume::kImages[image]; }

bool odj_os_image_present(const odj_os_sysreg_t &record, odj_os_image_t image) {
    return record.installer_props.*(odj_os_image_fields(image).present);
}

const char *odj_os_image_sum(const odj_os_sysreg_t &record, odj_os_image_t image) {
    return record.*(odj_os_image_fields(image).sum);
}

bool odj_os_image_name_is_plain(const char *name) {
    return name && name[0] && !std::strchr(name, '/') && std::strcmp(name, ".") != 0 && std::strcmp(name, "..") != 0;
}

// The text must be terminated, as strlen runs first. Either letter case passes: "1a2B3c4D" is
// accepted, while "0x1a2b3c" has the right length but fails at the "x".
bool odj_os_sum_is_well_formed(const char *sum) {
    if (!sum || std::strlen(sum) != ODJ_OS_SUM_SIZE - 1) return false;
    for (const char *c = sum; *c; ++c)
        if (!std::isxdigit(static_cast<unsigned char>(*c))) return false;
    return true;
}

odj_os_image_check_t odj_os_check_file_sum(const char *file, const char *expected, char (&computed)[ODJ_OS_SUM_SIZE]) {
    computed[0] = '\0';
    // A malformed checksum never matches, not even the empty text of a file that cannot be read.
    if (!odj_os_sum_is_well_formed(expected)) return ODJ_OS_IMAGE_CHECK_BAD_SUM;
    if (odj_put_crc32_file_hash(odj_path(file).c_str(), computed) != 0) return ODJ_OS_IMAGE_CHECK_UNREADABLE;
    return odj_hashes_match(computed, expected) ? ODJ_OS_IMAGE_CHECK_MATCH : ODJ_OS_IMAGE_CHECK_MISMATCH;
}

odj_os_image_check_t odj_os_update_check_image(const odj_os_sysreg_t &record, odj_os_image_t image,
                                               char (&computed)[ODJ_OS_SUM_SIZE]) {
    // Emptied here too, since a bad name returns before odj_os_check_file_sum would do it, and the
    // install worker prints this buffer after any failed check.
    computed[0] = '\0';
    const char *name = record.*(odj_os_image_fields(image).name);
    // The name comes from the image being checked: it may only name a file of the volume's folder.
    if (!odj_os_image_name_is_plain(name)) return ODJ_OS_IMAGE_CHECK_BAD_NAME;
    const std::string file = std::string(ODJ_OS_UPDATE_DIR) + "/" + name;
    return odj_os_check_file_sum(file.c_str(), odj_os_image_sum(record, image), computed);
}

bool odj_os_update_mount(const char *image_path) {
    // A null path still goes to the script as one argument, an empty one.
    const int status = odj_sys_exec({ODJ_OS_UPDATE_MOUNT_SCRIPT, image_path ? image_path : ""});
    if (status != 0) std::printf("failed to mount update volume: %d\n", status);
    return status == 0;
}

void odj_os_update_unmount() { (void)odj_sys_exec({ODJ_OS_UPDATE_UNMOUNT_SCRIPT}); }

bool odj_os_update_read_record(odj_os_sysreg_t *out) {
    // ODJ_HEALTH_STATUS_UNKNOWN is the result that counts as a good read here, not an error. On
    // any other, `out` is left unsanitized and must not be used.
    if (odj_registry_read_record(odj_path(ODJ_OS_UPDATE_SYSREG).c_str(), out, sizeof *out) != ODJ_HEALTH_STATUS_UNKNOWN)
        return false;
    odj_registry_sanitize_record(out);
    return true;
}

// Each text field is printed with %s, so the record must already have its fields terminated, as
// odj_os_update_read_record leaves them.
void odj_os_print_sysreg(const odj_os_sysreg_t &r) {
    std::printf("sysreg:\n%s\n%s\n%s\n%s\n", r.display_name, r.short_name, r.uuid, r.description);
    std::printf("%s\n%s\n%s\n%s\n%s\n", r.version_major, r.version_minor, r.version_hotfix, r.version_build,
                r.version_build_desc);
    std::printf("%s\n%s\n%s\n%s\n%s\n%s\n", r.bootloader_img, r.bootloader_sum, r.linux_img, r.linux_sum, r.rootfs_img,
                r.rootfs_sum);
    std::printf("%d\n%d\n%d\n", r.installer_props.has_bootloader, r.installer_props.has_linux,
                r.installer_props.has_rootfs);
}

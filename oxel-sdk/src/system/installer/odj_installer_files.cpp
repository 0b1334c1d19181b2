// Staging the package's files and checking what was staged.
#include "oxeldj/system/installer/odj_installer.h"

#include "oxeldj/platform/odj_platform.h"
#include "oxeldj/system/odj_fs.h"
#include "system/installer/odj_installer_internal.h"

#include <cstdio>
#include <string>

namespace {

// Copies each file the manifest lists out of the package into staging, then compares the staged
// sizes with the manifest. Both passes walk the same rows through odj_installer_iterate_manifest,
// so extraction has to come first. The callbacks return nothing: a failure reaches the caller
// through the installer's `valid` flag.
struct extract_pass {
    odj_installer_t *installer;
    std::string package;  // rooted
};

// A failure here does not end the walk: later rows still get their turn, and the installer stays
// invalid.
void extract_item(const odj_installer_manifest_item_t *item, void *user_data) {
    auto &pass = *static_cast<extract_pass *>(user_data);
    odj_installer_t *installer = pass.installer;
    // Asked again for each row, since free space can change while files are being staged.
    if (!odj_installer_size_check(installer)) {
        odj_installer_fail(installer, ODJ_HEALTH_STATUS_NO_SPACE);
        return;
    }
    // blob_start counts from the start of the blob area, not of the package. The sum is made in 64
    // bits: 2000000000 + 500000000 would overflow an int32.
    const int64_t offset = int64_t(installer->data_offsets.binary_offset) + item->blob_start;
    const odj_health_status_t health = odj_fs_extract_file_from_binary(
        pass.package.c_str(), odj_path(item->extract_path).c_str(), offset, item->blob_length, true);
    if (health > ODJ_HEALTH_STATUS_OKAY) {
        odj_installer_fail(installer, health);
        std::printf("installer %s failed to extract file @: %d/%d\n", installer->path, int(item->blob_start),
                    int(item->blob_length));
    }
}

// Compares length only; the staged bytes are not read.
void validate_item(const odj_installer_manifest_item_t *item, void *user_data) {
    auto *installer = static_cast<odj_installer_t *>(user_data);
    if (odj_fs_get_size(odj_path(item->extract_path).c_str()) != item->blob_length) {
        odj_installer_fail(installer, ODJ_HEALTH_STATUS_BAD_FILESIZE);
    }
}

}  // namespace

bool odj_installer_extract_files(odj_installer_t *installer) {
    if (!installer) return false;
    std::puts("odj_installer_extract_files");
    // Nothing is staged from a package already refused.
    if (odj_installer_ready(installer)) {
        extract_pass pass{installer, odj_path(installer->path)};
        odj_installer_iterate_manifest(installer, extract_item, &pass);
    }
    std::puts("odj_installer_extract_files done");
    // Also false when the installer was refused before this call.
    return installer->valid;
}

bool odj_installer_validate_files(odj_installer_t *installer) {
    if (!installer) return false;
    std::puts("odj_installer_validate_files");
    // Validation only finds more wrong: it never makes a refused package valid again.
    if (odj_installer_ready(installer)) odj_installer_iterate_manifest(installer, validate_item, installer);
    std::printf("odj_installer_validate_files done: %d\n", int(installer->valid));
    return installer->valid;
}

// A whole installation from an arbitrary package: open, count, extract, validate, commit. Nothing
// may crash, read past the package or a field, or write outside the staging, rollback and registry
// folders and the install root.
#include "fuzz_root.h"

#include "oxeldj/system/installer/odj_installer.h"
#include "oxeldj/system/registry/odj_registry.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr const char *kPackage = "/media/internal/installers/fuzz.pkg";

void touch_item(const odj_installer_manifest_item_t *item, void *user_data) {
    *static_cast<size_t *>(user_data) += std::strlen(item->dest_path) + std::strlen(item->extract_path) +
                                         std::strlen(item->rollback_path) + size_t(item->blob_length);
}

// The folder as the tree shows it ("/usr/bin//app/" is "/usr/bin/app/"), ending in '/'.
std::string folder_prefix(const char *folder) {
    std::string prefix;
    for (const char *c = folder; *c; ++c) {
        if (*c != '/' || prefix.empty() || prefix.back() != '/') prefix += *c;
    }
    if (prefix.empty() || prefix.back() != '/') prefix += '/';
    return prefix;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    fuzz_root_init();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz_root_put(kPackage, data, size);
    // Files may go only into the folder of the application the package names.
    std::vector<std::string> allowed = {"/etc/registry/", "/etc/oxel-sdk/", "/media/internal/installers/"};
    if (odj_installer_ptr installer{odj_installer_for_filepath(kPackage)}) {
        size_t n = std::strlen(installer->install.registry_name) + std::strlen(installer->install.bin_dir);
        if (odj_registry_path_is_inside(ODJ_INSTALL_ROOT, installer->install.bin_dir)) {
            allowed.push_back(folder_prefix(installer->install.bin_dir));
        }
        n += size_t(odj_installer_file_count(installer.get()));
        odj_installer_iterate_manifest(installer.get(), touch_item, &n);
        if (odj_installer_extract_files(installer.get()) && odj_installer_validate_files(installer.get())) {
            (void)odj_installer_commit(installer.get());
        }
        volatile size_t sink = n;
        (void)sink;
    }
    fuzz_root_check(allowed);
    fuzz_root_clean({"/etc/registry", "/usr/bin", "/etc/oxel-sdk/installer", "/etc/oxel-sdk/rollback"});
    odj_registry_reset_for_test();
    return 0;
}

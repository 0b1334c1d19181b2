// Every reader of the registry's records, fed the same bytes as every record file: nothing may
// crash, read past a field or write outside the registry and the install root.
#include "fuzz_root.h"

#include "oxeldj/system/odj_generation.h"
#include "oxeldj/system/registry/odj_registry.h"

#include <cstdint>
#include <cstring>

namespace {

// Reads every text field, so that one left unterminated shows as an overflow.
size_t touch(const odj_install_t *r) {
    // Lookups can come back empty-handed for damaged input, and that counts as nothing to read.
    if (!r) return 0;
    return std::strlen(r->registry_name) + std::strlen(r->display_name) + std::strlen(r->short_name) +
           std::strlen(r->description) + std::strlen(r->category) + std::strlen(r->uuid) + std::strlen(r->bin_dir) +
           std::strlen(r->version.desc) + size_t(r->protected_);
}

size_t touch(const odj_launch_req_t *req) { return req ? touch(&req->app_install) + touch(&req->fallback_install) : 0; }

// Runs the system text readers under one SDK generation. The setting outlives the call, so the
// caller has to put the current one back.
void read_os_strings(odj_sdk_generation_t gen) {
    odj_set_sdk_generation(gen);
    char name[128] = "", desc[64] = "", version[64] = "", install[128] = "";
    odj_registry_put_system_display_name_str(name);
    odj_registry_put_system_build_desc_str(desc);
    odj_registry_put_system_version_str(version);
    odj_registry_put_system_install_str(install);
    odj_os_sysreg_t os;
    // `os` starts uninitialised, so its fields are read only after the call reports success.
    if (odj_registry_put_os_sysreg(&os) == ODJ_ERROR_OKAY) {
        volatile size_t n = std::strlen(os.rootfs_sum) + std::strlen(os.version_build) + os.installer_props.valid;
        (void)n;
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    fuzz_root_init();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    for (const char *path : {"/etc/registry/install/app", "/etc/registry/install/tool", ODJ_REGISTRY_NEW_LAUNCH_REQ,
                             ODJ_REGISTRY_NORMAL_REQ, ODJ_REGISTRY_OS_SYSREG}) {
        fuzz_root_put(path, data, size);
    }
    // Volatile, so the compiler can't drop the sums and with them the string reads they stand for.
    volatile size_t n = 0;
    odj_install_t *list = odj_registry_installs();
    for (odj_install_t *it = list; it; it = it->next) n = n + touch(it);
    if (list) {
        // Searches with the first record's own category, so the search text comes from the fuzzed
        // bytes too.
        for (odj_install_t *it = odj_registry_installs_for_category(list->category); it; it = it->next)
            n = n + touch(it);
        n = n + odj_registry_install_is_normal_req(list);
        (void)odj_registry_set_normal_req(list);
    }
    n = n + touch(odj_registry_install_for_filepath("/etc/registry/install/app"));
    // Both names match files written above, so the request is built from two records holding the
    // same bytes.
    const odj_launch_req_t *req = odj_registry_create_launch_req("app", "tool");
    n = n + touch(req);
    odj_registry_commit_launch_req(req);
    n = n + touch(odj_registry_process_new_launch_req());
    if (odj_launch_req_t *boot = odj_registry_load_launch_req(ODJ_REGISTRY_NORMAL_REQ)) {
        // Switches before reading, so the text checked is what the switch left in the request.
        odj_registry_launch_req_switch_to_fallback(boot);
        n = n + touch(boot);
    }
    read_os_strings(ODJ_SDK_GEN_CURRENT);
    read_os_strings(ODJ_SDK_GEN_EARLIER);
    // The process lives on between inputs; without this the removal below and the next input would
    // run under the earlier generation.
    odj_set_sdk_generation(ODJ_SDK_GEN_CURRENT);
    // A removal follows the record's folder: it must stay inside the install root.
    if (odj_install_t *app = odj_registry_install_for_name("app")) odj_registry_remove_install(app);

    // All of /usr/bin/ is allowed because the removal works on a folder named by the record. The
    // guard in /usr/bin-guard still catches a change just beside it.
    fuzz_root_check({"/etc/registry/", "/usr/bin/", "/etc/oxel-sdk/", "/media/internal/installers/"});
    // Empties what this input left, so that a result depends on its own bytes and can be
    // reproduced alone.
    fuzz_root_clean({"/etc/registry", "/usr/bin"});
    odj_registry_reset_for_test();
    return 0;
}

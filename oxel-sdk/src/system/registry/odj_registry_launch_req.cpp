// Launch requests (how an application hands the console to the next one) and the boot request.
#include "oxeldj/system/registry/odj_registry.h"

#include "oxeldj/platform/odj_platform.h"
#include "oxeldj/system/odj_fs.h"
#include "system/registry/odj_registry_state.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

constexpr const char *kBrickable = "ODJ Registry failed to write launch request.\nThis is a brick-able error.";

}  // namespace

// Takes a path that already went through odj_path, unlike odj_registry_write_launch_req, which
// roots its own. The health is returned and not stored in `out`.
odj_health_status_t odj_registry_read_launch_req(const char *rooted_path, odj_launch_req_t *out) {
    const odj_health_status_t health = odj_registry_read_record(rooted_path, out, sizeof *out);
    odj_registry_sanitize_record(out);
    return health;
}

// The application must have a readable record, but the fallback may be missing: its name then
// stays empty, which odj_registry_launch_req_switch_to_fallback takes as having none. The request
// is only kept in memory until it is written or committed.
odj_launch_req_t *odj_registry_create_launch_req(const char *app_install_name, const char *fallback_install_name) {
    std::puts("odj_registry_create_launch_req");
    const odj_install_t *app = odj_registry_install_for_name(app_install_name);
    if (!app) {
        std::printf("odj_registry_create_launch_req: no application named %s\n",
                    app_install_name ? app_install_name : "(null)");
        return nullptr;
    }
    odj_launch_req_t req{};
    req.app_install = *app;
    req.app_install.health = odj_result_code(ODJ_HEALTH_STATUS_UNKNOWN);
    if (const odj_install_t *fallback = odj_registry_install_for_name(fallback_install_name)) {
        req.fallback_install = *fallback;
    }
    odj_registry_sanitize_record(&req);
    std::puts("odj_registry_create_launch_req done");
    return odj_registry_keep(req);
}

int odj_registry_write_launch_req(const char *path, const odj_launch_req_t *req) {
    if (req && path) {
        odj_launch_req_t image = *req;
        odj_registry_sanitize_record(&image);  // links are written as zeros, not addresses
        if (odj_fs_write_file_atomically(odj_path(path).c_str(), &image, sizeof image) == ODJ_HEALTH_STATUS_OKAY) {
            return 1;
        }
    }
    // Reached for a null request or path as well as for a failed write.
    std::puts(kBrickable);
    return 0;
}

// Leaves the request where odj_registry_process_new_launch_req picks it up.
void odj_registry_commit_launch_req(const odj_launch_req_t *req) {
    (void)odj_registry_write_launch_req(ODJ_REGISTRY_NEW_LAUNCH_REQ, req);
}

odj_launch_req_t *odj_registry_load_launch_req(const char *path) {
    odj_launch_req_t req;
    if (odj_registry_read_launch_req(odj_path(path ? path : "").c_str(), &req) != ODJ_HEALTH_STATUS_UNKNOWN)
        return nullptr;
    req.health = odj_result_code(ODJ_HEALTH_STATUS_UNKNOWN);
    return odj_registry_keep(req);
}

// Moves a newly committed request into the place of the current one, then loads the current one.
// Without a readable new request the earlier one is loaded again.
odj_launch_req_t *odj_registry_process_new_launch_req() {
    std::puts("odj_registry_process_new_launch_req");
    const std::string fresh = odj_path(ODJ_REGISTRY_NEW_LAUNCH_REQ);
    odj_launch_req_t req;
    if (odj_registry_read_launch_req(fresh.c_str(), &req) == ODJ_HEALTH_STATUS_UNKNOWN &&
        !odj_registry_write_launch_req(ODJ_REGISTRY_LAUNCH_REQ, &req)) {
        std::puts("Registry couldn't process a new launch request.\nThis is a brick-able error.");
    }
    // Removed whether or not it could be read or copied, so a bad request is not tried again at
    // the next call. It must come after the copy, which until then is the only other place the
    // request is stored.
    std::remove(fresh.c_str());
    return odj_registry_load_launch_req(ODJ_REGISTRY_LAUNCH_REQ);
}

// Compares the registry names only, so another copy of the same install matches too.
bool odj_registry_install_is_normal_req(const odj_install_t *install) {
    if (!install) return false;
    odj_launch_req_t boot;
    if (odj_registry_read_launch_req(odj_path(ODJ_REGISTRY_NORMAL_REQ).c_str(), &boot) != ODJ_HEALTH_STATUS_UNKNOWN) {
        return false;
    }
    return std::strncmp(boot.app_install.registry_name, install->registry_name,
                        sizeof boot.app_install.registry_name) == 0;
}

// The result reports only a null install; a failed write is printed by
// odj_registry_write_launch_req.
odj_health_status_t odj_registry_set_normal_req(const odj_install_t *install) {
    std::puts("odj_registry_set_normal_req");
    if (!install) return ODJ_HEALTH_STATUS_BAD_REG_RECORD;
    // Without a whole boot request there is nothing to keep: a new one names only this application.
    odj_launch_req_t boot;
    if (odj_registry_read_launch_req(odj_path(ODJ_REGISTRY_NORMAL_REQ).c_str(), &boot) != ODJ_HEALTH_STATUS_UNKNOWN) {
        boot = odj_launch_req_t{};
    }
    // Only the application is replaced: a fallback already in the boot request is kept.
    boot.app_install = *install;
    (void)odj_registry_write_launch_req(ODJ_REGISTRY_NORMAL_REQ, &boot);
    return ODJ_HEALTH_STATUS_OKAY;
}

// Changes the request in memory; the caller writes it back. With application A and fallback B, the
// first call leaves B and no fallback. A second call then finds the empty name, keeps B and sets
// the health to ODJ_HEALTH_STATUS_NO_REG_RECORD.
void odj_registry_launch_req_switch_to_fallback(odj_launch_req_t *req) {
    if (!req) return;
    if (req->fallback_install.registry_name[0] == '\0') {
        req->health = odj_result_code(ODJ_HEALTH_STATUS_NO_REG_RECORD);
        return;
    }
    // The request now starts the fallback; a removed application is no longer named at all.
    req->app_install = req->fallback_install;
    req->fallback_install = odj_install_t{};
}

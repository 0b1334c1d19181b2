// Install records: the cached list, lookups, writing and removing.
#include "oxeldj/system/registry/odj_registry.h"

#include "oxeldj/platform/odj_platform.h"
#include "oxeldj/system/odj_fs.h"
#include "system/registry/odj_registry_state.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

odj_registry_state_t &odj_registry_state() {
    static odj_registry_state_t state;
    return state;
}

// The list head points into install_store, so both are dropped together. Pointers handed out by
// odj_registry_keep must not be used after this.
void odj_registry_reset_for_test() {
    odj_registry_state_t &state = odj_registry_state();
    state.installs = nullptr;
    state.install_store.clear();
    state.launch_req_store.clear();
}

// Stores a copy and returns its address. The list links and the callers hold such addresses, so
// the store must not move its elements as it grows.
odj_install_t *odj_registry_keep(const odj_install_t &install) {
    return &odj_registry_state().install_store.emplace_back(install);
}

odj_launch_req_t *odj_registry_keep(const odj_launch_req_t &req) {
    return &odj_registry_state().launch_req_store.emplace_back(req);
}

// The name is checked before it becomes part of a path; on false `path` is left as it was.
bool odj_registry_put_install_path(const char *name, std::string &path) {
    if (!odj_registry_name_is_valid(name)) return false;
    path = odj_path(std::string(ODJ_REGISTRY_INSTALL_DIR) + "/" + name);
    return true;
}

namespace {

// Reads a file as an install record, with the health the read gives.
odj_install_t read_install(const char *rooted_path) {
    odj_install_t install;
    const odj_health_status_t health = odj_registry_read_record(rooted_path, &install, sizeof install);
    odj_registry_sanitize_record(&install);
    // Replaces whatever health the file carried, so the field tells how this read went.
    install.health = odj_result_code(health);
    return install;
}

void push_front(odj_install_t *&head, odj_install_t *install) {
    install->prev = nullptr;
    install->next = head;
    if (head) head->prev = install;
    head = install;
}

void collect_path(const char *path, void *user_data) {
    static_cast<std::vector<std::string> *>(user_data)->emplace_back(path);
}

}  // namespace

// Scans the folder until it has found a record, then answers from the cached list; writing or
// removing an install here does not touch that list. Records that read badly are listed too, with
// their health set, so a caller has to look at it.
odj_install_t *odj_registry_installs() {
    odj_registry_state_t &state = odj_registry_state();
    if (state.installs) return state.installs;
    // The folder's order is the file system's; sorted by name, the list is the same on every run.
    std::vector<std::string> paths;
    odj_fs_scan_dir(odj_path(ODJ_REGISTRY_INSTALL_DIR).c_str(), false, nullptr, collect_path, &paths);
    std::sort(paths.begin(), paths.end());
    // Each record goes in front of the last, so the list runs in descending order: paths a, b, c
    // give c, b, a.
    for (const std::string &path : paths) push_front(state.installs, odj_registry_keep(read_install(path.c_str())));
    return state.installs;
}

// The cached list only supplies the names: each match is read again from its file and kept as a
// new copy. The copies have links of their own, so the cached list stays intact, and a record that
// can no longer be read drops out.
odj_install_t *odj_registry_installs_for_category(const char *category) {
    odj_install_t *cached = odj_registry_installs();
    if (!cached || !category) return nullptr;
    // Walked from the tail, so that the new list keeps the cached list's order.
    odj_install_t *tail = cached;
    while (tail->next) tail = tail->next;
    odj_install_t *list = nullptr;
    // With c, b, a cached, the walk meets a, b, c, and pushing each in front gives c, b, a again.
    for (odj_install_t *it = tail; it; it = it->prev) {
        if (std::strcmp(it->category, category) != 0) continue;
        if (odj_install_t *fresh = odj_registry_install_for_name(it->registry_name)) push_front(list, fresh);
    }
    return list;
}

odj_install_t *odj_registry_install_for_name(const char *name) {
    std::string path;
    if (!odj_registry_put_install_path(name, path)) return nullptr;
    odj_install_t install = read_install(path.c_str());
    // ODJ_HEALTH_STATUS_UNKNOWN is the one health accepted as a usable read, here and for launch
    // requests; any other gives null.
    if (install.health != odj_result_code(ODJ_HEALTH_STATUS_UNKNOWN)) return nullptr;
    return odj_registry_keep(install);
}

// Unlike the lookup by name, this returns a record even when the read failed, so the caller must
// check its health.
odj_install_t *odj_registry_install_for_filepath(const char *path) {
    return odj_registry_keep(read_install(odj_path(path ? path : "").c_str()));
}

// Builds the record in memory only; odj_registry_write_install puts it on disk. Null strings
// become empty ones, and a string too long for its field is cut with its terminator kept.
odj_install_t *odj_registry_create_install(const char *registry_name, const char *display_name, const char *bin_dir,
                                           const char *desc, int major, int minor, int hotfix, int build) {
    odj_install_t install{};
    std::snprintf(install.registry_name, sizeof install.registry_name, "%s", registry_name ? registry_name : "");
    std::snprintf(install.display_name, sizeof install.display_name, "%s", display_name ? display_name : "");
    std::snprintf(install.bin_dir, sizeof install.bin_dir, "%s", bin_dir ? bin_dir : "");
    std::snprintf(install.description, sizeof install.description, "%s", desc ? desc : "");
    install.version.major = major;
    install.version.minor = minor;
    install.version.hotfix = hotfix;
    install.version.build = build;
    return odj_registry_keep(install);
}

// Returns 1 once the file is written, and 0 for a null install, an invalid name or a failed write.
// The links are cleared in a copy, since the caller's record may still be part of a list.
int odj_registry_write_install(const odj_install_t *install) {
    std::string path;
    if (!install || !odj_registry_put_install_path(install->registry_name, path)) return 0;
    // The stored links mean nothing to a reader; they are written as zeros rather than addresses.
    odj_install_t image = *install;
    image.next = nullptr;
    image.prev = nullptr;
    return odj_fs_write_file_atomically(path.c_str(), &image, sizeof image) == ODJ_HEALTH_STATUS_OKAY ? 1 : 0;
}

void odj_registry_commit_install(const odj_install_t *install) { (void)odj_registry_write_install(install); }

// Deletes the install's folder and record, then mends the boot request if it names this install.
// Protected installs and invalid names are left alone. The record in memory stays, as does its
// place in the cached list.
void odj_registry_remove_install(odj_install_t *install) {
    if (!install || install->protected_) return;
    std::string record;
    if (!odj_registry_put_install_path(install->registry_name, record)) return;
    // The folder comes from a record: it is removed only when it lies inside the install root.
    if (odj_registry_path_is_inside(ODJ_INSTALL_ROOT, install->bin_dir)) {
        odj_fs_remove_dir(odj_path(install->bin_dir).c_str());
    }
    // The record goes even when the folder was outside the root and stayed.
    std::remove(record.c_str());
    odj_launch_req_t boot;
    if (odj_registry_read_launch_req(odj_path(ODJ_REGISTRY_NORMAL_REQ).c_str(), &boot) != ODJ_HEALTH_STATUS_UNKNOWN)
        return;
    // A boot request for another application needs no change; one for this install is turned to
    // its fallback and written back.
    if (std::strcmp(boot.app_install.registry_name, install->registry_name) != 0) return;
    odj_registry_launch_req_switch_to_fallback(&boot);
    (void)odj_registry_write_launch_req(ODJ_REGISTRY_NORMAL_REQ, &boot);
}

// Nothing to free: the record belongs to install_store and other lists may still link to it.
void odj_registry_free_install(odj_install_t *) {}

void odj_registry_free_launch_req(odj_launch_req_t *) {}

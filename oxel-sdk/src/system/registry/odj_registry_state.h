// The registry's process state: the cached install list and every record the registry handed out.
// The records are owned here for the life of the process (or until a test resets the registry), so
// a caller that keeps a record, or frees it, can never be left holding freed memory.
// Used by the UI thread and the installer's thread, never both at once: each field is written by
// whichever of the two calls the registry.
#pragma once

#include "oxeldj/system/registry/odj_registry_records.h"

#include <deque>
#include <string>

struct odj_registry_state_t {
    odj_install_t *installs = nullptr;  // the cached list, NULL until filled (UI or installer thread)
    // Every record handed out (UI or installer thread). Deques keep their elements in place as
    // they grow.
    std::deque<odj_install_t> install_store;
    std::deque<odj_launch_req_t> launch_req_store;
};

odj_registry_state_t &odj_registry_state();
// A registry-owned copy of the record.
odj_install_t *odj_registry_keep(const odj_install_t &install);
odj_launch_req_t *odj_registry_keep(const odj_launch_req_t &req);
// The rooted path of an install record: false when `name` is not a registry name.
bool odj_registry_put_install_path(const char *name, std::string &path);
// Reads and sanitizes a launch request (health as odj_registry_read_record gives it).
odj_health_status_t odj_registry_read_launch_req(const char *rooted_path, odj_launch_req_t *out);

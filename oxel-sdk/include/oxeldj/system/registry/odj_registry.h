// The application registry under /etc/registry: which applications are installed, which one the
// console starts at boot, and which one an application that is about to exit wants started next.
// Every hand-over of the console is: odj_registry_commit_launch_req, then exit(0); the launcher
// outside the system reads the request and starts the next application.
//
// Records handed out here belong to the registry and stay valid for the life of the process (the
// free operations do nothing). Only the UI thread and the installer's thread use the registry.
// Paths taken here are the system's (rooted inside, odj_path).
#pragma once

#include "oxeldj/system/odj_error.h"
#include "oxeldj/system/registry/odj_registry_records.h"

inline constexpr const char *ODJ_REGISTRY_INSTALL_DIR = "/etc/registry/install";
inline constexpr const char *ODJ_REGISTRY_NEW_LAUNCH_REQ = "/etc/registry/launch-req/new_launch_req";
inline constexpr const char *ODJ_REGISTRY_LAUNCH_REQ = "/etc/registry/launch-req/launch_req";
inline constexpr const char *ODJ_REGISTRY_NORMAL_REQ = "/etc/registry/boot/normal_req";
inline constexpr const char *ODJ_REGISTRY_OS_SYSREG = "/etc/registry/os/velto-os";

// ---- Install records ---------------------------------------------------------------------------
// Every record of the install folder (files not starting with "."), read on the first call with
// its health (NO_REG_RECORD, BAD_REG_RECORD or UNKNOWN) and linked through next/prev in reverse
// listing order. The list is kept and returned on every later call. NULL when there is none.
odj_install_t *odj_registry_installs();
// The cached records of `category` that still read whole, each read afresh, in reverse order of
// the cached list. NULL when none.
odj_install_t *odj_registry_installs_for_category(const char *category);
// The record of that registry name, health 0, or NULL (missing, short, or not a registry name).
odj_install_t *odj_registry_install_for_name(const char *name);
// Any file read as an install record; never NULL, its health says how the read went.
odj_install_t *odj_registry_install_for_filepath(const char *path);
odj_install_t *odj_registry_create_install(const char *registry_name, const char *display_name, const char *bin_dir,
                                           const char *desc, int major, int minor, int hotfix, int build);
// Writes the record to the install folder under its registry name, whole or not at all. A name
// that is not a registry name (odj_registry_name_is_valid) is refused. The write returns the
// number of records written (1 or 0); the commit reports nothing.
void odj_registry_commit_install(const odj_install_t *install);
int odj_registry_write_install(const odj_install_t *install);
// Nothing when protected. Otherwise removes the application's folder (only when it lies inside the
// install root, odj_registry_path_is_inside) and its record; a boot request naming it then falls back
// (odj_registry_launch_req_switch_to_fallback) and is written back.
void odj_registry_remove_install(odj_install_t *install);
void odj_registry_free_install(odj_install_t *install);
void odj_registry_free_launch_req(odj_launch_req_t *req);

// ---- Launch and boot requests ------------------------------------------------------------------
// A request for `app_install_name`, with the record of `fallback_install_name` when it has one.
// NULL when the application itself has no record: a request the launcher could not carry out is
// never made.
odj_launch_req_t *odj_registry_create_launch_req(const char *app_install_name, const char *fallback_install_name);
// Writes the request to new_launch_req, whole or not at all; a failure prints the brick-able
// message and is otherwise ignored.
void odj_registry_commit_launch_req(const odj_launch_req_t *req);
// The same to any path: 1, or 0 after the message.
int odj_registry_write_launch_req(const char *path, const odj_launch_req_t *req);
// The request at `path`, health 0, or NULL when missing or short.
odj_launch_req_t *odj_registry_load_launch_req(const char *path);
// For the launcher: promotes new_launch_req to launch_req, removes new_launch_req, and returns
// launch_req as read back (NULL when missing or short).
odj_launch_req_t *odj_registry_process_new_launch_req();
// Whether the boot request names this application.
bool odj_registry_install_is_normal_req(const odj_install_t *install);
// Makes the application the one started at boot (a new boot request when there is none).
// BAD_REG_RECORD for NULL, else OKAY (a failed write prints the brick-able message).
odj_health_status_t odj_registry_set_normal_req(const odj_install_t *install);
// When the request has a fallback, the fallback becomes the application it starts and the fallback
// is cleared; without one the request's health becomes NO_REG_RECORD.
void odj_registry_launch_req_switch_to_fallback(odj_launch_req_t *req);

// ---- The OS release record ---------------------------------------------------------------------
// The whole record into `out`: BAD_REG_RECORD when the file is missing or cannot be opened.
[[nodiscard]] odj_error_type_t odj_registry_put_os_sysreg(odj_os_sysreg_t *out);
// These leave `out` untouched when there is no record. `out` holds at least 128 bytes (display
// name), 64 (build description, version) or 128 (install string).
void odj_registry_put_system_display_name_str(char *out);
void odj_registry_put_system_build_desc_str(char *out);
void odj_registry_put_system_version_str(char *out);  // "1.2.3 r45"
void odj_registry_put_system_install_str(char *out);  // "<build description>  (1.2.3)"

// ---- Names and folders -------------------------------------------------------------------------
// Applications live in folders below this one.
inline constexpr const char *ODJ_INSTALL_ROOT = "/usr/bin";
// A registry name: 1 to 255 letters, digits, '.', '_' and '-', and not "." or "..".
bool odj_registry_name_is_valid(const char *name);
// Whether `path` is an absolute path strictly inside the absolute `folder` (both the system's),
// written without "." or ".." components, with no symbolic link on the disk from `folder` down to
// it, the entry itself included. An application's folder must be inside ODJ_INSTALL_ROOT, and
// every file a package installs inside that folder.
bool odj_registry_path_is_inside(const char *folder, const char *path);

// Tests: forget the cached list and every record handed out.
void odj_registry_reset_for_test();

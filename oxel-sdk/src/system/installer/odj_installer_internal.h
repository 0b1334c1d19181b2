// What the installer's components share.
#pragma once

#include "oxeldj/system/installer/odj_installer.h"

#include <cstdint>

// Whether the system partition's free bytes (odj_fs_sys_space) cover 3 x the blob area plus the
// manifest.
bool odj_installer_size_check(odj_installer_t *installer);
// Records a failure: the installer stays invalid from now on and `status` says why.
void odj_installer_fail(odj_installer_t *installer, odj_health_status_t status);
// Whether `length` bytes at `offset` lie inside `limit` bytes, computed in 64 bits so that no
// value a package holds can wrap around.
bool odj_installer_area_inside(int64_t offset, int64_t length, int64_t limit);
// Whether a file may be written at `dest` (the system's path): strictly inside the application's
// folder, with no symbolic link on the way.
bool odj_installer_dest_is_allowed(const odj_installer_t *installer, const char *dest);
// Closes the extracted manifest, when open.
void odj_installer_close_manifest(odj_installer_t *installer);
// Whether the installer may go on to stage, check or commit files: valid, with the package and its
// manifest open. An installer that is valid without them fails here (SYS_ERROR).
bool odj_installer_ready(odj_installer_t *installer);

// What a test runs before each change a commit makes on the disk, with the change's number (from
// 0), so that it can stop the commit there as a power loss would.
typedef void (*odj_installer_commit_step_hook_t)(int step);
void odj_installer_set_commit_step_hook(odj_installer_commit_step_hook_t hook);

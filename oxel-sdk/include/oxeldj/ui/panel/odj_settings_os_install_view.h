// The OS install view: it takes over the settings panel once an OS update has been confirmed on the
// OS page. Its worker thread checks the update's images again, backs up the recovery partition's
// images to the internal storage, installs the bootloader through a platform script, copies the new
// kernel and root file system into the recovery partition and, once every copy is in place, flags
// them for the recovery system and writes the new release record. The view shows the phase and
// ends with a dialog: a restart after a success, back to the settings root after a failure. Every
// control is swallowed while it shows. UI thread, but for the fields the worker shares (below).
#pragma once

#include <atomic>
#include <memory>
#include <thread>

#include "oxeldj/system/registry/odj_registry_records.h"
#include "oxeldj/ui/toolkit/odj_view.h"

typedef enum {
    SETTINGS_OS_INSTALL_PHASE_INIT = 0,            // the worker verifies the images while the phase is still INIT
    SETTINGS_OS_INSTALL_PHASE_VERIFY_UPDATES = 1,  // never entered
    SETTINGS_OS_INSTALL_PHASE_BACKUP_BOOTLOADER = 2,
    SETTINGS_OS_INSTALL_PHASE_BACKUP_LINUX = 3,
    SETTINGS_OS_INSTALL_PHASE_BACKUP_ROOTFS = 4,
    SETTINGS_OS_INSTALL_PHASE_COPY_BOOTLOADER = 5,
    SETTINGS_OS_INSTALL_PHASE_COPY_LINUX = 6,
    SETTINGS_OS_INSTALL_PHASE_COPY_ROOTFS = 7,
    SETTINGS_OS_INSTALL_PHASE_ERROR_REVERT = 8,  // never entered
    SETTINGS_OS_INSTALL_PHASE_SUCCESS = 9,
    SETTINGS_OS_INSTALL_PHASE_ERROR = 10,
    SETTINGS_OS_INSTALL_PHASE_DONE = 11,
} settings_os_install_phase_t;

// The view's state. The worker publishes a phase (and, before ERROR, the failure text) with release
// ordering and then raises view_needs_refresh; the view lowers the flag and reads them with acquire
// ordering. SUCCESS and ERROR are final: the worker then only unmounts the update volume and
// ends, and the view turns them into DONE.
struct settings_os_install_state_t {
    std::atomic<settings_os_install_phase_t> phase{SETTINGS_OS_INSTALL_PHASE_INIT};
    char err_str[128] = {};  // written by the worker only before it publishes ERROR
    odj_view_t *phase_label = nullptr;
    odj_view_t *error_label = nullptr;
    // The accepted update's release record: the view's own copy, read by both and written by neither.
    std::unique_ptr<const odj_os_sysreg_t> sysreg;
    std::atomic<bool> view_needs_refresh{false};
    // The worker. The view joins it when it goes, which is after the final phase unless the
    // application tears the view down during an install (the join then waits for the step running).
    std::thread update_thread;
};

// The view for the accepted update `sysreg` (copied), with its worker started; the update volume is
// mounted already. NULL when it cannot be made or the worker cannot be started.
odj_view_t *odj_new_settings_os_install_view(const odj_os_sysreg_t *sysreg);
// The view's state, or NULL for another view.
settings_os_install_state_t *odj_settings_os_install_state(odj_view_t *view);
// The text the view shows for a phase ("" for VERIFY_UPDATES and SUCCESS).
const char *odj_settings_os_install_phase_text(settings_os_install_phase_t phase);

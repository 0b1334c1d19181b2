// oxel-install's UI state: one record for the process, made at start-up. The UI thread owns every
// field but the worker's three flags: the worker stores install_started, then install_error, then
// install_complete with release ordering; the UI loads install_complete with acquire ordering before
// it reads install_error or the installer, which the worker uses alone until then.
#pragma once

#include <atomic>
#include <cstddef>
#include <thread>

#include "oxeldj/system/installer/odj_installer.h"
#include "oxeldj/ui/toolkit/odj_view.h"

typedef enum {
    UI_PHASE_INIT = 0,         // until the package is open
    UI_PHASE_IN_PROGRESS = 1,  // the worker runs (or has finished, unseen yet by the draw step)
    UI_PHASE_COMPLETE = 2,
    UI_PHASE_ERROR = 3,
} ui_phase_t;

// The width of the record's texts: longer ones are cut.
inline constexpr size_t UI_STATE_TEXT_SIZE = 64;

struct ui_state_t {
    ui_phase_t phase = UI_PHASE_INIT;
    odj_view_t *menu = nullptr;  // the install view's menu
    odj_view_t *progress_bar = nullptr;
    odj_view_t *done_button = nullptr;
    odj_installer_ptr installer;  // the opened package; empty when it could not be opened
    char registry_name[UI_STATE_TEXT_SIZE] = {};
    char display_name[UI_STATE_TEXT_SIZE] = {};
    bool is_update = false;                                  // the application is installed already
    char current_version_string[UI_STATE_TEXT_SIZE] = {};    // "Current: <desc> (1.2.3)"
    char installer_version_string[UI_STATE_TEXT_SIZE] = {};  // "New: ..." or "Version: ..."
    char manifest_totals[UI_STATE_TEXT_SIZE] = {};           // "<n> files <size> <suffix>"
    char size_suffix[16] = {};                               // "kB" or "MB"
    int file_count = 0;
    float file_size = 0;  // in size_suffix's unit
    std::atomic<bool> install_started{false};
    std::atomic<bool> install_complete{false};
    std::atomic<bool> install_error{false};
    float install_percent = 0;  // nothing measures progress: the bar only waits
    // OUT was held long while the worker ran: the application ends once the worker has finished,
    // never between two files of the install.
    bool quit_when_finished = false;
    std::thread worker;  // joined by the draw step once install_complete is seen

    ui_state_t() = default;
    ui_state_t(const ui_state_t &) = delete;
    ui_state_t &operator=(const ui_state_t &) = delete;
    // Waits for a worker still running before the installer it uses goes.
    ~ui_state_t();
};

// The process's UI state; null before start-up.
extern ui_state_t *ui_state;

// Makes a fresh UI state and returns it as `ui_state`; the one before goes (its worker joined).
// Start-up calls it once; tests call it for every case.
ui_state_t *install_new_ui_state();

// The install worker: extracts the package's files into the staging folder, checks their sizes and,
// only when both went well, commits them into place. Any failure, a commit that had to roll back
// included, ends the install in error. It reports through the UI state's flags (see
// install_ui_state.h) and touches nothing else of it.
#pragma once

#include "install_ui_state.h"

// The worker's body: `arg` is the ui_state_t whose installer it installs. Returns nullptr.
void *_install_thread_main(void *arg);

// How the install view starts the worker: on a thread of its own, held in state->worker. A test
// sets the launcher to nullptr and runs _install_thread_main itself, so that it steps the install
// on its own thread and sees the UI before and after.
struct install_worker_hooks_t {
    bool (*launcher)(ui_state_t *state);
};
install_worker_hooks_t &install_worker_hooks();

// Starts the worker through the hook: false when its thread could not be started.
[[nodiscard]] bool install_worker_start(ui_state_t *state);

// The default launcher: a std::thread running _install_thread_main.
bool install_worker_launch_thread(ui_state_t *state);

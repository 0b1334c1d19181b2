#include "install_worker.h"

#include <cstdio>
#include <system_error>

namespace install_worker {
namespace {

install_worker_hooks_t hooks{install_worker_launch_thread};

}  // namespace
}  // namespace install_worker

void *_install_thread_main(void *arg) {
    auto *state = static_cast<ui_state_t *>(arg);
    state->install_started.store(true, std::memory_order_release);
    odj_installer_t *installer = state->installer.get();
    const bool extracted = odj_installer_extract_files(installer);
    const bool validated = extracted && odj_installer_validate_files(installer);
    bool error = true;
    if (extracted && validated) {
        // A commit that fails has put back what it replaced (or could not, and says so in the
        // registry): either way the application is not what the package holds.
        const bool committed = odj_installer_commit(installer);
        std::printf("no extract/validate error, commit error: %d\n", int(committed));
        error = !committed;
    } else {
        std::puts("install error");
    }
    std::printf("install status: %d\n", int(error));
    std::fflush(stdout);
    // The error before the completion: whoever sees the completion sees the error with it.
    state->install_error.store(error, std::memory_order_relaxed);
    state->install_complete.store(true, std::memory_order_release);
    return nullptr;
}

install_worker_hooks_t &install_worker_hooks() { return install_worker::hooks; }

bool install_worker_start(ui_state_t *state) {
    const auto launcher = install_worker::hooks.launcher;
    return !launcher || launcher(state);
}

bool install_worker_launch_thread(ui_state_t *state) {
    try {
        state->worker = std::thread(_install_thread_main, state);
    } catch (const std::system_error &e) {
        std::printf("the install worker cannot start: %s\n", e.what());
        return false;
    }
    return true;
}

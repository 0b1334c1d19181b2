#include "oxeldj/ui/odj_ui_task.h"

#include "ui/odj_ui_state.h"

namespace {

auto &queue() { return odj_ui_state().tasks; }

}  // namespace

bool odj_ui_task_post(odj_ui_task_fn fn, void *arg) {
    if (!fn) return false;
    return queue().post([&](odj_ui_task_t &t) { t = {fn, arg}; });
}

// A task posted by a running task waits for the next frame: the ring takes only what was posted
// before the call.
int odj_ui_task_run_pending() {
    return queue().take([](const odj_ui_task_t &t) { t.fn(t.arg); });
}

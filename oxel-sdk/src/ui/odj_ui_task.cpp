#include "oxeldj/ui/odj_ui_task.h"

#include "oxeldj/system/odj_mpsc_ring.h"

namespace {

struct task {
    odj_ui_task_fn fn;
    void *arg;
};

odj_mpsc_ring<task, ODJ_UI_TASK_CAPACITY> &queue() {
    static odj_mpsc_ring<task, ODJ_UI_TASK_CAPACITY> q;
    return q;
}

}  // namespace

bool odj_ui_task_post(odj_ui_task_fn fn, void *arg) {
    if (!fn) return false;
    return queue().post([&](task &t) { t = {fn, arg}; });
}

// A task posted by a running task waits for the next frame: the ring takes only what was posted
// before the call.
int odj_ui_task_run_pending() {
    return queue().take([](const task &t) { t.fn(t.arg); });
}

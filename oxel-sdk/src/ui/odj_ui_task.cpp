#include "oxeldj/ui/odj_ui_task.h"

#include <atomic>
#include <cstdint>

namespace {

static_assert((ODJ_UI_TASK_CAPACITY & (ODJ_UI_TASK_CAPACITY - 1)) == 0, "capacity must be a power of two");

// A bounded queue whose cells carry a sequence number: a poster claims a position with one
// compare-exchange, fills the cell and publishes it by advancing the cell's sequence (release);
// the UI thread takes a cell only once its sequence says it is filled (acquire).
struct task_queue {
    struct cell {
        std::atomic<size_t> seq;
        odj_ui_task_fn fn;
        void *arg;
    };
    cell cells[ODJ_UI_TASK_CAPACITY];
    std::atomic<size_t> enqueue_pos{0};
    size_t dequeue_pos = 0;   // the UI thread's alone

    task_queue() {
        for (size_t i = 0; i < ODJ_UI_TASK_CAPACITY; ++i) cells[i].seq.store(i, std::memory_order_relaxed);
    }
};

task_queue &queue() {
    static task_queue q;
    return q;
}

constexpr size_t kMask = ODJ_UI_TASK_CAPACITY - 1;

}  // namespace

bool odj_ui_task_post(odj_ui_task_fn fn, void *arg) {
    if (!fn) return false;
    task_queue &q = queue();
    size_t pos = q.enqueue_pos.load(std::memory_order_relaxed);
    task_queue::cell *c;
    for (;;) {
        c = &q.cells[pos & kMask];
        const size_t seq = c->seq.load(std::memory_order_acquire);
        const intptr_t diff = intptr_t(seq) - intptr_t(pos);
        if (diff == 0) {
            if (q.enqueue_pos.compare_exchange_weak(pos, pos + 1, std::memory_order_relaxed)) break;
        } else if (diff < 0) {
            return false;   // the UI thread has not yet run the task a lap ago
        } else {
            pos = q.enqueue_pos.load(std::memory_order_relaxed);
        }
    }
    c->fn = fn;
    c->arg = arg;
    c->seq.store(pos + 1, std::memory_order_release);
    return true;
}

int odj_ui_task_run_pending() {
    task_queue &q = queue();
    const size_t limit = q.enqueue_pos.load(std::memory_order_acquire);
    int ran = 0;
    while (q.dequeue_pos != limit) {
        task_queue::cell *c = &q.cells[q.dequeue_pos & kMask];
        // A poster that claimed this cell but has not filled it yet: its task runs next frame.
        if (c->seq.load(std::memory_order_acquire) != q.dequeue_pos + 1) break;
        const odj_ui_task_fn fn = c->fn;
        void *const arg = c->arg;
        c->seq.store(q.dequeue_pos + ODJ_UI_TASK_CAPACITY, std::memory_order_release);
        ++q.dequeue_pos;
        fn(arg);
        ++ran;
    }
    return ran;
}

/*
 * Starts import threads through a replaceable runner, and joins them when an import's state is
 * destroyed.
 */
#include "lib_import.h"

import_modal_state_t *import_modal_state = nullptr;

namespace {
import_thread_runner_t g_thread_runner = nullptr;
}  // namespace

import_modal_state_t::~import_modal_state_t() {
    thread.join();
    // A non-null workers must hold at least dto_count threads; null skips the loop.
    if (workers)
        for (int i = 0; i < dto_count; ++i) workers[i].join();
}

bool import_start_thread(odj_joinable_thread_t *thread, import_thread_body_t body, void *arg) {
    if (g_thread_runner) return g_thread_runner(thread, body, arg);
    return thread->start(body, arg);
}

// Passing null brings back thread->start.
void import_set_thread_runner_for_test(import_thread_runner_t runner) { g_thread_runner = runner; }

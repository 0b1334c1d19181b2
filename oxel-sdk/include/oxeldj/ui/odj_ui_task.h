// Work handed to the UI thread by other threads. The view tree and the SDL objects belong to the UI
// thread; a thread that must change them (deck load and unload callbacks, notifications, log lines)
// posts a task, and the UI thread runs every task posted before the start of its next frame.
// Lock-free: any number of posting threads, one running thread; a post never blocks.
#pragma once

#include <cstddef>

typedef void (*odj_ui_task_fn)(void *arg);

inline constexpr size_t ODJ_UI_TASK_CAPACITY = 256;

// Any thread. False when the queue is full (the task is not queued; the caller keeps `arg`).
bool odj_ui_task_post(odj_ui_task_fn fn, void *arg);
// UI thread: runs the tasks that were posted before the call, oldest first (a task posted by a
// running task waits for the next frame). Returns how many ran.
int odj_ui_task_run_pending();

// Launchers of the long-lived system threads, one handle slot per kind. The entry functions set
// their own scheduling as their first act (odj_sched_set_current); a launch failure is printed.
// A program never ends these threads; a test's reset of an area ends the ones the area started
// and waits for them through the joins below.
#pragma once

#include <atomic>
#include <cstdint>

typedef void *(*odj_thread_main)(void *arg);

void odj_thread_launch_control_cycle(odj_thread_main fn, void *arg);
int odj_thread_launch_ui_cycle(odj_thread_main fn, void *arg);                // pthread_create's result
int odj_thread_launch_audio_buf_cycle(odj_thread_main fn, void *arg);         // pthread_create's result
int odj_thread_launch_deck_manager_cycle(odj_thread_main fn, void *arg);      // pthread_create's result
int odj_thread_launch_deck_station_1_cycle(odj_thread_main fn, void *arg);    // pthread_create's result
int odj_thread_launch_deck_station_2_cycle(odj_thread_main fn, void *arg);    // pthread_create's result
int odj_thread_launch_deck_station_ext_cycle(odj_thread_main fn, void *arg);  // pthread_create's result
int odj_thread_launch_usb_manager_cycle(odj_thread_main fn, void *arg);       // pthread_create's result
int odj_thread_launch_usb_audio_admin_cycle(odj_thread_main fn, void *arg);   // pthread_create's result
int odj_thread_launch_record_cycle(odj_thread_main fn, void *arg);            // pthread_create's result
int odj_thread_launch_battery_cycle(odj_thread_main fn, void *arg);           // pthread_create's result

// Wait for the thread of the kind launched last to end, once its area has told it to: 0 at once
// when none was launched since the last join, else pthread_join's result.
int odj_thread_join_control_cycle();
int odj_thread_join_deck_manager_cycle();
int odj_thread_join_usb_audio_admin_cycle();
int odj_thread_join_battery_cycle();

// A long-lived thread's sleep of `ns` between two steps, cut into short slices so that a raised
// `stop` ends it soon: a test's reset then waits a slice, not a whole period. False once `stop` is
// raised.
bool odj_thread_sleep_unless_stopped(uint64_t ns, const std::atomic<bool> &stop);

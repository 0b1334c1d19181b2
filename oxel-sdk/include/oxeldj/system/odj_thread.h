// Launchers of the long-lived system threads, one handle slot per kind. The entry functions set
// their own scheduling as their first act (odj_sched_set_current); a launch failure is printed.
#pragma once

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

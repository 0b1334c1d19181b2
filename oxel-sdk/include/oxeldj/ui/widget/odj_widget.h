// The widget layer: small overlays drawn above the screens and panels (crash notice, memory
// read-out, live log, notification, control-loop rate, recording indicator, main-volume meter).
// Each widget is a full-screen transparent view holding one container that slides in and out with
// its own animations. The layer's handler toggles the diagnostic widgets and lets the crash notice
// swallow input. Widgets draw on the UI thread; the entry points below say which threads may call.
#pragma once

#include "oxeldj/ui/toolkit/odj_view.h"

// The widget layer view's state, one per process (made by odj_ui_widget_init).
typedef struct {
    odj_view_t *crash_widget;
    odj_view_t *debug_widget;
    odj_view_t *log_widget;
    odj_view_t *perf_widget;
    odj_view_t *recording_widget;
    odj_view_t *screencap_widget;  // never set
    odj_view_t *volume_widget;
    odj_view_t *notify_widget;
} odj_widget_state_t;

// UI start-up (through odj_ui_set_widget_init_hook): makes the state, gives the widget layer view
// its handler and adds the widgets: crash, debug, log, notify, perf, volume, recording. The earlier
// SDK generation adds only volume and recording, and its handler does nothing.
void odj_ui_widget_init();
// Installs what ties the widgets to the rest of the system, before odj_ui_init: the UI's widget,
// crash-log and screen-capture hooks, the logger's line sink, the mixer's change and clip hooks and
// the recorder's notification hook.
void odj_ui_widget_install_hooks();
// The state; NULL before odj_ui_widget_init.
odj_widget_state_t *odj_ui_widget_state();

odj_view_t *odj_ui_get_notify_widget();
odj_view_t *odj_ui_get_log_widget();
odj_view_t *odj_ui_get_recording_widget();

// The layer's handler for one event (UI thread).
void odj_ui_widget_handle_control(odj_view_t *layer, odj_control_event_t *event);

// Any thread (the mixer calls it from the audio cycle while the record bus clips).
void odj_ui_recording_widget_add_clip();
// Any thread (the mixer, after loading a preset): the volume and recording widgets rebuild their
// meters on their next draw.
void odj_ui_widget_update_soundcard();
// UI thread: toggles the crash notice (start-up calls it after a crash).
void odj_ui_widget_show_crash_log();

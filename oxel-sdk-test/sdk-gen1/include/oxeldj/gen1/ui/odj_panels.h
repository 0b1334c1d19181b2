// The earliest generation's panels, which lie over every screen of the test program: a widget
// panel and an accessibility panel (both empty), a recording panel with the record mini meter, a
// volume panel that slides in while the main volume turns, a debug panel with the memory and view
// counts, and a performance panel with the audio misses and the cycle timings. The view stack owns
// them (odj_view_stack_set_overlay_panels): it hands the events to the recording, debug and
// performance panels and draws the recording, volume, debug and performance panels over the root
// layer. UI thread only.
#pragma once

#include "oxeldj/ui/toolkit/odj_view.h"

namespace odj_gen1 {

// The panels' places in the view stack's overlay record.
typedef enum {
    ODJ_GEN1_PANEL_WIDGET = 0,
    ODJ_GEN1_PANEL_ACCESSIBILITY = 1,
    ODJ_GEN1_PANEL_RECORD = 2,
    ODJ_GEN1_PANEL_VOLUME = 3,
    ODJ_GEN1_PANEL_DEBUG = 4,
    ODJ_GEN1_PANEL_PERF = 5,
    ODJ_GEN1_PANEL_COUNT = 6,
} odj_gen1_panel_t;

// Before odj_ui_init: the UI's panel hook makes the panels (odj_gen1_panels_init) and an armed
// screen capture is written by odj_write_screen_cap.
void odj_gen1_panels_register();
// The panel hook: makes the six panels and hands them to the view stack.
void odj_gen1_panels_init();

// The panels the view stack holds; NULL before odj_gen1_panels_init.
odj_view_t *odj_widget_panel();
odj_view_t *odj_accessibility_panel();
odj_view_t *odj_record_panel();
odj_view_t *odj_volume_panel();
odj_view_t *odj_debug_panel();
odj_view_t *odj_perf_panel();

// A full-screen view with nothing in it (the widget and accessibility panels).
odj_view_t *odj_new_empty_panel();

// ---- recording panel -------------------------------------------------------------------------------
typedef struct {
    bool deployed;
    bool ui_init;  // the meter is built (once, while a mixer runs)
    odj_view_t *container;
    odj_anim_t *in_anim;
    odj_anim_t *out_anim;
    odj_view_t *meter;
} odj_record_panel_state_t;

// Full screen, holding a 40 x 8 container above the display's top right corner.
odj_view_t *odj_new_record_panel();
// Builds the record mini meter at (2, 1) the first time a mixer runs and slides the container in.
void odj_record_panel_deploy(odj_view_t *panel);
void odj_record_panel_retract(odj_view_t *panel);

// ---- volume panel ----------------------------------------------------------------------------------
// The main-volume meter (the SDK's volume widget): a 14 x 48 black container right of the display
// that slides in when the deck manager's main-volume change flag is raised and leaves 100 frames
// after the last change. Its state is odj_volume_widget_state_t.
odj_view_t *odj_new_volume_panel();

// ---- debug and performance panels ------------------------------------------------------------------
typedef struct {
    bool deployed;
    bool capture;
    odj_view_t *container;
    odj_anim_t *in_anim;
    odj_anim_t *out_anim;
    odj_view_t *content;  // the debug view or the thread view
} odj_overlay_panel_state_t;

// Full screen, holding a black container at x -300 (the debug panel rectangle) with the debug
// view. FN 1 (press 1) toggles it; while it is shown TONE 1 (release 0) toggles its capture flag.
odj_view_t *odj_new_debug_panel();

// Starts the performance timing with 3000 tags; a 100 x 50 view holding a black container at
// (-300, 0) with the thread view. FN 2 (press 1) toggles it.
odj_view_t *odj_new_perf_panel();
// Shown: capture and deployed set, timing on. Retracted: both cleared, timing off.
void odj_perf_panel_deploy(odj_view_t *panel);
void odj_perf_panel_retract(odj_view_t *panel);

}  // namespace odj_gen1

// A small debug overlay in the top-right corner of the display: a process-wide state with
// operations to draw, show, hide and toggle it.
#pragma once

#include <sys/types.h>

#include <cstdint>

#include "oxeldj/ui/toolkit/odj_view.h"

typedef enum {
    ODJ_DEBUG_UI_MEMORY = 0,
    ODJ_DEBUG_UI_HMI = 1,
    ODJ_DEBUG_UI_VIEW_STACK = 2,
} odj_debug_ui_type_t;

typedef struct {
    pid_t pid;
    odj_debug_ui_type_t ui_type;  // stays MEMORY
    bool show_ui;
    int32_t update_counter;
    int32_t update_duration;
    odj_view_clip_t draw_clip;
    odj_view_t *line_1;  // never set
    odj_view_t *line_2;  // never set
} odj_debug_state_t;

void odj_debug_init();
// Frees the state (a test starting over); odj_debug_init makes a new one.
void odj_debug_deinit();
// The state; NULL before odj_debug_init.
odj_debug_state_t *odj_debug_state();
// UI thread, in a frame: while shown, fills its corner black and draws line_1.
void odj_debug_ui_draw();
void odj_debug_ui_show();
void odj_debug_ui_hide();
void odj_debug_ui_toggle();

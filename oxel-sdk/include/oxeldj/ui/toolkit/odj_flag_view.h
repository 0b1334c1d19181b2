// Flag view: the small text flags that mark cue points and bars over the waveforms. Most kinds
// rebuild their subviews on every draw (the deferred deletion makes that safe).
#pragma once

#include "oxeldj/ui/toolkit/odj_view.h"

struct SDL_Texture;

typedef enum {
    ODJ_FLAG_TYPE_CUE_MINI = 0,
    ODJ_FLAG_TYPE_CUE_NORM = 1,
    ODJ_FLAG_TYPE_CUE_LOOP = 2,
    ODJ_FLAG_TYPE_CUE_NORM_TOP = 3,
    ODJ_FLAG_TYPE_CUE_NORM_BOTTOM = 4,
    ODJ_FLAG_TYPE_CUE_LOOP_TOP = 5,
    ODJ_FLAG_TYPE_CUE_LOOP_BOTTOM = 6,
    ODJ_FLAG_TYPE_BAR = 7,
    ODJ_FLAG_TYPE_TEXT = 8,
} odj_flag_type_t;

typedef struct {
    odj_flag_type_t type;
    char str[64];
    SDL_Texture *tex;  // owned: `str` in ODJ_FONT_6_CAPS
    int32_t tex_w;
    int32_t tex_h;
} odj_flag_state_t;

// Type ODJ_VIEW_LABEL; frame 0, 0 and the size of `str` in ODJ_FONT_6_CAPS (white for BAR, black
// for the others).
odj_view_t *odj_new_flag_view(odj_flag_type_t type, const char *str);

// Progress bar view: a fraction as a white bar on a hatched track (NORMAL), a crawling hatch while
// waiting (WAIT), or both (COMBO). UI thread only.
#pragma once

#include <cstdint>

#include "oxeldj/ui/toolkit/odj_view.h"

typedef enum {
    ODJ_PROGRESS_BAR_VIEW_NORMAL = 0,
    ODJ_PROGRESS_BAR_VIEW_WAIT = 1,
    ODJ_PROGRESS_BAR_VIEW_COMBO = 2,
} odj_progress_bar_view_type_t;

typedef struct {
    odj_progress_bar_view_type_t type;
    odj_view_t *bg;             // hatched track
    odj_view_t *wait_crawl;     // the crawling hatch
    odj_view_t *bar;            // white fill
    odj_view_t *bar_border;     // black line at the fill's end
    int32_t crawl_anim_offset;  // 0-7
    float val;                  // 0-1, set by the owner
} odj_progress_bar_view_state_t;

odj_view_t *odj_new_progress_bar_view(const odj_rect_t *frame, odj_progress_bar_view_type_t type);
// Sets val (the owner may also write the state directly).
void odj_progress_bar_view_set_val(odj_view_t *bar, float val);

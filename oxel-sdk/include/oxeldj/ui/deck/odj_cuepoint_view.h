// Cue-point overlay: a flag per cue point of the song that falls inside the deck's waveform
// window, named after the cue point. The cue points are read once, when the overlay is made.
// UI thread.
#pragma once

#include "oxeldj/library/odj_library_song.h"
#include "oxeldj/ui/toolkit/odj_view.h"

struct odj_deck;

typedef enum {
    ODJ_CUEPOINT_STYLE_EDIT = 0,
    ODJ_CUEPOINT_STYLE_STATION_1_PLAYBACK = 1,
    ODJ_CUEPOINT_STYLE_STATION_2_PLAYBACK = 2,
    ODJ_CUEPOINT_STYLE_STATION_EXT_PLAYBACK = 3,
} odj_cuepoint_style_t;

typedef struct {
    odj_cuepoint_style_t style;
    struct odj_deck *deck;           // not owned
    const odj_library_song_t *song;  // not owned
    double zoom_val;
    odj_library_cuepoint_t *cuepoints;  // owned, linked through next and prev, in query order
} odj_cuepoint_view_state_t;

// Type ODJ_VIEW_CUEPOINTS; fetches the song's cue points from the library. A song without cue
// points gives an empty overlay. nullptr when memory runs out.
odj_view_t *odj_new_cuepoint_view(const odj_rect_t *frame, odj_cuepoint_style_t style, struct odj_deck *deck,
                                  const odj_library_song_t *song, double zoom);

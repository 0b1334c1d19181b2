// Beat-grid overlays over a deck's waveform window. All overlays of a deck share the waveform's
// scale: the play head sits at the middle of the view and one pixel is zoom_val x 256 samples.
// Grid counts are in bars of four beats from the song's beat-grid start. Deck values are read
// each frame without locks (they may be one block old). UI thread.
#pragma once

#include "oxeldj/library/odj_library_song.h"
#include "oxeldj/ui/toolkit/odj_view.h"

struct odj_deck;

typedef enum {
    ODJ_BEATGRID_STYLE_EDIT = 0,
    ODJ_BEATGRID_STYLE_STATION_1_PLAYBACK = 1,
    ODJ_BEATGRID_STYLE_STATION_2_PLAYBACK = 2,
    ODJ_BEATGRID_STYLE_STATION_EXT_PLAYBACK = 3,
    ODJ_BEATGRID_STYLE_XPORT = 4,
} odj_beatgrid_style_t;

typedef enum {
    ODJ_BEATGRID_MARK_NONE = 0,
    ODJ_BEATGRID_MARK_ORIGIN = 1,
    ODJ_BEATGRID_MARK_32ND = 2,
    ODJ_BEATGRID_MARK_16TH = 3,
    ODJ_BEATGRID_MARK_8TH = 4,
    ODJ_BEATGRID_MARK_QUARTER = 5,
    ODJ_BEATGRID_MARK_HALF = 6,
    ODJ_BEATGRID_MARK_WHOLE = 7,
    ODJ_BEATGRID_MARK_BAR_N = 8,
} odj_beatgrid_mark_t;

typedef struct {
    odj_beatgrid_style_t style;
    struct odj_deck *deck;           // not owned
    const odj_library_song_t *song;  // not owned: its beat grid and length
    double zoom_val;                 // the owner changes it to zoom
} odj_beatgrid_view_state_t;

// What a grid position is: the origin, a bar line (every eighth bar numbered), a beat, a half
// beat, or anything finer.
odj_beatgrid_mark_t odj_beatgrid_mark_for_count(double count);
// The edit grid's step in grid units for a zoom: finer as the view zooms in.
double odj_beatgrid_edit_step_for_zoom(double zoom_val);

// All of type ODJ_VIEW_BEATGRID; nullptr when memory runs out.
// Beat and bar marks and numbered bar flags, rebuilt as subviews every frame (the editors).
odj_view_t *odj_new_edit_beatgrid_view(const odj_rect_t *frame, odj_beatgrid_style_t style, struct odj_deck *deck,
                                       const odj_library_song_t *song, double zoom);
// A tick per beat drawn straight to the renderer on the view's row; nothing above zoom 20.
odj_view_t *odj_new_playback_beatgrid_view(const odj_rect_t *frame, odj_beatgrid_style_t style, struct odj_deck *deck,
                                           const odj_library_song_t *song, double zoom);
// The same ticks for the transport deck's bars, at its set BPM.
odj_view_t *odj_new_xport_beatgrid_view(const odj_rect_t *frame, odj_beatgrid_style_t style, struct odj_deck *deck,
                                        double zoom);

odj_beatgrid_view_state_t *odj_beatgrid_view_state(odj_view_t *view);

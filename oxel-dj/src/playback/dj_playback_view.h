// The playback screen: the three station strips and the tempo read-out, the external deck, and
// the road from a library row to a playing deck.
#pragma once

#include "oxeldj/ui/toolkit/odj_view.h"

// Builds the screen (stations, external deck, read-out), stores it in the UI state and returns it.
odj_view_t *new_playback_view();

// Loads the library song `entity_id` into a new DJ deck at station 1 or 2 (3 only sets the
// callbacks); an unplayable song shows an error dialog instead.
void select_song_for_playback(int station, const char *entity_id);

// The tempo read-out in the screen's right-hand corners, a view over the whole screen.
odj_view_t *new_bpm_view();

/*
 * Makes no playback view (the result is null) and ignores a song picked for playback.
 */
#include "dj_playback_view.h"

#include "dj_ui_state.h"

odj_view_t *new_playback_view() { return nullptr; }
void select_song_for_playback(int, const char *) {}

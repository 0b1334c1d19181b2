// The song editor: a modal menu over one library song that edits its artist, title and key, shows
// its thumbnail waveform, cue points, tags, file facts and errors, opens the beat grid and cue point
// editors, and removes it from the library. A playable song plays on a preview deck at the station
// the caller names for as long as the editor is open. UI thread.
#pragma once

#include "oxeldj/signal/deck/odj_deck.h"
#include "oxeldj/ui/toolkit/odj_view.h"

// The editor over the song `song_id`, with its preview deck at `station`; `callback` (may be null)
// runs when the editor is left or the song removed. The caller pushes it on the root view. Null
// when the song does not exist.
odj_view_t *new_song_edit_view(const char *song_id, odj_deck_station_t station, void (*callback)());

// Rebuilds the open editor's menu.
void refresh_song_edit_view();

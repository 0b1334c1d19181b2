// The decoder debug view (to be built).
#include "lib_song_edit.h"

odj_view_t *new_song_debug_view(odj_deck_t *) { return nullptr; }

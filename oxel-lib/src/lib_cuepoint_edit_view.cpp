// The cue point editor (to be built).
#include "lib_song_edit.h"

odj_view_t *new_cuepoint_edit_view(odj_library_song_t *, const char *, odj_deck_t *, void (*)()) { return nullptr; }

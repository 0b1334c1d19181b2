// The beat grid editor (to be built).
#include "lib_song_edit.h"

odj_view_t *new_beatgrid_edit_view(odj_library_song_t *, odj_deck_t *, void (*)()) { return nullptr; }

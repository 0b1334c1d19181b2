// The song edit menu (to be built).
#include "lib_song_edit.h"

odj_view_t *new_song_edit_view(odj_library_song_t *, void (*)()) { return nullptr; }

#include "dj_library_playlist_menus.h"

// Not built yet: the root menu's "Playlists" entry and the artist menu's add-to-playlist option
// find no menu.
odj_view_t *new_library_playlists_menu() { return nullptr; }
void refresh_playlists_menu() {}
odj_view_t *new_library_playlist_menu(const char *, odj_library_playlist_t *) { return nullptr; }
odj_view_t *new_library_add_to_playlist_menu(const char *, const odj_library_menu_row_t *) { return nullptr; }
odj_view_t *new_library_playlist_add_song_menu(dj_playlist_add_song_fn) { return nullptr; }

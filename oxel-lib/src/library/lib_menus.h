// The library manager's menus on its menu stack: the root menu, and the menus that edit one library
// (the one ui_state->library_entity_id names).
#pragma once

#include "oxeldj/gen2/library/odj_library_playlist.h"
#include "oxeldj/library/odj_library_song.h"
#include "oxeldj/ui/toolkit/odj_view.h"

// The menus' frame: the right half of the screen below the splash's title.
inline constexpr odj_rect_t LIB_MENU_FRAME{63, 14, 65, 49};
inline constexpr odj_rect_t LIB_SUBMENU_FRAME{63, 14, 65, 59};

// ---- The root menu (lib_root_menu.cpp) ------------------------------------------------------------
// "Edit Libraries", "Settings", "Apps": "DJ", "Config". Not yet pushed.
odj_view_t *new_root_menu();

// ---- The library menus (lib_library_menus.cpp, lib_playlist_menu.cpp, lib_add_song_menu.cpp) -----
// The library root menu of `library_entity_id`; null when the id names no library.
odj_view_t *new_library_root_menu(const char *library_entity_id);
// Rebuilds the library root menu's rows at once (nothing when there is none).
void refresh_library_root_menu();
odj_view_t *new_library_artists_menu();
// The playlist menu takes the record and frees it, songs included, when the menu view goes; null,
// the record left to the caller, for a null record or when no menu can be made.
odj_view_t *new_library_playlist_menu(const char *library_entity_id, odj_gen2::odj_library_playlist_t *playlist);
// The add-song picker; `cb` gets the chosen song's entity id.
odj_view_t *new_library_playlist_add_song_menu(void (*cb)(const char *song_entity_id));
// Menus no row offers.
void push_library_genres_menu(const char *library_entity_id);
odj_view_t *push_library_settings_menu(const char *library_entity_id);
odj_view_t *new_edit_menu();

// ---- The song edit menu, which the song rows open ---------------------------------------------------
// Makes the song edit menu of `song` for the opener to push onto the root view; `done` is called once
// it has closed (the menus rebuild their rows). Null when it cannot be made.
using lib_song_edit_view_fn = odj_view_t *(*)(odj_library_song_t *song, void (*done)());
// The maker the song rows use: start-up sets new_song_edit_view. Without one (null) a song row
// prints "Couldn't create song debug view\n" and opens nothing.
void lib_set_song_edit_view_maker(lib_song_edit_view_fn make);

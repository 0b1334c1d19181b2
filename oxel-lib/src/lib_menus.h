// The library manager's menus on its menu stack: the root menu, and the menus that edit one library
// (the one ui_state->library_entity_id names).
#pragma once

#include "oxeldj/gen2/library/odj_library_playlist.h"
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
odj_view_t *new_library_playlist_menu(const char *library_entity_id, odj_gen2::odj_library_playlist_t *playlist);
// The add-song picker; `cb` gets the chosen song's entity id.
odj_view_t *new_library_playlist_add_song_menu(void (*cb)(const char *song_entity_id));
// Menus no row offers.
void push_library_genres_menu(const char *library_entity_id);
odj_view_t *push_library_settings_menu(const char *library_entity_id);
odj_view_t *new_edit_menu();

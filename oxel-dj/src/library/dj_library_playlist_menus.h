// The library browser's playlist menus: the current library's playlists, one playlist's songs with
// its edit entries, the chooser of library songs that fills a playlist, and the menu that adds a
// song of the artist menu to a playlist.
#pragma once

#include "oxeldj/library/odj_library_menu_query.h"
#include "oxeldj/library/odj_library_playlist.h"
#include "oxeldj/ui/toolkit/odj_view.h"

odj_view_t *new_library_playlists_menu();
// Refills the playlists menu when one is open.
void refresh_playlists_menu();
// The menu takes the playlist record and frees it, rows included, with itself; null, the record left
// to the caller, for a null record or when no menu can be made.
odj_view_t *new_library_playlist_menu(const char *library_id, odj_library_playlist_t *playlist);
// Refills the playlist menu last made with its record's rows (the song editor's callback). Does
// nothing once that menu is gone.
void refill_library_playlist_menu();
// Null when the current library has no playlist.
odj_view_t *new_library_add_to_playlist_menu(const char *library_id, const odj_library_menu_row_t *row);

// Called with the row the performer picked in the song chooser (valid during the call only).
typedef void (*dj_playlist_add_song_fn)(const odj_library_menu_row_t *row);
// Null when the library has no song.
odj_view_t *new_library_playlist_add_song_menu(dj_playlist_add_song_fn callback);

// The library browser's song menus: all songs by artist, by BPM range, the genres, and the songs
// of one genre. Each returns the menu view, or null when it cannot be made.
#pragma once

#include "oxeldj/ui/toolkit/odj_view.h"

odj_view_t *new_library_artist_menu();
odj_view_t *new_library_bpm_menu(const char *library_id);
odj_view_t *new_library_genres_menu();
odj_view_t *new_library_genre_menu(const char *library_id, const char *genre);

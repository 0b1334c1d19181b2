// The library browser's song menus: all songs by artist, by BPM range, the genres, and the songs
// of one genre. Each returns the menu view, or null when it cannot be made.
#pragma once

#include "oxeldj/ui/toolkit/odj_view.h"

odj_view_t *new_library_artist_menu();
odj_view_t *new_library_bpm_menu(const char *library_id);
odj_view_t *new_library_genres_menu();
odj_view_t *new_library_genre_menu(const char *library_id, const char *genre);

// Asks the artist menu last made to rebuild its rows at its next draw (the song editor's callback:
// an edited song may have changed its artist or title). Does nothing once that menu is gone.
void rebuild_library_artist_menu();

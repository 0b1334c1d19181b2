/*
 * Each maker returns null, so its caller gets no menu view to push.
 */
#include "dj_library_menus.h"

odj_view_t *new_library_artist_menu() { return nullptr; }
odj_view_t *new_library_bpm_menu(const char *) { return nullptr; }
odj_view_t *new_library_genres_menu() { return nullptr; }
odj_view_t *new_library_genre_menu(const char *, const char *) { return nullptr; }

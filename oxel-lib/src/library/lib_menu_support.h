// What the library menus share: the menus' shape and rows (a menu's own record hangs on its view
// through odj_view_record.h), the two places they open things (the menu stack and the root view), the library's artists
// with their songs, and the song edit menu.
#pragma once

#include <string>
#include <vector>

#include "library/lib_menus.h"
#include "oxeldj/library/odj_library_song.h"
#include "oxeldj/ui/menu/odj_menu_header_view.h"
#include "oxeldj/ui/menu/odj_menu_item_view.h"
#include "oxeldj/ui/toolkit/odj_view.h"
#include "oxeldj/ui/toolkit/odj_view_record.h"

// A menu over `frame` (vertical unless `dir` says otherwise) headed `name` (subtitle `title`, " "
// for null) whose back glyph calls `back`. Null when it cannot be made.
odj_view_t *lib_new_menu(const odj_rect_t &frame, const char *name, const char *title,
                         odj_menu_view_header_back_style_t back_style, odj_view_fn back,
                         odj_ui_orient_t dir = ODJ_VERTICAL);
// Adds a row titled `title` whose selection calls `action`; returns it (null when it cannot be
// made).
odj_view_t *lib_add_row(odj_view_t *menu, const char *title, odj_menu_item_view_layout_t layout,
                        odj_view_event_fn action);
void lib_add_section(odj_view_t *menu, const char *title);
// A row's action runs on the jog's release only.
bool lib_released(const odj_control_event_t *event);

// The menu stack of the application (nothing without one); a menu that cannot be pushed is freed.
void lib_push_menu(odj_view_t *menu);
// Pops the menu stack's top, animated (a header's back).
void lib_pop_menu(odj_view_t * = nullptr);
// Pushes onto and pops from the root view, animated: text inputs, dialogs, the song edit menu.
void lib_push_on_root(odj_view_t *view);
void lib_pop_root();

// A name of nothing but blanks names nothing a menu could show.
bool lib_is_name(const char *text);

// One artist of a library with the menu graphs of its songs.
struct lib_artist_songs_t {
    std::string artist;
    std::vector<odj_library_song_graph_ptr> songs;
};
// The library's artists in the artist query's order, each with the songs that query matches (it
// ignores letter case, so two spellings of a name each list the songs of both). Empty when the
// library has none or the query fails.
std::vector<lib_artist_songs_t> lib_query_artist_songs(const char *library_id);

// The song edit menu of `song`, pushed onto the root view with `done` as its completion; without
// one, the failure line.
void lib_open_song_edit_view(odj_library_song_t *song, void (*done)());

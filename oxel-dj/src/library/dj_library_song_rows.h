// The song rows of the library browser's song menus: a song item per browse row, shown as the
// library menu settings say, whose options strip loads the song onto a station, opens the song
// editor or (in the artist menu) adds the song to a playlist.
#pragma once

#include <cstdint>

#include "oxeldj/library/odj_library_menu_query.h"
#include "oxeldj/ui/toolkit/odj_view.h"

// The four library menu settings, read once per build; a missing setting counts as off, except
// that songs with an error stay hidden unless the setting says to show them.
struct dj_song_row_settings_t {
    bool show_key;
    bool show_camelot;
    bool show_bpm;
    bool hide_errors;
};
dj_song_row_settings_t dj_read_song_row_settings();

// Whether a browse row becomes a song row under these settings (section rows never do).
bool dj_song_row_shown(const odj_library_menu_row_t *row, const dj_song_row_settings_t &settings);

// The menus' kinds of row: the artist menu's rows also add to playlists and bring their menu back
// up to date when the song editor closes; a playlist's rows act only from their options strip and
// bring the playlist menu up to date after the editor.
enum dj_song_row_kind_t {
    DJ_SONG_ROW_ARTIST_MENU,
    DJ_SONG_ROW_OTHER_MENU,
    DJ_SONG_ROW_PLAYLIST_MENU,
};

// A song row that owns `row` (also when no item can be made): the title, or the artist, " - " and
// the title. Null when there is no row or no item.
odj_view_t *dj_new_song_row(odj_library_menu_row_t *row, bool artist_and_title, const dj_song_row_settings_t &settings,
                            dj_song_row_kind_t kind);

// The browse row a song row owns; null for any other view.
const odj_library_menu_row_t *dj_song_row_of(odj_view_t *item);

// A song menu's list: section rows and song rows in order, each song kept as its browse row or
// only as its key in the browse table. Shown in a menu, it makes a song row view only for the rows
// near the screen, each from its own copy of the row (a keyed song's row is read then), so a whole
// library costs a browse row or a key a song rather than a view.
struct dj_song_list_t;
dj_song_list_t *dj_new_song_list(bool artist_and_title, const dj_song_row_settings_t &settings,
                                 dj_song_row_kind_t kind);
// A section titled `title` (kept by the caller: a literal or a row given here) with `gap` pixels
// above it; the list takes `row` when given.
void dj_song_list_add_section(dj_song_list_t *list, const char *title, odj_library_menu_row_t *row, float gap);
// The list takes the row; one the settings hide is released.
void dj_song_list_add_song(dj_song_list_t *list, odj_library_menu_row_t *row);
// Takes the artist list's rows (linked by `next`, as odj_library_query_artist_menu gives them):
// each section row becomes a section titled with its artist, `gap` pixels above it, each song row
// a song.
void dj_song_list_add_artist_rows(dj_song_list_t *list, odj_library_menu_row_t *rows, float gap);
// Whether the settings show a song with that error flag.
bool dj_song_list_shows(const dj_song_list_t *list, bool has_error);
// A plain row (layout BASIC_L) titled `title` (a literal) with `gap` pixels above it, whose item
// runs `handler`.
void dj_song_list_add_item(dj_song_list_t *list, const char *title, odj_view_event_fn handler, float gap);
// Song rows made from now on run `handler` instead of their options, with `data` in data.ptr (a
// chooser's rows pick the song).
void dj_song_list_set_song_handler(dj_song_list_t *list, odj_view_event_fn handler, void *data);
// A song by its key in the browse table as built now.
void dj_song_list_add_song_key(dj_song_list_t *list, int64_t key);
// Whether a menu's keyed songs name other rows since the browse table was built again: the menu
// should be filled anew.
bool dj_song_list_outdated(odj_view_t *menu);
int dj_song_list_count(const dj_song_list_t *list);
// Gives the list to the menu, which frees it with its rows; a null menu frees it at once.
void dj_song_list_show(dj_song_list_t *list, odj_view_t *menu);
// The browse row a song menu's list keeps for an entry (a song's, or the row a section title lives
// in); null for keyed songs, other entries and other menus.
const odj_library_menu_row_t *dj_song_list_row(odj_view_t *menu, int entry);

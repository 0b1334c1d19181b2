#include "library/dj_library_menus.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <vector>

#include "app/dj_open_view.h"
#include "app/dj_ui_state.h"
#include "library/dj_browser_fn_keys.h"
#include "library/dj_browser_menu.h"
#include "library/dj_library_song_rows.h"
#include "oxeldj/library/odj_library_db.h"
#include "oxeldj/library/odj_library_menu_query.h"
#include "oxeldj/ui/menu/odj_menu_item_view.h"
#include "oxeldj/ui/menu/odj_menu_section_view.h"
#include "oxeldj/ui/menu/odj_menu_view.h"

namespace {

constexpr odj_rect_t kGenresMenuFrame{73, 0, 55, 59};
constexpr int32_t kSongMenuTag = 22;
// The artist list can be longer than a menu should hold; section rows count towards it.
constexpr int kArtistMenuRowLimit = 20000;
// The padding above a section row.
constexpr float kSectionGap = 4;
// A genre's name as the genres menu keeps it for lookups by text.
constexpr size_t kGenreShortName = 31;

// ---- artist menu ------------------------------------------------------------------------------------

// The artist menu is marked open, for the song editor's callback.
struct artist_menu_kind_t;

void artist_menu_build(odj_view_t *menu) {
    menu->needs_layout_init = false;
    sqlite3 *db = odj_library_db();
    if (odj_library_query_count_all_songs(db) == 0) {
        dj_browser_say("No music in lib");
        return;
    }
    odj_library_menu_row_t *rows = nullptr;
    const odj_error_type_t result = odj_library_query_artist_menu_rows(&rows, kArtistMenuRowLimit, db);
    // Sections and padding go too: a list whose songs are all hidden has sections but no items.
    dj_song_list_t *list = dj_new_song_list(false, dj_read_song_row_settings(), DJ_SONG_ROW_ARTIST_MENU);
    if (result == ODJ_ERROR_LIBRARY_QUERY_OKAY) {
        dj_song_list_add_artist_rows(list, rows, kSectionGap);
    } else {
        odj_library_free_menu_rows(rows);
    }
    if (list) {
        dj_song_list_show(list, menu);
    } else {
        odj_menu_view_remove_all_subviews(menu);
    }
    odj_menu_view_set_scroll_index(menu, 0);
}

// The function buttons switch the station shown; FN 1 and FN 3 also load the selected song there.
void artist_menu_handle_control(odj_view_t *menu, odj_control_event_t *event) {
    const int station = dj_browser_handle_fn_key(event);
    if (station == ODJ_DECK_STATION_1 || station == ODJ_DECK_STATION_2) {
        odj_view_t *item = odj_menu_view_item_at_current_scroll_index(menu);
        odj_menu_item_view_state_t *s = odj_menu_item_state(item);
        if (s && dj_song_row_of(item)) {
            s->edit_action =
                station == ODJ_DECK_STATION_1 ? ODJ_MENU_ITEM_ACTION_LEAD_DECK_1 : ODJ_MENU_ITEM_ACTION_LEAD_DECK_2;
            odj_view_handle_control_event(item, event);
        }
    }
    odj_menu_handle_control(menu, event);
}

// ---- BPM menu ------------------------------------------------------------------------------------------

struct bpm_range_t {
    float up_to;  // inclusive
    const char *title;
};
constexpr bpm_range_t kBpmRanges[] = {
    {40, "<40 BPM"},        {80, "40 - 80 BPM"},    {100, "80 - 100 BPM"},  {120, "100 - 120 BPM"},
    {140, "120 - 140 BPM"}, {160, "140 - 160 BPM"}, {180, "160 - 180 BPM"}, {INFINITY, ">180 BPM"},
};

// The index of a BPM's range; an unknown BPM (zero or not a number) falls in the lowest.
size_t bpm_range_of(float bpm) {
    for (size_t i = 0; i < std::size(kBpmRanges); ++i)
        if (!(bpm > kBpmRanges[i].up_to)) return i;
    return std::size(kBpmRanges) - 1;
}

// The songs are kept as keys: their rows are read as they come into view.
void bpm_menu_fill(odj_view_t *menu) {
    sqlite3 *db = odj_library_db();
    const int count = odj_library_query_count_all_songs(db);
    if (count <= 0) {
        dj_browser_say("No music in lib");
        return;
    }
    std::vector<odj_library_menu_key_t> keys(static_cast<size_t>(count));
    int filled = 0;
    const odj_error_type_t result = odj_library_query_bpm_menu_keys(keys.data(), count, &filled, db);
    dj_song_list_t *list = dj_new_song_list(false, dj_read_song_row_settings(), DJ_SONG_ROW_OTHER_MENU);
    if (!list) return;
    size_t section = std::size(kBpmRanges);  // none yet
    for (int i = 0; result == ODJ_ERROR_LIBRARY_QUERY_OKAY && i < filled; ++i) {
        const odj_library_menu_key_t &song = keys[size_t(i)];
        if (!dj_song_list_shows(list, song.has_error)) continue;
        const size_t range = bpm_range_of(song.bpm);
        if (range != section) {
            // Only the first section has padding above it.
            dj_song_list_add_section(list, kBpmRanges[range].title, nullptr,
                                     section == std::size(kBpmRanges) ? kSectionGap : 0);
            section = range;
        }
        dj_song_list_add_song_key(list, song.key);
    }
    dj_song_list_show(list, menu);
}

// A BPM menu open while the browse table is built again lists its songs anew (the old keys would
// name other rows); the selection stays where it was.
void bpm_menu_draw(odj_view_t *menu, odj_view_clip_t *clip) {
    if (dj_song_list_outdated(menu)) bpm_menu_fill(menu);
    odj_menu_draw(menu, clip);
}

// ---- genres and genre menus ------------------------------------------------------------------------

// A genre row keeps the whole name (its item owns the copy) for the genre's query; the title and
// the short text are for display and lookups only.
void genres_menu_open_genre(odj_view_t *item, odj_control_event_t *event) {
    const odj_menu_item_view_state_t *s = odj_menu_item_state(item);
    if (!s || !s->owned_ptr || event->id != ODJ_UI_CONTROL_JOG_RELEASE_0) return;
    dj_browser_push_menu(
        new_library_genre_menu(dj_ui() ? dj_ui()->library_id : nullptr, static_cast<const char *>(s->owned_ptr)),
        "Couldn't create genre menu");
}

// Copies at most `limit` bytes of `text`, never ending inside a UTF-8 sequence.
void copy_cut(char *dest, const char *text, size_t limit) {
    size_t n = std::strlen(text);
    if (n > limit) {
        n = limit;
        while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
    }
    std::memcpy(dest, text, n);
    dest[n] = '\0';
}

// Adds the genre's row; the row takes the name (freed with the item), or it is released here.
void genres_menu_add(odj_view_t *menu, char *name) {
    odj_view_t *item = name && name[0] ? odj_new_menu_item(name, ODJ_MENU_ITEM_LAYOUT_BASIC_L) : nullptr;
    odj_menu_item_view_state_t *s = odj_menu_item_state(item);
    if (!s) {
        odj_free_view(item);
        std::free(name);
        return;
    }
    copy_cut(s->data.c_val, name, kGenreShortName);
    s->owned_ptr = name;
    item->handle_control_event = genres_menu_open_genre;
    odj_menu_view_add_item(menu, item);
}

// Songs without a genre tag share an empty genre: it is a genre of the library (the root menu
// offers this menu for it) but has no name to list, so a library of only those lists nothing.
void genres_menu_fill(odj_view_t *menu) {
    sqlite3 *db = odj_library_db();
    const int count = odj_library_query_count_all_genres(db);
    if (count <= 0) {
        if (odj_view_t *none = odj_new_menu_item("No Genres in Library", ODJ_MENU_ITEM_LAYOUT_INERT))
            odj_menu_view_add_item(menu, none);
        return;
    }
    std::vector<char *> names(size_t(count), nullptr);
    (void)odj_library_query_genres_menu(names.data(), db, count);  // unfilled slots stay null
    for (char *name : names) genres_menu_add(menu, name);
}

}  // namespace

odj_view_t *new_library_artist_menu() {
    odj_view_t *menu = dj_browser_new_song_menu();
    if (!menu) return nullptr;
    menu->tag = kSongMenuTag;
    menu->init_layout = artist_menu_build;
    menu->needs_layout_init = true;
    menu->handle_control_event = artist_menu_handle_control;
    dj_mark_open_view<artist_menu_kind_t>(menu);
    return menu;
}

void rebuild_library_artist_menu() {
    if (odj_view_t *menu = dj_open_view<artist_menu_kind_t>()) menu->needs_layout_init = true;
}

odj_view_t *new_library_bpm_menu(const char *library_id) {
    if (!library_id) {
        dj_browser_say("Couldn't retrieve lib id");
        return nullptr;
    }
    odj_view_t *menu = dj_browser_new_song_menu();
    if (!menu) return nullptr;
    menu->tag = kSongMenuTag;
    menu->draw = bpm_menu_draw;
    bpm_menu_fill(menu);
    return menu;
}

odj_view_t *new_library_genres_menu() {
    odj_view_t *menu = dj_browser_new_menu(kGenresMenuFrame, ODJ_CONTROL_MAP_MENU_BASE, nullptr, dj_browser_pop_menu);
    if (menu) genres_menu_fill(menu);
    return menu;
}

odj_view_t *new_library_genre_menu(const char *, const char *genre) {
    sqlite3 *db = odj_library_db();
    const int count = genre ? odj_library_query_count_songs_in_genre(db, genre) : 0;
    if (count <= 0) {
        std::printf("No music in genre: %s\n", genre ? genre : "");
        std::fflush(stdout);
        return nullptr;
    }
    odj_view_t *menu = dj_browser_new_song_menu();
    if (!menu) return nullptr;
    std::vector<odj_library_menu_row_t *> rows(size_t(count), nullptr);
    const odj_error_type_t result = odj_library_query_genre_menu(rows.data(), genre, count, db);
    dj_song_list_t *list = dj_new_song_list(true, dj_read_song_row_settings(), DJ_SONG_ROW_OTHER_MENU);
    for (odj_library_menu_row_t *row : rows) {
        if (list && result == ODJ_ERROR_LIBRARY_QUERY_OKAY) {
            dj_song_list_add_song(list, row);
        } else {
            odj_library_free_menu_row(row);
        }
    }
    dj_song_list_show(list, menu);
    return menu;
}

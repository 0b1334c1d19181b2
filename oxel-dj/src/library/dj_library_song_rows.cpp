/*
 * Builds the song menus' rows lazily and runs the option chosen on a row. A caller makes a list,
 * adds sections, songs, keys or plain rows to it, then shows it, which hands the list to the menu
 * as the context of a set of callbacks. The menu asks those callbacks for counts, sizes and views,
 * and for the release at the end. A song view gets its own browse row, and its control handler
 * finds that row again through the item's state to load, edit or add the song. Keyed songs are
 * tied to one build of the browse table.
 */
#include "library/dj_library_song_rows.h"

#include <new>
#include <vector>

#include "app/dj_ui_state.h"
#include "editors/dj_song_edit.h"
#include "library/dj_browser_menu.h"
#include "library/dj_library_menus.h"
#include "library/dj_library_playlist_menus.h"
#include "oxeldj/library/odj_library_db.h"
#include "oxeldj/signal/deck/odj_deck_manager.h"
#include "oxeldj/system/odj_settings.h"
#include "oxeldj/ui/menu/odj_menu_item_view.h"
#include "oxeldj/ui/menu/odj_menu_section_view.h"
#include "oxeldj/ui/menu/odj_menu_stack.h"
#include "oxeldj/ui/menu/odj_menu_view.h"
#include "oxeldj/ui/toolkit/odj_view_stack.h"
#include "playback/dj_playback_view.h"

namespace {

// An absent setting and one whose record is not valid both give `when_missing`.
bool song_setting(int id, bool when_missing) {
    odj_setting_ptr s(odj_setting_get(id));
    return s && s->valid ? s->b_val : when_missing;
}

// The song id is read from the row before the menus retract, so the row is not needed afterwards.
void song_rows_lead_deck(const odj_library_menu_row_t *row, int station) {
    select_song_for_playback(station, row->song_entity_id);
    if (dj_ui()) odj_menu_stack_retract(dj_ui()->menu_stack);
}

// What the menu the song editor was opened from does once the editor closes.
void (*g_after_edit)() = nullptr;

// The editor calls this without arguments, so the menu to bring up to date comes from
// `g_after_edit`. With null there, as for the other-menu kind, only the controls are taken back.
void song_rows_edit_done() {
    dj_browser_take_controls();
    if (g_after_edit) g_after_edit();
}

void song_rows_edit(const odj_library_menu_row_t *row, void (*on_done)()) {
    // Set before the editor exists, since its closing callback reads it. There is one slot, so the
    // latest edit replaces the previous one's follow-up.
    g_after_edit = on_done;
    // The editor gets the song's id, not the row, which belongs to a menu item's view.
    odj_view_t *editor =
        new_song_edit_view(row->song_entity_id, odj_deck_manager_get_recent_playback_station(), song_rows_edit_done);
    if (!editor) {
        dj_browser_say("Couldn't create song debug view");
        return;
    }
    odj_push_subview(odj_root_view(), editor, true);
}

void song_rows_add_to_playlist(const odj_library_menu_row_t *row) {
    dj_browser_push_menu(new_library_add_to_playlist_menu(dj_ui() ? dj_ui()->library_id : nullptr, row),
                         "Couldn't create playlists view");
}

// Runs the option the performer chose on the row's strip (or that a function button set).
void song_row_selected(odj_view_t *item, dj_song_row_kind_t kind) {
    // The row comes from the item itself rather than from a list index, so one handler serves any
    // song row. Without state or a row the choice does nothing.
    const odj_menu_item_view_state_t *s = odj_menu_item_state(item);
    const odj_library_menu_row_t *row = dj_song_row_of(item);
    if (!s || !row) return;
    const bool artist_menu = kind == DJ_SONG_ROW_ARTIST_MENU;
    // A playlist's rows answer only the option chosen on their strip.
    if (kind == DJ_SONG_ROW_PLAYLIST_MENU && !s->edit_active) {
        dj_browser_say("_select_song");
        return;
    }
    void (*after_edit)() = artist_menu                         ? rebuild_library_artist_menu
                           : kind == DJ_SONG_ROW_PLAYLIST_MENU ? refill_library_playlist_menu
                                                               : nullptr;
    switch (s->edit_action) {
    case ODJ_MENU_ITEM_ACTION_LEAD_DECK_1: song_rows_lead_deck(row, ODJ_DECK_STATION_1); break;
    case ODJ_MENU_ITEM_ACTION_LEAD_DECK_2: song_rows_lead_deck(row, ODJ_DECK_STATION_2); break;
    case ODJ_MENU_ITEM_ACTION_EDIT: song_rows_edit(row, after_edit); break;
    // Rows of all kinds get the same strip type in `dj_new_song_row`, so this action can arrive
    // from other menus, where it is ignored.
    case ODJ_MENU_ITEM_ACTION_ADD_TO_PLAYLIST:
        if (artist_menu) song_rows_add_to_playlist(row);
        break;
    default: break;
    }
}

// A control handler receives just the item and the event, so the row kind is carried by which of
// these three small functions is installed.
void artist_song_row_selected(odj_view_t *item, odj_control_event_t *) {
    song_row_selected(item, DJ_SONG_ROW_ARTIST_MENU);
}
void other_song_row_selected(odj_view_t *item, odj_control_event_t *) {
    song_row_selected(item, DJ_SONG_ROW_OTHER_MENU);
}
void playlist_song_row_selected(odj_view_t *item, odj_control_event_t *) {
    song_row_selected(item, DJ_SONG_ROW_PLAYLIST_MENU);
}

odj_view_event_fn song_row_handler(dj_song_row_kind_t kind) {
    switch (kind) {
    case DJ_SONG_ROW_ARTIST_MENU: return artist_song_row_selected;
    case DJ_SONG_ROW_PLAYLIST_MENU: return playlist_song_row_selected;
    default: return other_song_row_selected;
    }
}

}  // namespace

// An entry's form is told by its fields, tested in this order: `section`, then `handler` (a plain
// row), then `row` (a kept song). One with none of these is a keyed song.
struct dj_song_list_t {
    struct entry_t {
        // Not copied: the text must live as long as the list. Null for songs.
        const char *title;            // a section's or a plain row's
        // Owned by the list and freed in `song_list_release`.
        odj_library_menu_row_t *row;  // a song's, or the row a section title lives in
        int64_t key;                  // a song's without a row
        float gap;
        bool section;
        odj_view_event_fn handler;  // a plain row's
    };
    std::vector<entry_t> entries;
    bool artist_and_title;
    dj_song_row_settings_t settings;
    dj_song_row_kind_t kind;
    odj_view_event_fn song_handler;  // replaces the kind's when set
    // Passed on to the items as it is; the list does not free it.
    void *song_data;
    uint64_t builds;  // of the browse table when the list was made: its keys name rows of that build
};

namespace {

constexpr float kSongListRowHeight = 9;

int32_t song_list_count(void *ctx) { return int32_t(static_cast<dj_song_list_t *>(ctx)->entries.size()); }

// Answers from the entry alone, so the menu can lay out a long list without making views. The
// height is 9 for sections and items alike.
odj_menu_entry_t song_list_entry(void *ctx, int32_t index) {
    const dj_song_list_t::entry_t &e = static_cast<dj_song_list_t *>(ctx)->entries[size_t(index)];
    return {e.section ? ODJ_MENU_ENTRY_SECTION : ODJ_MENU_ENTRY_ITEM, e.gap, kSongListRowHeight};
}

odj_view_t *song_list_make(void *ctx, int32_t index) {
    const auto *list = static_cast<dj_song_list_t *>(ctx);
    const dj_song_list_t::entry_t &e = list->entries[size_t(index)];
    if (e.section) return odj_new_menu_section(e.title);
    if (e.handler) {
        odj_view_t *item = odj_new_menu_item(e.title, ODJ_MENU_ITEM_LAYOUT_BASIC_L);
        if (item) item->handle_control_event = e.handler;
        return item;
    }
    // The view frees its row with itself; the list's stays for the next time the row is shown. A key
    // read after the table was built again could name another song: the row stays empty until the
    // menu is filled anew.
    odj_library_menu_row_t *row = nullptr;
    // For example, a list made at build 3 reads its keys while the count is 3; at build 4 `row`
    // stays null, while entries with a kept row are still copied.
    if (e.row) {
        row = odj_library_new_menu_row(e.row);
    } else if (list->builds == odj_library_menu_query_builds()) {
        row = odj_library_query_menu_row(e.key, odj_library_db());
    }
    odj_view_t *item = dj_new_song_row(row, list->artist_and_title, list->settings, list->kind);
    odj_menu_item_view_state_t *s = odj_menu_item_state(item);
    // Must follow `dj_new_song_row`, which installs the kind's own handler; this one replaces it.
    if (s && list->song_handler) {
        item->handle_control_event = list->song_handler;
        s->data.ptr = list->song_data;
    }
    return item;
}

// Keyed songs and plain rows pass a null row to the free call here.
void song_list_release(void *ctx) {
    auto *list = static_cast<dj_song_list_t *>(ctx);
    for (const dj_song_list_t::entry_t &e : list->entries) odj_library_free_menu_row(e.row);
    delete list;
}

}  // namespace

dj_song_list_t *dj_new_song_list(bool artist_and_title, const dj_song_row_settings_t &settings,
                                 dj_song_row_kind_t kind) {
    auto *list = new (std::nothrow) dj_song_list_t{};
    if (!list) return nullptr;
    list->artist_and_title = artist_and_title;
    list->settings = settings;
    list->kind = kind;
    // Taken at creation, so make the list after the browse table is refreshed. A build between
    // this and adding keys would make those keys count as outdated.
    list->builds = odj_library_menu_query_builds();
    return list;
}

// Takes `row` even when the list is null, so a caller need not check `dj_new_song_list` first.
// `title` may point into `row`, so it must not be used after that.
void dj_song_list_add_section(dj_song_list_t *list, const char *title, odj_library_menu_row_t *row, float gap) {
    if (!list) {
        odj_library_free_menu_row(row);
        return;
    }
    list->entries.push_back({title, row, 0, gap, true, nullptr});
}

// The row is consumed on each path: kept, or freed when the list is null, the row is a section or
// the settings hide it.
void dj_song_list_add_song(dj_song_list_t *list, odj_library_menu_row_t *row) {
    if (!list || !dj_song_row_shown(row, list->settings)) {
        odj_library_free_menu_row(row);
        return;
    }
    list->entries.push_back({nullptr, row, 0, 0, false, nullptr});
}

void dj_song_list_add_item(dj_song_list_t *list, const char *title, odj_view_event_fn handler, float gap) {
    // An entry without a handler would be read as a keyed song with key 0, so it is not added.
    if (list && handler) list->entries.push_back({title, nullptr, 0, gap, false, handler});
}

void dj_song_list_set_song_handler(dj_song_list_t *list, odj_view_event_fn handler, void *data) {
    if (!list) return;
    list->song_handler = handler;
    list->song_data = data;
}

// With a null list the walk still frees the rows. A section stays even if its songs are hidden: a
// section, a good song and an error song give two entries when errors are hidden.
void dj_song_list_add_artist_rows(dj_song_list_t *list, odj_library_menu_row_t *rows, float gap) {
    for (odj_library_menu_row_t *row = rows; row;) {
        // The row goes to the list (or is released) before the walk moves on.
        odj_library_menu_row_t *next = row->next;
        if (row->is_section) {
            dj_song_list_add_section(list, row->artist, row, gap);
        } else {
            dj_song_list_add_song(list, row);
        }
        row = next;
    }
}

bool dj_song_list_shows(const dj_song_list_t *list, bool has_error) {
    return list && !(has_error && list->settings.hide_errors);
}

// Adds the key without checking the settings, as no row has been read; callers with an error flag
// at hand ask `dj_song_list_shows` first.
void dj_song_list_add_song_key(dj_song_list_t *list, int64_t key) {
    if (list) list->entries.push_back({nullptr, nullptr, key, 0, false, nullptr});
}

bool dj_song_list_outdated(odj_view_t *menu) {
    const odj_menu_source_t *source = odj_menu_view_source(menu);
    // The `make` pointer serves as a type tag: it proves that `ctx` is a `dj_song_list_t` before
    // the cast.
    if (!source || source->make != song_list_make) return false;
    const auto *list = static_cast<const dj_song_list_t *>(source->ctx);
    if (list->builds == odj_library_menu_query_builds()) return false;
    // Only keyed songs depend on the build, so a list of kept rows is never outdated.
    for (const dj_song_list_t::entry_t &e : list->entries)
        if (!e.section && !e.row && !e.handler) return true;
    return false;
}

// Sections and plain rows count too, so a result above 0 does not prove there is a song.
int dj_song_list_count(const dj_song_list_t *list) { return list ? int(list->entries.size()) : 0; }

// Ends the caller's ownership either way; finish adding entries before this call.
void dj_song_list_show(dj_song_list_t *list, odj_view_t *menu) {
    if (!list) return;
    const odj_menu_source_t source{list, song_list_count, song_list_entry, song_list_make, song_list_release};
    if (odj_menu_view_state(menu)) {
        odj_menu_view_set_source(menu, &source);
    } else {
        song_list_release(list);
    }
}

const odj_library_menu_row_t *dj_song_list_row(odj_view_t *menu, int entry) {
    const odj_menu_source_t *source = odj_menu_view_source(menu);
    if (!source || source->make != song_list_make) return nullptr;
    const auto *list = static_cast<const dj_song_list_t *>(source->ctx);
    // With three entries, 0 to 2 are valid. The returned row still belongs to the list and lasts
    // only as long as it does.
    return entry >= 0 && size_t(entry) < list->entries.size() ? list->entries[size_t(entry)].row : nullptr;
}

dj_song_row_settings_t dj_read_song_row_settings() {
    return {
        .show_key = song_setting(ODJ_SETTING_LIB_MENU_SHOW_KEY, false),
        .show_camelot = song_setting(ODJ_SETTING_LIB_MENU_SHOW_CAMELOT, false),
        .show_bpm = song_setting(ODJ_SETTING_LIB_MENU_SHOW_BPM, false),
        .hide_errors = song_setting(ODJ_SETTING_LIB_MENU_HIDE_ERROR_SONGS, true),
    };
}

bool dj_song_row_shown(const odj_library_menu_row_t *row, const dj_song_row_settings_t &settings) {
    return row && !row->is_section && !(row->has_error && settings.hide_errors);
}

odj_view_t *dj_new_song_row(odj_library_menu_row_t *row, bool artist_and_title, const dj_song_row_settings_t &settings,
                            dj_song_row_kind_t kind) {
    odj_view_t *item = odj_new_song_menu_item(row, artist_and_title, settings.show_key, settings.show_camelot,
                                              settings.show_bpm, ODJ_MENU_ITEM_LAYOUT_SONG);
    odj_menu_item_view_state_t *s = odj_menu_item_state(item);
    if (!s) return item;
    s->edit_enabled = true;
    s->edit_options_type = ODJ_MENU_ITEM_OPTIONS_DJ_PLAYLIST;
    item->handle_control_event = song_row_handler(kind);
    return item;
}

// The layout is checked before the cast because other layouts give no promise that `owned_ptr`
// holds a browse row. The result is the view's own copy, not the list's row.
const odj_library_menu_row_t *dj_song_row_of(odj_view_t *item) {
    const odj_menu_item_view_state_t *s = odj_menu_item_state(item);
    if (!s || s->layout != ODJ_MENU_ITEM_LAYOUT_SONG) return nullptr;
    return static_cast<const odj_library_menu_row_t *>(s->owned_ptr);
}

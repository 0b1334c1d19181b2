/*
 * Builds the song rows of the library menus and runs the option picked on one. The settings read
 * here decide which rows are shown and which details an item carries. dj_new_song_row() gives the
 * item a handler for its kind of menu; on selection that handler finds the library row again
 * through dj_song_row_of() and acts on the item's edit_action, which leads to a deck, the editor
 * or the playlist menu.
 */
#include "dj_library_song_rows.h"

#include <cstdio>

#include "dj_library_menus.h"
#include "dj_playback_view.h"
#include "dj_ui_state.h"
#include "oxeldj/signal/deck/odj_deck_manager.h"
#include "oxeldj/system/odj_settings.h"
#include "oxeldj/ui/menu/odj_menu_item_view.h"
#include "oxeldj/ui/menu/odj_menu_stack.h"
#include "oxeldj/ui/toolkit/odj_view_stack.h"

namespace {

bool song_setting(int id, bool when_missing) {
    odj_setting_ptr s(odj_setting_get(id));
    // The fallback covers a setting that isn't there as well as one marked invalid.
    return s && s->valid ? s->b_val : when_missing;
}

// The song editor and the add-to-playlist menu are not built yet: the options find no screen.
odj_view_t *new_song_edit_view(const char *, odj_deck_station_t, void (*)()) { return nullptr; }
odj_view_t *song_rows_new_add_to_playlist_menu(const odj_library_menu_row_t *) { return nullptr; }

void song_rows_say(const char *line) {
    std::puts(line);
    std::fflush(stdout);
}

void song_rows_lead_deck(const odj_library_menu_row_t *row, int station) {
    select_song_for_playback(station, row->song_entity_id);
    // Retracting the stack hands control back to the playback screen through the callback given at
    // start-up, dj_menu_stack_retract().
    if (ui_state) odj_menu_stack_retract(ui_state->menu_stack);
}

void song_rows_edit(const odj_library_menu_row_t *row, void (*on_done)()) {
    odj_view_t *editor =
        new_song_edit_view(row->song_entity_id, odj_deck_manager_get_recent_playback_station(), on_done);
    if (!editor) {
        song_rows_say("Couldn't create song debug view");
        return;
    }
    odj_push_subview(odj_root_view(), editor, true);
}

void song_rows_add_to_playlist(const odj_library_menu_row_t *row) {
    odj_view_t *menu = song_rows_new_add_to_playlist_menu(row);
    // A menu made while there is no UI state has no stack to go on, so it is freed here and not
    // leaked.
    if (!menu || !ui_state) {
        odj_free_view(menu);
        song_rows_say("Couldn't create playlists view");
        return;
    }
    odj_push_subview(ui_state->menu_stack, menu, true);
}

// Runs the option the performer chose on the row's strip (or that a function button set).
void song_row_selected(odj_view_t *item, dj_song_row_kind_t kind) {
    const odj_menu_item_view_state_t *s = odj_menu_item_state(item);
    const odj_library_menu_row_t *row = dj_song_row_of(item);
    if (!s || !row) return;
    const bool artist_menu = kind == DJ_SONG_ROW_ARTIST_MENU;
    switch (s->edit_action) {
    case ODJ_MENU_ITEM_ACTION_LEAD_DECK_1: song_rows_lead_deck(row, ODJ_DECK_STATION_1); break;
    case ODJ_MENU_ITEM_ACTION_LEAD_DECK_2: song_rows_lead_deck(row, ODJ_DECK_STATION_2); break;
    // The artist menu passes its own rebuild as on_done, so that an edited song can be listed
    // afresh; other menus pass null.
    case ODJ_MENU_ITEM_ACTION_EDIT: song_rows_edit(row, artist_menu ? rebuild_library_artist_menu : nullptr); break;
    case ODJ_MENU_ITEM_ACTION_ADD_TO_PLAYLIST:
        // From another menu this option does nothing.
        if (artist_menu) song_rows_add_to_playlist(row);
        break;
    default: break;
    }
}

// A control handler receives only the item and the event, so the kind of menu is fixed by having
// one handler for each.
void artist_song_row_selected(odj_view_t *item, odj_control_event_t *) {
    song_row_selected(item, DJ_SONG_ROW_ARTIST_MENU);
}
void other_song_row_selected(odj_view_t *item, odj_control_event_t *) {
    song_row_selected(item, DJ_SONG_ROW_OTHER_MENU);
}

}  // namespace

dj_song_row_settings_t dj_read_song_row_settings() {
    return {
        .show_key = song_setting(ODJ_SETTING_LIB_MENU_SHOW_KEY, false),
        .show_camelot = song_setting(ODJ_SETTING_LIB_MENU_SHOW_CAMELOT, false),
        .show_bpm = song_setting(ODJ_SETTING_LIB_MENU_SHOW_BPM, false),
        .hide_errors = song_setting(ODJ_SETTING_LIB_MENU_HIDE_ERROR_SONGS, true),
    };
}

bool dj_song_row_shown(const odj_library_menu_row_t *row, const dj_song_row_settings_t &settings) {
    // Null rows and section headings are never shown as songs; a row with an error is shown once
    // hide_errors is off.
    return row && !row->is_section && !(row->has_error && settings.hide_errors);
}

odj_view_t *dj_new_song_row(odj_library_menu_row_t *row, bool artist_and_title, const dj_song_row_settings_t &settings,
                            dj_song_row_kind_t kind) {
    odj_view_t *item = odj_new_song_menu_item(row, artist_and_title, settings.show_key, settings.show_camelot,
                                              settings.show_bpm, ODJ_MENU_ITEM_LAYOUT_SONG);
    odj_menu_item_view_state_t *s = odj_menu_item_state(item);
    // An item without menu item state is handed back as it came, with no options and no handler
    // set.
    if (!s) return item;
    s->edit_enabled = true;
    s->edit_options_type = ODJ_MENU_ITEM_OPTIONS_DJ_PLAYLIST;
    item->handle_control_event = kind == DJ_SONG_ROW_ARTIST_MENU ? artist_song_row_selected : other_song_row_selected;
    return item;
}

const odj_library_menu_row_t *dj_song_row_of(odj_view_t *item) {
    const odj_menu_item_view_state_t *s = odj_menu_item_state(item);
    // The layout is checked before the cast because owned_ptr has no type of its own, and an item
    // of another layout need not hold a library row there.
    if (!s || s->layout != ODJ_MENU_ITEM_LAYOUT_SONG) return nullptr;
    return static_cast<const odj_library_menu_row_t *>(s->owned_ptr);
}

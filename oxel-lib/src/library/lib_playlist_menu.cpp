// One playlist's menu: its songs (each with the strip that removes, moves or edits it) and the
// entries that add a song, rename the playlist and delete it. The menu owns the playlist record.
#include <cstdio>
#include <cstring>

#include "library/lib_menu_support.h"
#include "library/lib_menus.h"
#include "oxeldj/library/odj_library_db.h"
#include "oxeldj/ui/menu/odj_dialog_view.h"
#include "oxeldj/ui/menu/odj_menu_section_view.h"
#include "oxeldj/ui/menu/odj_menu_view.h"
#include "oxeldj/ui/menu/odj_text_input_view.h"

namespace {

// One record per playlist menu, hung on its view. The song rows point both to this record and to
// songs inside its playlist, so a change to the song list must be followed by playlist_fill.
struct playlist_menu_state_t {
    odj_gen2::odj_library_playlist_ptr playlist;  // freed, songs included, with the menu view
    odj_view_t *menu = nullptr;
    char library_id[ODJ_LIBRARY_ID_SIZE] = {};
    char removing[ODJ_LIBRARY_ID_SIZE] = {};  // the song the open removal dialog asks about
};

void playlist_fill(playlist_menu_state_t *record);

// Printed on failure by the store; the menu shows the record either way.
void playlist_store(const playlist_menu_state_t *record) {
    (void)odj_gen2::odj_library_store_playlist(record->library_id, record->playlist.get(), odj_library_db());
}

// ---- a song's strip -----------------------------------------------------------------------------------

// Only Okay removes (the dialog of this generation offers Cancel beside it).
void playlist_remove_answered(odj_view_t *, void *menu, bool okay) {
    // The dialog passes back the menu view given to it as selection_data, and the record is looked
    // up from that view.
    playlist_menu_state_t *record = odj_view_record_of<playlist_menu_state_t>(static_cast<odj_view_t *>(menu));
    if (okay && record) {
        // Compared by id: every entry of the song goes, the graphs the rows hold with them, so the
        // rows are rebuilt at once.
        odj_library_song_t song{};
        // A blank song carrying nothing but the id is enough, because the removal matches on the
        // id. Using the row's own song would mean passing an object that the call itself takes
        // away.
        std::memcpy(song.entity_id, record->removing, sizeof song.entity_id);
        odj_gen2::odj_library_playlist_remove_song(record->playlist.get(), &song, odj_library_db());
        // Stored after the removal and before the rebuild, so that the database and the rows both
        // show the shortened list.
        playlist_store(record);
        playlist_fill(record);
    }
    // Closes the dialog for either answer.
    lib_pop_root();
}

void playlist_ask_remove(playlist_menu_state_t *record, const odj_library_song_t *song) {
    odj_view_t *dialog =
        odj_new_dialog_view(ODJ_DIALOG_VIEW_TYPE_OKAY, "Confirm", "Are you sure you want to", "remove this song?");
    odj_dialog_view_state_t *s = odj_dialog_view_state(dialog);
    if (!s) return;
    // The id is copied and no song pointer kept, so the answer does not depend on that song object
    // still being there when the dialog closes.
    std::memcpy(record->removing, song->entity_id, sizeof record->removing);
    s->handle_dialog_exit = playlist_remove_answered;
    s->selection_data = record->menu;
    lib_push_on_root(dialog);
}

// The row moves among the songs on screen only: a new position is not stored.
void playlist_start_move(const playlist_menu_state_t *record, odj_view_t *item) {
    odj_menu_view_state_t *ms = odj_menu_view_state(record->menu);
    const odj_menu_item_view_state_t *is = odj_menu_item_state(item);
    if (!ms || !is) return;
    ms->input_mode = ODJ_MENU_INPUT_MODE_EDIT_ITEM_POSITION;
    ms->edit_item = item;
    ms->edit_item_move_top_index = 0;
    // The song rows come first in the menu, so their places run from 0 to the count less one. With
    // four songs the row can move between 0 and 3, which keeps it above the "Edit" entries.
    ms->edit_item_move_bottom_index = record->playlist->song_count - 1;
    ms->move_item_index = is->scroll_index;
    odj_menu_item_enter_move_mode(item);
}

// Completion of the song edit menu. A full refill reads the titles again from the songs the record
// holds, not from the database.
void playlist_song_edited() {
    if (playlist_menu_state_t *record = odj_view_latest_record<playlist_menu_state_t>()) playlist_fill(record);
}

void playlist_song_action(odj_view_t *item, odj_control_event_t *event) {
    const odj_menu_item_view_state_t *is = odj_menu_item_state(item);
    // The row carries its menu's record beside the song, so no lookup by type is needed here. The
    // "Edit" entries carry neither and have handlers of their own.
    auto *record = is ? static_cast<playlist_menu_state_t *>(is->unowned_ptr) : nullptr;
    auto *song = is ? static_cast<odj_library_song_t *>(is->data.ptr) : nullptr;
    if (!record || !song || !lib_released(event)) return;
    // Without the strip open, a release on a song only prints a line. The actions below need the
    // strip active.
    if (!is->edit_active) {
        std::puts("_select_song");
        return;
    }
    switch (is->edit_action) {
    case ODJ_MENU_ITEM_ACTION_DELETE: playlist_ask_remove(record, song); break;
    case ODJ_MENU_ITEM_ACTION_START_MOVE: playlist_start_move(record, item); break;
    case ODJ_MENU_ITEM_ACTION_EDIT: lib_open_song_edit_view(song, playlist_song_edited); break;
    default: break;
    }
}

// ---- the edit entries ---------------------------------------------------------------------------------

void playlist_song_chosen(const char *song_entity_id) {
    // The picker hands over just a song id, so the playlist menu is found as the latest record of
    // its type.
    playlist_menu_state_t *record = odj_view_latest_record<playlist_menu_state_t>();
    if (!record) return;
    sqlite3 *db = odj_library_db();
    odj_library_song_t *song = odj_library_fetch_song_dto_for_entity_id(song_entity_id, db);
    if (!song) return;  // deleted since the picker listed it
    // Fills in the parts a menu row needs. playlist_fill takes the title from the song's catalog
    // and would show an empty one without it.
    odj_library_fetch_menu_song_graph(song, db);
    // The song now belongs to the playlist record, which frees it with its other songs, so it is
    // not freed here.
    odj_gen2::odj_library_playlist_add_song(record->playlist.get(), song);
    playlist_store(record);
    playlist_fill(record);
}

void playlist_add_song(odj_view_t *, odj_control_event_t *event) {
    if (!lib_released(event)) return;
    odj_view_t *picker = new_library_playlist_add_song_menu(playlist_song_chosen);
    if (!picker) {
        std::printf("Couldn't create add song menu\n");
        return;
    }
    lib_push_menu(picker);
}

void playlist_renamed(odj_text_input_view_action_t action, const char *text) {
    playlist_menu_state_t *record = odj_view_latest_record<playlist_menu_state_t>();
    // A blank name leaves the title alone, and the input still closes below. An accepted name is
    // cut to the title field's size.
    if (record && action == ODJ_TEXT_INPUT_ACTION_OKAY && lib_is_name(text)) {
        std::snprintf(record->playlist->title, sizeof record->playlist->title, "%s", text);
        playlist_store(record);
        playlist_fill(record);
    }
    lib_pop_root();
}

void playlist_rename(odj_view_t *, odj_control_event_t *event) {
    // The current title is handed to the text input as its starting text. The lookup comes first
    // because that title is read from the record.
    const playlist_menu_state_t *record = odj_view_latest_record<playlist_menu_state_t>();
    if (record && lib_released(event))
        lib_push_on_root(odj_new_text_input_view(playlist_renamed, record->playlist->title));
}

// Only Okay deletes. The record goes with the menu once it has slid out, not here: the menu still
// draws its rows on the way.
void playlist_delete_answered(odj_view_t *, void *menu, bool okay) {
    const playlist_menu_state_t *record = odj_view_record_of<playlist_menu_state_t>(static_cast<odj_view_t *>(menu));
    // The dialog is popped first, whatever the answer, so it is gone from the root view before the
    // menu beneath it starts to leave.
    lib_pop_root();
    if (!okay || !record) return;
    (void)odj_gen2::odj_library_delete_playlist(record->library_id, record->playlist.get(), odj_library_db());
    lib_pop_menu();
    // Must come after the deletion, so that the root menu reads a library that no longer lists
    // this playlist.
    refresh_library_root_menu();
}

void playlist_delete(odj_view_t *, odj_control_event_t *event) {
    const playlist_menu_state_t *record = odj_view_latest_record<playlist_menu_state_t>();
    if (!record || !lib_released(event)) return;
    odj_view_t *dialog =
        odj_new_dialog_view(ODJ_DIALOG_VIEW_TYPE_OKAY, "Confirm", "Are you sure you want to", "delete this playlist?");
    odj_dialog_view_state_t *s = odj_dialog_view_state(dialog);
    if (!s) return;
    s->handle_dialog_exit = playlist_delete_answered;
    // Tells playlist_delete_answered which menu was meant, so the answer does not rely on which
    // playlist menu is the latest by then.
    s->selection_data = record->menu;
    lib_push_on_root(dialog);
}

void playlist_back(odj_view_t *) {
    // Rebuilt before the pop, so the root menu already shows a new title or a new playlist as it
    // comes back into view.
    refresh_library_root_menu();
    lib_pop_menu();
}

// Rebuilds the whole menu from the record and never from the database, so edits show even when
// storing them failed.
void playlist_fill(playlist_menu_state_t *record) {
    odj_view_t *menu = record->menu;
    odj_menu_view_remove_all_subviews(menu);
    odj_menu_view_add_padding(menu, 2);
    // An empty playlist gets no "Songs" heading and starts directly with the "Edit" section.
    if (record->playlist->songs) lib_add_section(menu, "Songs");
    for (odj_library_song_t *song = record->playlist->songs; song; song = song->next) {
        const char *title = song->catalog ? song->catalog->title : "";
        odj_view_t *item = lib_add_row(menu, title, ODJ_MENU_ITEM_LAYOUT_PLAYLIST, playlist_song_action);
        odj_menu_item_view_state_t *is = odj_menu_item_state(item);
        // A row that could not be made is passed over. Its song stays in the playlist and the
        // remaining songs still get their rows.
        if (!is) continue;
        is->edit_enabled = true;
        is->edit_options_type = ODJ_MENU_ITEM_OPTIONS_LIB_PLAYLIST;
        // Both pointers are borrowed: the song belongs to the playlist and the record to the menu
        // view. playlist_song_action refuses a row that lacks either one.
        is->data.ptr = song;
        is->unowned_ptr = record;
    }
    lib_add_section(menu, "Edit");
    lib_add_row(menu, "+Add Song", ODJ_MENU_ITEM_LAYOUT_BASIC_R, playlist_add_song);
    lib_add_row(menu, "Rename", ODJ_MENU_ITEM_LAYOUT_BASIC_R, playlist_rename);
    lib_add_row(menu, "Delete", ODJ_MENU_ITEM_LAYOUT_BASIC_R, playlist_delete);
}

}  // namespace

odj_view_t *new_library_playlist_menu(const char *library_entity_id, odj_gen2::odj_library_playlist_t *playlist) {
    // Refused before anything is built, so the caller still owns the playlist. An id that is not
    // well formed is turned away here too, since later stores and deletions use it as it stands.
    if (!playlist || !odj_library_is_entity_id(library_entity_id)) return nullptr;
    odj_view_t *menu =
        lib_new_menu(LIB_SUBMENU_FRAME, "Playlist", playlist->title, ODJ_MENU_HEADER_BACK_STYLE_BACK, playlist_back);
    playlist_menu_state_t *record = odj_view_hang_record<playlist_menu_state_t>(menu);
    if (!record) return nullptr;  // no menu
    // Ownership is taken only after the last point of failure, which keeps the promise that a null
    // result leaves the playlist with the caller.
    record->playlist.reset(playlist);
    record->menu = menu;
    std::snprintf(record->library_id, sizeof record->library_id, "%s", library_entity_id);
    // Editing is switched on for the menu as a whole here, and for each song row in playlist_fill.
    odj_menu_view_state(menu)->edit_enabled = true;
    // Comes last because the fill reads both the menu and the playlist from the record.
    playlist_fill(record);
    return menu;
}

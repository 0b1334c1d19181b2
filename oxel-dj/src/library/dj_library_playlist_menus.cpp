/*
 * Lists the library's playlists, opens one to add songs, rename or delete it, and offers a menu
 * that appends a given song to a playlist. Adding a song or renaming changes the playlist record
 * in memory, stores it, then refills the menu from that record. Menus go on the browser's stack,
 * while text inputs and the delete dialog go on the root view, so the two are popped separately.
 * The playlists menu fetches the library again at each refill, whereas a playlist menu relies on
 * the record it owns.
 */
#include "library/dj_library_playlist_menus.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "app/dj_open_view.h"
#include "app/dj_ui_state.h"
#include "library/dj_browser_menu.h"
#include "library/dj_library_song_rows.h"
#include "oxeldj/library/odj_library_db.h"
#include "oxeldj/library/odj_library_library.h"
#include "oxeldj/ui/menu/odj_dialog_view.h"
#include "oxeldj/ui/menu/odj_menu_header_view.h"
#include "oxeldj/ui/menu/odj_menu_item_view.h"
#include "oxeldj/ui/menu/odj_menu_view.h"
#include "oxeldj/ui/menu/odj_text_input_view.h"
#include "oxeldj/ui/toolkit/odj_view_stack.h"

namespace {

constexpr odj_rect_t kPlaylistsMenuFrame{73, 0, 55, 59};
constexpr odj_rect_t kPlaylistMenuFrame{50, 0, 78, 64};
constexpr odj_rect_t kAddToPlaylistMenuFrame{70, 0, 58, 50};
constexpr float kPlaylistTopPadding = 2;
constexpr float kPlaylistSectionGap = 4;

const char *playlists_library_id() { return dj_ui() ? dj_ui()->library_id : nullptr; }

// Lets library_ptr free the record through the library's own function on every way out of a scope,
// early returns included.
struct library_deleter {
    void operator()(odj_library_t *library) const { odj_library_free_library_dto(library); }
};
using library_ptr = std::unique_ptr<odj_library_t, library_deleter>;

// Fetches the library anew at each call, so callers see the list as it is now; the result can be
// null and must be checked.
library_ptr playlists_fetch_library() {
    return library_ptr(odj_library_fetch_library_dto_for_entity_id(playlists_library_id(), odj_library_db()));
}

// A playlist without a title could not be told from the others, nor found again: it is not listed.
bool playlists_listed(const odj_library_t *library, int i) {
    const char *name = library->playlist_table_names[i];
    const char *title = library->playlist_titles[i];
    return odj_library_is_playlist_table_name(name) && title && title[0];
}

// A name of nothing but blanks would list a playlist that cannot be seen.
bool playlists_named(const char *text) { return text && text[std::strspn(text, " ")] != '\0'; }

// Row handlers act on this one event and ignore the others they are sent.
bool playlists_released(const odj_control_event_t *event) { return event->id == ODJ_UI_CONTROL_JOG_RELEASE_0; }

odj_view_t *playlists_new_menu(const odj_rect_t &frame, const char *title, odj_view_fn back) {
    return dj_browser_new_menu(frame, ODJ_CONTROL_MAP_MENU_BASE, title, back);
}

// A view that could not be made is skipped, so a failed input or dialog leaves the screen as it
// was.
void playlists_push_on_root(odj_view_t *view) {
    if (view) odj_push_subview(odj_root_view(), view, true);
}

void playlists_pop_root() { odj_pop_subview_of(odj_root_view(), true); }

// ---- playlists menu ------------------------------------------------------------------------------------

// The playlists menu is marked open, for refills from the menus above it.
struct playlists_menu_kind_t;

void playlists_open_playlist(odj_view_t *item, odj_control_event_t *event) {
    const odj_menu_item_view_state_t *s = odj_menu_item_state(item);
    if (!s || !playlists_released(event)) return;
    // The row is looked up by the table name playlists_fill kept in it, not by its title, since
    // nothing here stops two playlists from sharing a title.
    odj_library_playlist_t *playlist = odj_library_make_playlist_dto_for_table_name(s->data.c_val, odj_library_db());
    odj_view_t *menu = new_library_playlist_menu(playlists_library_id(), playlist);
    if (!menu) odj_library_free_playlist_dto(playlist, true);  // a menu frees its record with itself
    dj_browser_push_menu(menu, "Couldn't create new playlist menu.");
}

void playlists_new_playlist_named(odj_text_input_view_action_t action, const char *text) {
    dj_browser_say("_playlist_title_edit_cb");
    // A name of blanks ends like a cancel: the input closes and no playlist is made.
    if (action != ODJ_TEXT_INPUT_ACTION_OKAY || !playlists_named(text)) {
        dj_browser_say("new playlist name edit exit cancel");
        playlists_pop_root();
        return;
    }
    std::printf("new playlist name edit exit okay: %s\n", text);
    std::fflush(stdout);
    odj_library_playlist_t *playlist = odj_library_create_playlist_dto();
    if (playlist) {
        // A name longer than the title field is cut to fit, terminator included.
        std::snprintf(playlist->title, sizeof playlist->title, "%s", text);
        (void)odj_library_store_playlist(playlists_library_id(), playlist, odj_library_db());  // a failure is printed
        odj_view_t *menu = new_library_playlist_menu(playlists_library_id(), playlist);
        if (!menu) odj_library_free_playlist_dto(playlist, true);
        // If there is no browser to take the menu, it is freed here and the playlist goes with it
        // through its record. No failure line is printed in this case.
        dj_browser_push_menu(menu, nullptr);
    }
    // The input is on the root view and the new menu on the browser's stack, so this removes only
    // the input and uncovers the menu.
    playlists_pop_root();
}

void playlists_add_playlist(odj_view_t *, odj_control_event_t *event) {
    if (playlists_released(event))
        playlists_push_on_root(odj_new_text_input_view(playlists_new_playlist_named, "New Playlist"));
}

void playlists_fill(odj_view_t *menu) {
    const library_ptr library = playlists_fetch_library();
    // Checked before the old rows are removed, so a failed fetch during a refresh keeps the list
    // that is showing. A menu just made stays empty, without even the add entry.
    if (!library) return;
    odj_menu_view_remove_all_subviews(menu);
    odj_menu_view_add_padding(menu, int32_t(kPlaylistTopPadding));
    for (int i = 0; i < library->playlist_count; ++i) {
        if (!playlists_listed(library.get(), i)) continue;
        odj_view_t *item = odj_new_menu_item(library->playlist_titles[i], ODJ_MENU_ITEM_LAYOUT_BASIC_L);
        odj_menu_item_view_state_t *s = odj_menu_item_state(item);
        if (!s) {
            odj_free_view(item);
            continue;
        }
        // The row needs its own copy of the table name, because the library record is freed when
        // this function returns.
        std::snprintf(s->data.c_val, sizeof s->data.c_val, "%s", library->playlist_table_names[i]);
        item->handle_control_event = playlists_open_playlist;
        odj_menu_view_add_item(menu, item);
    }
    // Added outside the loop, so it is offered even when no playlist is listed.
    dj_browser_add_entry(menu, "+ Add Playlist", playlists_add_playlist);
}

// ---- playlist menu -------------------------------------------------------------------------------------

// A playlist menu's record, hung on the menu: it owns the playlist, freed with the menu. The text
// input and the song chooser answer without saying whose they are: they act on the menu made last
// (only one is ever open).
struct playlist_menu_record_t {
    odj_view_t *view = nullptr;
    odj_library_playlist_t *playlist = nullptr;
    // Has to be spelled out: declaring the copy constructor, even as deleted, suppresses the
    // implicit default one.
    playlist_menu_record_t() = default;
    // A copy would hold the same playlist pointer, and the two destructors would free it twice.
    playlist_menu_record_t(const playlist_menu_record_t &) = delete;
    playlist_menu_record_t &operator=(const playlist_menu_record_t &) = delete;
    ~playlist_menu_record_t() { odj_library_free_playlist_dto(playlist, true); }
};

playlist_menu_record_t *playlist_menu_record(const odj_view_t *view) {
    return odj_view_record_of<playlist_menu_record_t>(view);
}
playlist_menu_record_t *latest_playlist_menu() { return odj_view_latest_record<playlist_menu_record_t>(); }

// Declared ahead because the handlers below call it, while its own rows name those handlers.
void playlist_fill(playlist_menu_record_t *record);

void playlist_song_chosen(const odj_library_menu_row_t *row) {
    playlist_menu_record_t *record = latest_playlist_menu();
    // The playlist menu may be gone by the time a song is chosen; there is then no record to
    // append to.
    if (!record) return;
    odj_library_playlist_append_row(record->playlist, row);
    (void)odj_library_store_playlist(playlists_library_id(), record->playlist, odj_library_db());  // printed
    playlist_fill(record);
}

void playlist_add_song(odj_view_t *, odj_control_event_t *event) {
    if (!playlists_released(event)) return;
    dj_browser_push_menu(new_library_playlist_add_song_menu(playlist_song_chosen), "Couldn't create add song menu");
}

void playlist_renamed(odj_text_input_view_action_t action, const char *text) {
    playlist_menu_record_t *record = latest_playlist_menu();
    // The header keeps the name the menu opened with.
    if (record && action == ODJ_TEXT_INPUT_ACTION_OKAY && playlists_named(text)) {
        odj_library_playlist_t *playlist = record->playlist;
        std::snprintf(playlist->title, sizeof playlist->title, "%s", text);
        (void)odj_library_store_playlist(playlists_library_id(), playlist, odj_library_db());  // printed
        playlist_fill(record);
    }
    // Runs for Okay, cancel and a blank name alike, so the input closes whatever the answer.
    playlists_pop_root();
}

void playlist_rename(odj_view_t *, odj_control_event_t *event) {
    const playlist_menu_record_t *record = latest_playlist_menu();
    if (record && playlists_released(event))
        playlists_push_on_root(odj_new_text_input_view(playlist_renamed, record->playlist->title));
}

// Only Okay deletes; the menu's record goes with the menu.
void playlist_delete_answered(odj_view_t *, void *menu, bool okay) {
    std::printf("_delete_playlist_dialog_exit %d\n", okay);
    std::fflush(stdout);
    // The menu is the one playlist_delete put in selection_data, so the answer applies to the
    // playlist that was asked about and not to the menu made last.
    playlist_menu_record_t *record = playlist_menu_record(static_cast<odj_view_t *>(menu));
    if (!okay || !record) {
        playlists_pop_root();
        return;
    }
    // Must come before the menu is popped: the menu's record owns this playlist and frees it when
    // the menu goes.
    odj_library_delete_playlist(record->playlist, odj_library_db());
    playlists_pop_root();
    dj_browser_pop_menu(nullptr);
    // Refills the list underneath, so that the deleted playlist's row disappears.
    refresh_playlists_menu();
}

void playlist_delete(odj_view_t *, odj_control_event_t *event) {
    const playlist_menu_record_t *record = latest_playlist_menu();
    if (!record || !playlists_released(event)) return;
    dj_browser_say("_delete_playlist");
    odj_view_t *dialog = odj_new_dialog_view(ODJ_DIALOG_VIEW_TYPE_OKAY_CANCEL, "Confirm", "Are you sure you want to",
                                             "delete this playlist?");
    odj_dialog_view_state_t *s = odj_dialog_view_state(dialog);
    // Without a dialog nothing is pushed and nothing is deleted.
    if (!s) return;
    s->handle_dialog_exit = playlist_delete_answered;
    s->selection_data = record->view;
    playlists_push_on_root(dialog);
}

// Refills the playlists menu before uncovering it, so a new title shows at once. The
// add-to-playlist menu uses this as its back handler too; with no playlists menu open, only the
// pop takes effect.
void playlist_back(odj_view_t *) {
    refresh_playlists_menu();
    dj_browser_pop_menu(nullptr);
}

// The rows are copies, shown as views only near the screen: a long playlist costs a row a song.
void playlist_fill(playlist_menu_record_t *record) {
    dj_song_list_t *list = dj_new_song_list(false, dj_read_song_row_settings(), DJ_SONG_ROW_PLAYLIST_MENU);
    // Leaves the rows already in the menu untouched when no new list can be made.
    if (!list) return;
    // The first section takes the top padding, whichever it is. With songs, "Songs" gets 2 and
    // "Edit" gets 0 + 4 = 4; for an empty playlist "Edit" comes first and gets 2 + 4 = 6.
    float gap = kPlaylistTopPadding;
    if (record->playlist->row_head) {
        dj_song_list_add_section(list, "Songs", nullptr, gap);
        gap = 0;
        // The list is given copies so that the record keeps its own rows for the next store and
        // refill.
        for (const odj_library_menu_row_t *row = record->playlist->row_head; row; row = row->next)
            dj_song_list_add_song(list, odj_library_new_menu_row(row));
    }
    dj_song_list_add_section(list, "Edit", nullptr, gap + kPlaylistSectionGap);
    dj_song_list_add_item(list, "+Add Song", playlist_add_song, 0);
    dj_song_list_add_item(list, "Rename", playlist_rename, 0);
    dj_song_list_add_item(list, "Delete", playlist_delete, 0);
    dj_song_list_show(list, record->view);
}

// ---- add-to-playlist menu ------------------------------------------------------------------------------

void add_to_playlist_chosen(odj_view_t *item, odj_control_event_t *event) {
    const odj_menu_item_view_state_t *s = odj_menu_item_state(item);
    if (!s || !playlists_released(event)) return;
    // The list may have changed since the menu was made: the playlist must still be at its place.
    const library_ptr library = playlists_fetch_library();
    const int at = s->data.i_val;
    // For a row made at place 3, the song is added only if place 3 still exists and holds the same
    // table name. If another playlist sits there now, the names differ and nothing is stored.
    if (library && at >= 0 && at < library->playlist_count && library->playlist_table_names[at] &&
        std::strcmp(library->playlist_table_names[at], s->data.c_val) == 0) {
        sqlite3 *db = odj_library_db();
        odj_library_playlist_t *playlist =
            odj_library_make_playlist_dto_for_table_name(library->playlist_table_names[at], db);
        if (playlist) {
            odj_library_playlist_append_row(playlist, static_cast<const odj_library_menu_row_t *>(s->owned_ptr));
            (void)odj_library_store_playlist(playlists_library_id(), playlist, db);  // printed
            // No menu takes this playlist over, so it is freed here once stored.
            odj_library_free_playlist_dto(playlist, true);
        }
    }
    // Closes the menu whether or not the song was added. It comes last because the item, its state
    // and its song row belong to that menu.
    dj_browser_pop_menu(nullptr);
}

}  // namespace

odj_view_t *new_library_playlists_menu() {
    odj_view_t *menu = playlists_new_menu(kPlaylistsMenuFrame, nullptr, dj_browser_pop_menu);
    if (!menu) return nullptr;
    // The mark is how refresh_playlists_menu finds this menu later.
    dj_mark_open_view<playlists_menu_kind_t>(menu);
    playlists_fill(menu);
    return menu;
}

void refresh_playlists_menu() {
    if (odj_view_t *menu = dj_open_view<playlists_menu_kind_t>()) playlists_fill(menu);
}

// Takes the playlist over only on success. When null is returned the caller still owns it and has
// to free it, as both callers in this file do.
odj_view_t *new_library_playlist_menu(const char *, odj_library_playlist_t *playlist) {
    if (!playlist) return nullptr;
    odj_view_t *menu = playlists_new_menu(kPlaylistMenuFrame, playlist->title, playlist_back);
    auto *record = odj_view_hang_record<playlist_menu_record_t>(menu);
    if (!record) {
        odj_free_view(menu);
        return nullptr;
    }
    // Both fields must be set before playlist_fill, which reads the songs from one and shows them
    // in the other. Once the playlist is set, freeing the menu frees it too.
    record->view = menu;
    record->playlist = playlist;
    odj_menu_view_state(menu)->edit_enabled = true;
    playlist_fill(record);
    return menu;
}

// Shows the record's songs again without fetching the playlist from the database.
void refill_library_playlist_menu() {
    if (playlist_menu_record_t *record = latest_playlist_menu()) playlist_fill(record);
}

odj_view_t *new_library_add_to_playlist_menu(const char *library_id, const odj_library_menu_row_t *row) {
    const library_ptr library(odj_library_fetch_library_dto_for_entity_id(library_id, odj_library_db()));
    if (!library || !row) return nullptr;
    odj_view_t *menu = nullptr;
    for (int i = 0; i < library->playlist_count; ++i) {
        if (!playlists_listed(library.get(), i)) continue;
        // The menu is made only at the first playlist worth listing, so a library with none gives
        // null instead of an empty menu.
        if (!menu) {
            menu = playlists_new_menu(kAddToPlaylistMenuFrame, nullptr, playlist_back);
            if (!menu) return nullptr;
            odj_menu_view_add_padding(menu, int32_t(kPlaylistTopPadding));
        }
        odj_view_t *item = odj_new_menu_item(library->playlist_titles[i], ODJ_MENU_ITEM_LAYOUT_BASIC_L);
        odj_menu_item_view_state_t *s = odj_menu_item_state(item);
        if (!s) {
            odj_free_view(item);
            continue;
        }
        // The item frees its copy of the row with itself.
        s->owned_ptr = odj_library_new_menu_row(row);
        std::snprintf(s->data.c_val, sizeof s->data.c_val, "%s", library->playlist_table_names[i]);
        // The place counts unlisted playlists as well: if playlist 0 is skipped, the first row
        // holds 1. add_to_playlist_chosen needs this numbering to index the library's own arrays.
        s->data.i_val = i;
        item->handle_control_event = add_to_playlist_chosen;
        odj_menu_view_add_item(menu, item);
    }
    return menu;
}

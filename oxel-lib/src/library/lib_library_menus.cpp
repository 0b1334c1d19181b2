// The library root menu of the library being edited, its artists menu, the menus no row offers,
// and what the library menus share.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "app/lib_ui_state.h"
#include "import/lib_import_modal.h"
#include "library/lib_menu_support.h"
#include "library/lib_menus.h"
#include "oxeldj/gen2/library/odj_library_query.h"
#include "oxeldj/gen2/usb/odj_usb_frontend.h"
#include "oxeldj/library/odj_library_db.h"
#include "oxeldj/library/odj_library_library.h"
#include "oxeldj/ui/menu/odj_menu_section_view.h"
#include "oxeldj/ui/menu/odj_menu_view.h"
#include "oxeldj/ui/menu/odj_text_input_view.h"
#include "oxeldj/ui/toolkit/odj_view_stack.h"

// ---- what the menus share ----------------------------------------------------------------------------

odj_view_t *lib_new_menu(const odj_rect_t &frame, const char *name, const char *title,
                         odj_menu_view_header_back_style_t back_style, odj_view_fn back, odj_ui_orient_t dir) {
    // The smart pointer owns the menu until the header is attached, so the failed-header return
    // below frees the half-made view. Ownership passes to the caller only at release().
    odj_view_ptr menu(odj_new_menu_view(dir, &frame));
    if (!menu) return nullptr;
    odj_view_t *header = odj_new_menu_header(name, title ? title : " ", ODJ_MENU_HEADER_STYLE_NORMAL, back_style);
    if (!header) return nullptr;
    // The back handler lives in the header's state, not in the menu's, so it has to be set on the
    // header view itself.
    odj_menu_header_state(header)->handle_back = back;
    odj_menu_view_add_header(menu.get(), header);
    return menu.release();
}

odj_view_t *lib_add_row(odj_view_t *menu, const char *title, odj_menu_item_view_layout_t layout,
                        odj_view_event_fn action) {
    // The row comes back to the caller so that it can hang its own data on it, such as a table
    // name or a song pointer. Callers that attach nothing ignore the result.
    odj_view_t *item = odj_new_menu_item(title, layout);
    if (!item) return nullptr;
    item->handle_control_event = action;
    odj_menu_view_add_item(menu, item);
    return item;
}

void lib_add_section(odj_view_t *menu, const char *title) {
    if (odj_view_t *section = odj_new_menu_section(title)) odj_menu_view_add_section(menu, section);
}

// A null event counts as no release, so handlers can pass on what they were given unchecked. The
// press that comes before a release is ignored, which keeps one push of the jog from acting twice.
bool lib_released(const odj_control_event_t *event) { return event && event->id == ODJ_UI_CONTROL_JOG_RELEASE_0; }

void lib_push_menu(odj_view_t *menu) {
    // Null is accepted so that a constructor's result can be passed straight in, as
    // library_select_chosen does with new_library_root_menu.
    if (!menu) return;
    if (ui_state && ui_state->menu_stack) {
        odj_push_subview(ui_state->menu_stack, menu, true);
    } else {
        // The caller gives up the menu in either case. With no stack to take it, it is freed here,
        // and its hung record goes with it.
        odj_free_view(menu);
    }
}

// The unused view parameter gives this the shape of a header's back handler, so lib_new_menu can
// take it directly.
void lib_pop_menu(odj_view_t *) {
    if (ui_state && ui_state->menu_stack) odj_pop_subview_of(ui_state->menu_stack, true);
}

void lib_push_on_root(odj_view_t *view) {
    // A null view is dropped silently, which lets callers push a freshly made text input without
    // testing it first.
    if (view) odj_push_subview(odj_root_view(), view, true);
}

void lib_pop_root() { odj_pop_subview_of(odj_root_view(), true); }

// Only the space character counts as blank. For "  a" strspn gives 2 and text[2] is 'a', so it is
// a name. For three spaces it gives 3, where the terminator stands, and an empty string stops at
// index 0 in the same way.
bool lib_is_name(const char *text) { return text && text[std::strspn(text, " ")] != '\0'; }

// Works in two passes: the artist names first, then one count and one fetch of songs for each
// name. The names are plain C strings freed here, while the songs are handed on inside owning
// pointers.
std::vector<lib_artist_songs_t> lib_query_artist_songs(const char *library_id) {
    std::vector<lib_artist_songs_t> artists;
    sqlite3 *db = odj_library_db();
    const int count = odj_gen2::odj_library_query_count_all_artists(library_id, db);
    // A zero count and a negative one both end here, before the count is turned into a vector
    // size.
    if (count <= 0) return artists;
    std::vector<char *> names(size_t(count), nullptr);
    const odj_error_type_t listed = odj_gen2::odj_library_query_all_artists(library_id, names.data(), count, db);
    // The loop runs even when the listing failed, because names filled in before the failure still
    // have to be freed. The status test inside keeps such a partial list out of the result.
    for (char *name : names) {
        if (name && listed == ODJ_ERROR_LIBRARY_QUERY_OKAY) {
            // The reference stays good for the rest of this pass, since nothing else is added to
            // artists until the next name.
            lib_artist_songs_t &artist = artists.emplace_back();
            artist.artist = name;
            const int songs = odj_gen2::odj_library_query_count_songs_by_artist(library_id, name, db);
            // A count of zero or less gives an empty vector, so the artist is still listed, with
            // no songs. Slots start as null, and those the query leaves unfilled are skipped
            // below.
            std::vector<odj_library_song_t *> found(size_t(songs > 0 ? songs : 0), nullptr);
            if (songs > 0) (void)odj_gen2::odj_library_query_songs_by_artist(library_id, name, found.data(), songs, db);
            for (odj_library_song_t *song : found)
                if (song) artist.songs.emplace_back(song);
        }
        // Freed after its last use as the key of the song queries. The result keeps its own
        // std::string copy.
        std::free(name);
    }
    return artists;
}

void lib_set_song_edit_view_maker(lib_song_edit_view_fn make) {
    if (ui_state) ui_state->song_edit_view_maker = make;
}

// The missing maker, the null song and the maker that fails share one path: a null view, the
// printed line and no push. In that case done is not called from here.
void lib_open_song_edit_view(odj_library_song_t *song, void (*done)()) {
    const lib_song_edit_view_fn make = ui_state ? ui_state->song_edit_view_maker : nullptr;
    odj_view_t *view = make && song ? make(song, done) : nullptr;
    if (!view) {
        std::printf("Couldn't create song debug view\n");
        return;
    }
    lib_push_on_root(view);
}

// ---- the library root menu ---------------------------------------------------------------------------

namespace {

// Hung on the menu view, so that root_draw can reach it from the view and
// refresh_library_root_menu can reach the view from it.
struct lib_root_menu_state_t {
    char entity_id[ODJ_LIBRARY_ID_SIZE];  // not used: the menus edit ui_state's library
    // The way back from the record to its view. refresh_library_root_menu finds the record by type
    // alone and needs this to know what to rebuild.
    odj_view_t *menu_view;
    bool needs_layout_update;               // not used: the menu view's own flag serves
    odj_gen2::odj_usb_status_reader_t usb;  // the front end's updates this menu has taken
};

// Lets the fetched library sit in a unique_ptr, so that early returns free it through the
// library's own function and not through delete.
struct root_library_deleter {
    void operator()(odj_library_t *library) const { odj_library_free_library_dto(library); }
};
using root_library_ptr = std::unique_ptr<odj_library_t, root_library_deleter>;

// Points into ui_state and is no copy, so it follows a change of the chosen library. It is null
// when there is no ui_state.
const char *root_library_id() { return ui_state ? ui_state->library_entity_id : nullptr; }

// The row carries the playlist's table name, not a record. The record is read from the database at
// the moment of opening, so it reflects what is stored then and not what was there when the rows
// were built.
void root_open_playlist(odj_view_t *item, odj_control_event_t *event) {
    const odj_menu_item_view_state_t *s = odj_menu_item_state(item);
    if (!s || !lib_released(event)) return;
    odj_gen2::odj_library_playlist_t *playlist =
        odj_gen2::odj_library_make_playlist_dto_for_table_name(root_library_id(), s->data.c_val, odj_library_db());
    std::printf("playlist: %p %s\n", static_cast<void *>(playlist), s->data.c_val);
    odj_view_t *menu = new_library_playlist_menu(root_library_id(), playlist);
    // A record that could not be made also ends here, since new_library_playlist_menu answers null
    // for a null playlist. Otherwise the null result leaves the record with this function, which
    // frees it along with its songs.
    if (!menu) {
        odj_gen2::odj_library_free_playlist_dto(playlist, true);
        std::printf("Couldn't create playlist menu.\n");
        return;
    }
    lib_push_menu(menu);
}

// Completion of the "New Playlist" text input. The new menu goes onto the menu stack while the
// input still covers the root view, so the pop at the end takes away the input and not the new
// menu.
void root_playlist_named(odj_text_input_view_action_t action, const char *text) {
    if (action == ODJ_TEXT_INPUT_ACTION_OKAY && lib_is_name(text)) {
        odj_gen2::odj_library_playlist_ptr playlist(odj_gen2::odj_library_create_playlist_dto());
        if (playlist) {
            // A name longer than the title field is cut to fit, with its terminator kept.
            std::snprintf(playlist->title, sizeof playlist->title, "%s", text);
            // A failure has printed its lines; the playlist is shown all the same, and stored again
            // with its first change.
            (void)odj_gen2::odj_library_store_playlist(root_library_id(), playlist.get(), odj_library_db());
            odj_view_t *menu = new_library_playlist_menu(root_library_id(), playlist.get());
            if (menu) {
                // Released only once the menu exists. Had the menu failed, the smart pointer would
                // still own the record and free it at the end of the block.
                playlist.release();  // the menu's now
                lib_push_menu(menu);
            } else {
                std::printf("Couldn't create playlist menu.\n");
            }
        }
    }
    // Reached for every action, so cancelling or entering a blank name closes the input as well,
    // just without making a playlist.
    lib_pop_root();
}

void root_add_playlist(odj_view_t *, odj_control_event_t *event) {
    if (lib_released(event)) lib_push_on_root(odj_new_text_input_view(root_playlist_named, "New Playlist"));
}

void root_open_artists(odj_view_t *, odj_control_event_t *event) {
    if (!lib_released(event)) return;
    odj_view_t *menu = new_library_artists_menu();
    if (!menu) {
        std::printf("Couldn't create artsts menu.\n");
        return;
    }
    lib_push_menu(menu);
}

void root_add_music(odj_view_t *, odj_control_event_t *event) {
    if (lib_released(event)) lib_push_on_root(new_add_music_browser());
}

// A playlist is listed only with both its names: without a title it could not be told apart, and
// without a table it could not be opened.
void root_add_playlists(odj_view_t *menu, const odj_library_t &library) {
    // Delays the "Playlists" heading until a row is really going to follow. A library whose
    // entries are all skipped therefore shows no empty section.
    bool listed = false;
    for (int i = 0; i < library.playlist_count; ++i) {
        const char *table = library.playlist_table_names[i];
        const char *title = library.playlist_titles[i];
        if (!table || !table[0] || !title || !title[0]) continue;
        if (!listed) lib_add_section(menu, "Playlists");
        listed = true;
        odj_view_t *item = lib_add_row(menu, title, ODJ_MENU_ITEM_LAYOUT_BASIC_R, root_open_playlist);
        // The table name is copied into the row, because the library it comes from is freed when
        // root_build returns. root_open_playlist reads it back from the same field.
        if (item) std::snprintf(odj_menu_item_state(item)->data.c_val, sizeof(odj_ui_data_t::c_val), "%s", table);
    }
}

// Serves both as the view's init_layout and as the direct call of refresh_library_root_menu. It
// reads the library afresh each time, so the rows follow the database and not an earlier copy.
void root_build(odj_view_t *menu) {
    // Cleared first: a library that cannot be loaded is tried again on the next refresh, not on
    // every frame.
    menu->needs_layout_init = false;
    const root_library_ptr library(odj_library_fetch_library_dto_for_entity_id(root_library_id(), odj_library_db()));
    if (!library) {
        std::printf("Library root couldn't load library.\n");
        return;
    }
    // The old rows are removed only after the library has loaded. A failed load returns above and
    // leaves the menu as it was.
    odj_menu_view_remove_all_subviews(menu);
    odj_menu_view_add_padding(menu, 2);
    // Without songs there is nothing to browse or put in a playlist, so the menu shrinks to the
    // single "+ Add Music" row and drops the headings too.
    if (odj_gen2::odj_library_query_count_songs(library->entity_id, odj_library_db()) > 0) {
        root_add_playlists(menu, *library);
        lib_add_row(menu, "+ Add Playlist", ODJ_MENU_ITEM_LAYOUT_BASIC_R, root_add_playlist);
        lib_add_section(menu, "Browse");
        lib_add_row(menu, "Artist", ODJ_MENU_ITEM_LAYOUT_BASIC_R, root_open_artists);
        lib_add_section(menu, "Edit");
    }
    lib_add_row(menu, "+ Add Music", ODJ_MENU_ITEM_LAYOUT_BASIC_R, root_add_music);
    // A menu pushed before its rows were built stands on its back row (its selection filter too): its
    // first row is where the performer starts, and a rebuild with fewer rows keeps the selection on one.
    if (odj_menu_view_state_t *ms = odj_menu_view_state(menu);
        ms && (ms->scroll_index < 0 || ms->scroll_filter.position < 0 || ms->scroll_index >= ms->item_count))
        odj_menu_view_set_scroll_index(menu, 0);
}

// An import changes what the library holds: the USB front end's update (the service rewrote its
// status) is the sign the menu is built again by.
void root_draw(odj_view_t *menu, odj_view_clip_t *clip) {
    // Each menu keeps its own reader, so an update taken here is counted against this menu alone.
    // A menu without a record skips the check and simply draws.
    if (lib_root_menu_state_t *s = odj_view_record_of<lib_root_menu_state_t>(menu);
        s && odj_gen2::odj_usb_status_take(&s->usb).has_frontend_update) {
        menu->needs_layout_init = true;
    }
    odj_menu_draw(menu, clip);
}

}  // namespace

odj_view_t *new_library_root_menu(const char *library_entity_id) {
    // Loaded only to prove that the id names a library, and freed on return. root_build loads it
    // again by ui_state's id, so that id must be set before the rows are built.
    const root_library_ptr library(odj_library_fetch_library_dto_for_entity_id(library_entity_id, odj_library_db()));
    if (!library) return nullptr;
    odj_view_t *menu = lib_new_menu(LIB_SUBMENU_FRAME, "LIBRARY", " ", ODJ_MENU_HEADER_BACK_STYLE_BACK, lib_pop_menu);
    lib_root_menu_state_t *s = odj_view_hang_record<lib_root_menu_state_t>(menu);
    if (!s) return nullptr;  // no menu
    s->menu_view = menu;
    s->usb = odj_gen2::odj_usb_status_new_reader();
    menu->init_layout = root_build;
    // The rows are left to the first layout pass, so the returned menu is still empty. root_build
    // then also puts the selection on the first row.
    menu->needs_layout_init = true;
    menu->draw = root_draw;
    return menu;
}

// Rebuilds at once and does not wait for the flag, so a caller that changes the library must
// finish its database work before calling. With no root menu alive it only prints its line.
void refresh_library_root_menu() {
    lib_root_menu_state_t *s = odj_view_latest_record<lib_root_menu_state_t>();
    std::printf("refresh_library_root_menu: %p\n", static_cast<void *>(s ? s->menu_view : nullptr));
    if (s) root_build(s->menu_view);
}

// ---- the artists menu --------------------------------------------------------------------------------

namespace {

// The rows hold bare pointers to these songs, so this record must keep each graph for as long as
// its row can be chosen.
struct artist_menu_state_t {
    odj_view_t *menu;
    std::vector<odj_library_song_graph_ptr> songs;  // the rows' graphs
};

void artists_fill(artist_menu_state_t *record);

// The edit view's completion carries no argument, so the menu is found as the latest record of
// this type. If the menu has gone in the meantime, nothing happens.
void artists_song_edited() {
    if (artist_menu_state_t *record = odj_view_latest_record<artist_menu_state_t>()) artists_fill(record);
}

void artists_open_song(odj_view_t *item, odj_control_event_t *event) {
    const odj_menu_item_view_state_t *s = odj_menu_item_state(item);
    if (s && lib_released(event))
        lib_open_song_edit_view(static_cast<odj_library_song_t *>(s->data.ptr), artists_song_edited);
}

void artists_fill(artist_menu_state_t *record) {
    odj_menu_view_remove_all_subviews(record->menu);
    // The rows just removed are freed at the end of the frame and draw no more: their graphs go now.
    record->songs.clear();
    // The entries are taken by non-const reference so that their songs can be moved out into the
    // record. The temporary vector lives until the loop ends.
    for (lib_artist_songs_t &artist : lib_query_artist_songs(root_library_id())) {
        lib_add_section(record->menu, artist.artist.c_str());
        for (odj_library_song_graph_ptr &song : artist.songs) {
            // A song without a catalog entry still gets a row, with an empty title, so it can be
            // opened and edited.
            const char *title = song->catalog ? song->catalog->title : "";
            if (odj_view_t *item = lib_add_row(record->menu, title, ODJ_MENU_ITEM_LAYOUT_BASIC_R, artists_open_song))
                odj_menu_item_state(item)->data.ptr = song.get();
            // Moving the owner leaves the graph itself where it is, so the pointer just stored in
            // the row stays valid, also when this vector grows.
            record->songs.push_back(std::move(song));
        }
    }
}

}  // namespace

odj_view_t *new_library_artists_menu() {
    odj_view_t *menu = lib_new_menu(LIB_SUBMENU_FRAME, "Artists", " ", ODJ_MENU_HEADER_BACK_STYLE_BACK, lib_pop_menu);
    artist_menu_state_t *record = odj_view_hang_record<artist_menu_state_t>(menu);
    if (!record) return nullptr;  // no menu
    record->menu = menu;
    // Filled at once, unlike the root menu, which waits for its layout pass. The record's menu has
    // to be set first because the fill works through it.
    artists_fill(record);
    return menu;
}

// ---- the menus no row offers -------------------------------------------------------------------------

namespace {

// Choosing a genre only prints its title. No further menu opens from here.
void genres_selected(odj_view_t *item, odj_control_event_t *event) {
    const odj_menu_item_view_state_t *s = odj_menu_item_state(item);
    if (s && lib_released(event)) std::printf("genre: %s\n", s->title);
}

}  // namespace

void push_library_genres_menu(const char *library_entity_id) {
    odj_view_t *menu = lib_new_menu(LIB_SUBMENU_FRAME, "Genres", " ", ODJ_MENU_HEADER_BACK_STYLE_BACK, lib_pop_menu);
    if (!menu) return;
    sqlite3 *db = odj_library_db();
    const int count = odj_gen2::odj_library_query_count_all_genres(library_entity_id, db);
    // The count is raised to at least zero before it becomes a size. A negative value converted to
    // size_t would ask for an enormous vector.
    std::vector<char *> genres(size_t(count > 0 ? count : 0), nullptr);
    if (count > 0) (void)odj_gen2::odj_library_query_all_genres(library_entity_id, genres.data(), count, db);
    // Walks all slots whatever the query returned: filled ones become rows and are freed, and null
    // ones pass harmlessly through free. With no genres the menu is still pushed, holding just its
    // header.
    for (char *genre : genres) {
        if (genre) lib_add_row(menu, genre, ODJ_MENU_ITEM_LAYOUT_BASIC_R, genres_selected);
        std::free(genre);
    }
    lib_push_menu(menu);
}

odj_view_t *push_library_settings_menu(const char *library_entity_id) {
    const root_library_ptr library(odj_library_fetch_library_dto_for_entity_id(library_entity_id, odj_library_db()));
    return library ? odj_new_menu_view(ODJ_VERTICAL, &LIB_SUBMENU_FRAME) : nullptr;
}

odj_view_t *new_edit_menu() { return nullptr; }

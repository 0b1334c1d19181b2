/*
 * Fills a vertical menu with the entries the song database can serve and opens the matching
 * submenu when one is chosen. Filling is lazy: a request only sets needs_layout_update, and
 * root_draw rebuilds the entries at the next draw before painting them. new_root_menu raises that
 * flag for the first fill and records the view, so refresh_root_menu can find it later without
 * being given a pointer. Each entry's handler builds a fresh submenu and passes it on with the
 * message for a failed build.
 */
#include "library/dj_root_menu.h"

#include <cstdio>

#include "app/dj_open_view.h"
#include "app/dj_ui_state.h"
#include "import/dj_add_music_menu.h"
#include "library/dj_browser_fn_keys.h"
#include "library/dj_browser_menu.h"
#include "library/dj_library_key_menu.h"
#include "library/dj_library_menus.h"
#include "library/dj_library_playlist_menus.h"
#include "oxeldj/library/odj_library_db.h"
#include "oxeldj/library/odj_library_menu_query.h"
#include "oxeldj/ui/menu/odj_menu_header_view.h"
#include "oxeldj/ui/menu/odj_menu_item_view.h"
#include "oxeldj/ui/menu/odj_menu_stack.h"
#include "oxeldj/ui/menu/odj_menu_view.h"

namespace {

// Starts at x 83 and is 45 wide, so the column ends at x 128.
constexpr odj_rect_t kRootMenuFrame{83, 0, 45, 59};

// The root menu is marked open, for refresh requests from elsewhere.
struct root_menu_kind_t;

// An entry's handler is given the whole event, so each one asks here first; without this test
// other controls would open the submenu too.
bool root_selected(const odj_control_event_t *event) { return event->id == ODJ_UI_CONTROL_JOG_RELEASE_0; }

void root_open_playlists(odj_view_t *, odj_control_event_t *event) {
    if (root_selected(event)) dj_browser_push_menu(new_library_playlists_menu(), "Unable to build playlists view...");
}
void root_open_artists(odj_view_t *, odj_control_event_t *event) {
    if (root_selected(event)) dj_browser_push_menu(new_library_artist_menu(), "Unable to build artists view...");
}
void root_open_genres(odj_view_t *, odj_control_event_t *event) {
    if (root_selected(event)) dj_browser_push_menu(new_library_genres_menu(), "Unable to build genres view...");
}
void root_open_bpm(odj_view_t *, odj_control_event_t *event) {
    // Without a UI state there is no library id to pass, and the menu is asked for with null.
    if (root_selected(event))
        dj_browser_push_menu(new_library_bpm_menu(dj_ui() ? dj_ui()->library_id : nullptr),
                             "Unable to build bpm view...");
}
void root_open_key(odj_view_t *, odj_control_event_t *event) {
    if (root_selected(event))
        dj_browser_push_menu(new_library_key_menu(dj_ui() ? dj_ui()->library_id : nullptr),
                             "Unable to build key view...");
}
void root_open_add_music(odj_view_t *, odj_control_event_t *event) {
    if (root_selected(event)) dj_browser_push_menu(new_add_music_menu(), "Unable to build add music view...");
}

void root_fill(odj_view_t *menu) {
    // The old entries go first, or each rebuild would add a second set below them.
    odj_menu_view_remove_all_subviews(menu);
    odj_menu_view_add_padding(menu, 1);
    odj_library_refresh_menu_query_table();
    sqlite3 *db = odj_library_db();
    // With no songs, or a count below zero, "+ Add Music" is the only entry.
    if (odj_library_query_count_all_songs(db) > 0) {
        dj_browser_add_entry(menu, "Playlists", root_open_playlists);
        dj_browser_add_entry(menu, "Artists", root_open_artists);
        // Songs imported without a genre tag share one empty genre, which counts: only songs
        // without a catalog row have no genre at all.
        if (odj_library_query_count_all_genres(db) > 0) dj_browser_add_entry(menu, "Genre", root_open_genres);
        dj_browser_add_entry(menu, "BPM", root_open_bpm);
        dj_browser_add_entry(menu, "Key", root_open_key);
    }
    dj_browser_add_entry(menu, "+ Add Music", root_open_add_music);
}

void root_draw(odj_view_t *menu, odj_view_clip_t *clip) {
    odj_menu_view_state_t *s = odj_menu_view_state(menu);
    // Several requests between two draws cost one rebuild. The flag is cleared after the fill, so
    // a request raised during the fill is dropped with it.
    if (s && s->needs_layout_update) {
        root_fill(menu);
        s->needs_layout_update = false;
    }
    odj_menu_draw(menu, clip);
}

void root_handle_control(odj_view_t *menu, odj_control_event_t *event) {
    // A nonzero result from the function keys asks for a rebuild; the menu receives the event in
    // either case.
    if (dj_browser_handle_fn_key(event) != 0) refresh_root_menu();
    odj_menu_handle_control(menu, event);
}

void root_back(odj_view_t *) {
    odj_view_t *stack = dj_ui() ? dj_ui()->menu_stack : nullptr;
    std::printf("root menu handle_back: %p\n", static_cast<void *>(stack));
    std::fflush(stdout);
    odj_menu_stack_retract(stack);
}

}  // namespace

odj_view_t *new_root_menu() {
    odj_view_t *menu = odj_new_menu_view(ODJ_VERTICAL, &kRootMenuFrame);
    if (!menu) return nullptr;
    menu->map = ODJ_CONTROL_MAP_MENU_DJ_ROOT;
    menu->draw = root_draw;
    menu->handle_control_event = root_handle_control;
    // The header is optional: if it can't be made, the menu is still returned, but without the
    // back handler.
    if (odj_view_t *header =
            odj_new_menu_header(" ", " ", ODJ_MENU_HEADER_STYLE_NORMAL, ODJ_MENU_HEADER_BACK_STYLE_BACK)) {
        odj_menu_header_state(header)->handle_back = root_back;
        odj_menu_view_add_header(menu, header);
    }
    dj_mark_open_view<root_menu_kind_t>(menu);
    dj_state().refresh_root_menu = refresh_root_menu;
    // Leaves the first fill, with its database queries, to the first draw.
    odj_menu_view_state(menu)->needs_layout_update = true;
    return menu;
}

void refresh_root_menu() {
    if (odj_menu_view_state_t *s = odj_menu_view_state(dj_open_view<root_menu_kind_t>())) s->needs_layout_update = true;
}

// The song chooser of "+Add Song": every library song under its artist, on a modal screen in the
// browser; releasing the jog on a song hands it to the owner and closes the chooser.

#include "app/dj_ui_state.h"
#include "library/dj_browser_menu.h"
#include "library/dj_library_playlist_menus.h"
#include "library/dj_library_song_rows.h"
#include "oxeldj/library/odj_library_db.h"
#include "oxeldj/ui/menu/odj_menu_header_view.h"
#include "oxeldj/ui/menu/odj_menu_item_view.h"
#include "oxeldj/ui/menu/odj_menu_view.h"
#include "oxeldj/ui/toolkit/odj_modal_view.h"
#include "oxeldj/ui/toolkit/odj_view_record.h"

namespace {

constexpr odj_rect_t kChooserFrame{0, 0, 128, 64};
constexpr float kChooserSectionGap = 4;

// Key and BPM shown, every song offered: the performer picks from the whole library.
constexpr dj_song_row_settings_t kChooserRows{
    .show_key = true, .show_camelot = false, .show_bpm = true, .hide_errors = false};

// The chooser's record, hung on its modal and freed with it; its rows point here.
struct song_chooser_t {
    dj_playlist_add_song_fn callback;
};

// The chooser's menu has no edit mode: a release on a song picks it at once.
void chooser_song_picked(odj_view_t *item, odj_control_event_t *event) {
    const odj_menu_item_view_state_t *s = odj_menu_item_state(item);
    const odj_library_menu_row_t *row = dj_song_row_of(item);
    if (!s || !row || event->id != ODJ_UI_CONTROL_JOG_RELEASE_0) return;
    const auto *chooser = static_cast<const song_chooser_t *>(s->data.ptr);
    if (chooser && chooser->callback) chooser->callback(row);
    dj_browser_pop_menu(nullptr);
}

void chooser_fill(odj_view_t *menu, song_chooser_t *chooser) {
    odj_library_menu_row_t *rows = nullptr;
    const odj_error_type_t result = odj_library_query_artist_menu(&rows, odj_library_db());
    if (result != ODJ_ERROR_LIBRARY_QUERY_OKAY) {
        odj_library_free_menu_rows(rows);
        return;
    }
    dj_song_list_t *list = dj_new_song_list(false, kChooserRows, DJ_SONG_ROW_OTHER_MENU);
    dj_song_list_set_song_handler(list, chooser_song_picked, chooser);
    dj_song_list_add_artist_rows(list, rows, kChooserSectionGap);
    dj_song_list_show(list, menu);
}

}  // namespace

odj_view_t *new_library_playlist_add_song_menu(dj_playlist_add_song_fn callback) {
    odj_library_refresh_menu_query_table();
    if (odj_library_query_count_all_songs(odj_library_db()) <= 0) {
        dj_browser_say("No music in lib");
        return nullptr;
    }
    odj_view_t *modal = odj_new_modal_view(&kChooserFrame);
    odj_view_t *menu = modal ? odj_new_menu_view(ODJ_VERTICAL, &kChooserFrame) : nullptr;
    if (!menu) {
        odj_free_view(modal);
        return nullptr;
    }
    modal->map = ODJ_CONTROL_MAP_MENU_BASE;
    menu->map = ODJ_CONTROL_MAP_MENU_BASE;
    odj_add_subview(modal, menu);
    menu->frame.y = 0;  // it rides on the modal, which brings it in
    if (odj_view_t *header =
            odj_new_menu_header("Add Song", nullptr, ODJ_MENU_HEADER_STYLE_NORMAL, ODJ_MENU_HEADER_BACK_STYLE_EXIT)) {
        odj_menu_header_state(header)->handle_back = dj_browser_pop_menu;
        odj_menu_view_add_header(menu, header);
    }
    song_chooser_t *chooser = odj_view_hang_record<song_chooser_t>(modal);
    if (!chooser) {
        odj_free_view(modal);
        return nullptr;
    }
    chooser->callback = callback;
    chooser_fill(menu, chooser);
    return modal;
}

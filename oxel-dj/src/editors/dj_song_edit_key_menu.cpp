// The song editor's key chooser: every key a song can have, from "None" to "Gmin", in a narrow menu
// over the editor's right-hand side; choosing one sets the song's key, which the editor stores when
// it next stores the song.

#include "editors/dj_song_edit.h"
#include "editors/dj_song_edit_state.h"
#include "oxeldj/library/odj_library_key.h"
#include "oxeldj/ui/menu/odj_menu_header_view.h"
#include "oxeldj/ui/menu/odj_menu_item_view.h"
#include "oxeldj/ui/menu/odj_menu_view.h"
#include "oxeldj/ui/toolkit/odj_view_stack.h"

namespace dj_song_key_menu {

constexpr odj_rect_t kKeyMenuFrame{83, 0, 45, 59};
// "Any" is a browsing choice, not a song's key.
constexpr int kLastSongKey = ODJ_LIBRARY_KEY_GM;

void pop_key_menu(odj_view_t *) { odj_pop_subview_of(odj_root_view(), true); }

void key_chosen(odj_view_t *item, odj_control_event_t *event) {
    const odj_menu_item_view_state_t *s = odj_menu_item_state(item);
    if (!s || event->id != ODJ_UI_CONTROL_JOG_RELEASE_0) return;
    if (song_edit_view_state *editor = song_edit_open_state(); editor && editor->song && editor->song->performance) {
        editor->song->performance->key = odj_library_key_t(s->data.i_val);
        refresh_song_edit_view();
    }
    pop_key_menu(nullptr);
}

}  // namespace dj_song_key_menu

odj_view_t *new_song_edit_key_menu() {
    using namespace dj_song_key_menu;
    const song_edit_view_state *editor = song_edit_open_state();
    if (!editor || !editor->song) return nullptr;
    odj_view_t *menu = odj_new_menu_view(ODJ_VERTICAL, &kKeyMenuFrame);
    if (!menu) return nullptr;
    menu->map = ODJ_CONTROL_MAP_MENU_BASE;
    if (odj_view_t *header =
            odj_new_menu_header("Key", " ", ODJ_MENU_HEADER_STYLE_NORMAL, ODJ_MENU_HEADER_BACK_STYLE_BACK)) {
        odj_menu_header_state(header)->handle_back = pop_key_menu;
        odj_menu_view_add_header(menu, header);
    }
    for (int key = ODJ_LIBRARY_KEY_NONE; key <= kLastSongKey; ++key) {
        odj_view_t *item = odj_new_menu_item(odj_library_key_name[key], ODJ_MENU_ITEM_LAYOUT_BASIC_L);
        odj_menu_item_view_state_t *s = odj_menu_item_state(item);
        if (!s) continue;
        s->data.i_val = key;
        item->handle_control_event = key_chosen;
        odj_menu_view_add_item(menu, item);
    }
    const int current = editor->song->performance ? int(editor->song->performance->key) : 0;
    odj_menu_view_set_scroll_index(menu, current >= 0 && current <= kLastSongKey ? current : 0);
    return menu;
}

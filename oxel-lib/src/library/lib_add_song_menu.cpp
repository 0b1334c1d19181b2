// The add-song picker of a playlist: every song of the library under its artists, on a modal in
// the menu stack; a song chosen goes to the picker's callback by its entity id.
#include <cstdio>

#include "app/lib_ui_state.h"
#include "library/lib_menu_support.h"
#include "library/lib_menus.h"
#include "oxeldj/ui/menu/odj_menu_view.h"
#include "oxeldj/ui/odj_ui.h"
#include "oxeldj/ui/toolkit/odj_modal_view.h"

namespace {

struct odj_playlist_add_song_view_state_t {
    odj_view_t *menu = nullptr;
    void (*cb)(const char *song_entity_id) = nullptr;
};

constexpr odj_rect_t kAddSongMenuFrame{0, 0, 128, 64};

// The modal draws nothing of its own: its menu covers the screen.
void add_song_draw(odj_view_t *, odj_view_clip_t *) {}

void add_song_chosen(odj_view_t *item, odj_control_event_t *event) {
    const odj_menu_item_view_state_t *s = odj_menu_item_state(item);
    const auto *record = s ? static_cast<const odj_playlist_add_song_view_state_t *>(s->unowned_ptr) : nullptr;
    if (!record || !lib_released(event)) return;
    if (record->cb) record->cb(s->data.c_val);
    lib_pop_menu();
}

// The rows keep the songs' ids only: the graphs go once the rows are made.
void add_song_fill(odj_playlist_add_song_view_state_t *record) {
    for (const lib_artist_songs_t &artist : lib_query_artist_songs(ui_state ? ui_state->library_entity_id : nullptr)) {
        lib_add_section(record->menu, artist.artist.c_str());
        for (const odj_library_song_graph_ptr &song : artist.songs) {
            const char *title = song->catalog ? song->catalog->title : "";
            odj_view_t *item = lib_add_row(record->menu, title, ODJ_MENU_ITEM_LAYOUT_BASIC_R, add_song_chosen);
            odj_menu_item_view_state_t *s = odj_menu_item_state(item);
            if (!s) continue;
            std::snprintf(s->data.c_val, sizeof s->data.c_val, "%s", song->entity_id);
            s->unowned_ptr = record;
        }
    }
}

}  // namespace

odj_view_t *new_library_playlist_add_song_menu(void (*cb)(const char *song_entity_id)) {
    odj_view_ptr modal(odj_new_modal_view(odj_modal_rect()));
    if (!modal) return nullptr;
    modal->map = ODJ_CONTROL_MAP_MENU_BASE;
    modal->draw = add_song_draw;
    odj_view_t *menu = lib_new_menu(kAddSongMenuFrame, "Add Song", " ", ODJ_MENU_HEADER_BACK_STYLE_EXIT, lib_pop_menu);
    if (!menu) return nullptr;
    menu->map = ODJ_CONTROL_MAP_MENU_BASE;
    odj_add_subview(modal.get(), menu);
    menu->frame.y = 0;  // it rides on the modal, which brings it in
    odj_playlist_add_song_view_state_t *record = odj_view_hang_record<odj_playlist_add_song_view_state_t>(modal.get());
    record->menu = menu;
    record->cb = cb;
    add_song_fill(record);
    return modal.release();
}

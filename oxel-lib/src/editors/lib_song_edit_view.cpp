// The song edit menu: one song's thumbnail with its cue points, its BPM, title and artist, and the
// ways into the editors and the decoder debug view, over an editing deck at station 1 that carries
// the song for the editors' waveforms and play head.
#include <algorithm>
#include <cstdio>
#include <utility>

#include "editors/lib_song_edit.h"
#include "library/lib_menu_support.h"
#include "oxeldj/library/odj_library_cuepoint.h"
#include "oxeldj/library/odj_library_db.h"
#include "oxeldj/library/odj_library_song_data.h"
#include "oxeldj/signal/deck/odj_deck_manager.h"
#include "oxeldj/signal/deck/odj_deck_song_share.h"
#include "oxeldj/ui/asset/odj_ui_assets.h"
#include "oxeldj/ui/deck/odj_waveform_view.h"
#include "oxeldj/ui/menu/odj_menu_view.h"
#include "oxeldj/ui/menu/odj_text_input_view.h"
#include "oxeldj/ui/odj_ui.h"
#include "oxeldj/ui/toolkit/odj_asset_view.h"
#include "oxeldj/ui/toolkit/odj_label_view.h"
#include "oxeldj/ui/toolkit/odj_modal_view.h"
#include "oxeldj/ui/toolkit/odj_view_record.h"

namespace {

// The open menu's record, hung on its modal; only one song edit menu is open at a time.
struct song_edit_view_state_t {
    odj_library_song_t *song;  // the edit graph, kept through `share`
    odj_view_t *menu;
    odj_deck_t *deck;            // the editing deck, held while the menu is open (null: none made)
    bool display_needs_refresh;  // not used
    void (*cb)();
    odj_deck_song_share_t *share;  // the menu's keep of the graph, which the deck keeps too
    odj_view_t *modal;             // the menu's modal while it is open

    // The modal gone some other way than its own back (the whole tree torn down) lets go of what
    // the menu held.
    ~song_edit_view_state_t();
};

// The open menu's record (emptied once the menu has closed); an empty one before the first menu.
const song_edit_view_state_t &song_edit() {
    static const song_edit_view_state_t none{};
    const song_edit_view_state_t *s = odj_view_latest_record<song_edit_view_state_t>();
    return s ? *s : none;
}

// A deck's decode window of this many buffers: room for the editors' zoomed-out waveforms.
constexpr int kSongEditWindowBuffers = 160;
constexpr odj_rect_t kSongEditMenuFrame{0, 0, 128, 64};
constexpr odj_rect_t kSongEditThumbFrame{12, 5, 102, 9};
constexpr odj_rect_t kSongEditAddCueFrame{2, 5, 9, 10};  // up to the thumbnail
constexpr float kSongEditCueY = 2;
constexpr odj_rect_t kSongEditBpmFrame{4, 18, 30, 0};
constexpr odj_rect_t kSongEditDividerFrame{7, 30, 105, 1};
// What the title and artist rows show at most.
constexpr int kSongEditShownChars = 31;

// The menu's keep of the graph and its hold of the deck go; the deck's teardown begins, and the
// graph goes once the deck's record is freed too (or now, when no deck was made).
void song_edit_close_record(song_edit_view_state_t *s) {
    if (s->deck) {
        odj_deck_manager_remove_deck(s->deck);
        odj_deck_let_go(s->deck);
    }
    odj_deck_song_share_let_go(s->share);
    *s = {};
}

song_edit_view_state_t::~song_edit_view_state_t() {
    if (modal) song_edit_close_record(this);
}

void song_edit_close(odj_view_t *) {
    song_edit_view_state_t *s = odj_view_latest_record<song_edit_view_state_t>();
    if (!s || !s->modal) return;
    void (*cb)() = s->cb;
    song_edit_close_record(s);
    lib_pop_root();
    if (cb) cb();
}

// ---- the title and the artist ------------------------------------------------------------------------

using song_edit_text_t = char (odj_library_catalog_t::*)[256];

const char *song_edit_shown(const odj_library_song_t *song, song_edit_text_t field) {
    const char *text = song && song->catalog ? song->catalog->*field : nullptr;
    return text && *text ? text : "None";
}

// A song imported without one gets its catalog record with its first edit.
odj_library_catalog_t *song_edit_catalog(odj_library_song_t *song) {
    if (!song->catalog) {
        song->catalog = odj_library_create_catalog_dto();
        if (song->catalog) odj_library_link_song_records(song);
    }
    return song->catalog;
}

void song_edit_text_done(odj_text_input_view_action_t action, const char *text, song_edit_text_t field) {
    odj_library_song_t *song = song_edit().song;
    if (action == ODJ_TEXT_INPUT_ACTION_OKAY && song) {
        if (odj_library_catalog_t *catalog = song_edit_catalog(song)) {
            std::snprintf(catalog->*field, sizeof(catalog->*field), "%s", text ? text : "");
            // A failure has printed its lines; the menu shows what was typed all the same.
            (void)odj_library_store_song_graph(song, odj_library_db());
            _refresh_song_menu(song_edit().menu, song);
        }
    }
    lib_pop_root();
}

void song_edit_title_done(odj_text_input_view_action_t action, const char *text) {
    song_edit_text_done(action, text, &odj_library_catalog_t::title);
}
void song_edit_artist_done(odj_text_input_view_action_t action, const char *text) {
    song_edit_text_done(action, text, &odj_library_catalog_t::artist);
}

void song_edit_open_text(odj_view_t *item, odj_control_event_t *event) {
    const odj_menu_item_view_state_t *s = odj_menu_item_state(item);
    if (!s || !lib_released(event) || !song_edit().song) return;
    const bool title = s->data.i_val == 0;
    lib_push_on_root(odj_new_text_input_view(
        title ? song_edit_title_done : song_edit_artist_done,
        song_edit_shown(song_edit().song, title ? &odj_library_catalog_t::title : &odj_library_catalog_t::artist)));
}

// ---- the editors -----------------------------------------------------------------------------------

void song_edit_open_cuepoint(odj_view_t *item, odj_control_event_t *event) {
    const odj_menu_item_view_state_t *s = odj_menu_item_state(item);
    if (!s || !lib_released(event) || !song_edit().song) return;
    const char *id = s->layout == ODJ_MENU_ITEM_LAYOUT_CUEPOINT ? s->data.c_val : nullptr;
    lib_push_on_root(new_cuepoint_edit_view(song_edit().song, id, song_edit().deck, _song_performance_edit_cb));
}

// A song without a BPM opens the editor too: it starts such a song at 120 on its own copy, and the
// song keeps no BPM until the editor saves one.
void song_edit_open_beatgrid(odj_view_t *, odj_control_event_t *event) {
    if (lib_released(event) && song_edit().song)
        lib_push_on_root(new_beatgrid_edit_view(song_edit().song, song_edit().deck, _song_performance_edit_cb));
}

void song_edit_open_debug(odj_view_t *, odj_control_event_t *event) {
    if (!lib_released(event)) return;
    odj_view_t *view = song_edit().deck ? new_song_debug_view(song_edit().deck) : nullptr;
    if (!view) {
        std::printf("Couldn't create song debug view\n");
        return;
    }
    lib_push_on_root(view);
}

// ---- the rows --------------------------------------------------------------------------------------

odj_view_t *song_edit_add(odj_view_t *menu, odj_view_t *item, const odj_rect_t &frame, odj_view_event_fn action) {
    if (!item) return nullptr;
    item->frame.w = frame.w;
    item->frame.h = frame.h;
    item->handle_control_event = action;
    odj_menu_view_add_item_at(menu, item, frame.x, frame.y);
    return item;
}

// A title row as wide as `w`, or as its title where that is wider ("Add BPM" is): the row's look
// puts the title a pixel in and scrolls it a pixel short of the row's end.
float song_edit_fitting_width(const char *title, float w) {
    constexpr float kTitleMargins = 2;
    if (odj_view_t *probe = odj_new_label_view(title, ODJ_FONT_6, ODJ_JUSTIFY_LEFT, 0xFFFFFFFF)) {
        w = std::max(w, probe->frame.w + kTitleMargins);
        odj_free_view(probe);
    }
    return w;
}

void song_edit_add_marks(odj_view_t *menu, odj_library_song_t *song) {
    if (odj_view_t *thumb = odj_new_thumb_waveform_view(&kSongEditThumbFrame, song))
        odj_menu_view_add_item(menu, thumb);
    odj_view_t *add_cue = odj_new_asset_menu_item(ODJ_UI_ASSET_ADD_CUEPOINT, ODJ_UI_ASSET_ADD_CUEPOINT_HI, false);
    if (odj_menu_item_view_state_t *s = odj_menu_item_state(add_cue)) s->data.ptr = song;
    song_edit_add(menu, add_cue, kSongEditAddCueFrame, song_edit_open_cuepoint);
    const int64_t length = song->audio ? song->audio->duration_pcm : 0;
    for (odj_library_cuepoint_t *cue : odj_library_fetch_cuepoints_for_song(song, odj_library_db())) {
        if (!cue) continue;  // one that cannot be loaded is left out
        const float x = odj_thumb_waveform_x(kSongEditThumbFrame.x, kSongEditThumbFrame.w, cue->sample, length);
        song_edit_add(menu, odj_new_cuepoint_menu_item(cue->name, cue->entity_id), {x, kSongEditCueY, 0, 0},
                      song_edit_open_cuepoint);
        odj_library_free_cuepoint_dto(cue);
    }
    char bpm[12] = "Add BPM";
    if (song->performance && song->performance->bpm > 0)
        std::snprintf(bpm, sizeof bpm, "%1.1f", double(song->performance->bpm));
    odj_view_t *item = odj_new_menu_item(bpm, ODJ_MENU_ITEM_LAYOUT_BASIC_L);
    if (odj_menu_item_view_state_t *s = odj_menu_item_state(item)) s->data.ptr = song;
    odj_rect_t frame = kSongEditBpmFrame;
    frame.w = song_edit_fitting_width(bpm, frame.w);
    song_edit_add(menu, item, frame, song_edit_open_beatgrid);
}

// `which` 0 is the title, 1 the artist.
void song_edit_add_text_row(odj_view_t *menu, const char *name, const char *value, int which) {
    odj_view_t *item = odj_new_data_menu_item(name, ODJ_MENU_ITEM_LAYOUT_DATA_R, ODJ_MENU_ITEM_DATA_TYPE_CHAR, "", "");
    odj_menu_item_view_state_t *s = odj_menu_item_state(item);
    if (!s) return;
    std::snprintf(s->data.c_val, sizeof s->data.c_val, "%.*s", kSongEditShownChars, value);
    s->data.i_val = which;
    item->handle_control_event = song_edit_open_text;
    odj_menu_view_add_item(menu, item);
}

}  // namespace

void _refresh_song_menu(odj_view_t *menu, odj_library_song_t *song) {
    if (!menu || !song) return;
    odj_menu_view_remove_all_subviews(menu);
    song_edit_add_marks(menu, song);
    odj_menu_view_add_padding(menu, 4);
    odj_menu_view_add_item_at(menu, odj_new_asset_view_in(ODJ_UI_ASSET_WIDE_H_DIV, kSongEditDividerFrame),
                              kSongEditDividerFrame.x, kSongEditDividerFrame.y);
    odj_menu_view_add_padding(menu, 4);
    song_edit_add_text_row(menu, "Title", song_edit_shown(song, &odj_library_catalog_t::title), 0);
    song_edit_add_text_row(menu, "Artist", song_edit_shown(song, &odj_library_catalog_t::artist), 1);
    lib_add_section(menu, "Debug");
    lib_add_row(menu, "Decoder Debug View", ODJ_MENU_ITEM_LAYOUT_BASIC_L, song_edit_open_debug);
}

void _song_performance_edit_cb() {
    std::printf("_song_performance_edit_cb: %p %p\n", static_cast<void *>(song_edit().menu),
                static_cast<void *>(song_edit().song));
    _refresh_song_menu(song_edit().menu, song_edit().song);
}

odj_view_t *new_song_edit_view(odj_library_song_t *song, void (*cb)()) {
    odj_library_song_graph_ptr graph(song ? odj_library_fetch_edit_song_graph(song->entity_id, odj_library_db())
                                          : nullptr);
    if (!graph) {
        std::printf("edit song error\n");
        return nullptr;
    }
    odj_view_ptr modal(odj_new_modal_view(odj_modal_rect()));
    odj_view_t *menu = modal ? odj_new_menu_view(ODJ_VERTICAL, &kSongEditMenuFrame) : nullptr;
    if (!menu) return nullptr;
    modal->frame.x = 0;
    modal->frame.y = 64;
    modal->map = ODJ_CONTROL_MAP_STATION_1_EDIT_SONG;
    menu->map = modal->map;
    odj_add_subview(modal.get(), menu);
    menu->frame.y = 0;  // it rides on the modal, which brings it in
    const char *title = graph->catalog ? graph->catalog->title : "";
    if (odj_view_t *header =
            odj_new_menu_header("Song", title, ODJ_MENU_HEADER_STYLE_NORMAL, ODJ_MENU_HEADER_BACK_STYLE_BACK)) {
        odj_menu_header_state(header)->handle_back = song_edit_close;
        odj_menu_view_add_header(menu, header);
    }
    odj_deck_song_share_t *share = odj_deck_song_share_new(std::move(graph));
    if (!share) return nullptr;
    // One left open is closed first: its deck is torn down before this one takes station 1.
    if (song_edit_view_state_t *open = odj_view_latest_record<song_edit_view_state_t>(); open && open->modal)
        song_edit_close_record(open);
    song_edit_view_state_t *record = odj_view_hang_record<song_edit_view_state_t>(modal.get());
    if (!record) {
        odj_deck_song_share_let_go(share);
        return nullptr;
    }
    record->share = share;
    record->song = share->song.get();
    record->menu = menu;
    record->modal = modal.get();
    record->cb = cb;
    record->deck = odj_deck_manager_add_preview_deck(share, ODJ_DECK_STATION_1, kSongEditWindowBuffers);
    _refresh_song_menu(menu, record->song);
    return modal.release();
}

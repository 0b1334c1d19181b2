// Song rows: the title with the song's error, Camelot, key and BPM marks at the right end of the
// highlighted look, the two song options strips, and the import row with its analysis progress.
#include <cstdio>
#include <iterator>

#include "oxeldj/library/odj_library_key.h"
#include "oxeldj/library/odj_library_song.h"
#include "oxeldj/signal/deck/odj_deck_manager.h"
#include "oxeldj/ui/menu/odj_menu_item_layouts.h"
#include "oxeldj/ui/toolkit/odj_progress_bar_view.h"
#include "ui/menu/odj_menu_item_layout_kit.h"

using namespace odj_item_kit;

namespace {

// The marks of each Camelot relation, drawn right to left.
struct camelot_marks_t {
    odj_ui_asset_t marks[2];
    int count;
};
constexpr camelot_marks_t kCamelotMarks[] = {
    {{}, 0},                                                        // NONE
    {{ODJ_UI_ASSET_LIB_KEY_EQUAL}, 1},                              // EQUAL
    {{ODJ_UI_ASSET_LIB_KEY_PLUS}, 1},                               // PLUS
    {{ODJ_UI_ASSET_LIB_KEY_PLUS, ODJ_UI_ASSET_LIB_KEY_PLUS}, 2},    // PLUS_PLUS
    {{ODJ_UI_ASSET_LIB_KEY_MINUS}, 1},                              // MINUS
    {{ODJ_UI_ASSET_LIB_KEY_MINUS, ODJ_UI_ASSET_LIB_KEY_MINUS}, 2},  // MINUS_MINUS
    {{ODJ_UI_ASSET_LIB_KEY_DELTA}, 1},                              // DELTA
    {{ODJ_UI_ASSET_LIB_KEY_TILDA}, 1},                              // TILDA
};
static_assert(std::size(kCamelotMarks) == ODJ_LIBRARY_CAMELOT_TILDA + 1);

// The key names, in key order from ODJ_LIBRARY_KEY_A.
constexpr odj_ui_asset_t kKeyLabels[] = {
    ODJ_UI_ASSET_LIB_KEY_A,  ODJ_UI_ASSET_LIB_KEY_AM,  ODJ_UI_ASSET_LIB_KEY_AB, ODJ_UI_ASSET_LIB_KEY_ABM,
    ODJ_UI_ASSET_LIB_KEY_B,  ODJ_UI_ASSET_LIB_KEY_BM,  ODJ_UI_ASSET_LIB_KEY_BB, ODJ_UI_ASSET_LIB_KEY_BBM,
    ODJ_UI_ASSET_LIB_KEY_C,  ODJ_UI_ASSET_LIB_KEY_CM,  ODJ_UI_ASSET_LIB_KEY_D,  ODJ_UI_ASSET_LIB_KEY_DM,
    ODJ_UI_ASSET_LIB_KEY_DB, ODJ_UI_ASSET_LIB_KEY_DBM, ODJ_UI_ASSET_LIB_KEY_E,  ODJ_UI_ASSET_LIB_KEY_EM,
    ODJ_UI_ASSET_LIB_KEY_EB, ODJ_UI_ASSET_LIB_KEY_EBM, ODJ_UI_ASSET_LIB_KEY_F,  ODJ_UI_ASSET_LIB_KEY_FM,
    ODJ_UI_ASSET_LIB_KEY_FS, ODJ_UI_ASSET_LIB_KEY_FSM, ODJ_UI_ASSET_LIB_KEY_G,  ODJ_UI_ASSET_LIB_KEY_GM,
};
static_assert(std::size(kKeyLabels) == ODJ_LIBRARY_KEY_GM);

// The extras are laid from the right edge leftwards over a black box that hides the title's end.
class extras_row {
public:
    extras_row(odj_view_t *look, float right) : look_(look), x_(right) {}
    void mark(odj_ui_asset_t asset, float y, float h) {
        x_ -= asset_w(asset);
        add_asset_sized(look_, asset, {x_, y, asset_w(asset), h});
    }
    void gap(float px) { x_ -= px; }
    // A 1-pixel slice of the knob track, with a pixel clear on each side.
    void separator() {
        add_asset_sized(look_, ODJ_UI_ASSET_DJ_KNOB_BG, {x_ - 2, 1, 1, asset_h(ODJ_UI_ASSET_DJ_KNOB_BG)});
        x_ -= 3;
    }
    void text(const char *str) {
        odj_view_t *label = odj_new_label_view(str, ODJ_FONT_6_BOLD, ODJ_JUSTIFY_RIGHT, kWhite);
        x_ -= width_of(label);
        place(look_, label, x_, -1);
    }
    float x() const { return x_; }

private:
    odj_view_t *look_;
    float x_;
};

void add_song_extras(odj_view_t *item, odj_view_t *look) {
    const int32_t flags = state_of(item)->data.i_val;
    const float w = width_of(item), h = height_of(item);
    odj_view_t *box = add_asset_sized(look, ODJ_UI_ASSET_BLACK, {w, 0, 0, h});
    extras_row row(look, w);
    const bool error = flags & ODJ_SONG_FLAG_ERROR, camelot = flags & ODJ_SONG_FLAG_SHOW_CAMELOT;
    const bool show_key = flags & ODJ_SONG_FLAG_SHOW_KEY, bpm = flags & ODJ_SONG_FLAG_SHOW_BPM;
    const int32_t key = odj_song_flags_key(flags);
    if (error) {
        row.mark(ODJ_UI_ASSET_ALERT, 1, asset_h(ODJ_UI_ASSET_ALERT));
        row.gap(1);
        if (camelot) row.separator();
    }
    bool drawn = error;
    if (camelot) {
        const odj_library_camelot_t relation = odj_library_get_camelot(odj_deck_manager_get_current_key(), key);
        const camelot_marks_t none{};
        const camelot_marks_t &marks = relation < int(std::size(kCamelotMarks)) ? kCamelotMarks[relation] : none;
        for (int i = 0; i < marks.count; ++i) row.mark(marks.marks[i], 0, asset_h(marks.marks[i]));
        drawn = marks.count > 0;
    }
    // A key without a name (none, any) shows nothing and needs no separators.
    if (show_key && key >= ODJ_LIBRARY_KEY_A && key <= ODJ_LIBRARY_KEY_GM) {
        if (drawn) row.separator();
        row.mark(kKeyLabels[key - ODJ_LIBRARY_KEY_A], 0, 8);
        if (bpm) row.separator();
    }
    if (bpm) {
        if (!show_key && drawn) row.separator();
        char text[16];
        std::snprintf(text, sizeof text, "%3d", int(odj_song_flags_bpm(flags)));
        row.text(text);
    }
    if (box) {
        box->frame.x = row.x() - 2;
        box->frame.w = w - box->frame.x;
    }
}

// ---- the strips ------------------------------------------------------------------------------------
constexpr K song_mark(odj_ui_asset_t mark, float x, float y, odj_menu_item_action_t action) {
    return {K::MARK, mark, x, y, action, ODJ_MENU_ITEM_ACTION_UNKNOWN, 1};
}
constexpr K deck_1 = song_mark(ODJ_UI_ASSET_LIB_DECK_1, -12, -4, ODJ_MENU_ITEM_ACTION_LEAD_DECK_1);
constexpr K deck_2 = song_mark(ODJ_UI_ASSET_LIB_DECK_2, -13, -4, ODJ_MENU_ITEM_ACTION_LEAD_DECK_2);
constexpr K edit = song_mark(ODJ_UI_ASSET_LIB_EDIT, -13, -3, ODJ_MENU_ITEM_ACTION_EDIT);
constexpr K add_to_playlist = song_mark(ODJ_UI_ASSET_LIB_ADD_TO_PLAYLIST, -9, -3, ODJ_MENU_ITEM_ACTION_ADD_TO_PLAYLIST);
constexpr K start_move = song_mark(ODJ_UI_ASSET_LIB_MOVE, -9, -3, ODJ_MENU_ITEM_ACTION_START_MOVE);
constexpr K remove = song_mark(ODJ_UI_ASSET_LIB_DELETE, -12, -3, ODJ_MENU_ITEM_ACTION_DELETE);

constexpr strip_t kSongStrip = {keep, done, deck_1,          deck_1,          deck_2, deck_2,
                                edit, edit, add_to_playlist, add_to_playlist, done,   keep};
constexpr strip_t kSongPlaylistStrip = {keep,       done,   deck_1, deck_1, deck_2, edit,
                                        start_move, remove, remove, done,   keep,   keep};

// The mark stands left of the row, over the menu's edge: it is drawn unclipped.
void build_song_mark(odj_view_t *item, const strip_option_t &option) {
    odj_view_t *look = state_of(item)->hilite_view;
    const float w = width_of(item);
    add_bar(look, 0, 0, w - 2, kBarH, w - 2);
    add_noclip_asset(look, option.mark, option.x, option.y);
    add_ticker(look, state_of(item)->title, ODJ_FONT_6, ODJ_JUSTIFY_LEFT, kBlack, {1, -1, w, height_of(item)});
}

// The cursor starts on the deck the performer last played.
void enter_song_strip(odj_view_t *item) {
    enter_strip(item, odj_deck_manager_get_recent_playback_station() == ODJ_DECK_STATION_2 ? 4 : 3);
}
void leave_song_strip(odj_view_t *item) { leave_strip(item, true); }

}  // namespace

void odj_menu_item_song_init_layout(odj_view_t *item) {
    odj_menu_item_view_state_t *s = state_of(item);
    item->frame.h = 8;
    prepare_looks(item, false);
    build_strip_row(item, enter_song_strip, leave_song_strip);
    add_song_extras(item, s->hilite_view);
    s->needs_layout_init = false;
}

void odj_menu_item_song_update_layout(odj_view_t *item) { update_strip(item, kSongStrip, build_song_mark); }

void odj_menu_item_song_playlist_update_layout(odj_view_t *item) {
    update_strip(item, kSongPlaylistStrip, build_song_mark);
}

// ---- the import row ----------------------------------------------------------------------------------
// Not a two-look row: the title is the normal view and the progress bar the highlighted one.
void odj_menu_item_song_import_init_layout(odj_view_t *item) {
    odj_menu_item_view_state_t *s = state_of(item);
    clear_item(item);
    s->normal_view =
        add_ticker(item, s->title, ODJ_FONT_6, ODJ_JUSTIFY_RIGHT, kWhite, {1, -1, width_of(item) - 2, height_of(item)});
    s->needs_layout_init = false;
}

void odj_menu_item_song_import_update_layout(odj_view_t *item) {
    odj_menu_item_view_state_t *s = state_of(item);
    const float w = width_of(item);
    if (s->normal_view) s->normal_view->frame.w = w - 31;
    if (!s->hilite_view) {
        const odj_rect_t frame{w - 28, 2, 27, 5};
        s->hilite_view = place(item, odj_new_progress_bar_view(&frame, ODJ_PROGRESS_BAR_VIEW_NORMAL), frame.x, frame.y);
    }
    if (s->hilite_view && s->data.ptr) {
        const auto *song = static_cast<const odj_library_song_t *>(s->data.ptr);
        odj_progress_bar_view_set_val(s->hilite_view, song->analysis_progress.load(std::memory_order_acquire));
    }
    s->needs_layout_update = false;
}

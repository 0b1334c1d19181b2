// The options strips of file and playlist rows, and what the song strips share with them: in edit
// mode the jog moves a cursor along the strip, and each update shows the option under it.
#include <algorithm>
#include <cmath>

#include "oxeldj/ui/menu/odj_menu_item_layouts.h"
#include "ui/menu/odj_menu_item_layout_kit.h"

using namespace odj_item_kit;

namespace {

// Builds the rows for files and playlists and redraws them while an option is being picked. The
// init layouts fill the normal and highlight looks and hook in the functions that open and close
// edit mode. Scrolling the cursor sets needs_layout_update; the update layout then rounds
// edit_option_index to a slot, rebuilds the looks from it and stores its action in edit_action. A
// later press acts on that field, so the row shown and the action chosen change together, at the
// draw rather than at the jog turn.
constexpr K file_mark(odj_ui_asset_t mark, odj_menu_item_action_t edit, odj_menu_item_view_action_t row,
                      float title_x) {
    return {K::MARK, mark, -1, -2, edit, row, title_x};
}
constexpr K open_file =
    file_mark(ODJ_UI_ASSET_FILE_OPEN, ODJ_MENU_ITEM_ACTION_OPEN, ODJ_MENU_ITEM_ACTION_FILE_OPEN, 12);
constexpr K duplicate_file =
    file_mark(ODJ_UI_ASSET_FILE_DUPLICATE, ODJ_MENU_ITEM_ACTION_DUPLICATE, ODJ_MENU_ITEM_ACTION_FILE_DUPLICATE, 10);
constexpr K move_file =
    file_mark(ODJ_UI_ASSET_FILE_MOVE, ODJ_MENU_ITEM_ACTION_MOVE_FILE, ODJ_MENU_ITEM_ACTION_FILE_MOVE, 10);
constexpr K delete_file =
    file_mark(ODJ_UI_ASSET_LIB_DELETE, ODJ_MENU_ITEM_ACTION_DELETE, ODJ_MENU_ITEM_ACTION_FILE_DELETE, 12);

// Twelve slots, matching the last option 11 that odj_menu_item_last_option gives for files. A mark
// fills two neighbouring slots, so at 0.2 of a slot per jog step it stays up for ten steps.
// Reordering the strip also affects where exit_option_of ends edit mode, 0 and 10 here.
constexpr strip_t kFileStrip = {keep,      done,      open_file,   open_file,   duplicate_file, duplicate_file,
                                move_file, move_file, delete_file, delete_file, done,           keep};

void build_file_mark(odj_view_t *item, const strip_option_t &option) {
    odj_view_t *look = state_of(item)->hilite_view;
    const float w = width_of(item);
    add_bar(look, 0, 0, w, 8, w);
    add_ticker(look, state_of(item)->title, ODJ_FONT_6, ODJ_JUSTIFY_LEFT, kBlack,
               {option.title_x, -1, w - option.title_x, height_of(item)});
    add_asset(look, option.mark, option.x, option.y);
}

void enter_file_strip(odj_view_t *item) { enter_strip(item, 2); }
void leave_file_strip(odj_view_t *item) { leave_strip(item, true); }

// The playlist strip: a sprite flush right, the title right-justified in the room it leaves.
struct playlist_option_t {
    odj_ui_asset_t mark;
    float mark_offset;   // from the right edge
    float title_offset;  // room kept for the mark
    odj_menu_item_action_t edit_action;
};
// With w 100 the move option gives the title a width of 76 from x 1, ending at 77, and the mark
// stands at 78. The rounded cursor is the index here, so the order of the entries is their order
// on the jog.
constexpr playlist_option_t kPlaylistStrip[] = {
    {ODJ_UI_ASSET_MENU_DELETE, 10, 10, ODJ_MENU_ITEM_ACTION_DELETE},
    {ODJ_UI_ASSET_MENU_EDIT, 17, 17, ODJ_MENU_ITEM_ACTION_EDIT},
    {ODJ_UI_ASSET_MENU_MOVE, 22, 22, ODJ_MENU_ITEM_ACTION_START_MOVE},
    {ODJ_UI_ASSET_MENU_OKAY, 11, 12, ODJ_MENU_ITEM_ACTION_DONE},
};

void enter_playlist_strip(odj_view_t *item) { enter_strip(item, 0); }
// The playlist's cursor stays where it was.
void leave_playlist_strip(odj_view_t *item) { leave_strip(item, false); }

// A right-justified black title on a bar as long as its text plus `pad`, ending 2 from the right.
void build_right_bar_title(odj_view_t *item, float ticker_w, float pad) {
    // The title is made before the bar because its measured text sets the bar's length. With w
    // 100, a text 40 wide and pad 1, the bar is 41 long and runs from 57 to 98. A text wider than
    // the row counts as w.
    odj_view_t *look = state_of(item)->hilite_view;
    const float w = width_of(item);
    odj_view_t *title =
        new_ticker(state_of(item)->title, ODJ_FONT_6, ODJ_JUSTIFY_RIGHT, kBlack, ticker_w, height_of(item));
    const float bar_w = std::floor(std::min(w, float(ticker_text_w(title))) + pad);
    add_bar(look, w - 2 - bar_w, 0, bar_w, kBarH, w - 2);
    place(look, title, 1, -1);
}

}  // namespace

namespace odj_item_kit {

const strip_option_t &strip_option_at(odj_view_t *item, const strip_t &strip) {
    // Rounds to the nearest slot, so 2.4 gives slot 2 and 2.5 gives slot 3. An index off the strip
    // yields kKeepRow instead of reading past the array.
    const long index = std::lround(state_of(item)->edit_option_index);
    return index >= 0 && index < kStripOptions ? strip[index] : kKeepRow;
}

void update_strip(odj_view_t *item, const strip_t &strip, void (*build_mark)(odj_view_t *, const strip_option_t &)) {
    odj_menu_item_view_state_t *s = state_of(item);
    const strip_option_t &option = strip_option_at(item, strip);
    // A KEEP slot leaves the looks and both actions as the last drawn slot set them.
    if (option.kind != K::KEEP) {
        prepare_looks(item, false);
        s->edit_action = option.edit_action;
        if (option.row_action != ODJ_MENU_ITEM_ACTION_UNKNOWN) s->action = option.row_action;
        if (option.kind == K::PLAIN)
            build_plain_row(item);
        else
            build_mark(item, option);
    }
    // Cleared for a KEEP slot too, or draw_item would come back here on the next draw.
    s->needs_layout_update = false;
}

void build_plain_row(odj_view_t *item) {
    odj_menu_item_view_state_t *s = state_of(item);
    const float w = width_of(item);
    const odj_rect_t frame{1, -1, w - 2, height_of(item)};
    add_ticker(s->normal_view, s->title, ODJ_FONT_6, ODJ_JUSTIFY_LEFT, kWhite, frame);
    add_bar(s->hilite_view, 0, 0, w - 2, kBarH, w - 2);
    add_ticker(s->hilite_view, s->title, ODJ_FONT_6, ODJ_JUSTIFY_LEFT, kBlack, frame);
}

void build_strip_row(odj_view_t *item, odj_view_fn enter, odj_view_fn leave) {
    odj_menu_item_view_state_t *s = state_of(item);
    const float w = width_of(item);
    add_label(s->normal_view, s->title, ODJ_FONT_6, kWhite, 1, -1);
    add_bar(s->hilite_view, 0, 0, w - 2, kBarH, w - 2);
    add_ticker(s->hilite_view, s->title, ODJ_FONT_6, ODJ_JUSTIFY_LEFT, kBlack, {1, -1, w - 2, height_of(item)});
    // Lets scroll_item_options close edit mode when the cursor reaches slot 0 or the exit slot.
    s->scroll_to_exit_edit_mode = true;
    s->enter_edit_mode = enter;
    s->exit_edit_mode = leave;
}

}  // namespace odj_item_kit

// ---- file rows --------------------------------------------------------------------------------------
void odj_menu_item_file_init_layout(odj_view_t *item) {
    odj_menu_item_view_state_t *s = state_of(item);
    item->frame.h = 8;
    prepare_looks(item, false);
    build_strip_row(item, enter_file_strip, leave_file_strip);
    s->needs_layout_init = false;
}

void odj_menu_item_file_update_layout(odj_view_t *item) { update_strip(item, kFileStrip, build_file_mark); }

// ---- playlist rows -------------------------------------------------------------------------------------
void odj_menu_item_playlist_init_layout(odj_view_t *item) {
    odj_menu_item_view_state_t *s = state_of(item);
    item->frame.h = 8;
    prepare_looks(item, false);
    const float w = width_of(item);
    add_ticker(s->normal_view, s->title, ODJ_FONT_6, ODJ_JUSTIFY_RIGHT, kWhite, {1, -1, w - 2, height_of(item)});
    build_right_bar_title(item, w - 2, 1);
    // scroll_to_exit_edit_mode is not set here, unlike in build_strip_row, so the cursor can rest
    // on slot 0, the delete option.
    s->enter_edit_mode = enter_playlist_strip;
    s->exit_edit_mode = leave_playlist_strip;
    s->needs_layout_init = false;
}

void odj_menu_item_playlist_update_layout(odj_view_t *item) {
    odj_menu_item_view_state_t *s = state_of(item);
    const float w = width_of(item);
    // Tested before the cursor, which may still stand on a strip slot during a move; the other
    // branch would overwrite END_MOVE with that slot's action.
    if (s->edit_action == ODJ_MENU_ITEM_ACTION_END_MOVE) {
        // Being moved: the highlighted row with the moving mark.
        prepare_looks(item, false);
        // The title gives up 10 for the mark, while pad 9 lengthens the bar so that it still
        // reaches under the mark at w - 8.
        build_right_bar_title(item, w - 10, 9);
        add_asset(s->hilite_view, ODJ_UI_ASSET_MENU_MOVING, w - 8, 1);
    } else if (const long index = std::lround(s->edit_option_index);
               index >= 0 && index < long(std::size(kPlaylistStrip))) {
        // A cursor from 4 upwards, past this strip, changes nothing and the last look stays.
        const playlist_option_t &option = kPlaylistStrip[index];
        prepare_looks(item, false);
        s->edit_action = option.edit_action;
        add_ticker(s->hilite_view, s->title, ODJ_FONT_6, ODJ_JUSTIFY_RIGHT, kWhite,
                   {1, -1, w - 2 - option.title_offset, height_of(item)});
        add_asset(s->hilite_view, option.mark, w - option.mark_offset, 1);
    }
    s->needs_layout_update = false;
}

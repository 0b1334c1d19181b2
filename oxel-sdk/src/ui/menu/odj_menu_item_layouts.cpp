// The layout table, the pieces every layout builds with, and the plain rows: titles, data rows,
// folders, icons, launch rows, toggles, sprites and cue point tags. The options strips live in
// odj_menu_item_strip_layouts.cpp, the device rows in odj_menu_item_device_layouts.cpp.
#include "oxeldj/ui/menu/odj_menu_item_layouts.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <utility>

#include "oxeldj/ui/toolkit/odj_asset_view.h"
#include "oxeldj/ui/toolkit/odj_label_view.h"
#include "oxeldj/ui/toolkit/odj_ticker_view.h"
#include "ui/menu/odj_menu_item_layout_kit.h"

using namespace odj_item_kit;

namespace {

// Indexed directly by the layout value, so the entries must stand in the order of
// odj_menu_item_view_layout_t; an entry in the wrong place builds another layout's row. The
// columns are the init operation, the update operation (null for a layout without one) and
// handles_hmi. Both song layouts share one init and differ in their update, which picks the strip.
// A null init marks a layout that odj_menu_item_layout_ops reports as having no operations.
constexpr std::array<odj_menu_item_layout_ops_t, ODJ_MENU_ITEM_LAYOUT_COUNT> kLayouts = {{
    {odj_menu_item_basic_l_init_layout, nullptr, true},
    {odj_menu_item_basic_r_init_layout, nullptr, true},
    {odj_menu_item_basic_lg_init_layout, nullptr, true},
    {odj_menu_item_basic_launch_r_init_layout, nullptr, true},
    {odj_menu_item_basic_l_edit_init_layout, nullptr, true},
    {odj_menu_item_basic_med_l_edit_init_layout, nullptr, true},
    {odj_menu_item_data_l_init_layout, odj_menu_item_data_l_update_layout, true},
    {odj_menu_item_data_r_init_layout, odj_menu_item_data_r_update_layout, true},
    {odj_menu_item_file_init_layout, odj_menu_item_file_update_layout, true},
    {odj_menu_item_dir_init_layout, nullptr, true},
    {odj_menu_item_dir_select_init_layout, nullptr, true},
    {odj_menu_item_dir_up_init_layout, nullptr, true},
    {odj_menu_item_icon_init_layout, nullptr, true},
    {odj_menu_item_inert_init_layout, nullptr, false},
    {odj_menu_item_inert_data_init_layout, odj_menu_item_inert_data_update_layout, false},
    {odj_menu_item_inert_status_init_layout, odj_menu_item_inert_status_update_layout, false},
    {odj_menu_item_launch_big_init_layout, nullptr, true},
    {odj_menu_item_launch_sm_init_layout, nullptr, true},
    {odj_menu_item_playlist_init_layout, odj_menu_item_playlist_update_layout, true},
    {odj_menu_item_slider_init_layout, odj_menu_item_slider_update_layout, true},
    {odj_menu_item_song_init_layout, odj_menu_item_song_update_layout, true},
    {odj_menu_item_song_init_layout, odj_menu_item_song_playlist_update_layout, true},
    {odj_menu_item_song_import_init_layout, odj_menu_item_song_import_update_layout, false},
    {odj_menu_item_toggle_init_layout, odj_menu_item_toggle_update_layout, true},
    {odj_menu_item_asset_init_layout, nullptr, true},
    {odj_menu_item_cuepoint_init_layout, nullptr, true},
    {odj_menu_item_usb_device_init_layout, nullptr, true},
    {odj_menu_item_browser_device_init_layout, nullptr, true},
    // The keyboard and custom rows are built by their owners.
    {nullptr, nullptr, false},
    {nullptr, nullptr, false},
}};
// These checks pin four positions of the table, so most slips in its order stop the build.
// Exchanging two entries that satisfy the same check still compiles: the two song entries, for
// instance, have the same init.
static_assert(kLayouts[ODJ_MENU_ITEM_LAYOUT_SONG_PLAYLIST].init_layout == odj_menu_item_song_init_layout);
static_assert(!kLayouts[ODJ_MENU_ITEM_LAYOUT_INERT].handles_hmi && kLayouts[ODJ_MENU_ITEM_LAYOUT_ASSET].handles_hmi);
static_assert(!kLayouts[ODJ_MENU_ITEM_LAYOUT_CUSTOM].init_layout);

// The inits here end with this, once their looks are complete. It lowers the flag that leave_strip
// raises to ask for a rebuild.
void finish_init(odj_view_t *item) { state_of(item)->needs_layout_init = false; }
// Lowers the flag that enter_strip raises and leaves needs_layout_init alone. For the layouts
// whose update draws nothing, this is the whole update.
void finish_update(odj_view_t *item) { state_of(item)->needs_layout_update = false; }

// Call it before prepare_looks, which copies the item's frame into both looks, and before
// title_ticker_frame, which reads the height. A height set later would leave the looks at the old
// size.
void set_height(odj_view_t *item, float h) { item->frame.h = h; }

const char *title_of(odj_view_t *item) { return state_of(item)->title; }

// Read from the state on each call, because prepare_looks may replace a look. The result is null
// when a look could not be made; the add helpers accept that and build nothing.
odj_view_t *normal_look(odj_view_t *item) { return state_of(item)->normal_view; }
odj_view_t *hilite_look(odj_view_t *item) { return state_of(item)->hilite_view; }

// The frame starts one pixel above the row and is as high as the row, so in a row 8 high it covers
// -1 to 7. The item's height must therefore be set first.
odj_rect_t title_ticker_frame(odj_view_t *item, float w) { return {1, -1, w, height_of(item)}; }

// A title with a sprite after it, flush right: the launch rows.
void build_launch_row(odj_view_t *item) {
    set_height(item, 8);
    prepare_looks(item, false);
    const float w = width_of(item);
    const odj_rect_t frame = title_ticker_frame(item, w - 2);
    odj_view_t *title = add_ticker(normal_look(item), title_of(item), ODJ_FONT_6, ODJ_JUSTIFY_RIGHT, kWhite, frame);
    // Both looks use the same ticker frame, so the width measured in the normal look also places
    // the highlighted sprite and bar. With w = 60 and a text 30 wide, the sprite stands at 23, the
    // bar runs from 21 to 58 and its cap takes column 58. The text starts at 29, right of the
    // sprite.
    const float tw = float(ticker_text_w(title));
    const float icon_x = w - tw - 7;
    add_asset(normal_look(item), ODJ_UI_ASSET_UP, icon_x, 1);
    const float bar_w = std::floor(std::min(w, tw) + 7);
    add_bar(hilite_look(item), w - 2 - bar_w, 0, bar_w, kBarH, w - 2);
    add_asset(hilite_look(item), ODJ_UI_ASSET_UP_HI, icon_x, 1);
    add_ticker(hilite_look(item), title_of(item), ODJ_FONT_6, ODJ_JUSTIFY_RIGHT, kBlack, frame);
    finish_init(item);
}

// A title with the edit sprite after it; the highlighted look has no bar. The sprite follows the
// text the ticker shows, or the whole title with `after_title`.
void build_edit_row(odj_view_t *item, odj_font_t font, float height, float icon_y, bool after_title) {
    set_height(item, height);
    prepare_looks(item, false);
    const float w = width_of(item);
    odj_view_t *title = add_label(normal_look(item), title_of(item), font, kWhite, 1, -1);
    odj_view_t *ticker =
        add_ticker(hilite_look(item), title_of(item), font, ODJ_JUSTIFY_LEFT, kWhite, title_ticker_frame(item, w - 2));
    // The label's width is that of the title, while the ticker's text width depends on its frame
    // of w - 2. The std::min below keeps the sprite's left edge at least 10 pixels from the row's
    // right end: in a row 100 wide, a text of 40 puts it at 40 and a text of 95 puts it at 90.
    const float text_w = after_title ? width_of(title) : float(ticker_text_w(ticker));
    add_asset(hilite_look(item), ODJ_UI_ASSET_LIB_EDIT_SM, std::min(w - 10, text_w), icon_y);
    finish_init(item);
}

// The value of a data row: prefix, value, suffix. The inert rows print every double whole.
void value_text(const odj_menu_item_view_state_t *s, bool inert, char *out, size_t size) {
    // The data type decides which member of data is read, so the owner must set the two together.
    // The output is cut to `size` and stays terminated, as snprintf does with a text that is too
    // long.
    const char *pre = s->data_prefix, *suf = s->data_suffix;
    switch (s->data_type) {
    case ODJ_MENU_ITEM_DATA_TYPE_CHAR: std::snprintf(out, size, "%s%s%s", pre, s->data.c_val, suf); return;
    case ODJ_MENU_ITEM_DATA_TYPE_BOOL:
        std::snprintf(out, size, "%s%s%s", pre, s->data.b_val ? "Yes" : "No", suf);
        return;
    case ODJ_MENU_ITEM_DATA_TYPE_INT: std::snprintf(out, size, "%s%d%s", pre, int(s->data.i_val), suf); return;
    case ODJ_MENU_ITEM_DATA_TYPE_DOUBLE_0:
        std::snprintf(out, size, "%s%1.0f%s", pre, double(s->data.f_val), suf);
        return;
    case ODJ_MENU_ITEM_DATA_TYPE_DOUBLE_1:
        // The inert rows share the format of DOUBLE_0: a value of 3.7 prints as 3.7 in a data row
        // and as 4 in an inert one.
        std::snprintf(out, size, inert ? "%s%1.0f%s" : "%s%1.1f%s", pre, double(s->data.f_val), suf);
        return;
    case ODJ_MENU_ITEM_DATA_TYPE_DOUBLE_2:
        std::snprintf(out, size, inert ? "%s%1.0f%s" : "%s%1.2f%s", pre, double(s->data.f_val), suf);
        return;
    default: out[0] = '\0'; return;  // CHAR_EDIT: the owner shows the value elsewhere
    }
}

// Title left, value flush right and a divider between them, in one look; the normal look's views
// are kept. `gap` is the room the divider leaves beside the texts.
struct data_row_style_t {
    uint32_t colour;
    odj_ui_asset_t divider;
    float gap;
};

// With w = 120, a title 30 wide, a value 20 wide and a gap of 4, the title ends at 31, the divider
// runs from 33 to 99 and the value starts at 100. The inert rows' gap of 12 ends the same divider
// at 91, which leaves 9 pixels before the value.
void build_data_row(odj_view_t *item, odj_view_t *look, const data_row_style_t &style, const char *value) {
    odj_menu_item_view_state_t *s = state_of(item);
    const float w = width_of(item);
    odj_view_t *title = add_label(look, s->title, ODJ_FONT_6, style.colour, 1, -1);
    odj_view_t *data = odj_new_label_view(value, ODJ_FONT_6, ODJ_JUSTIFY_RIGHT, style.colour);
    // Both widths are taken before the value is placed, because place frees a view that has no
    // parent.
    const float tw = width_of(title), vw = width_of(data);
    place(look, data, w - vw, -1);
    // Texts wider than the row leave no room: no divider rather than a negative width.
    odj_view_t *div = add_asset_sized(look, style.divider, {1 + tw + 2, 3, w - tw - vw - style.gap, 1});
    if (look == normal_look(item)) {
        s->title_view = title;
        s->data_view = data;
        s->div_view = div;
    }
}

void build_data_r(odj_view_t *item) {
    set_height(item, 7);
    prepare_looks(item, false);
    char value[256];
    value_text(state_of(item), false, value, sizeof value);
    build_data_row(item, normal_look(item), {kWhite, ODJ_UI_ASSET_WIDE_H_DIV, 4}, value);
    // The bar goes in between the two data rows because a later view lies on top: added after the
    // black texts, it would cover them.
    add_bar(hilite_look(item), 0, 0, width_of(item), kBarH, width_of(item) - 1);
    build_data_row(item, hilite_look(item), {kBlack, ODJ_UI_ASSET_WIDE_H_DIV_HI, 4}, value);
}

// The value goes into the normal look alone. The highlighted look is emptied and sized but stays
// blank, in keeping with a row that does not handle the HMI.
void build_inert_data(odj_view_t *item) {
    set_height(item, 7);
    prepare_looks(item, false);
    char value[256];
    value_text(state_of(item), true, value, sizeof value);
    build_data_row(item, normal_look(item), {kWhite, ODJ_UI_ASSET_MID_H_DIV, 12}, value);
}

// The text comes from data.c_val, not from the title, and is laid on the item itself. Clearing
// first keeps repeated updates from stacking one label over another; it also forgets the old
// title_view before the new one is stored.
void build_inert_status(odj_view_t *item) {
    clear_item(item);
    odj_menu_item_view_state_t *s = state_of(item);
    s->title_view = add_label(item, s->data.c_val, ODJ_FONT_6, kWhite, 1, -1);
}

// Both looks of a tag or sprite row differ only in their sprites and text colour.
struct look_sprites_t {
    odj_ui_asset_t left;
    odj_ui_asset_t right;
    uint32_t text;
};

// The left sprite is stretched to the name and the right one closes the tag at its own size. For a
// name 20 wide the left part covers 0 to 21, the right part starts at 21 and the text runs from 2
// to 22. The label therefore goes in last, over both sprites.
void build_cue_tag(odj_view_t *look, const char *name, const look_sprites_t &sprites) {
    odj_view_t *label = odj_new_label_view(name, ODJ_FONT_6, ODJ_JUSTIFY_LEFT, sprites.text);
    const float tw = width_of(label);
    add_asset_sized(look, sprites.left, {0, 0, tw + 1, asset_h(sprites.left)});
    add_asset(look, sprites.right, tw + 1, 0);
    place(look, label, 2, -1);
}

}  // namespace

// ---- the pieces -----------------------------------------------------------------------------------
namespace odj_item_kit {

odj_menu_item_view_state_t *state_of(odj_view_t *item) { return odj_menu_item_state(item); }

// Takes over the view whatever happens: it is either added to the parent or freed. Callers should
// go on with the returned pointer, as the one they passed in may be gone.
odj_view_t *place(odj_view_t *parent, odj_view_t *view, float x, float y) {
    if (!view) return nullptr;
    if (!parent) {
        odj_free_view(view);
        return nullptr;
    }
    view->frame.x = x;
    view->frame.y = y;
    odj_add_subview(parent, view);
    return view;
}

odj_view_t *add_label(odj_view_t *parent, const char *text, odj_font_t font, uint32_t colour, float x, float y) {
    return place(parent, odj_new_label_view(text, font, ODJ_JUSTIFY_LEFT, colour), x, y);
}

odj_view_t *new_ticker(const char *text, odj_font_t font, odj_justify_t justify, uint32_t colour, float w, float h) {
    odj_view_t *ticker = odj_new_ticker_view(text, font, justify, colour);
    if (ticker) {
        ticker->frame.w = w;
        ticker->frame.h = h;
    }
    return ticker;
}

odj_view_t *add_ticker(odj_view_t *parent, const char *text, odj_font_t font, odj_justify_t justify, uint32_t colour,
                       const odj_rect_t &frame) {
    // The size is set while the ticker is made and the position while it is placed, so its frame
    // is complete before it joins the parent.
    return place(parent, new_ticker(text, font, justify, colour, frame.w, frame.h), frame.x, frame.y);
}

odj_view_t *add_asset(odj_view_t *parent, odj_ui_asset_t asset, float x, float y) {
    // An owner's sprite id outside the atlas shows nothing rather than reading past the table.
    if (!is_asset(asset)) return nullptr;
    return place(parent, odj_new_asset_view(odj_ui_assets[asset], nullptr), x, y);
}

odj_view_t *add_asset_sized(odj_view_t *parent, odj_ui_asset_t asset, const odj_rect_t &frame) {
    if (!is_asset(asset)) return nullptr;
    return place(parent, odj_new_asset_view_in(asset, frame), frame.x, frame.y);
}

odj_view_t *add_noclip_asset(odj_view_t *parent, odj_ui_asset_t asset, float x, float y) {
    return place(parent, odj_new_noclip_asset_view(odj_ui_assets[asset], nullptr), x, y);
}

// The cap goes in second, over the body, and has its own position because callers join the two
// differently. The launch rows put it just after the body, the right-aligned data rows over the
// body's last column. The sprites are stretched to `h`, so one pair serves bars of other heights
// too.
void add_bar(odj_view_t *look, float x, float y, float w, float h, float cap_x) {
    add_asset_sized(look, ODJ_UI_ASSET_HILITE_7_L, {x, y, w, h});
    add_asset_sized(look, ODJ_UI_ASSET_HILITE_7_R, {cap_x, y, 1, h});
}

void add_tall_bar(odj_view_t *look, float x, float y, float w, float cap_x) {
    add_asset_sized(look, ODJ_UI_ASSET_HILITE_8_L, {x, y, w, kTallBarH});
    add_asset_sized(look, ODJ_UI_ASSET_HILITE_8_R, {cap_x, y, 1, kTallBarH});
}

int32_t ticker_text_w(odj_view_t *ticker) { return ticker ? odj_ticker_view_get_text_w(ticker) : 0; }

// An existing look is emptied but stays in the item, so pointers to it hold and its place among
// the subviews does not change. `normal_first` therefore matters just when looks are made.
void prepare_looks(odj_view_t *item, bool normal_first) {
    odj_menu_item_view_state_t *s = state_of(item);
    if (!s) return;
    // The size is read once, here, so a layout that sets its own width or height must do so before
    // the call.
    const odj_rect_t size{0, 0, item->frame.w, item->frame.h};
    odj_view_t **order[2] = {&s->hilite_view, &s->normal_view};
    if (normal_first) std::swap(order[0], order[1]);
    for (odj_view_t **look : order) {
        // A look is reused only while it is still the item's: an owner may have emptied the item.
        if (*look && odj_subview_exists_in(item, *look)) {
            // What the look held goes with this, so pointers to its former subviews must not be
            // used until the layout has built them anew.
            odj_remove_all_subviews_of(*look);
            (*look)->frame.w = size.w;
            (*look)->frame.h = size.h;
        } else if ((*look = odj_new_view(&size))) {
            odj_add_subview(item, *look);
        }
    }
}

void clear_item(odj_view_t *item) {
    odj_remove_all_subviews_of(item);
    odj_menu_item_view_state_t *s = state_of(item);
    // The pointers must go with the views. The import row, for one, makes its progress bar only
    // while hilite_view is null, so a pointer left behind would keep it from making a new one.
    s->normal_view = s->hilite_view = nullptr;
    s->title_view = s->data_view = s->div_view = nullptr;
}

// Asks for an update, not an init, so the row is redrawn from the option under the cursor. The
// song rows pass 3 or 4 as `start`, which are the deck 1 and deck 2 options in both of their
// strips.
void enter_strip(odj_view_t *item, double start) {
    odj_menu_item_view_state_t *s = state_of(item);
    s->edit_active = true;
    s->edit_option_index = start;
    s->needs_layout_update = true;
}

// Asks for an init, so the row is built at rest again and the option's mark goes with the old
// look. The action returns to SELECT, or the last option's action would outlive the strip. Index 1
// is the `done` option in both song strips; without `reset_index` the cursor stays where it was.
void leave_strip(odj_view_t *item, bool reset_index) {
    odj_menu_item_view_state_t *s = state_of(item);
    s->edit_active = false;
    s->needs_layout_init = true;
    s->edit_action = ODJ_MENU_ITEM_ACTION_SELECT;
    if (reset_index) s->edit_option_index = 1.0;
}

}  // namespace odj_item_kit

const odj_menu_item_layout_ops_t *odj_menu_item_layout_ops(odj_menu_item_view_layout_t layout) {
    // The range tests come first, so the table is not read with a bad index. A layout built by its
    // owner gives the same null as an unknown one, and callers must check for it. Other results
    // point into the constant table and are not to be freed.
    if (layout < 0 || layout >= ODJ_MENU_ITEM_LAYOUT_COUNT || !kLayouts[layout].init_layout) return nullptr;
    return &kLayouts[layout];
}

void odj_menu_item_prepare_looks(odj_view_t *item) {
    if (item) prepare_looks(item, false);
}

// ---- title rows -------------------------------------------------------------------------------------
void odj_menu_item_basic_l_init_layout(odj_view_t *item) {
    set_height(item, 8);
    prepare_looks(item, false);
    const float w = width_of(item);
    // The normal title is a plain label with its own width; the highlighted one is a ticker held
    // to w - 2.
    add_label(normal_look(item), title_of(item), ODJ_FONT_6, kWhite, 1, -1);
    add_bar(hilite_look(item), 0, 0, w, kBarH, w);
    add_ticker(hilite_look(item), title_of(item), ODJ_FONT_6, ODJ_JUSTIFY_LEFT, kBlack,
               title_ticker_frame(item, w - 2));
    finish_init(item);
}

void odj_menu_item_basic_r_init_layout(odj_view_t *item) {
    set_height(item, 8);
    prepare_looks(item, false);
    const float w = width_of(item);
    // The title ends a column before the bar's cap, and it and the bar reach the row's last line:
    // a last stem or a descender would otherwise fall off the row or off the bar.
    const odj_rect_t frame{1, -1, w - 2, height_of(item) + 1};
    add_ticker(normal_look(item), title_of(item), ODJ_FONT_6, ODJ_JUSTIFY_RIGHT, kWhite, frame);
    // The body starts one column left of the row and is w wide, so it ends where the cap begins.
    // In a row 60 wide it covers -1 to 59 and the cap takes column 59.
    add_tall_bar(hilite_look(item), -1, 0, w, w - 1);
    add_ticker(hilite_look(item), title_of(item), ODJ_FONT_6, ODJ_JUSTIFY_RIGHT, kBlack, frame);
    finish_init(item);
}

void odj_menu_item_basic_lg_init_layout(odj_view_t *item) {
    // The row is as wide as its title.
    odj_view_t *title = odj_new_label_view(title_of(item), ODJ_FONT_12_CAPS, ODJ_JUSTIFY_LEFT, kWhite);
    // The title is made before the looks because its width sets the item's, which prepare_looks
    // then copies. For a title 40 wide the item becomes 44, the white box 42, and the text runs
    // from 2 to 42.
    const float tw = width_of(title);
    set_height(item, 16);
    item->frame.w = tw + 4;
    prepare_looks(item, false);
    place(normal_look(item), title, 2, -1);
    add_asset_sized(hilite_look(item), ODJ_UI_ASSET_WHITE, {0, 0, tw + 2, 16});
    add_label(hilite_look(item), title_of(item), ODJ_FONT_12_CAPS, kBlack, 2, -1);
    finish_init(item);
}

void odj_menu_item_basic_launch_r_init_layout(odj_view_t *item) { build_launch_row(item); }
void odj_menu_item_launch_sm_init_layout(odj_view_t *item) { build_launch_row(item); }

void odj_menu_item_basic_l_edit_init_layout(odj_view_t *item) { build_edit_row(item, ODJ_FONT_6, 8, -1, false); }
void odj_menu_item_basic_med_l_edit_init_layout(odj_view_t *item) {
    build_edit_row(item, ODJ_FONT_12_CAPS, 16, 5, true);
}

// ---- data rows ----------------------------------------------------------------------------------------
// The left-aligned data row and the slider are drawn by their owners: their looks stay empty.
void odj_menu_item_data_l_init_layout(odj_view_t *item) {
    prepare_looks(item, false);
    finish_init(item);
}
void odj_menu_item_data_l_update_layout(odj_view_t *item) { finish_update(item); }
void odj_menu_item_slider_init_layout(odj_view_t *item) {
    prepare_looks(item, false);
    finish_init(item);
}
void odj_menu_item_slider_update_layout(odj_view_t *item) { finish_update(item); }

void odj_menu_item_data_r_init_layout(odj_view_t *item) {
    build_data_r(item);
    finish_init(item);
}
// A changed value shows once the owner asks for a rebuild.
void odj_menu_item_data_r_update_layout(odj_view_t *item) { finish_update(item); }

void odj_menu_item_inert_data_init_layout(odj_view_t *item) {
    build_inert_data(item);
    finish_init(item);
}
void odj_menu_item_inert_data_update_layout(odj_view_t *item) {
    // The value's width moves both its left edge and the divider's end, so a new value means
    // building the row again rather than changing one label.
    build_inert_data(item);
    finish_update(item);
}

void odj_menu_item_inert_init_layout(odj_view_t *item) {
    // The ticker sits on the item itself, so looks left by an earlier layout must go first. The
    // height is not set here: the frame takes the one the item already has.
    clear_item(item);
    add_ticker(item, title_of(item), ODJ_FONT_6, ODJ_JUSTIFY_RIGHT, kWhite, title_ticker_frame(item, width_of(item)));
    finish_init(item);
}

void odj_menu_item_inert_status_init_layout(odj_view_t *item) {
    build_inert_status(item);
    finish_init(item);
}
void odj_menu_item_inert_status_update_layout(odj_view_t *item) {
    build_inert_status(item);
    finish_update(item);
}

// ---- folders ----------------------------------------------------------------------------------------
void odj_menu_item_dir_init_layout(odj_view_t *item) {
    prepare_looks(item, false);
    const float w = width_of(item);
    const odj_rect_t frame = title_ticker_frame(item, w - 12);
    odj_view_t *title = add_ticker(normal_look(item), title_of(item), ODJ_FONT_6, ODJ_JUSTIFY_RIGHT, kWhite, frame);
    add_asset(normal_look(item), ODJ_UI_ASSET_FOLDER, w - 9, 0);
    // With w = 100 and a text 30 wide, the ticker's frame ends at 89, the text starts at 59 and
    // the bar runs from 57 to 99, with its cap in column 99 and the folder at 91. The std::min
    // keeps the bar no wider than the row.
    const float bar_w = std::floor(std::min(w, float(ticker_text_w(title)) + 12));
    add_bar(hilite_look(item), w - 1 - bar_w, 0, bar_w, kBarH, w - 1);
    add_ticker(hilite_look(item), title_of(item), ODJ_FONT_6, ODJ_JUSTIFY_RIGHT, kBlack, frame);
    add_asset(hilite_look(item), ODJ_UI_ASSET_FOLDER_HI, w - 9, 0);
    finish_init(item);
}

void odj_menu_item_dir_select_init_layout(odj_view_t *item) {
    // Sized to its title and sprite, flush with the display's right edge.
    odj_view_t *title = odj_new_label_view(title_of(item), ODJ_FONT_6, ODJ_JUSTIFY_RIGHT, kBlack);
    const float tw = width_of(title), iw = asset_w(ODJ_UI_ASSET_DIR_SELECT);
    // For a title 30 wide and a sprite 8 wide the item is 42 wide at x = 86, so it ends at 128.
    // The title covers 1 to 31 and the sprite 33 to 41. Width and position are set before
    // prepare_looks, so the looks get the new size. The normal look shows the sprite alone; the
    // black title belongs to the bar.
    const float w = tw + iw + 4;
    item->frame.w = w;
    item->frame.x = 128 - w;
    prepare_looks(item, false);
    add_asset(normal_look(item), ODJ_UI_ASSET_DIR_SELECT, w - iw - 1, 0);
    add_bar(hilite_look(item), 0, 0, w, kBarH, w - 1);
    add_asset(hilite_look(item), ODJ_UI_ASSET_DIR_SELECT_HI, w - iw - 1, 0);
    place(hilite_look(item), title, w - iw - 3 - tw, -1);
    finish_init(item);
}

void odj_menu_item_dir_up_init_layout(odj_view_t *item) {
    prepare_looks(item, false);
    const float w = width_of(item);
    add_asset(normal_look(item), ODJ_UI_ASSET_DIR_UP, 1, 0);
    add_bar(hilite_look(item), 0, 0, w + 1, 8, w - 1);
    add_asset(hilite_look(item), ODJ_UI_ASSET_DIR_UP_HI, 1, 0);
    finish_init(item);
}

// ---- icons and sprites ----------------------------------------------------------------------------------
void odj_menu_item_icon_init_layout(odj_view_t *item) {
    prepare_looks(item, false);
    odj_menu_item_view_state_t *s = state_of(item);
    const float w = width_of(item);
    // Rounded down to a whole pixel: a sprite 16 wide in a row 31 wide goes to 7, not 7.5.
    const auto centred = [w](float inner) { return std::floor((w - inner) / 2); };
    add_asset(normal_look(item), s->icon, centred(asset_w(s->icon)), 3);
    odj_view_t *title = odj_new_label_view(s->title, ODJ_FONT_6_CAPS, ODJ_JUSTIFY_CENTER, kWhite);
    const float tw = width_of(title);
    // A title as wide as the row or wider starts at 0 and its bar takes the row's width. With w =
    // 40, a title 21 wide starts at 9 and its bar runs from 8 to 30, where the cap stands; a title
    // 50 wide gets a bar from -1 to 39.
    const bool fits = tw < w;
    const float tx = fits ? centred(tw) : 0;
    place(normal_look(item), title, tx, 15);
    // Centred by its own width, since the highlighted sprite may differ in size from the normal
    // one.
    add_asset(hilite_look(item), s->icon_hi, centred(asset_w(s->icon_hi)), 3);
    const float bar_w = fits ? tw + 1 : w;
    add_bar(hilite_look(item), tx - 1, 16, bar_w, kBarH, tx - 1 + bar_w);
    add_ticker(hilite_look(item), s->title, ODJ_FONT_6_CAPS, ODJ_JUSTIFY_CENTER, kBlack,
               {tx, 15, fits ? tw + 10 : w, 9});
    finish_init(item);
}

void odj_menu_item_asset_init_layout(odj_view_t *item) {
    prepare_looks(item, false);
    odj_menu_item_view_state_t *s = state_of(item);
    // Sprite 0 is the "no sprite" of a row that shows nothing until highlighted.
    if (s->icon != 0) add_asset(normal_look(item), s->icon, 0, 0);
    add_asset(hilite_look(item), s->icon_hi, 0, 0);
    finish_init(item);
}

void odj_menu_item_cuepoint_init_layout(odj_view_t *item) {
    set_height(item, 10);
    prepare_looks(item, false);
    build_cue_tag(normal_look(item), title_of(item), {ODJ_UI_ASSET_CUEPOINT_L, ODJ_UI_ASSET_CUEPOINT_R, kBlack});
    build_cue_tag(hilite_look(item), title_of(item), {ODJ_UI_ASSET_CUEPOINT_L_HI, ODJ_UI_ASSET_CUEPOINT_R_HI, kWhite});
    finish_init(item);
}

// ---- launch rows ------------------------------------------------------------------------------------------
void odj_menu_item_launch_big_init_layout(odj_view_t *item) {
    prepare_looks(item, false);
    odj_view_t *title = add_label(normal_look(item), title_of(item), ODJ_FONT_12, kWhite, 2, -2);
    if (title) title->frame.h = 18;
    // The action sprite grows with a long title but never below its own shape.
    const float body_w = std::max(width_of(title) - 1, 25.0f);
    // A title 40 wide gives a body of 39; one 20 wide, or a missing label, gives the minimum of
    // 25. The right part keeps its own width and starts where the body ends, so the two meet
    // whatever the title's length.
    add_asset_sized(hilite_look(item), ODJ_UI_ASSET_BIG_ACTION_L, {0, 0, body_w, 20});
    add_asset_sized(hilite_look(item), ODJ_UI_ASSET_BIG_ACTION_R, {body_w, 0, asset_w(ODJ_UI_ASSET_BIG_ACTION_R), 20});
    add_label(hilite_look(item), title_of(item), ODJ_FONT_12, kBlack, 3, -2);
    // The second line appears in the highlighted look alone and comes from data.c_val, so the
    // owner must set that as well as the title.
    add_label(hilite_look(item), state_of(item)->data.c_val, ODJ_FONT_6, kBlack, 3, 11);
    finish_init(item);
}

// ---- toggles ----------------------------------------------------------------------------------------------
void odj_menu_item_toggle_init_layout(odj_view_t *item) {
    set_height(item, 7);
    prepare_looks(item, false);
    // Read once for both looks, so they agree on the state until the next init.
    const bool on = state_of(item)->data.b_val;
    const float w = width_of(item);
    const odj_rect_t frame = title_ticker_frame(item, w - 8);
    odj_view_t *title = add_ticker(normal_look(item), title_of(item), ODJ_FONT_6, ODJ_JUSTIFY_LEFT, kWhite, frame);
    // The switch follows the text after a one-pixel gap: a text 40 wide puts it at 42. The title's
    // frame of w - 8 leaves it room at the right end. Both looks share the position, so the switch
    // stays in place when the highlight comes and goes.
    const float switch_x = frame.x + float(ticker_text_w(title)) + 1;
    add_asset(normal_look(item), on ? ODJ_UI_ASSET_TOGGLE_ON : ODJ_UI_ASSET_TOGGLE_OFF, switch_x, 1);
    add_bar(hilite_look(item), 0, 0, w, kBarH, w);
    add_ticker(hilite_look(item), title_of(item), ODJ_FONT_6, ODJ_JUSTIFY_LEFT, kBlack, frame);
    add_asset(hilite_look(item), on ? ODJ_UI_ASSET_TOGGLE_ON_HI : ODJ_UI_ASSET_TOGGLE_OFF_HI, switch_x, 1);
    finish_init(item);
}
// The switch follows the value only when the owner asks for a rebuild.
void odj_menu_item_toggle_update_layout(odj_view_t *item) { finish_update(item); }

// The pieces the menu item layouts build rows from, shared by the layout files. Every helper takes
// a parent that may be NULL and a view that may be NULL (a constructor that found no memory, a
// ticker whose font is missing): a row built short of memory is missing a piece, never crashes.
#pragma once

#include <cstdint>

#include "oxeldj/ui/asset/odj_ui_assets.h"
#include "oxeldj/ui/font/odj_font.h"
#include "oxeldj/ui/menu/odj_menu_item_layouts.h"
#include "oxeldj/ui/toolkit/odj_label_view.h"
#include "oxeldj/ui/toolkit/odj_ui_colours.h"

namespace odj_item_kit {

odj_menu_item_view_state_t *state_of(odj_view_t *item);
inline float width_of(const odj_view_t *v) { return v ? v->frame.w : 0.0f; }
inline float height_of(const odj_view_t *v) { return v ? v->frame.h : 0.0f; }
inline bool is_asset(odj_ui_asset_t a) { return a >= 0 && a < ODJ_UI_ASSET_COUNT; }
// A sprite's size; 0 for an id outside the atlas.
inline float asset_w(odj_ui_asset_t a) { return is_asset(a) ? float(odj_ui_assets[a].w) : 0.0f; }
inline float asset_h(odj_ui_asset_t a) { return is_asset(a) ? float(odj_ui_assets[a].h) : 0.0f; }

// Places `view` at (x, y) on top of `parent`; returns it (NULL when either is missing; a view
// without a parent is freed).
odj_view_t *place(odj_view_t *parent, odj_view_t *view, float x, float y);
odj_view_t *add_label(odj_view_t *parent, const char *text, odj_font_t font, uint32_t colour, float x, float y);
// A ticker of the given size, not yet placed (its text width depends on its frame).
odj_view_t *new_ticker(const char *text, odj_font_t font, odj_justify_t justify, uint32_t colour, float w, float h);
// A ticker of the given frame.
odj_view_t *add_ticker(odj_view_t *parent, const char *text, odj_font_t font, odj_justify_t justify, uint32_t colour,
                       const odj_rect_t &frame);
// A sprite at its own size, or in a frame of another size (a negative size counts as 0).
odj_view_t *add_asset(odj_view_t *parent, odj_ui_asset_t asset, float x, float y);
odj_view_t *add_asset_sized(odj_view_t *parent, odj_ui_asset_t asset, const odj_rect_t &frame);
odj_view_t *add_noclip_asset(odj_view_t *parent, odj_ui_asset_t asset, float x, float y);
// The highlight bar at (x, y), `w` wide and `h` high, with its 1-pixel cap at cap_x.
inline constexpr float kBarH = 7;
void add_bar(odj_view_t *look, float x, float y, float w, float h, float cap_x);
// The bar as high as a row of the 6-pixel font with its descenders.
inline constexpr float kTallBarH = 8;
void add_tall_bar(odj_view_t *look, float x, float y, float w, float cap_x);
// The width a ticker shows its text in (0 without a ticker).
int32_t ticker_text_w(odj_view_t *ticker);

// Empties the two looks and sizes them to the item; a missing look is made and added, the
// highlighted one first (the normal one first with `normal_first`).
void prepare_looks(odj_view_t *item, bool normal_first);
// Removes every subview of the item and forgets the looks and kept views that went with them:
// for the layouts that build on the item itself.
void clear_item(odj_view_t *item);

// ---- options strips ----------------------------------------------------------------------------
// Entering starts at `start`; leaving rebuilds the row and, for the song and file strips, puts the
// cursor back on option 1.
void enter_strip(odj_view_t *item, double start);
void leave_strip(odj_view_t *item, bool reset_index);

// One option of a strip, by rounded index: what the highlighted look shows and what choosing it
// does. KEEP leaves the row as it is.
struct strip_option_t {
    enum kind_t { KEEP, PLAIN, MARK } kind;
    odj_ui_asset_t mark;
    float x, y;  // where the mark goes
    odj_menu_item_action_t edit_action;
    odj_menu_item_view_action_t row_action;  // UNKNOWN leaves the row's action
    float title_x;                           // where the title starts beside the mark
};
inline constexpr strip_option_t kKeepRow{strip_option_t::KEEP,        ODJ_UI_ASSET_ERROR_TEX,       0, 0,
                                         ODJ_MENU_ITEM_ACTION_SELECT, ODJ_MENU_ITEM_ACTION_UNKNOWN, 0};
inline constexpr strip_option_t kDoneRow{strip_option_t::PLAIN,     ODJ_UI_ASSET_ERROR_TEX,       0, 0,
                                         ODJ_MENU_ITEM_ACTION_DONE, ODJ_MENU_ITEM_ACTION_UNKNOWN, 0};
inline constexpr int kStripOptions = 12;
// The strip tables' short names: every strip is written with these.
using K = strip_option_t;
inline constexpr K keep = kKeepRow;
inline constexpr K done = kDoneRow;
using strip_t = strip_option_t[kStripOptions];
// The option under the cursor (KEEP for an index outside the strip).
const strip_option_t &strip_option_at(odj_view_t *item, const strip_t &strip);
// The song and file strips' update: unless the option keeps the row, empties both looks, sets the
// option's action and builds the plain row, or the option's look with `build_mark`.
void update_strip(odj_view_t *item, const strip_t &strip, void (*build_mark)(odj_view_t *item, const strip_option_t &));
// Bar and black title highlighted, a white title in the normal look: the row with no option marked.
void build_plain_row(odj_view_t *item);
// A strip row at rest (song and file rows): the white title in the normal look, the bar and a black
// ticker highlighted, and the strip's enter and leave operations bound.
void build_strip_row(odj_view_t *item, odj_view_fn enter, odj_view_fn leave);

}  // namespace odj_item_kit

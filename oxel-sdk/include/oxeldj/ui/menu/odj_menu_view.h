// Menu view: the list control of every screen. A vertical (or horizontal) list of menu items and
// section rows inside a scroll view, optionally topped by a menu header whose back row sits above
// the first item (scroll index -1). The jog moves the selection through a small spring-damped
// filter stepped once per drawn frame; pressing and releasing the jog selects; turning it while
// pressed jumps between sections; the navigation button goes back. One item at a time may be in
// an options-strip edit mode or a move mode. UI thread only.
#pragma once

#include <cstdint>

#include "oxeldj/controls/odj_controls.h"
#include "oxeldj/ui/toolkit/odj_view.h"

typedef enum {
    ODJ_MENU_INPUT_MODE_NORMAL = 0,
    ODJ_MENU_INPUT_MODE_EDIT_ITEM_OPTIONS = 1,
    ODJ_MENU_INPUT_MODE_EDIT_ITEM_POSITION = 2,
} odj_menu_view_input_mode_t;

// The jog's momentum filter, in single precision.
typedef struct {
    float position;     // filtered list position in items (0 = first item, -1 = back row)
    float velocity;     // the last frame's change of position
    float drag;         // 0.4
    float jog_force;    // the pending push; jog steps add here
    float momentum;     // declared, stays 0
    float jog_input;    // declared, stays 0
    int32_t out_index;  // position rounded: the index the menu should select
} odj_menu_view_scroll_filter_t;

typedef struct {
    int32_t id;               // the owner's
    odj_view_t *header_view;  // may be NULL
    bool has_back;            // the header has a back row: index -1 selects it
    odj_menu_view_input_mode_t input_mode;
    bool edit_enabled;                 // items may enter edit mode
    bool short_press_edit_enabled;     // for owners
    bool long_press_edit_enabled;      // for owners
    bool long_press_to_edit;           // edit mode by long press instead of release
    odj_view_t *edit_item;             // the item that last entered edit mode
    int32_t edit_item_move_top_index;  // move mode bounds (scroll indices)
    int32_t edit_item_move_bottom_index;
    double move_item_index;        // fractional position of the moving item
    odj_view_t *scroll_view;       // holds items and sections
    odj_rect_t scroll_view_frame;  // x and w only: for rebuilt scroll views and added items
    bool scroll_enabled;           // the scroll view follows the selection (initially true)
    bool scroll_animated;          // passed on; no effect (initially true)
    odj_ui_orient_t scroll_dir;
    int32_t scroll_index;  // the selection; -1 the back row
    int32_t item_count;    // scroll indices are 0 .. item_count - 1
    odj_menu_view_scroll_filter_t scroll_filter;
    char lib_db_table[256];        // set by odj_new_lib_menu_view only
    bool needs_layout_update;      // for owners
    struct odj_menu_rows_t *rows;  // a sourced menu's entries and the views made of them; NULL otherwise
} odj_menu_view_state_t;

// ---- menus whose rows are made as they come into view ---------------------------------------------------
// A long list (a whole library) would cost a view per row. A sourced menu instead describes its
// entries up front (kind and height, each entry placed below the last after its gap) and makes the
// view of an entry only while it is near the selection or the shown part of the list, freeing it
// when it leaves; the selection, scrolling, section jumps and edit strips behave as for added
// items. Items get scroll indices in entry order. A sourced menu takes no added items, and items
// cannot be removed or moved in it; the data lookups see only the rows made.
typedef enum {
    ODJ_MENU_ENTRY_ITEM = 0,
    ODJ_MENU_ENTRY_SECTION = 1,
} odj_menu_entry_kind_t;

typedef struct {
    odj_menu_entry_kind_t kind;
    float gap;     // padding above the entry
    float height;  // the view's height
} odj_menu_entry_t;

typedef struct {
    void *ctx;
    int32_t (*count)(void *ctx);
    odj_menu_entry_t (*entry)(void *ctx, int32_t index);
    // A new view for the entry (a menu item or a section); the menu places it. NULL leaves a gap.
    odj_view_t *(*make)(void *ctx, int32_t index);
    // The source's data goes with the menu (or with the next source or rebuild); may be NULL.
    void (*release)(void *ctx);
} odj_menu_source_t;

// The menu's state, or NULL for a view that is not a menu.
odj_menu_view_state_t *odj_menu_view_state(odj_view_t *menu);

// ---- construction and building --------------------------------------------------------------------
// The frame given but y = 65 (below the display until the show animation brings it in).
odj_view_t *odj_new_menu_view(odj_ui_orient_t scroll_dir, const odj_rect_t *frame);
odj_view_t *odj_new_lib_menu_view(odj_ui_orient_t scroll_dir, const char *table_name, const odj_rect_t *frame);
void odj_menu_view_set_scrollview_frame(odj_view_t *menu, const odj_rect_t *frame);
void odj_menu_view_add_header(odj_view_t *menu, odj_view_t *header);
void odj_menu_view_add_section(odj_view_t *menu, odj_view_t *section);
void odj_menu_view_add_item(odj_view_t *menu, odj_view_t *item);
// An item (or a sprite or label) placed at (x, y): the menu puts one whose coordinate is zero after
// the others. A null item is left out.
void odj_menu_view_add_item_at(odj_view_t *menu, odj_view_t *item, float x, float y);
// Added to the menu itself (outside the scroll view); a menu item still takes the next index.
void odj_menu_view_add_chrome_item(odj_view_t *menu, odj_view_t *item);
void odj_menu_view_insert_item(odj_view_t *menu, odj_view_t *item);  // does nothing
void odj_menu_view_add_padding(odj_view_t *menu, int32_t size);
// Replaces the menu's items and sections with the source's entries (a vertical list), as
// odj_menu_view_remove_all_subviews and adding them would: the first item is the selection and the
// filter is kept. The source is released with the menu, or at once when the menu cannot take it.
void odj_menu_view_set_source(odj_view_t *menu, const odj_menu_source_t *source);
// The views a sourced menu holds now (0 for a menu of added items).
int32_t odj_menu_view_made_rows(odj_view_t *menu);
// A sourced menu's entries (0 for a menu of added items), and the view of one, made when it has
// none (it goes again when the rows near the screen next change); NULL out of range.
int32_t odj_menu_view_entry_count(odj_view_t *menu);
odj_view_t *odj_menu_view_entry_at(odj_view_t *menu, int32_t entry);
// The source a menu shows, or NULL for a menu of added items.
const odj_menu_source_t *odj_menu_view_source(odj_view_t *menu);
// Rebuilds an empty scroll view; the filter is kept, so the next frame selects the old position
// clamped to the new count (a refreshed list keeps its row).
void odj_menu_view_remove_all_items(odj_view_t *menu);
void odj_menu_view_remove_all_subviews(odj_view_t *menu);
void odj_menu_view_remove_subview(odj_view_t *menu, odj_view_t *subview);
// Removes the index-th item; later rows move up and are renumbered. Out-of-range indices (negative
// or >= item_count) do nothing.
void odj_menu_view_remove_item_at_scroll_index(odj_view_t *menu, int32_t index);

// ---- lookup (NULL when nothing matches) ----------------------------------------------------------------
odj_view_t *odj_menu_view_item_at_scroll_index(odj_view_t *menu, int32_t index);
odj_view_t *odj_menu_view_item_at_current_scroll_index(odj_view_t *menu);
odj_view_t *odj_menu_view_get_item_for_data_ptr(odj_view_t *menu, const void *p);
odj_view_t *odj_menu_view_get_item_for_data_c_val(odj_view_t *menu, const char *text);

// ---- selection ------------------------------------------------------------------------------------------
// Sets the filter's position to `index` and the selection with it.
void odj_menu_view_set_scroll_index(odj_view_t *menu, int32_t index);
// One move-mode step of `item` (dir > 0 down, < 0 up).
void odj_menu_view_move_item(odj_view_t *menu, odj_view_t *item, int32_t dir);
void odj_menu_view_add_scroll_filter_input(odj_view_t *menu, int32_t steps);
void odj_menu_view_update_scroll_filter(odj_view_t *menu);

// ---- the view's operations ---------------------------------------------------------------------------
// Owners that install their own draw or handler call these from theirs.
void odj_menu_draw(odj_view_t *menu, odj_view_clip_t *clip);
void odj_menu_handle_control(odj_view_t *menu, odj_control_event_t *event);

// Menu item: one selectable row of a menu view: a title, an optional typed value, icons, and two
// prepared looks (normal and highlighted) of which exactly one shows. A layout (odj_menu_item_layouts.h)
// builds the looks; the item core binds it, swaps the looks as the selection moves, blinks when the
// row is selected, scrolls an options strip in edit mode and marks move mode. UI thread only.
#pragma once

#include <cstdint>

#include "oxeldj/ui/asset/odj_ui_assets.h"
#include "oxeldj/ui/toolkit/odj_view.h"

struct odj_library_menu_row_t;
struct odj_usb_device;

// The typed value of a row.
typedef struct {
    char c_val[64];  // a short text: an entity id (32) or a playlist table name (41) fits
    int32_t i_val;
    float f_val;
    bool b_val;
    void *ptr;  // not owned
} odj_ui_data_t;

typedef enum {
    ODJ_MENU_ITEM_DATA_TYPE_CHAR = 0,
    ODJ_MENU_ITEM_DATA_TYPE_CHAR_EDIT = 1,
    ODJ_MENU_ITEM_DATA_TYPE_BOOL = 2,
    ODJ_MENU_ITEM_DATA_TYPE_INT = 3,
    ODJ_MENU_ITEM_DATA_TYPE_DOUBLE_0 = 4,
    ODJ_MENU_ITEM_DATA_TYPE_DOUBLE_1 = 5,
    ODJ_MENU_ITEM_DATA_TYPE_DOUBLE_2 = 6,
} odj_menu_item_data_display_type_t;

typedef enum {
    ODJ_MENU_ITEM_LAYOUT_BASIC_L = 0,
    ODJ_MENU_ITEM_LAYOUT_BASIC_R = 1,
    ODJ_MENU_ITEM_LAYOUT_BASIC_LG = 2,
    ODJ_MENU_ITEM_LAYOUT_BASIC_LAUNCH_R = 3,
    ODJ_MENU_ITEM_LAYOUT_BASIC_L_EDIT = 4,
    ODJ_MENU_ITEM_LAYOUT_BASIC_MED_L_EDIT = 5,
    ODJ_MENU_ITEM_LAYOUT_DATA_L = 6,
    ODJ_MENU_ITEM_LAYOUT_DATA_R = 7,
    ODJ_MENU_ITEM_LAYOUT_FILE = 8,
    ODJ_MENU_ITEM_LAYOUT_DIR = 9,
    ODJ_MENU_ITEM_LAYOUT_DIR_SELECT = 10,
    ODJ_MENU_ITEM_LAYOUT_DIR_UP = 11,
    ODJ_MENU_ITEM_LAYOUT_ICON = 12,
    ODJ_MENU_ITEM_LAYOUT_INERT = 13,
    ODJ_MENU_ITEM_LAYOUT_INERT_DATA = 14,
    ODJ_MENU_ITEM_LAYOUT_INERT_STATUS = 15,
    ODJ_MENU_ITEM_LAYOUT_LAUNCH_BIG = 16,
    ODJ_MENU_ITEM_LAYOUT_LAUNCH_SM = 17,
    ODJ_MENU_ITEM_LAYOUT_PLAYLIST = 18,
    ODJ_MENU_ITEM_LAYOUT_SLIDER = 19,
    ODJ_MENU_ITEM_LAYOUT_SONG = 20,
    ODJ_MENU_ITEM_LAYOUT_SONG_PLAYLIST = 21,
    ODJ_MENU_ITEM_LAYOUT_SONG_IMPORT = 22,
    ODJ_MENU_ITEM_LAYOUT_TOGGLE = 23,
    ODJ_MENU_ITEM_LAYOUT_ASSET = 24,
    ODJ_MENU_ITEM_LAYOUT_CUEPOINT = 25,
    ODJ_MENU_ITEM_LAYOUT_USB_DEVICE = 26,
    ODJ_MENU_ITEM_LAYOUT_BROWSER_DEVICE = 27,
    ODJ_MENU_ITEM_LAYOUT_KEYBOARD = 28,  // binds nothing: the keyboard builds the row
    ODJ_MENU_ITEM_LAYOUT_CUSTOM = 29,    // binds nothing: the owner builds the row
} odj_menu_item_view_layout_t;

inline constexpr int ODJ_MENU_ITEM_LAYOUT_COUNT = 30;

// What the row does, for its owner.
typedef enum {
    ODJ_MENU_ITEM_ACTION_UNKNOWN = 0,
    ODJ_MENU_ITEM_ACTION_VIEW = 1,
    ODJ_MENU_ITEM_ACTION_MENU = 2,
    ODJ_MENU_ITEM_ACTION_ALERT = 3,
    ODJ_MENU_ITEM_ACTION_MODAL = 4,
    ODJ_MENU_ITEM_ACTION_DROPDOWN = 5,
    ODJ_MENU_ITEM_ACTION_TOGGLE = 6,
    ODJ_MENU_ITEM_ACTION_SLIDER = 7,
    ODJ_MENU_ITEM_ACTION_CYCLE = 8,
    ODJ_MENU_ITEM_ACTION_INPUT = 9,
    ODJ_MENU_ITEM_ACTION_DIR_BACK = 10,
    ODJ_MENU_ITEM_ACTION_DIR_SELECT = 11,
    ODJ_MENU_ITEM_ACTION_DIR_ENTER = 12,
    ODJ_MENU_ITEM_ACTION_FILE_SELECT = 13,
    ODJ_MENU_ITEM_ACTION_FILE_DELETE = 14,
    ODJ_MENU_ITEM_ACTION_FILE_MOVE = 15,
    ODJ_MENU_ITEM_ACTION_FILE_DUPLICATE = 16,
    ODJ_MENU_ITEM_ACTION_FILE_OPEN = 17,
} odj_menu_item_view_action_t;

typedef enum {
    ODJ_MENU_ITEM_OPTIONS_NONE = 0,
    ODJ_MENU_ITEM_OPTIONS_DJ_SONG_MENU = 1,
    ODJ_MENU_ITEM_OPTIONS_LIB_PLAYLIST = 2,
    ODJ_MENU_ITEM_OPTIONS_DJ_PLAYLIST = 3,
    ODJ_MENU_ITEM_OPTIONS_FILE = 4,
    ODJ_MENU_ITEM_OPTIONS_DIR = 5,
} odj_menu_item_options_type_t;

// The option under an options strip's cursor.
typedef enum {
    ODJ_MENU_ITEM_ACTION_SELECT = 0,
    ODJ_MENU_ITEM_ACTION_DELETE = 1,
    ODJ_MENU_ITEM_ACTION_OPEN = 2,
    ODJ_MENU_ITEM_ACTION_MOVE_FILE = 3,
    ODJ_MENU_ITEM_ACTION_DUPLICATE = 4,
    ODJ_MENU_ITEM_ACTION_ADD_TO_PLAYLIST = 5,
    ODJ_MENU_ITEM_ACTION_START_MOVE = 6,
    ODJ_MENU_ITEM_ACTION_END_MOVE = 7,
    ODJ_MENU_ITEM_ACTION_EDIT = 8,
    ODJ_MENU_ITEM_ACTION_LEAD_DECK_1 = 9,
    ODJ_MENU_ITEM_ACTION_LEAD_DECK_2 = 10,
    ODJ_MENU_ITEM_ACTION_DONE = 11,
} odj_menu_item_action_t;

typedef enum {
    ODJ_MENU_ITEM_BROWSER_DEVICE_TYPE_OXEL = 0,  // the console's own storage
    ODJ_MENU_ITEM_BROWSER_DEVICE_TYPE_LINUX = 1,
    ODJ_MENU_ITEM_BROWSER_DEVICE_TYPE_MSD = 2,
} odj_menu_item_view_browser_device_type_t;

// Song flags, kept in data.i_val of song rows.
inline constexpr int32_t ODJ_SONG_FLAG_SHOW_KEY = 1 << 0;
inline constexpr int32_t ODJ_SONG_FLAG_SHOW_CAMELOT = 1 << 1;
inline constexpr int32_t ODJ_SONG_FLAG_SHOW_BPM = 1 << 2;
inline constexpr int32_t ODJ_SONG_FLAG_ERROR = 1 << 3;
inline constexpr int ODJ_SONG_FLAG_KEY_SHIFT = 8;   // bits 8-15: odj_library_key_t
inline constexpr int ODJ_SONG_FLAG_BPM_SHIFT = 16;  // bits 16-23: rounded BPM modulo 256
constexpr int32_t odj_song_flags_key(int32_t flags) { return (flags >> ODJ_SONG_FLAG_KEY_SHIFT) & 0xFF; }
constexpr int32_t odj_song_flags_bpm(int32_t flags) { return (flags >> ODJ_SONG_FLAG_BPM_SHIFT) & 0xFF; }

typedef struct {
    char title[256];  // "Undefined" when none was given
    char subtitle[256];
    odj_ui_data_t data;
    void *owned_ptr;    // freed (free()) with the item: a song row's browse row
    void *unowned_ptr;  // the owner's
    odj_menu_item_data_display_type_t data_type;
    char data_prefix[32];
    char data_suffix[32];
    int32_t scroll_index;  // the row's index in its menu
    odj_menu_item_view_layout_t layout;
    bool needs_layout_init;  // initially true; the layout clears it once the row is built
    odj_view_fn init_layout;
    bool needs_layout_update;
    odj_view_fn update_layout;
    odj_ui_asset_t icon;
    odj_ui_asset_t icon_hi;
    odj_menu_item_view_action_t action;
    char link[256];    // a path or target
    bool is_hilite;    // the row is the menu's selection
    bool is_blinking;  // the select blink, in frames:
    int32_t blink_timer;
    int32_t blink_length;
    int32_t blink_period;
    int32_t blink_duty;
    bool handles_hmi;          // the draw swaps the looks from is_hilite
    bool captures_all_events;  // the menu passes on every event it does not handle
    bool edit_enabled;
    bool edit_active;
    double edit_option_index;  // position on the options strip
    odj_menu_item_options_type_t edit_options_type;
    odj_menu_item_action_t edit_action;
    odj_view_fn enter_edit_mode;  // set by layouts with an options strip; may be NULL
    odj_view_fn exit_edit_mode;
    bool scroll_to_exit_edit_mode;
    odj_view_t *normal_view;  // the two looks, subviews of the item
    odj_view_t *hilite_view;
    odj_view_t *title_view;  // kept by the layouts that need them
    odj_view_t *data_view;
    odj_view_t *div_view;
} odj_menu_item_view_state_t;

// The item's state, or NULL for a view that is not a menu item (or has no state).
odj_menu_item_view_state_t *odj_menu_item_state(odj_view_t *view);

// Zero frame; blink length 100 ms and period 50 ms in frames at the rate read now, duty half the
// period; the layout's operations and handles_hmi bound (KEYBOARD and CUSTOM: none).
odj_view_t *odj_new_menu_item(const char *title, odj_menu_item_view_layout_t layout);
// Binds the operations and handles_hmi of layout 0-27 (others: nothing); layout and the pending
// flags stay as they are.
void odj_menu_item_set_layout(odj_view_t *item, odj_menu_item_view_layout_t layout);
odj_view_t *odj_new_icon_menu_item(const char *title, odj_ui_asset_t icon, odj_ui_asset_t icon_hi);
odj_view_t *odj_new_asset_menu_item(odj_ui_asset_t icon, odj_ui_asset_t icon_hi, bool hide_normal);
odj_view_t *odj_new_data_menu_item(const char *title, odj_menu_item_view_layout_t layout,
                                   odj_menu_item_data_display_type_t data_type, const char *prefix, const char *suffix);
odj_view_t *odj_new_cuepoint_menu_item(const char *name, const char *cuepoint_entity_id);
odj_view_t *odj_new_usb_device_menu_item(struct odj_usb_device *device);
odj_view_t *odj_new_browser_device_menu_item(const char *title, const char *path,
                                             odj_menu_item_view_browser_device_type_t type);
// NULL for a NULL row; otherwise the item owns the row (freed with free(); also when the item
// cannot be made).
odj_view_t *odj_new_song_menu_item(struct odj_library_menu_row_t *row, bool show_title_and_artist, bool show_key,
                                   bool show_camelot, bool show_bpm, odj_menu_item_view_layout_t layout);

// The first subview of `view` that is a menu item with that scroll index, or NULL.
odj_view_t *odj_menu_item_for_scroll_index(odj_view_t *view, int32_t index);
// edit_option_index += steps x 0.2, clamped to 0 .. the options type's last option.
void odj_menu_item_scroll_options(odj_view_t *item, int32_t steps);
// The last option of an options type's strip (0 for types without a strip).
int32_t odj_menu_item_last_option(odj_menu_item_options_type_t type);
void odj_menu_item_enter_move_mode(odj_view_t *item);
void odj_menu_item_exit_move_mode(odj_view_t *item);
// The item's enter/exit edit-mode operations, skipped when unset.
void odj_menu_item_enter_edit_mode(odj_view_t *item);
void odj_menu_item_exit_edit_mode(odj_view_t *item);
// Starts the select blink (the menu's selecting release).
void odj_menu_item_start_blink(odj_view_t *item);

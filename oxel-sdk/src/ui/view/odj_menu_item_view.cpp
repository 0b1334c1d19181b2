// Placeholder: filled in by its component.
#include "oxeldj/ui/view/odj_menu_item_view.h"
#include "oxeldj/library/odj_library_menu_query.h"
#include "oxeldj/system/usb/odj_usb_device.h"
#include "ui/view/odj_view_kind.h"
#include <cstdio>

// The type tag is checked before the state is cast, so a null view or a view of another kind gives
// null instead of a state read as the wrong struct.
odj_menu_item_view_state_t *odj_menu_item_state(odj_view_t *view) {
    return view && view->type == ODJ_VIEW_MENU_ITEM ? odj_view_state_of<odj_menu_item_view_state_t>(view) : nullptr;
}
// Returns null when the view can't be made; otherwise the item carries its title and layout in its
// own state.
odj_view_t *odj_new_menu_item(const char *title, odj_menu_item_view_layout_t layout) {
    odj_view_t *view = odj_new_view_with_state<odj_menu_item_view_state_t>(nullptr);
    if (!view) return nullptr;
    // Must come before the state lookup below: odj_menu_item_state returns null for a view not yet
    // tagged, and its result is used unchecked.
    view->type = ODJ_VIEW_MENU_ITEM;
    auto *s = odj_menu_item_state(view);
    // A title longer than the buffer is cut and still ends in a NUL. Only a null title becomes
    // "Undefined"; an empty one stays empty.
    std::snprintf(s->title, sizeof s->title, "%s", title ? title : "Undefined");
    s->layout = layout;
    // No layout is worked out here; the flag just records that it is still due.
    s->needs_layout_init = true;
    return view;
}
void odj_menu_item_set_layout(odj_view_t *item, odj_menu_item_view_layout_t layout) {}
// Unlike odj_new_menu_item, this and the constructors below return null for any input.
odj_view_t * odj_new_icon_menu_item(const char *title, odj_ui_asset_t icon, odj_ui_asset_t icon_hi) { return {}; }
odj_view_t * odj_new_asset_menu_item(odj_ui_asset_t icon, odj_ui_asset_t icon_hi, bool hide_normal) { return {}; }
odj_view_t * odj_new_data_menu_item(const char *title, odj_menu_item_view_layout_t layout, odj_menu_item_data_display_type_t data_type, const char *prefix, const char *suffix) { return {}; }
odj_view_t * odj_new_cuepoint_menu_item(const char *name, const char *cuepoint_entity_id) { return {}; }
odj_view_t * odj_new_usb_device_menu_item(struct odj_usb_device *device) { return {}; }
odj_view_t * odj_new_browser_device_menu_item(const char *title, const char *path, odj_menu_item_view_browser_device_type_t type) { return {}; }
odj_view_t * odj_new_song_menu_item(struct odj_library_menu_row_t *row, bool show_title_and_artist, bool show_key, bool show_camelot, bool show_bpm, odj_menu_item_view_layout_t layout) { return {}; }
odj_view_t * odj_menu_item_for_scroll_index(odj_view_t *view, int32_t index) { return {}; }
void odj_menu_item_scroll_options(odj_view_t *item, int32_t steps) {}
// For an integer the empty braces mean 0, so the last option is index 0 for every type.
int32_t odj_menu_item_last_option(odj_menu_item_options_type_t type) { return {}; }
void odj_menu_item_enter_move_mode(odj_view_t *item) {}
void odj_menu_item_exit_move_mode(odj_view_t *item) {}
void odj_menu_item_enter_edit_mode(odj_view_t *item) {}
void odj_menu_item_exit_edit_mode(odj_view_t *item) {}
void odj_menu_item_start_blink(odj_view_t *item) {}

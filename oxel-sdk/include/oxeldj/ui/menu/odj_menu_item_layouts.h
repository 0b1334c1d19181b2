// Menu item layouts: the operations that build a menu item's two looks (and the options strips of
// song, playlist and file rows). init_layout builds the row (again whenever needs_layout_init is
// raised); update_layout rebuilds what changes (when needs_layout_update is raised). UI thread only.
#pragma once

#include "oxeldj/ui/menu/odj_menu_item_view.h"

typedef struct {
    odj_view_fn init_layout;    // may be NULL
    odj_view_fn update_layout;  // may be NULL
    bool handles_hmi;           // the draw swaps the looks
} odj_menu_item_layout_ops_t;

// The operations of a layout id; NULL for KEYBOARD, CUSTOM and ids out of range.
const odj_menu_item_layout_ops_t *odj_menu_item_layout_ops(odj_menu_item_view_layout_t layout);

// Prepares the two looks of an item for a (re)build: empties them, or makes them (the item's size)
// when missing. Shared by the layouts and the owners that build custom rows (the keyboard).
void odj_menu_item_prepare_looks(odj_view_t *item);

void odj_menu_item_basic_l_init_layout(odj_view_t *item);
void odj_menu_item_basic_r_init_layout(odj_view_t *item);
void odj_menu_item_basic_lg_init_layout(odj_view_t *item);
void odj_menu_item_basic_launch_r_init_layout(odj_view_t *item);
void odj_menu_item_basic_l_edit_init_layout(odj_view_t *item);
void odj_menu_item_basic_med_l_edit_init_layout(odj_view_t *item);
void odj_menu_item_data_l_init_layout(odj_view_t *item);
void odj_menu_item_data_l_update_layout(odj_view_t *item);
void odj_menu_item_data_r_init_layout(odj_view_t *item);
void odj_menu_item_data_r_update_layout(odj_view_t *item);
void odj_menu_item_file_init_layout(odj_view_t *item);
void odj_menu_item_file_update_layout(odj_view_t *item);
void odj_menu_item_dir_init_layout(odj_view_t *item);
void odj_menu_item_dir_select_init_layout(odj_view_t *item);
void odj_menu_item_dir_up_init_layout(odj_view_t *item);
void odj_menu_item_icon_init_layout(odj_view_t *item);
void odj_menu_item_inert_init_layout(odj_view_t *item);
void odj_menu_item_inert_data_init_layout(odj_view_t *item);
void odj_menu_item_inert_data_update_layout(odj_view_t *item);
void odj_menu_item_inert_status_init_layout(odj_view_t *item);
void odj_menu_item_inert_status_update_layout(odj_view_t *item);
void odj_menu_item_launch_big_init_layout(odj_view_t *item);
void odj_menu_item_launch_sm_init_layout(odj_view_t *item);
void odj_menu_item_playlist_init_layout(odj_view_t *item);
void odj_menu_item_playlist_update_layout(odj_view_t *item);
void odj_menu_item_slider_init_layout(odj_view_t *item);
void odj_menu_item_slider_update_layout(odj_view_t *item);
void odj_menu_item_song_init_layout(odj_view_t *item);  // also SONG_PLAYLIST's
void odj_menu_item_song_update_layout(odj_view_t *item);
void odj_menu_item_song_playlist_update_layout(odj_view_t *item);
void odj_menu_item_song_import_init_layout(odj_view_t *item);
void odj_menu_item_song_import_update_layout(odj_view_t *item);
void odj_menu_item_toggle_init_layout(odj_view_t *item);
void odj_menu_item_toggle_update_layout(odj_view_t *item);
void odj_menu_item_asset_init_layout(odj_view_t *item);
void odj_menu_item_cuepoint_init_layout(odj_view_t *item);
void odj_menu_item_usb_device_init_layout(odj_view_t *item);
// A USB device row's height: its name and a line per function it offers. Known when the row is
// made, so a menu places the rows below it clear of its lines.
float odj_menu_item_usb_device_height(const struct odj_usb_device *device);
void odj_menu_item_browser_device_init_layout(odj_view_t *item);

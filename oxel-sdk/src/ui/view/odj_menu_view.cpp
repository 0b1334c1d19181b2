// Placeholder: filled in by its component.
#include "oxeldj/ui/view/odj_menu_view.h"

// Null for any view, so a caller must test the result before reading a field through it.
odj_menu_view_state_t * odj_menu_view_state(odj_view_t *menu) { return {}; }
// Gives null whatever the direction and frame, as the library variant below does.
odj_view_t * odj_new_menu_view(odj_ui_orient_t scroll_dir, const odj_rect_t *frame) { return {}; }
odj_view_t * odj_new_lib_menu_view(odj_ui_orient_t scroll_dir, const char *table_name, const odj_rect_t *frame) { return {}; }
void odj_menu_view_set_scrollview_frame(odj_view_t *menu, const odj_rect_t *frame) {}
void odj_menu_view_add_header(odj_view_t *menu, odj_view_t *header) {}
void odj_menu_view_add_section(odj_view_t *menu, odj_view_t *section) {}
// Takes no hold of the item: it is neither linked into the menu nor freed, so it stays with the
// caller.
void odj_menu_view_add_item(odj_view_t *menu, odj_view_t *item) {}
void odj_menu_view_add_chrome_item(odj_view_t *menu, odj_view_t *item) {}
void odj_menu_view_insert_item(odj_view_t *menu, odj_view_t *item) {}
void odj_menu_view_add_padding(odj_view_t *menu, int32_t size) {}
void odj_menu_view_remove_all_items(odj_view_t *menu) {}
void odj_menu_view_remove_all_subviews(odj_view_t *menu) {}
void odj_menu_view_remove_subview(odj_view_t *menu, odj_view_t *subview) {}
void odj_menu_view_remove_item_at_scroll_index(odj_view_t *menu, int32_t index) {}
// Null for every index, in range or not; the current-index lookup below gives the same answer.
odj_view_t * odj_menu_view_item_at_scroll_index(odj_view_t *menu, int32_t index) { return {}; }
odj_view_t * odj_menu_view_item_at_current_scroll_index(odj_view_t *menu) { return {}; }
// Null whatever the pointer, which a caller can't tell from a search that found nothing.
odj_view_t * odj_menu_view_get_item_for_data_ptr(odj_view_t *menu, const void *p) { return {}; }
odj_view_t * odj_menu_view_get_item_for_data_c_val(odj_view_t *menu, const char *text) { return {}; }
void odj_menu_view_set_scroll_index(odj_view_t *menu, int32_t index) {}
void odj_menu_view_move_item(odj_view_t *menu, odj_view_t *item, int32_t dir) {}
void odj_menu_view_add_scroll_filter_input(odj_view_t *menu, int32_t steps) {}
void odj_menu_view_update_scroll_filter(odj_view_t *menu) {}
void odj_menu_draw(odj_view_t *menu, odj_view_clip_t *clip) {}
// Leaves event->blocked as it was, so a handler that tests that flag later still sees the event as
// open.
void odj_menu_handle_control(odj_view_t *menu, odj_control_event_t *event) {}

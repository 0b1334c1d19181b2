// Placeholder: filled in by its component.
#include "oxeldj/ui/view/odj_menu_header_view.h"

// The empty braces make a null pointer here, so a caller gets no header to add to a menu and must
// test for that.
odj_view_t * odj_new_menu_header(const char *name, const char *title, odj_menu_view_header_style_t style, odj_menu_view_header_back_style_t back_style) { return {}; }
odj_menu_header_view_state_t * odj_menu_header_state(odj_view_t *header) { return {}; }
void odj_menu_header_blink(odj_view_t *header) {}

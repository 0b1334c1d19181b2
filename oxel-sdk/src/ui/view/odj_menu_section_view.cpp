// Placeholder: filled in by its component.
#include "oxeldj/ui/view/odj_menu_section_view.h"

odj_view_t * odj_new_menu_section(const char *title) { return {}; }

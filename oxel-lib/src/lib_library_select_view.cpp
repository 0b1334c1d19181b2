// The library select view (to be built).
#include "lib_select_views.h"

odj_view_t *new_library_select_view() { return nullptr; }
void reload_library_select_menu_items(odj_view_t *) {}

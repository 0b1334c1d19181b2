// The library browser's first level: the ways into the library and "+ Add Music", in a narrow
// column at the right of the display.
#pragma once

#include "oxeldj/ui/toolkit/odj_view.h"

// Builds the root menu (with its refresh request raised) and records it as the root menu.
odj_view_t *new_root_menu();

// Asks the root menu to rebuild its entries at its next draw (after an import).
void refresh_root_menu();

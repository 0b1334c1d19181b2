/*
 * Gives a null root menu, so a refresh has nothing to do.
 */
#include "dj_root_menu.h"

odj_view_t *new_root_menu() { return nullptr; }
void refresh_root_menu() {}

#include "dj_library_key_menu.h"

// Not built yet: the root menu's "Key" entry finds no menu.
odj_view_t *new_library_key_menu(const char *) { return nullptr; }

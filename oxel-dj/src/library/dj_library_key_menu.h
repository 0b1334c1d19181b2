// The library browser's key menu: the songs grouped by how their keys mix with the key playing,
// or by key alone when none is playing.
#pragma once

#include "oxeldj/ui/toolkit/odj_view.h"

// Null (and says why) without a library id.
odj_view_t *new_library_key_menu(const char *library_id);

// A program's launch screen: the full screen black, with one sprite on it, at the bottom of the
// root layer, where it shows whenever nothing else covers the screen. UI thread only.
#pragma once

#include "oxeldj/ui/asset/odj_ui_assets.h"
#include "oxeldj/ui/toolkit/odj_view.h"

// Pushes the launch screen onto the root view without animation; `sprite` has its top left corner
// at `at`. NULL (nothing pushed) when out of memory.
odj_view_t *odj_push_launch_view(odj_ui_asset_t sprite, odj_point_t at);

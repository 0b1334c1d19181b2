// The applications' full panel deck: every system panel registered and the deck's and the widgets'
// hooks installed, as oxel-dj, oxel-config and oxel-install have it. Before odj_ui_init.
#pragma once

void odj_panel_deck_install();

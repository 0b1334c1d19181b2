// The panel area's process state in one record: the panels an application and a generation
// register, and the panels that a callback without a context of its own reaches. Each field says
// which thread writes it; every panel lives on the UI thread. Private to the area: its components
// reach the record through odj_panel_area_state(), everything else through their functions.
#pragma once

#include <type_traits>

#include "oxeldj/ui/panel/odj_settings_panel.h"
#include "oxeldj/ui/panel/odj_soundcard_view.h"
#include "oxeldj/ui/panel/odj_ui_panel.h"
#include "oxeldj/ui/panel/odj_usb_panel.h"
#include "oxeldj/ui/toolkit/odj_view.h"

struct odj_soundcard_list_state_t;

struct odj_panel_area_state_t {
    // ---- registration points: main thread, before odj_ui_init; read by the UI thread ----
    odj_panel_builder_fn builders[ODJ_UI_PANEL_BUILDER_COUNT] = {};  // what each slot of the deck is built with
    // A generation's rows of the settings root, kept, not copied; none: the root's own.
    const odj_settings_panel_row_t *settings_rows = nullptr;
    int settings_row_count = 0;

    // ---- the panels alive: UI thread ----
    odj_panel_state_t *deck = nullptr;           // the deck's state, hung on the panel layer, which frees it
    odj_view_t *settings_root = nullptr;         // the settings root made last, where its pages push and pop
    odj_usb_panel_state_t *usb_panel = nullptr;  // the one the drive view's close callback reaches
    // The mixer panel the meters' contexts name: a context outliving it finds it gone.
    odj_soundcard_panel_state_t *soundcard_panel = nullptr;
    odj_soundcard_list_state_t *soundcard_list = nullptr;  // the open mixer list, for the text input's callback
};

// A plain record of pointers: a reset assigns a fresh one, and nothing of it is torn down at exit.
static_assert(std::is_trivially_destructible_v<odj_panel_area_state_t>);

odj_panel_area_state_t &odj_panel_area_state();

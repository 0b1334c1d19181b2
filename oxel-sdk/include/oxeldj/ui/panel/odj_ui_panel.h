// The panel deck: the full-screen system panels (recording, mixer, files, USB, settings) that slide
// in over whatever an application shows. They live in the view stack's panel layer; one control
// deploys and retracts the deck, two step between the panels while it is out, and while a panel is
// deployed every other control goes to it. An application registers a builder for each panel it
// has before the UI starts; a slot without a panel is passed over. UI thread only.
#pragma once

#include "oxeldj/controls/odj_control_map.h"
#include "oxeldj/ui/menu/odj_menu_header_view.h"
#include "oxeldj/ui/toolkit/odj_view.h"

typedef enum {
    ODJ_UI_PANEL_RECORDING = 0,
    ODJ_UI_PANEL_SOUNDCARD = 1,
    ODJ_UI_PANEL_BROWSER = 2,
    ODJ_UI_PANEL_USB = 3,
    ODJ_UI_PANEL_SETTINGS = 4,
    ODJ_UI_PANEL_COUNT = 5,
} odj_panel_name_t;

// The builders an application registers; the assist panel is built and kept but never in the
// rotation.
typedef enum {
    ODJ_UI_PANEL_BUILDER_RECORDING = ODJ_UI_PANEL_RECORDING,
    ODJ_UI_PANEL_BUILDER_SOUNDCARD = ODJ_UI_PANEL_SOUNDCARD,
    ODJ_UI_PANEL_BUILDER_BROWSER = ODJ_UI_PANEL_BROWSER,
    ODJ_UI_PANEL_BUILDER_USB = ODJ_UI_PANEL_USB,
    ODJ_UI_PANEL_BUILDER_SETTINGS = ODJ_UI_PANEL_SETTINGS,
    ODJ_UI_PANEL_BUILDER_ASSIST = 5,
    ODJ_UI_PANEL_BUILDER_COUNT = 6,
} odj_panel_builder_slot_t;

// A panel constructor: the panel's modal view, or NULL when it has none (a missing folder, out of
// memory).
typedef odj_view_t *(*odj_panel_builder_fn)();

// The six fields every panel and settings page state begins with, in this order.
typedef struct {
    odj_view_t *menu;                   // the page's menu (the mixer panel's is horizontal), with a header
    odj_view_t *overlay;                // the title overlay
    int overlay_counter;                // frames left to show the overlay
    bool needs_layout_update;           // rebuild the menu items on the next draw
    odj_view_t *event_target;           // where a page forwards events, when it uses one
    void (*exit_cb)(odj_view_t *page);  // called when a sub-page closes, when a page uses one
} odj_panel_page_state_t;

typedef struct {
    bool deployed;  // a panel is shown and receives the controls
    odj_panel_name_t current_panel_name;
    odj_view_t *current_panel;
    odj_view_t *assist_panel;
    odj_view_t *browser_panel;
    odj_view_t *debug_panel;  // never set
    odj_view_t *recording_panel;
    odj_view_t *soundcard_panel;
    odj_view_t *settings_panel;
    odj_view_t *usb_panel;
    double panel_scroll_index;      // position in the rotation, 0.0 to 4.0
    odj_control_map_id_t exit_map;  // restored when the deck retracts
} odj_panel_state_t;

// Registers the panel a slot is built with (NULL: the slot stays empty). Before odj_ui_init.
void odj_ui_panel_set_builder(odj_panel_builder_slot_t slot, odj_panel_builder_fn builder);
// Installs the deck's start-up as the UI's panel hook and what the mixer meters need of the
// panels (opening a node's page). Before odj_ui_init.
void odj_ui_panel_install_hooks();

// UI start-up (the panel hook): the state, the deck's handler on the panel layer, the panels in
// the order assist, browser, recording, settings, USB, mixer, each added to the panel layer; the
// mixer panel is current, at index 1, not deployed.
void odj_ui_panel_init();
// The deck's state; NULL before odj_ui_panel_init.
odj_panel_state_t *odj_ui_panel_state();

// Deploys the current panel when the deck is in, retracts it when out.
void odj_ui_panel_toggle();
// The panel layer's handler: toggles, next and previous, and the routing to the deployed panel.
void odj_ui_panel_handle_control(odj_view_t *layer, odj_control_event_t *event);
// The earlier generation's menu rows for the recording and the mixer panel: the panel is made
// current and deployed, or the deck retracts when that panel is the one out.
void odj_ui_panel_toggle_recording();
void odj_ui_panel_toggle_soundcard();
// Declared for the generations' shared header; nothing calls them and they do nothing.
void odj_ui_panel_toggle_assist();
void odj_ui_panel_toggle_debug();
void odj_ui_panel_toggle_settings();
void odj_ui_panel_scroll_next();
void odj_ui_panel_scroll_prev();

// A page's title overlay (0, 7, 128 x 64): the menu background, a black box around the title and
// the title in the 12-point capitals, centred. The caller adds it as the page's last subview.
odj_view_t *odj_ui_panel_new_overlay(const char *title);
// A page's menu: vertical, filling the display at the page's top, headed `title` over a blank
// subtitle with the back glyph `back_style`; `handle_back` (may be NULL) is the header's back action.
// NULL when it cannot be made.
odj_view_t *odj_ui_panel_new_page_menu(const char *title, odj_menu_view_header_back_style_t back_style,
                                       odj_view_fn handle_back);
// The draw step every panel begins with: the page filled opaque black, and the overlay shown at x
// 0 while its counter runs (one frame less each time), else parked off the right edge.
void odj_ui_panel_draw_page(odj_view_t *page, odj_panel_page_state_t *state);
// The common page handler: an event not yet blocked goes to `event_target` when set, else to the
// menu, and is then blocked.
void odj_ui_panel_forward_to_page(odj_panel_page_state_t *state, odj_control_event_t *event);

// Tests: the panel area as a fresh process has it: no builder, no settings rows, no panel known
// (the panels themselves go with the UI's layers, which the UI's reset frees after this one).
void odj_panel_reset_for_test();

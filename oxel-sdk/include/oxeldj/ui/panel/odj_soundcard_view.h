// The mixer panel: the panel deck's second panel and the entry to the mixer editor. A strip that
// scrolls sideways with one meter per mixer node of interest (the decks, linked aux busses and CV
// nodes, the fixed busses, the clock output, the outputs and inputs), an add-bus button and the
// buttons that save the working mixer as a named preset or load one (the mixer list). Selecting a
// meter opens its node's option page. Edits act on the running mixer at once and reach the stored
// working preset when the panel is closed with NAV. UI thread only.
#pragma once

#include "oxeldj/signal/soundcard/odj_soundcard.h"
#include "oxeldj/ui/deck/odj_soundcard_meter_view.h"
#include "oxeldj/ui/menu/odj_dialog_view.h"
#include "oxeldj/ui/panel/odj_ui_panel.h"

typedef struct {
    odj_panel_page_state_t page;
    odj_soundcard_t *soundcard;  // not read by the panel
    bool needs_layout_teardown;  // a preset loads: the strip shows only its spacer
} odj_soundcard_panel_state_t;

// The panel: a modal view on the whole screen with the mixer panel's control map, a horizontal
// menu headed "Soundcard" and the title overlay "Mixer". NULL when out of memory.
odj_view_t *odj_new_soundcard_view();
// The panel's state (one per process), or NULL before the panel is made.
odj_soundcard_panel_state_t *odj_soundcard_panel_state();

// Adds the meter of one node to the strip at x (a port output shows its source) with a new config
// context tied to the panel; its width, or 0 when no meter could be made.
float odj_soundcard_view_add_meter_for_node(odj_view_t *menu, int node_name, bool show_detail, bool mono, float x);
// The meter that strip places for a node, unplaced: a new config context of its own whose
// main_view_cb and main_view_state are the ones given. NULL when no meter could be made.
odj_view_t *odj_soundcard_view_new_node_meter(odj_soundcard_t *soundcard, int node_name, bool show_detail, bool mono,
                                              odj_soundcard_node_config_cb main_view_cb, void *main_view_state);
// Hands the meter encoders' events (the JOG's second turn, tone 1's turn and release, tone 2's
// turn) to the menu item under the menu's scroll index; true when the event was one of them.
bool odj_soundcard_view_route_to_selected_meter(odj_view_t *menu, odj_control_event_t *event);
// The earlier generations' save: a text input view with "__test__" whose callback prints the name
// typed ("name edit exit okay: <name>" or "name edit exit cancel") and pops it from its layer
// (panel or root). Nothing is stored. NULL when out of memory.
odj_view_t *odj_soundcard_view_new_name_test_input();
// What a mixer view says when the working preset cannot be stored as it closes (the card full): an
// "Error" dialog with these two lines, each of which fits the dialog's line unscrolled.
inline constexpr const char *ODJ_SOUNDCARD_VIEW_NOT_SAVED_1 = "The mixer could not";
inline constexpr const char *ODJ_SOUNDCARD_VIEW_NOT_SAVED_2 = "be saved.";
// Stores the working preset as a mixer view closes with its edits. True when stored (or when there
// is no mixer): the caller closes the view. Otherwise the performer is told in that dialog, pushed
// on `layer` over the view, and false: `on_answer` closes the view and the dialog (either answer).
// Should the dialog not be made, true, as the view may still go.
bool odj_soundcard_view_store_on_close(odj_soundcard_t *soundcard, odj_view_t *layer, odj_dialog_exit_fn on_answer);
// The callback a context's main_view_cb gets: the strip rebuilds on the panel's next draw.
void odj_soundcard_view_mark_for_rebuild(odj_soundcard_node_config_context_t *context);

// The mixer list ("Select Mixer") in save or load mode. NULL when out of memory.
odj_view_t *odj_new_soundcard_list_menu(odj_soundcard_panel_state_t *panel, bool is_load);

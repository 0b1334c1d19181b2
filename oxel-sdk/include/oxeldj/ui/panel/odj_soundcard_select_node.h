// The link menu ("Select Linkage"): the page an option page opens to add, replace or remove one link
// of a mixer node. It offers the nodes that make sense at the other end of a link for the node's
// kind, in sections, and hands the choice back through the node config context: the option page's
// link callback makes the change, the mixer strip rebuilds, the menu pops. UI thread only.
#pragma once

#include "oxeldj/ui/deck/odj_soundcard_meter_view.h"
#include "oxeldj/ui/toolkit/odj_view.h"

// The page for context->node; with node_selection_is_edit set it begins with "Remove <edited>".
// The caller pushes it on the panel layer. NULL when out of memory.
odj_view_t *odj_new_soundcard_select_node(odj_soundcard_node_config_context_t *context, int edited_name);

// The choice lists by the page node's kind; each adds its sections and rows to the menu.
void odj_soundcard_build_select_node_input_menu(odj_view_t *menu, odj_soundcard_node_config_context_t *context);
void odj_soundcard_build_select_node_output_menu(odj_view_t *menu, odj_soundcard_node_config_context_t *context);
void odj_soundcard_build_select_node_internal_bus_menu(odj_view_t *menu, odj_soundcard_node_config_context_t *context);
void odj_soundcard_build_select_node_aux_bus_menu(odj_view_t *menu, odj_soundcard_node_config_context_t *context);
void odj_soundcard_build_select_node_deck_menu(odj_view_t *menu, odj_soundcard_node_config_context_t *context);
void odj_soundcard_build_select_node_clock_menu(odj_view_t *menu, odj_soundcard_node_config_context_t *context);
void odj_soundcard_build_select_node_cv_menu(odj_view_t *menu, odj_soundcard_node_config_context_t *context);
void odj_soundcard_build_select_node_midi_menu(odj_view_t *menu, odj_soundcard_node_config_context_t *context);
// One choice row for the node.
void _odj_soundcard_add_select_menu_item(odj_view_t *menu, odj_soundcard_node_config_context_t *context, int node_name);

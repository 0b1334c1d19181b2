// Node option pages: the page a meter (or the add-bus button) opens for one mixer node, pushed on
// the panel layer above the mixer panel (the root layer over the earliest generation's mixer view):
// the node's settings as menu rows (gain, pan, stereo, mute, EQ crossovers, signal level, clock
// settings, scope), its links as rows that open the link menu, and its meter on the left. Which
// rows a node's page shows is the generation's (odj_generation_profile().mixer_pages). Every
// change goes straight to the running mixer. UI thread only.
#pragma once

#include "oxeldj/signal/soundcard/odj_soundcard.h"
#include "oxeldj/ui/deck/odj_soundcard_meter_view.h"
#include "oxeldj/ui/toolkit/odj_view.h"

typedef void (*odj_soundcard_options_layout_fn)(odj_view_t *page);

typedef struct {
    odj_view_t *menu;
    odj_view_t *meter;  // the side meter shown now
    bool needs_layout_update;
    odj_soundcard_options_layout_fn update_layout;
    void (*handle_menu_hmi_input)(odj_view_t *page, odj_control_event_t *event);  // a page's own encoder turns
    odj_soundcard_node_config_context_t *config_context;                          // one reference held by the page
    // The rows' places in the menu; -1 for a row the page does not show.
    int menu_index_gain, menu_index_pad, menu_index_pan, menu_index_stereo, menu_index_mute, menu_index_scope;
} odj_soundcard_options_state_t;

// The page for context->node; records itself in context->options_view_state (cleared again when
// the page goes). The caller pushes it on the panel layer. NULL when out of memory.
odj_view_t *odj_new_soundcard_options(odj_soundcard_node_config_context_t *context);
// The page's state, or NULL for another view.
odj_soundcard_options_state_t *odj_soundcard_options_state(odj_view_t *page);
// Pushes a new page for the context on the pages' layer, animated (the meters' JOG release).
void odj_soundcard_options_open(odj_soundcard_node_config_context_t *context);

// The layout operation of a node's kind.
odj_soundcard_options_layout_fn odj_soundcard_options_get_update_layout_for_node(const odj_soundcard_node_t *node);
void odj_soundcard_options_update_usb_output_layout(odj_view_t *page);
void odj_soundcard_options_update_usb_input_layout(odj_view_t *page);
void odj_soundcard_options_update_record_bus_layout(odj_view_t *page);
void odj_soundcard_options_update_port_output_layout(odj_view_t *page);
void odj_soundcard_options_update_port_input_layout(odj_view_t *page);
void odj_soundcard_options_update_dj_deck_layout(odj_view_t *page);
void odj_soundcard_options_update_ext_deck_layout(odj_view_t *page);
void odj_soundcard_options_update_audio_bus_layout(odj_view_t *page);
void odj_soundcard_options_update_clock_layout(odj_view_t *page);
void odj_soundcard_options_update_cv_layout(odj_view_t *page);

// Makes the change a link menu handed back through the context: removes the link to or from
// remove_node_selection, or links new_node_selection, in place of the link to or from edit_name
// when node_selection_is_edit. `node_is_dest`: the page node is the links' end (an output's page),
// else their start. A refused new link leaves every link as it was, the replaced one too. The new
// link's result; ODJ_ERROR_OKAY for a removal or no choice; ODJ_ERROR_MISSING without a node.
[[nodiscard]] odj_error_type_t odj_soundcard_options_apply_link_choice(odj_soundcard_node_config_context_t *context,
                                                                       bool node_is_dest);

// The step rows' values (the earliest generation's gain and pan): the node's gain as 0 ...
// gain_steps and pan as -pan_steps ... pan_steps of the profile's mixer_pages, read from and written
// to the node's chain in the running mixer; 0 without a chain. `turns` encoder detents move a value
// by the profile's steps per turn, held to its range.
int odj_soundcard_options_gain_for_node(const odj_soundcard_node_t *node);
int odj_soundcard_options_pan_for_node(const odj_soundcard_node_t *node);
void odj_soundcard_options_step_gain(odj_soundcard_node_t *node, int turns);
void odj_soundcard_options_step_pan(odj_soundcard_node_t *node, int turns);

// What a link menu's choice does on a page once it is reported: the change made as the node's
// page lists its links (odj_soundcard_options_apply_link_choice), an output then carrying what its
// first source sends, and the page laid out again. apply_link_choice's result.
odj_error_type_t odj_soundcard_options_take_link_choice(odj_soundcard_node_config_context_t *context);

// A generation that reports link choices its own way registers which of its callbacks a node's
// page hands the link menu; each ends in odj_soundcard_options_take_link_choice. Unregistered, or
// where it answers nullptr, the page's own callback is used.
typedef odj_soundcard_node_config_cb (*odj_soundcard_options_link_cb_for_fn)(const odj_soundcard_node_t *node);
void odj_soundcard_options_set_link_cb_for(odj_soundcard_options_link_cb_for_fn fn);

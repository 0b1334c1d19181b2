// The earliest generation's node option pages, pushed on the root view over its mixer view: one
// page per node kind (audio bus, port input, CV, port output), each a menu of rows (gain, pan,
// stereo, mute, pad, scope, links) and an encoder handler for the selected row. Links are changed
// through the SDK's link menu. UI thread only.
//
// Gain and pan: this generation's gain is an integer 0 ... 255 and its pan -127 ... 127. The page
// keeps no copy of them: they are read from and written to the node's chain in the running mixer,
// the gain by the chain's linear fader law (gain = value / 255) and the pan as value / 127, so a
// stored working preset keeps what the page set.
#pragma once

#include "oxeldj/signal/soundcard/odj_soundcard.h"
#include "oxeldj/ui/deck/odj_soundcard_meter_view.h"
#include "oxeldj/ui/panel/odj_soundcard_options.h"
#include "oxeldj/ui/toolkit/odj_view.h"

namespace odj_gen1 {

// The signal kind an output takes from a clock source.
inline constexpr odj_soundcard_signal_type_t ODJ_SOUNDCARD_SIGNAL_CLOCK_PPQN = ODJ_SOUNDCARD_SIGNAL_CLOCK_QNPP;

inline constexpr int ODJ_SOUNDCARD_GAIN_MAX = 255;
inline constexpr int ODJ_SOUNDCARD_PAN_MAX = 127;
inline constexpr int ODJ_SOUNDCARD_GAIN_PER_STEP = -2;
inline constexpr int ODJ_SOUNDCARD_PAN_PER_STEP = -1;

// The node's gain (0 ... 255) and pan (-127 ... 127); 0 without a chain.
int odj_soundcard_options_gain_for_node(const odj_soundcard_node_t *node);
int odj_soundcard_options_pan_for_node(const odj_soundcard_node_t *node);
// `steps` encoder steps on the gain (-2 each) or pan (-1 each) row, held to their ranges.
void odj_soundcard_options_step_gain(odj_soundcard_node_t *node, int steps);
void odj_soundcard_options_step_pan(odj_soundcard_node_t *node, int steps);

// The page for context->node (the page holds a reference of the context); NULL when out of memory.
odj_view_t *odj_new_soundcard_options(odj_soundcard_node_config_context_t *context);
// The page's state, or NULL for another view.
odj_soundcard_options_state_t *odj_soundcard_options_state(odj_view_t *page);
// Pushes a new page for the context on the root view (a meter's JOG release).
void odj_soundcard_options_open(odj_soundcard_node_config_context_t *context);

// The layout of each page kind, and the one a node gets.
void odj_soundcard_options_update_audio_bus_layout(odj_view_t *page);
void odj_soundcard_options_update_port_input_layout(odj_view_t *page);
void odj_soundcard_options_update_cv_layout(odj_view_t *page);
void odj_soundcard_options_update_port_output_layout(odj_view_t *page);
odj_soundcard_options_layout_fn odj_soundcard_options_get_update_layout_for_node(const odj_soundcard_node_t *node);

// The link menu's callbacks by page kind: make the change handed back through the context, print
// it and lay the page out again. A refused new link leaves the replaced one in place.
void _odj_soundcard_options_audio_bus_cb(odj_soundcard_node_config_context_t *context);
void _odj_soundcard_options_port_input_cb(odj_soundcard_node_config_context_t *context);
void _odj_soundcard_options_cv_cb(odj_soundcard_node_config_context_t *context);
void _odj_soundcard_options_port_output_cb(odj_soundcard_node_config_context_t *context);

}  // namespace odj_gen1

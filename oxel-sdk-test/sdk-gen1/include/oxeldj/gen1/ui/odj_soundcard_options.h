// The earliest generation's node option pages are the SDK's (oxeldj/ui/panel/odj_soundcard_options.h),
// laid out as its profile says: pushed on the root view over its mixer view, four plain page kinds
// (audio bus, port input, CV, port output), gain 0 ... 255 and pan -127 ... 127 stepped by the page.
// What stays its own is how each page kind reports a link menu's choice: the callbacks below, which
// print the change in this generation's words and then take it as every page does.
#pragma once

#include "oxeldj/signal/soundcard/odj_soundcard.h"
#include "oxeldj/ui/deck/odj_soundcard_meter_view.h"

namespace odj_gen1 {

// The signal kind an output takes from a clock source.
inline constexpr odj_soundcard_signal_type_t ODJ_SOUNDCARD_SIGNAL_CLOCK_PPQN = ODJ_SOUNDCARD_SIGNAL_CLOCK_QNPP;

// The link menu's callbacks by page kind: print the change handed back through the context, then
// make it and lay the page out again. A refused new link leaves the replaced one in place.
void _odj_soundcard_options_audio_bus_cb(odj_soundcard_node_config_context_t *context);
void _odj_soundcard_options_port_input_cb(odj_soundcard_node_config_context_t *context);
void _odj_soundcard_options_cv_cb(odj_soundcard_node_config_context_t *context);
void _odj_soundcard_options_port_output_cb(odj_soundcard_node_config_context_t *context);

// The callback of a node's page kind, which the SDK's page hands the link menu once registered.
odj_soundcard_node_config_cb odj_soundcard_options_link_cb_for(const odj_soundcard_node_t *node);
void odj_soundcard_options_register();

}  // namespace odj_gen1

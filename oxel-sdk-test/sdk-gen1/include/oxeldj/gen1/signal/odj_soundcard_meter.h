// The earliest generation's metering of the input ports: the node an input feeds decides how its
// block is read (a CV node takes the signed mean, an audio node the mean of absolute values), and
// the levels carry no trim. The mixer calls it once per 256-frame block for each input port with
// nothing linked into it (odj_soundcard_set_input_meter).
#pragma once

#include "oxeldj/signal/soundcard/odj_soundcard.h"

namespace odj_gen1 {

// Meters the input port's block through the meter add_frame of the node its first output link
// leads to; nothing when it feeds no node or that node has no meter. A stereo port reads slots 0
// and 1 of its pair's buffer; a mono port its own slot (1 for a right port), the second level 0.
// Audio thread: allocates nothing, locks nothing.
void _odj_soundcard_meter_analog_input_node(odj_soundcard_t *soundcard, odj_soundcard_node_t *node);

}  // namespace odj_gen1

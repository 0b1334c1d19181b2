// The input map: turns one input event (which input, which gesture) into at most one control
// event. Each (input, event type) pair has a fixed, ordered list of candidate control ids; the first
// candidate that is active wins, and when none is active the event is dropped.
#pragma once

#include <span>

#include "oxeldj/controls/hmi/odj_hmi_input.h"
#include "oxeldj/controls/odj_controls.h"

// Fills `out` from the first active candidate (id, blocked false, the three values copied) and
// returns true; otherwise returns false and leaves `out` alone.
bool odj_control_map_hmi_input_event(const odj_hmi_input_event_t *in, odj_control_event_t *out);
// The copy step on its own.
void odj_control_copy_hmi_to_control_event(odj_control_id_t id, const odj_hmi_input_event_t *in,
                                           odj_control_event_t *out);
// The candidate list of (input, event type), in priority order; empty for a pair without a list.
std::span<const odj_control_id_t> odj_input_map_candidates(int input_id, int event_type);

// The earliest generation's mixer: one full-screen view on the root layer. A horizontal menu of
// meters, one per port pair or port, per linked aux, clock and CV bus and per fixed bus, followed
// by buttons that add an aux, clock or CV bus and save or load the mixer. A meter's JOG release
// opens its node's option page (odj_soundcard_options.h). Edits act on the running mixer at once;
// back stores the working preset. UI thread only.
#pragma once

#include "oxeldj/signal/soundcard/odj_soundcard.h"
#include "oxeldj/ui/deck/odj_soundcard_meter_view.h"
#include "oxeldj/ui/toolkit/odj_view.h"

namespace odj_gen1 {

typedef struct {
    odj_view_t *menu;
    odj_soundcard_t *soundcard;  // the mixer running when the view was made
    bool needs_layout_update;    // the layout is rebuilt on the next draw
} odj_soundcard_view_state_t;

// The view, with its layout pending; the caller pushes it on the root view. NULL when out of
// memory.
odj_view_t *odj_new_soundcard_view();
// The view's state, or NULL for another view.
odj_soundcard_view_state_t *odj_soundcard_view_state(odj_view_t *view);
// A context's main_view_cb: the view named by its main_view_state rebuilds on its next draw.
void odj_soundcard_view_refresh(odj_soundcard_node_config_context_t *context);

}  // namespace odj_gen1

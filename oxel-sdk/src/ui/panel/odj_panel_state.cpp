#include "ui/panel/odj_panel_state.h"

#include "oxeldj/ui/toolkit/odj_view_stack.h"

namespace {

// Filled at compile time: a registration made before main finds the record there.
constinit odj_panel_area_state_t g_state;

}  // namespace

odj_panel_area_state_t &odj_panel_area_state() { return g_state; }

void odj_panel_reset_for_test() {
    // The panels themselves go with the UI's layers, which the UI's reset frees after this one.
    if (odj_view_t *layer = odj_panel_view(); layer && layer->handle_control_event == odj_ui_panel_handle_control)
        layer->handle_control_event = nullptr;
    g_state = odj_panel_area_state_t{};
}

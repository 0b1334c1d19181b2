/*
 * Builds the overlay panels for this generation's 128x64 screen and hands them to the view stack.
 * Registration only gives the UI two hooks; the panels are made when the init hook runs. From then
 * on the accessors look a panel up by index in the view stack's table, so no panel pointer is kept
 * here. The record panel gets its meter late, on deploy, because the meter needs a soundcard to
 * bind to.
 */
#include "oxeldj/gen1/ui/odj_panels.h"

#include <cstdio>

#include "oxeldj/gen1/ui/odj_screen_cap.h"
#include "oxeldj/signal/soundcard/odj_soundcard.h"
#include "oxeldj/ui/deck/odj_soundcard_meter_view.h"
#include "oxeldj/ui/odj_ui.h"
#include "oxeldj/ui/toolkit/odj_view_stack.h"
#include "oxeldj/ui/widget/odj_volume_widget.h"
#include "oxeldj/ui/widget/odj_widget_kit.h"

namespace odj_gen1 {

namespace {

constexpr odj_rect_t kGen1ScreenFrame{0, 0, 128, 64};
// Eight pixels high at y -8, so it covers rows -8 to -1, just above the screen; x 88 plus width 40
// ends flush with the right edge at 128.
constexpr odj_rect_t kGen1RecordContainer{88, -8, 40, 8};

odj_view_t *gen1_panel(odj_gen1_panel_t which) { return odj_view_stack_overlay_panels().panels[which]; }

odj_record_panel_state_t *gen1_record_of(odj_view_t *panel) {
    return odj_view_state_of<odj_record_panel_state_t>(panel);
}

}  // namespace

void odj_gen1_panels_register() {
    odj_ui_set_panel_init_hook(odj_gen1_panels_init);
    odj_ui_set_screencap_hook(odj_write_screen_cap);
}

void odj_gen1_panels_init() {
    // Value-initialised so that slots left unfilled below are NULL, which is what ends both lists.
    odj_view_stack_overlays_t o{};
    o.panels[ODJ_GEN1_PANEL_WIDGET] = odj_new_empty_panel();
    o.panels[ODJ_GEN1_PANEL_ACCESSIBILITY] = odj_new_empty_panel();
    odj_view_t *record = o.panels[ODJ_GEN1_PANEL_RECORD] = odj_new_record_panel();
    odj_view_t *volume = o.panels[ODJ_GEN1_PANEL_VOLUME] = odj_new_volume_panel();
    odj_view_t *debug = o.panels[ODJ_GEN1_PANEL_DEBUG] = odj_new_debug_panel();
    odj_view_t *perf = o.panels[ODJ_GEN1_PANEL_PERF] = odj_new_perf_panel();
    // A panel that could not be made (no memory) is left out of the lists, which end at a NULL.
    int n = 0;
    for (odj_view_t *p : {record, debug, perf})
        if (p) o.event_panels[n++] = p;
    // The counter restarts for the second list. The volume panel is drawn but takes no events, and
    // the widget and accessibility panels are in neither list.
    n = 0;
    for (odj_view_t *p : {record, volume, debug, perf})
        if (p) o.drawn_panels[n++] = p;
    odj_view_stack_set_overlay_panels(o);
}

odj_view_t *odj_widget_panel() { return gen1_panel(ODJ_GEN1_PANEL_WIDGET); }
odj_view_t *odj_accessibility_panel() { return gen1_panel(ODJ_GEN1_PANEL_ACCESSIBILITY); }
odj_view_t *odj_record_panel() { return gen1_panel(ODJ_GEN1_PANEL_RECORD); }
odj_view_t *odj_volume_panel() { return gen1_panel(ODJ_GEN1_PANEL_VOLUME); }
odj_view_t *odj_debug_panel() { return gen1_panel(ODJ_GEN1_PANEL_DEBUG); }
odj_view_t *odj_perf_panel() { return gen1_panel(ODJ_GEN1_PANEL_PERF); }

odj_view_t *odj_new_empty_panel() { return odj_new_view(&kGen1ScreenFrame); }

odj_view_t *odj_new_record_panel() {
    odj_view_t *panel = odj_new_widget<odj_record_panel_state_t>(kGen1RecordContainer, ODJ_ANIM_RECORD_PANEL_SHOW,
                                                                 ODJ_ANIM_RECORD_PANEL_HIDE);
    if (panel) gen1_record_of(panel)->container->draw = odj_view_draw_black;
    return panel;
}

// The panel must be a record panel that was really made, since its state is used without a check.
void odj_record_panel_deploy(odj_view_t *panel) {
    odj_record_panel_state_t *s = gen1_record_of(panel);
    // Loaded once, so the null check, the node lookup and the meter binding all use the same
    // soundcard.
    odj_soundcard_t *soundcard = odj_soundcard().load(std::memory_order_acquire);
    // The meter is added once. With no soundcard yet, or if the meter can't be made, ui_init stays
    // false and the next deploy tries again; the panel is shown either way.
    if (!s->ui_init && soundcard) {
        odj_soundcard_node_t *node = odj_soundcard_get_node_for_name(soundcard, ODJ_SOUNDCARD_NODE_NAME_RECORD_BUS);
        if ((s->meter = odj_widget_bind_meter(odj_new_record_mini_meter_view(), soundcard, node))) {
            s->meter->frame.x = 2;
            s->meter->frame.y = 1;
            odj_add_subview(s->container, s->meter);
            s->ui_init = true;
            std::printf("init_ui\n");
        }
    }
    odj_widget_show(s);
}

void odj_record_panel_retract(odj_view_t *panel) { odj_widget_hide(gen1_record_of(panel)); }

odj_view_t *odj_new_volume_panel() { return odj_new_volume_widget(); }

}  // namespace odj_gen1

#include "oxeldj/ui/widget/odj_volume_widget.h"

#include "odj_widget_handover.h"
#include "oxeldj/signal/soundcard/odj_soundcard.h"
#include "oxeldj/ui/deck/odj_soundcard_meter_view.h"
#include "oxeldj/ui/widget/odj_widget_kit.h"

namespace {

// Draws after the last main-volume change (counting the draw that took it) until the meter leaves.
constexpr int32_t kVolumeHideAfterDraws = 100;

odj_volume_widget_state_t *volume_of(odj_view_t *view) { return odj_view_state_of<odj_volume_widget_state_t>(view); }

// The main bus meter, made once per mixer: NULL while no mixer runs.
odj_view_t *new_main_bus_meter() {
    odj_soundcard_t *soundcard = odj_soundcard().load(std::memory_order_acquire);
    if (!soundcard) return nullptr;
    odj_soundcard_node_t *node = odj_soundcard_get_node_for_name(soundcard, ODJ_SOUNDCARD_NODE_NAME_MAIN_BUS);
    odj_view_t *meter = odj_widget_bind_meter(
        odj_new_audio_stereo_meter_view(node, ODJ_SOUNDCARD_LABEL_MAIN_BUS, false), soundcard, node);
    if (!meter) return nullptr;
    meter->frame.x = 2;
    meter->frame.y = 2;
    return meter;
}

void draw_volume_widget(odj_view_t *view, odj_view_clip_t *) {
    odj_volume_widget_state_t *s = volume_of(view);
    if (odj_widget_take_flag(ODJ_WIDGET_FLAG_VOLUME_SOUNDCARD_UPDATE)) s->needs_soundcard_update = true;
    if (s->needs_soundcard_update) {
        // The meter names the old mixer's node: the next change builds one for the new mixer.
        s->needs_soundcard_update = false;
        if (s->meter) odj_remove_subview_of(s->container, s->meter);
        s->meter = nullptr;
        s->ui_init = false;
    }
    if (odj_widget_take_control_change(ODJ_DECK_CONTROL_LR_VOL)) {
        // A meter dropped while the widget was shown is built again at once, not left empty.
        if (!s->ui_init && (s->meter = new_main_bus_meter())) {
            odj_add_subview(s->container, s->meter);
            s->ui_init = true;
        }
        if (!s->deployed && s->ui_init) odj_widget_show(s);
        s->deploy_timer = 1;
        return;
    }
    if (s->deploy_timer >= kVolumeHideAfterDraws) return;
    if (++s->deploy_timer == kVolumeHideAfterDraws && s->deployed) odj_widget_hide(s);
}

}  // namespace

odj_view_t *odj_new_volume_widget() {
    odj_view_t *widget = odj_new_widget<odj_volume_widget_state_t>({131, 5, 14, 48}, ODJ_ANIM_VOLUME_PANEL_SHOW,
                                                                   ODJ_ANIM_VOLUME_PANEL_HIDE);
    if (!widget) return nullptr;
    widget->draw = draw_volume_widget;
    volume_of(widget)->container->draw = odj_view_draw_black;
    return widget;
}

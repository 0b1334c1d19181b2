#include "oxeldj/ui/widget/odj_recording_widget.h"

#include "odj_widget_handover.h"
#include "oxeldj/signal/pipeline/node/audio/odj_audio_record_node.h"
#include "oxeldj/signal/soundcard/odj_soundcard.h"
#include "oxeldj/system/odj_settings.h"
#include "oxeldj/ui/deck/odj_soundcard_meter_view.h"
#include "oxeldj/ui/toolkit/odj_asset_view.h"
#include "oxeldj/ui/widget/odj_widget_kit.h"

namespace {

// Draws after the last record-volume change or clip (counting the draw that took it) until the
// widget leaves while nothing is being recorded; the timer then rests one past it.
constexpr int32_t kRecordingHideAfterDraws = 100;
// Draws after the last record-volume change that a recording shows the meter beside its icon.
constexpr int32_t kMeterAfterVolumeDraws = 150;

constexpr odj_rect_t kContainerFrame{131, 1, 34, 6};

odj_recording_widget_state_t *recording_of(odj_view_t *view) {
    return odj_view_state_of<odj_recording_widget_state_t>(view);
}

bool is_recording(odj_soundcard_t *soundcard) {
    const odj_audio_record_node_state_t *r =
        soundcard ? odj_audio_record_node_state(soundcard->recording_node) : nullptr;
    return r && r->status.load() == ODJ_AUDIO_RECORD_ACTIVE;
}

void remove_contents(odj_recording_widget_state_t *s) {
    for (odj_view_t *v : {s->meter, s->icon})
        if (v) odj_remove_subview_of(s->container, v);
    s->meter = nullptr;
    s->icon = nullptr;
    s->ui_init = false;
}

// The record bus mini meter and the record bus sprite, made once per mixer (nothing while no mixer
// runs).
void build_contents(odj_recording_widget_state_t *s, odj_soundcard_t *soundcard) {
    if (s->ui_init || !soundcard) return;
    odj_soundcard_node_t *node = odj_soundcard_get_node_for_name(soundcard, ODJ_SOUNDCARD_NODE_NAME_RECORD_BUS);
    odj_view_t *meter = odj_new_record_mini_meter_view();
    odj_view_t *icon =
        odj_new_asset_view_at(odj_ui_assets[ODJ_UI_ASSET_MIXER_RECORD_BUS], nullptr, {kContainerFrame.w - 8, 0});
    if (!meter || !icon) {
        for (odj_view_t *v : {meter, icon})
            if (v) odj_free_view(v);
        return;
    }
    odj_widget_bind_meter(meter, soundcard, node);
    odj_add_subview(s->container, meter);
    odj_add_subview(s->container, icon);
    s->meter = meter;
    s->icon = icon;
    s->ui_init = true;
}

// Builds what is missing (also while shown, after a mixer change) and slides in when hidden.
void deploy(odj_recording_widget_state_t *s, odj_soundcard_t *soundcard) {
    build_contents(s, soundcard);
    if (!s->deployed) odj_widget_show(s);
}

void place(odj_view_t *view, float x, float y) {
    if (!view) return;
    view->frame.x = x;
    view->frame.y = y;
}

void draw_recording_widget(odj_view_t *view, odj_view_clip_t *) {
    odj_recording_widget_state_t *s = recording_of(view);
    if (odj_widget_take_flag(ODJ_WIDGET_FLAG_RECORDING_SOUNDCARD_UPDATE)) s->needs_soundcard_update = true;
    if (odj_widget_take_flag(ODJ_WIDGET_FLAG_RECORD_CLIP)) s->has_new_clip = true;
    if (s->needs_soundcard_update) {
        // The meter names the old mixer's node.
        s->needs_soundcard_update = false;
        remove_contents(s);
    }
    odj_soundcard_t *soundcard = odj_soundcard().load(std::memory_order_acquire);
    const bool volume_changed = odj_widget_take_control_change(ODJ_DECK_CONTROL_RECORD_VOL);

    if (!is_recording(soundcard)) {
        if (volume_changed) {
            deploy(s, soundcard);
            s->deploy_timer = 0;
            s->vol_change_timer = 0;
        }
        if (s->has_new_clip) {
            s->has_new_clip = false;
            if (s->deploy_on_clip) {
                deploy(s, soundcard);
                s->deploy_timer = 0;
            }
        }
        if (s->deploy_timer <= kRecordingHideAfterDraws && ++s->deploy_timer == kRecordingHideAfterDraws && s->deployed)
            odj_widget_hide(s);
        // Only the meter shows, with the icon above the container; the meter comes back from
        // where a recording's last draws pushed it.
        place(s->icon, kContainerFrame.w - 8, -6);
        place(s->meter, 5, 0);
        return;
    }

    if (!s->deployed) s->deploy_timer = 0;
    deploy(s, soundcard);
    if (volume_changed) s->vol_change_timer = 0;
    place(s->icon, kContainerFrame.w - 8, 0);
    // The meter joins the icon while the record volume turns, then leaves it alone.
    if (s->vol_change_timer < kMeterAfterVolumeDraws) {
        ++s->vol_change_timer;
        place(s->meter, 0, 0);
    } else {
        place(s->meter, 0, -10);
    }
}

}  // namespace

odj_view_t *odj_new_recording_widget() {
    odj_view_t *widget = odj_new_widget<odj_recording_widget_state_t>(kContainerFrame, ODJ_ANIM_RECORD_WIDGET_SHOW,
                                                                      ODJ_ANIM_RECORD_WIDGET_HIDE);
    if (!widget) return nullptr;
    widget->draw = draw_recording_widget;
    const odj_setting_ptr always_meter(odj_setting_get(ODJ_SETTING_RECORD_WIDGET_ALWAYS_METER));
    recording_of(widget)->deploy_on_clip = always_meter && always_meter->b_val;
    return widget;
}

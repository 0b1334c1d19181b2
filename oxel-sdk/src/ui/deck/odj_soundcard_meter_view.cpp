#include "oxeldj/ui/deck/odj_soundcard_meter_view.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <initializer_list>

#include "oxeldj/signal/pipeline/node/analysis/odj_meter_node.h"
#include "oxeldj/ui/toolkit/odj_asset_view.h"
#include "ui/toolkit/odj_view_kind.h"

namespace {

constexpr std::array<odj_ui_asset_t, ODJ_SOUNDCARD_LABEL_COUNT> kLabelAssets = {
    ODJ_UI_ASSET_MIXER_LR_BUS,     ODJ_UI_ASSET_MIXER_CUE_BUS,    ODJ_UI_ASSET_MIXER_ANNOT_BUS,
    ODJ_UI_ASSET_MIXER_RECORD_BUS, ODJ_UI_ASSET_MIXER_DECK_1,     ODJ_UI_ASSET_MIXER_DECK_2,
    ODJ_UI_ASSET_MIXER_DECK_EXT,   ODJ_UI_ASSET_MIXER_ANA_IN_12,  ODJ_UI_ASSET_MIXER_ANA_IN_34,
    ODJ_UI_ASSET_MIXER_ANA_IN_1,   ODJ_UI_ASSET_MIXER_ANA_IN_2,   ODJ_UI_ASSET_MIXER_ANA_IN_3,
    ODJ_UI_ASSET_MIXER_ANA_IN_4,   ODJ_UI_ASSET_MIXER_ANA_OUT_12, ODJ_UI_ASSET_MIXER_ANA_OUT_34,
    ODJ_UI_ASSET_MIXER_ANA_OUT_1,  ODJ_UI_ASSET_MIXER_ANA_OUT_2,  ODJ_UI_ASSET_MIXER_ANA_OUT_3,
    ODJ_UI_ASSET_MIXER_ANA_OUT_4,  ODJ_UI_ASSET_MIXER_USB_IO_IN,  ODJ_UI_ASSET_MIXER_USB_IO_OUT,
    ODJ_UI_ASSET_MIXER_USB_IN_L,   ODJ_UI_ASSET_MIXER_USB_IN_R,   ODJ_UI_ASSET_MIXER_USB_OUT_L,
    ODJ_UI_ASSET_MIXER_USB_OUT_R,  ODJ_UI_ASSET_MIXER_AUX_12,     ODJ_UI_ASSET_MIXER_AUX_34,
    ODJ_UI_ASSET_MIXER_AUX_1,      ODJ_UI_ASSET_MIXER_AUX_2,      ODJ_UI_ASSET_MIXER_AUX_3,
    ODJ_UI_ASSET_MIXER_AUX_4,      ODJ_UI_ASSET_MIXER_CLOCK_BUS,  ODJ_UI_ASSET_MIXER_CLOCK_BUS,
    ODJ_UI_ASSET_MIXER_CLOCK_BUS,  ODJ_UI_ASSET_MIXER_CLOCK_BUS,  ODJ_UI_ASSET_MIXER_CV_1,
    ODJ_UI_ASSET_MIXER_CV_2,       ODJ_UI_ASSET_MIXER_CV_3,       ODJ_UI_ASSET_MIXER_CV_4,
    ODJ_UI_ASSET_MIXER_MIDI_1,     ODJ_UI_ASSET_MIXER_MIDI_2,     ODJ_UI_ASSET_MIXER_MIDI_3,
    ODJ_UI_ASSET_MIXER_MIDI_4,
};
static_assert(kLabelAssets[ODJ_SOUNDCARD_LABEL_RECORD_BUS] == ODJ_UI_ASSET_MIXER_RECORD_BUS);
static_assert(kLabelAssets[ODJ_SOUNDCARD_LABEL_ANALOG_OUT_4] == ODJ_UI_ASSET_MIXER_ANA_OUT_4);
static_assert(kLabelAssets[ODJ_SOUNDCARD_LABEL_USB_OUT_R] == ODJ_UI_ASSET_MIXER_USB_OUT_R);
static_assert(kLabelAssets[ODJ_SOUNDCARD_LABEL_CV_1] == ODJ_UI_ASSET_MIXER_CV_1);
static_assert(kLabelAssets[ODJ_SOUNDCARD_LABEL_MIDI_4] == ODJ_UI_ASSET_MIXER_MIDI_4);

// The stereo meter's geometry: the level bars run 43 pixels down from y 9.
constexpr float kStereoW = 15, kMeterH = 55;
// The body sprite (scale and level bars) and where it sits.
constexpr float kBodyX = -1;
constexpr int kBodyW = odj_ui_assets[ODJ_UI_ASSET_MIXER_STEREO_METER].w;
constexpr float kBarTop = 9, kBarH = 43, kBarW = 6;
constexpr float kFaderTop = 10, kFaderTravel = 32;
constexpr float kDetailW = 7, kMuteW = 11;
// The mini meter's bar is as wide as the meter.
constexpr float kMiniW = 28, kMiniH = 11, kMiniBarH = 5;

odj_soundcard_meter_state_t *meter_of(odj_view_t *view) { return odj_view_state_of<odj_soundcard_meter_state_t>(view); }

void deinit_meter(odj_view_t *view) {
    odj_soundcard_node_config_context_release(meter_of(view)->config_context);
    odj_view_free_state(view);
}

// The audio thread writes levels and gains as it pleases; a view shows 0 ... 1 of them, and
// nothing for a value that is not a number.
float unit(double v) { return v > 0 ? float(std::min(v, 1.0)) : 0.0f; }

// The meter's node, while the mixer it came from runs and still holds it; otherwise NULL. The node
// is found by its address among the running mixer's nodes before anything of it is read, so a
// node freed with its mixer's node set is never touched.
odj_soundcard_node_t *shown_node(const odj_soundcard_meter_state_t *s) {
    const odj_soundcard_node_config_context_t *ctx = s->config_context;
    if (!ctx || !ctx->node) return nullptr;
    odj_soundcard_t *running = odj_soundcard().load(std::memory_order_acquire);
    if (!running || running != ctx->soundcard || running->state.load() != ODJ_SOUNDCARD_STATE_RUNNING) return nullptr;
    const auto &nodes = running->node_for_name;
    return std::find(std::begin(nodes), std::end(nodes), ctx->node) != std::end(nodes) ? ctx->node : nullptr;
}

float gain_display(odj_soundcard_node_t *node) {
    const odj_soundcard_dsp_dto_t *dsp = node->dsp_dto;
    return dsp && dsp->get_gain_display_val ? unit(dsp->get_gain_display_val(dsp->gain_model, dsp->gain)) : 0.0f;
}

// The editor mutes the node, a channel's cue its chain: either silences it.
bool is_muted(const odj_soundcard_node_t *node) { return node->mute > 0 || (node->dsp_dto && node->dsp_dto->mute); }

float cover_height(float level) { return kBarH - kBarH * unit(level); }

void draw_stereo_meter(odj_view_t *view, odj_view_clip_t *) {
    odj_soundcard_meter_state_t *s = meter_of(view);
    const bool hilite = s->item.is_hilite;
    s->detail->frame.w = hilite ? kDetailW : 0;
    odj_soundcard_node_t *node = shown_node(s);
    if (!node) return;
    if (s->fader) {
        s->fader->frame.w = hilite && node->dsp_dto ? (node->stereo ? 13 : 10) : 0;
        s->fader->frame.y = kFaderTop + kFaderTravel - kFaderTravel * gain_display(node);
    }
    if (is_muted(node)) {
        s->mute_cover->frame.w = kMuteW;
        if (s->fader) s->fader->frame.w = 0;
        return;
    }
    s->mute_cover->frame.w = 0;
    const odj_meter_node_state_t *m = odj_meter_node_state(node->meter_pipe);
    if (!m) return;
    s->meter_cover_l->frame.h = cover_height(m->instant_val_0.load(std::memory_order_relaxed));
    if (node->stereo) s->meter_cover_r->frame.h = cover_height(m->instant_val_1.load(std::memory_order_relaxed));
}

void draw_mini_meter(odj_view_t *view, odj_view_clip_t *) {
    odj_soundcard_meter_state_t *s = meter_of(view);
    odj_soundcard_node_t *node = shown_node(s);
    if (!node) return;
    if (const odj_meter_node_state_t *m = odj_meter_node_state(node->meter_pipe)) {
        const float l = unit(m->instant_val_0.load(std::memory_order_relaxed));
        const float r = unit(m->instant_val_1.load(std::memory_order_relaxed));
        s->level_bar->frame.w = kMiniW * std::max(l, r);
        s->overload_bar->frame.w =
            m->has_ol_0_0.load(std::memory_order_relaxed) || m->has_ol_0_1.load(std::memory_order_relaxed) ? kMiniW : 0;
    }
    s->fader->frame.x = kMiniW * gain_display(node) - 2;
}

// A new meter view of the given frame with its state; NULL when out of memory.
odj_view_t *new_meter(const odj_rect_t &frame, odj_view_type_t type, odj_view_draw_fn draw) {
    odj_view_t *view = odj_new_view_with_state<odj_soundcard_meter_state_t>(&frame);
    if (!view) return nullptr;
    view->type = type;
    view->draw = draw;
    view->deinit_state = deinit_meter;
    return view;
}

// A label sprite centred above the part of the meter body the view shows (the body starts one
// pixel left of the view, which clips that column). Centred on the view instead, a label ends two
// pixels right of the body and is cut where the body meets the screen's right edge (the volume
// meter). A label wider than the body starts at the view's left edge.
odj_view_t *label_sprite(odj_soundcard_meter_label_t label) {
    const odj_ui_asset_rect_t &r = odj_ui_assets[odj_meter_asset_for_label(label)];
    const float x = std::max(0.0f, std::floor(float(kBodyX + kBodyW - r.w) / 2));
    return odj_new_asset_view_at(r, nullptr, {x, float((int(kBarTop) - 1 - r.h) / 2)});
}

}  // namespace

odj_ui_asset_t odj_meter_asset_for_label(int label) {
    return label >= 0 && label < ODJ_SOUNDCARD_LABEL_COUNT ? kLabelAssets[size_t(label)] : odj_ui_asset_t(0);
}

odj_soundcard_node_config_context_t *odj_soundcard_new_node_config_context(odj_soundcard_t *soundcard,
                                                                           odj_soundcard_node_t *node) {
    auto *ctx =
        static_cast<odj_soundcard_node_config_context_t *>(std::calloc(1, sizeof(odj_soundcard_node_config_context_t)));
    if (!ctx) return nullptr;
    ctx->soundcard = soundcard;
    ctx->node = node;
    ctx->refs = 1;
    return ctx;
}

odj_soundcard_node_config_context_t *odj_soundcard_node_config_context_retain(
    odj_soundcard_node_config_context_t *context) {
    if (context) ++context->refs;
    return context;
}

void odj_soundcard_node_config_context_release(odj_soundcard_node_config_context_t *context) {
    if (context && --context->refs <= 0) std::free(context);
}

void odj_soundcard_node_config_main_view_cb(odj_soundcard_node_config_context_t *context) {
    if (context && context->main_view_cb) context->main_view_cb(context);
}

void odj_soundcard_node_config_options_view_cb(odj_soundcard_node_config_context_t *context) {
    if (context && context->options_view_cb) context->options_view_cb(context);
}

odj_soundcard_meter_state_t *odj_soundcard_meter_state(odj_view_t *view) {
    return view && view->deinit_state == deinit_meter ? meter_of(view) : nullptr;
}

void odj_meter_view_set_config_context(odj_view_t *meter, odj_soundcard_node_config_context_t *context) {
    odj_soundcard_meter_state_t *s = odj_soundcard_meter_state(meter);
    if (!s) {
        odj_soundcard_node_config_context_release(context);
        return;
    }
    odj_soundcard_node_config_context_release(s->config_context);
    s->config_context = context;
}

odj_view_t *odj_new_audio_stereo_meter_view(odj_soundcard_node_t *node, odj_soundcard_meter_label_t label,
                                            bool show_detail) {
    odj_view_t *view = new_meter({0, 0, kStereoW, kMeterH}, ODJ_VIEW_MENU_ITEM, draw_stereo_meter);
    if (!view) return nullptr;
    odj_soundcard_meter_state_t *s = meter_of(view);
    s->item.handles_hmi = true;
    s->label = label;
    s->show_detail = show_detail;
    // Each adopt frees the view with every part made so far when one part could not be made.
    if (!odj_view_adopt_parts(
            view,
            {odj_new_asset_view_at(odj_ui_assets[ODJ_UI_ASSET_MIXER_STEREO_METER], nullptr, {kBodyX, kBarTop - 1}),
             s->meter_cover_l = odj_new_asset_view_in(ODJ_UI_ASSET_BLACK, {0, kBarTop, kBarW, kBarH}),
             s->meter_cover_r = odj_new_asset_view_in(ODJ_UI_ASSET_BLACK, {kBarW, kBarTop, kBarW, kBarH}),
             s->mute_cover = odj_new_asset_view_in(ODJ_UI_ASSET_MIXER_MUTE_STEREO, {0, kBarTop, 0, kBarH - 1}),
             s->detail = odj_new_asset_view_in(ODJ_UI_ASSET_MIXER_DETAIL, {2, 46, 0, kDetailW}), label_sprite(label)}))
        return nullptr;
    // The analog outputs have no gain of their own to show.
    if (node && odj_soundcard_node_name_is_analog_output(node->name)) return view;
    if (!odj_view_adopt_parts(view, {s->fader = odj_new_asset_view_in(ODJ_UI_ASSET_MIXER_FADER_BODY, {-1, -10, 0, 7})}))
        return nullptr;
    return view;
}

odj_view_t *odj_new_record_mini_meter_view() {
    odj_view_t *view = new_meter({0, 0, kMiniW, kMiniH}, ODJ_VIEW_BASE, draw_mini_meter);
    if (!view) return nullptr;
    odj_soundcard_meter_state_t *s = meter_of(view);
    if (!odj_view_adopt_parts(
            view, {odj_new_asset_view_in(ODJ_UI_ASSET_DJ_KNOB_BG, {0, 0, kMiniW, kMiniBarH}),
                   s->level_bar = odj_new_asset_view_in(ODJ_UI_ASSET_DJ_KNOB_VAL, {0, 0, 0, kMiniBarH}),
                   s->overload_bar = odj_new_asset_view_in(ODJ_UI_ASSET_DJ_METER_ALERT_HORIZ, {0, 0, 0, kMiniBarH}),
                   s->fader = odj_new_asset_view_in(ODJ_UI_ASSET_DJ_MINI_FADER_HORIZ, {-2, 2, 7, 3})}))
        return nullptr;
    return view;
}

// ---- to be built --------------------------------------------------------------------------------------
void odj_soundcard_meter_set_open_options(odj_soundcard_meter_open_options_fn) {}
odj_soundcard_meter_label_t odj_meter_label_for_node(const odj_soundcard_node_t *) {
    return ODJ_SOUNDCARD_LABEL_MAIN_BUS;
}
void odj_meter_view_set_label(odj_view_t *, odj_soundcard_meter_label_t) {}
odj_view_t *odj_new_audio_mono_meter_view(odj_soundcard_node_t *, odj_soundcard_meter_label_t, bool) { return nullptr; }
odj_view_t *odj_new_usb_stereo_meter_view(odj_soundcard_node_t *, odj_soundcard_meter_label_t, bool) { return nullptr; }
odj_view_t *odj_new_usb_mono_meter_view(odj_soundcard_node_t *, odj_soundcard_meter_label_t, bool) { return nullptr; }
odj_view_t *odj_new_discon_stereo_meter_view(odj_soundcard_node_t *, odj_soundcard_meter_label_t, bool) {
    return nullptr;
}
odj_view_t *odj_new_discon_mono_meter_view(odj_soundcard_node_t *, odj_soundcard_meter_label_t, bool) {
    return nullptr;
}
odj_view_t *odj_new_clock_meter_view(odj_soundcard_node_t *, odj_soundcard_meter_label_t, bool) { return nullptr; }
odj_view_t *odj_new_cv_meter_view(odj_soundcard_node_t *, odj_soundcard_meter_label_t, bool) { return nullptr; }
odj_view_t *odj_new_midi_meter_view(odj_soundcard_node_t *, odj_soundcard_meter_label_t, bool) { return nullptr; }
odj_view_t *odj_soundcard_view_new_meter_for_node(odj_soundcard_node_t *, odj_soundcard_meter_label_t, bool, bool) {
    return nullptr;
}
odj_view_t *odj_new_record_meter_view() { return nullptr; }

#include "oxeldj/ui/deck/odj_soundcard_meter_view.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include <SDL2/SDL2_gfxPrimitives.h>

#include "oxeldj/signal/deck/odj_xport_deck.h"
#include "oxeldj/signal/pipeline/node/analysis/odj_meter_node.h"
#include "oxeldj/system/odj_generation_profile.h"
#include "oxeldj/ui/toolkit/odj_asset_view.h"
#include "oxeldj/ui/toolkit/odj_label_view.h"
#include "oxeldj/ui/toolkit/odj_view_kind.h"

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

// The label a node's meter shows, by the node's name: a port of a stereo pair shows the pair's
// label while the pair is stereo. Every node not named here shows the main bus's label (0).
struct node_labels {
    odj_soundcard_meter_label_t single, pair;
};
constexpr std::array<node_labels, ODJ_SOUNDCARD_NODE_NAME_COUNT> kNodeLabels = [] {
    std::array<node_labels, ODJ_SOUNDCARD_NODE_NAME_COUNT> t{};
    auto port = [&t](int name, odj_soundcard_meter_label_t single, odj_soundcard_meter_label_t pair) {
        t[size_t(name)] = {single, pair};
    };
    auto one = [&t](int name, odj_soundcard_meter_label_t label) { t[size_t(name)] = {label, label}; };
    port(ODJ_SOUNDCARD_NODE_NAME_ANALOG_OUT_0, ODJ_SOUNDCARD_LABEL_ANALOG_OUT_1, ODJ_SOUNDCARD_LABEL_ANALOG_OUT_12);
    port(ODJ_SOUNDCARD_NODE_NAME_ANALOG_OUT_1, ODJ_SOUNDCARD_LABEL_ANALOG_OUT_2, ODJ_SOUNDCARD_LABEL_ANALOG_OUT_12);
    port(ODJ_SOUNDCARD_NODE_NAME_ANALOG_OUT_2, ODJ_SOUNDCARD_LABEL_ANALOG_OUT_3, ODJ_SOUNDCARD_LABEL_ANALOG_OUT_34);
    port(ODJ_SOUNDCARD_NODE_NAME_ANALOG_OUT_3, ODJ_SOUNDCARD_LABEL_ANALOG_OUT_4, ODJ_SOUNDCARD_LABEL_ANALOG_OUT_34);
    port(ODJ_SOUNDCARD_NODE_NAME_ANALOG_IN_0, ODJ_SOUNDCARD_LABEL_ANALOG_IN_1, ODJ_SOUNDCARD_LABEL_ANALOG_IN_12);
    port(ODJ_SOUNDCARD_NODE_NAME_ANALOG_IN_1, ODJ_SOUNDCARD_LABEL_ANALOG_IN_2, ODJ_SOUNDCARD_LABEL_ANALOG_IN_12);
    port(ODJ_SOUNDCARD_NODE_NAME_ANALOG_IN_2, ODJ_SOUNDCARD_LABEL_ANALOG_IN_3, ODJ_SOUNDCARD_LABEL_ANALOG_IN_34);
    port(ODJ_SOUNDCARD_NODE_NAME_ANALOG_IN_3, ODJ_SOUNDCARD_LABEL_ANALOG_IN_4, ODJ_SOUNDCARD_LABEL_ANALOG_IN_34);
    port(ODJ_SOUNDCARD_NODE_NAME_USB_OUT_0, ODJ_SOUNDCARD_LABEL_USB_OUT_L, ODJ_SOUNDCARD_LABEL_USB_OUT);
    port(ODJ_SOUNDCARD_NODE_NAME_USB_OUT_1, ODJ_SOUNDCARD_LABEL_USB_OUT_R, ODJ_SOUNDCARD_LABEL_USB_OUT);
    port(ODJ_SOUNDCARD_NODE_NAME_USB_IN_0, ODJ_SOUNDCARD_LABEL_USB_IN_L, ODJ_SOUNDCARD_LABEL_USB_IN);
    port(ODJ_SOUNDCARD_NODE_NAME_USB_IN_1, ODJ_SOUNDCARD_LABEL_USB_IN_R, ODJ_SOUNDCARD_LABEL_USB_IN);
    one(ODJ_SOUNDCARD_NODE_NAME_CUE_BUS, ODJ_SOUNDCARD_LABEL_CUE_BUS);
    one(ODJ_SOUNDCARD_NODE_NAME_ANNOT_BUS, ODJ_SOUNDCARD_LABEL_ANNOT_BUS);
    one(ODJ_SOUNDCARD_NODE_NAME_RECORD_BUS, ODJ_SOUNDCARD_LABEL_RECORD_BUS);
    one(ODJ_SOUNDCARD_NODE_NAME_AUX_BUS_0, ODJ_SOUNDCARD_LABEL_AUX_1);
    one(ODJ_SOUNDCARD_NODE_NAME_AUX_BUS_1, ODJ_SOUNDCARD_LABEL_AUX_2);
    one(ODJ_SOUNDCARD_NODE_NAME_AUX_BUS_2, ODJ_SOUNDCARD_LABEL_AUX_3);
    one(ODJ_SOUNDCARD_NODE_NAME_AUX_BUS_3, ODJ_SOUNDCARD_LABEL_AUX_4);
    one(ODJ_SOUNDCARD_NODE_NAME_XPORT_0, ODJ_SOUNDCARD_LABEL_CLOCK_1);
    one(ODJ_SOUNDCARD_NODE_NAME_XPORT_1, ODJ_SOUNDCARD_LABEL_CLOCK_2);
    one(ODJ_SOUNDCARD_NODE_NAME_XPORT_2, ODJ_SOUNDCARD_LABEL_CLOCK_3);
    one(ODJ_SOUNDCARD_NODE_NAME_XPORT_3, ODJ_SOUNDCARD_LABEL_CLOCK_4);
    one(ODJ_SOUNDCARD_NODE_NAME_CV_0, ODJ_SOUNDCARD_LABEL_CV_1);
    one(ODJ_SOUNDCARD_NODE_NAME_CV_1, ODJ_SOUNDCARD_LABEL_CV_2);
    one(ODJ_SOUNDCARD_NODE_NAME_CV_2, ODJ_SOUNDCARD_LABEL_CV_3);
    one(ODJ_SOUNDCARD_NODE_NAME_CV_3, ODJ_SOUNDCARD_LABEL_CV_4);
    one(ODJ_SOUNDCARD_NODE_NAME_DECK_1_PREFADE, ODJ_SOUNDCARD_LABEL_DECK_1_BUS);
    one(ODJ_SOUNDCARD_NODE_NAME_DECK_2_PREFADE, ODJ_SOUNDCARD_LABEL_DECK_2_BUS);
    one(ODJ_SOUNDCARD_NODE_NAME_DECK_EXT_PREFADE, ODJ_SOUNDCARD_LABEL_DECK_EXT_BUS);
    return t;
}();
static_assert(kNodeLabels[ODJ_SOUNDCARD_NODE_NAME_MAIN_BUS].pair == ODJ_SOUNDCARD_LABEL_MAIN_BUS);
static_assert(kNodeLabels[ODJ_SOUNDCARD_NODE_NAME_DECK_1_CUE].single == ODJ_SOUNDCARD_LABEL_MAIN_BUS);
static_assert(kNodeLabels[ODJ_SOUNDCARD_NODE_NAME_ANALOG_IN_3].pair == ODJ_SOUNDCARD_LABEL_ANALOG_IN_34);

// The vertical meters' common geometry: 55 high, the label above the level bars, which run 43
// pixels down from y 9, the highlight marker below them.
constexpr float kMeterH = 55;
constexpr float kBodyX = -1;
constexpr float kBarTop = 9, kBarH = 43;
constexpr float kFaderTop = 10, kFaderTravel = 32;
constexpr float kDetailY = 46, kDetailW = 7, kMuteW = 11;
constexpr odj_point_t kFaderAt = {-1, -10};

// The audio and USB level meters, stereo and mono. The two families behave alike; the USB mono
// bar's cover is a pixel wider.
struct level_meter_shape {
    float w;
    odj_ui_asset_t body;
    float cover_l_w;
    bool has_right_bar;  // a second bar at x 6
    odj_ui_asset_t mute;
    odj_point_t mute_at;
    odj_point_t detail_at;
};
constexpr float kStereoBarW = 6;
constexpr level_meter_shape kAudioStereo{.w = 15,
                                         .body = ODJ_UI_ASSET_MIXER_STEREO_METER,
                                         .cover_l_w = kStereoBarW,
                                         .has_right_bar = true,
                                         .mute = ODJ_UI_ASSET_MIXER_MUTE_STEREO,
                                         .mute_at = {0, kBarTop},
                                         .detail_at = {2, kDetailY}};
constexpr level_meter_shape kAudioMono{.w = 12,
                                       .body = ODJ_UI_ASSET_MIXER_MONO_METER,
                                       .cover_l_w = 11,
                                       .has_right_bar = false,
                                       .mute = ODJ_UI_ASSET_MIXER_MUTE_MONO,
                                       .mute_at = {1, kBarTop},
                                       .detail_at = {1, kDetailY}};
constexpr level_meter_shape kUsbStereo = kAudioStereo;
constexpr level_meter_shape kUsbMono = [] {
    level_meter_shape s = kAudioMono;
    s.cover_l_w = 12;
    return s;
}();

// The disconnected meters: a sprite in place of the bars.
constexpr odj_ui_asset_t kNoBody = odj_ui_asset_t(0);
struct discon_meter_shape {
    float w;
    odj_ui_asset_t sprite;
    odj_point_t sprite_at;
    odj_ui_asset_t body;  // the label centres over this body's place; kNoBody: at x -1
    odj_point_t detail_at;
};
constexpr discon_meter_shape kDisconStereo{.w = 15,
                                           .sprite = ODJ_UI_ASSET_MIXER_DISCON_STEREO,
                                           .sprite_at = {kBodyX, kBarTop - 1},
                                           .body = ODJ_UI_ASSET_MIXER_STEREO_METER,
                                           .detail_at = {2, kDetailY}};
constexpr discon_meter_shape kDisconMono{.w = 13,
                                         .sprite = ODJ_UI_ASSET_MIXER_DISCON_MONO,
                                         .sprite_at = {kBodyX, kBarTop + 2},
                                         .body = kNoBody,
                                         .detail_at = {0, kDetailY}};

// The clock meter: the pulse blinks at the bottom, hidden below the view while off.
constexpr float kClockW = 12;
constexpr odj_rect_t kClockPulse = {1, 50, 5, 4};
constexpr float kClockPulseOnY = 49, kClockPulseOffY = 55;
constexpr odj_rect_t kClockDir = {1, 7, 5, 3};
constexpr float kClockBpmX = 1, kClockBpmBottom = 40;
constexpr uint32_t kWhite = 0xFFFFFFFF;

// The CV meter: a baseline for the signal's zero and a value mark 20 pixels either side of y 20.
constexpr float kCvW = 12, kCvH = 40;
constexpr float kCvUnipolarBaseY = 45, kCvBipolarBaseY = 20, kCvMid = 20, kCvSwing = 20;
constexpr odj_point_t kCvDetailAt = {2, 43};

// The recording panel's meter: two horizontal bars 112 pixels long from x 3, a fader with 106
// pixels of travel.
constexpr float kRecordW = 115, kRecordH = 15;
constexpr float kRecordBarX = 3, kRecordBarLen = 112, kRecordCoverW = 111, kRecordCoverH = 5;
constexpr float kRecordBarLY = 1, kRecordBarRY = 9, kRecordFaderTravel = 106;

// The mini meter's bar is as wide as the meter.
constexpr float kMiniW = 28, kMiniH = 11, kMiniBarH = 5;

// Opens a node's option page; set by the panels before the UI starts, read on the UI thread.
std::atomic<odj_soundcard_meter_open_options_fn> g_open_options{nullptr};

odj_soundcard_meter_state_t *meter_of(odj_view_t *view) { return odj_view_state_of<odj_soundcard_meter_state_t>(view); }

void deinit_meter(odj_view_t *view) {
    odj_soundcard_node_config_context_release(meter_of(view)->config_context);
    odj_view_free_state(view);
}

// The audio thread writes levels and gains as it pleases (a clipping signal goes past 1); a view
// shows 0 ... 1 of them, and nothing for a value that is not a number, so no bar, cover or fader
// leaves its meter.
float unit(double v) { return v > 0 ? float(std::min(v, 1.0)) : 0.0f; }
// A CV level swings both ways.
float signed_unit(double v) { return v > 0 ? float(std::min(v, 1.0)) : v < 0 ? float(std::max(v, -1.0)) : 0.0f; }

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

void adjust_pan(odj_soundcard_node_t *node, int steps) {
    if (node->dsp_dto && node->dsp_dto->adjust_pan) node->dsp_dto->adjust_pan(node, steps);
}

// The editor mutes the node, a channel's cue its chain: either silences it.
bool is_muted(const odj_soundcard_node_t *node) { return node->mute > 0 || (node->dsp_dto && node->dsp_dto->mute); }

float cover_height(float level) { return kBarH - kBarH * unit(level); }

void show_detail_marker(odj_soundcard_meter_state_t *s) {
    if (s->detail) s->detail->frame.w = s->item.is_hilite ? kDetailW : 0;
}

// Levels and gain of an audio or USB meter.
void draw_level_meter(odj_view_t *view, odj_view_clip_t *) {
    odj_soundcard_meter_state_t *s = meter_of(view);
    show_detail_marker(s);
    odj_soundcard_node_t *node = shown_node(s);
    if (!node) return;
    if (s->fader) {
        s->fader->frame.w = s->item.is_hilite && node->dsp_dto ? (node->stereo ? 13 : 10) : 0;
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
    if (s->meter_cover_r && node->stereo)
        s->meter_cover_r->frame.h = cover_height(m->instant_val_1.load(std::memory_order_relaxed));
}

// The transport's pulse, direction and BPM.
void show_sprite(odj_view_t *meter, odj_view_t *&slot, odj_ui_asset_t id);
void show_clock_bpm(odj_view_t *meter, odj_soundcard_meter_state_t *s, double bpm);

void draw_clock_meter(odj_view_t *view, odj_view_clip_t *) {
    odj_soundcard_meter_state_t *s = meter_of(view);
    show_detail_marker(s);
    if (!shown_node(s)) return;
    odj_soundcard_t *soundcard = s->config_context->soundcard;
    const odj_xport_deck_state_t *xport = odj_xport_deck_state(soundcard->clock_deck);
    s->clock_pulse->frame.y = xport && xport->meter_on ? kClockPulseOnY : kClockPulseOffY;
    const bool lead = odj_soundcard_dto_get_source_for_node_name(&soundcard->dto, ODJ_SOUNDCARD_NODE_NAME_XPORT_0) ==
                      ODJ_SOUNDCARD_CLOCK_DIRECTION_OUTPUT;
    show_sprite(view, s->clock_dir, lead ? ODJ_UI_ASSET_MIXER_CLOCK_METER_OUT : ODJ_UI_ASSET_MIXER_CLOCK_METER_IN);
    if (xport) show_clock_bpm(view, s, xport->set_bpm);
}

// A CV meter shows the CV signal type of its node; a port takes that of the last CV node it
// feeds (inputs) or is fed by (outputs), unipolar while it has none.
int cv_signal_type(odj_soundcard_t *soundcard, const odj_soundcard_node_t *node) {
    const bool input = odj_soundcard_node_name_is_analog_input(node->name);
    if (!input && !odj_soundcard_node_name_is_analog_output(node->name)) return node->signal_type;
    int type = ODJ_SOUNDCARD_SIGNAL_CV_UNIPOLAR;
    const int count =
        std::clamp(int(input ? node->output_link_count : node->input_link_count), 0, int(ODJ_SOUNDCARD_MAX_LINKS));
    for (int i = 0; i < count; ++i) {
        const int other = input ? node->output_links[i].dest_node : node->input_links[i].source_node;
        if (!odj_soundcard_node_name_is_cv(other)) continue;
        if (const odj_soundcard_node_t *cv = odj_soundcard_get_node_for_name(soundcard, other)) type = cv->signal_type;
    }
    return type;
}

void draw_cv_meter(odj_view_t *view, odj_view_clip_t *) {
    odj_soundcard_meter_state_t *s = meter_of(view);
    show_detail_marker(s);
    odj_soundcard_node_t *node = shown_node(s);
    if (!node) return;
    switch (cv_signal_type(s->config_context->soundcard, node)) {
    case ODJ_SOUNDCARD_SIGNAL_CV_UNIPOLAR: s->cv_baseline->frame.y = kCvUnipolarBaseY; break;
    case ODJ_SOUNDCARD_SIGNAL_CV_BIPOLAR: s->cv_baseline->frame.y = kCvBipolarBaseY; break;
    default: return;
    }
    if (const odj_meter_node_state_t *m = odj_meter_node_state(node->meter_pipe))
        s->cv_value->frame.y = kCvMid + kCvSwing * signed_unit(m->instant_val_0.load(std::memory_order_relaxed));
}

// The recording panel's meter shows the node it was given or, without one, the running mixer's
// Recording bus, under the same guard as a given node.
odj_soundcard_node_t *record_bus_node(const odj_soundcard_meter_state_t *s) {
    if (s->config_context) return shown_node(s);
    odj_soundcard_t *running = odj_soundcard().load(std::memory_order_acquire);
    if (!running || running->state.load() != ODJ_SOUNDCARD_STATE_RUNNING) return nullptr;
    return running->node_for_name[ODJ_SOUNDCARD_NODE_NAME_RECORD_BUS];
}

void draw_record_meter(odj_view_t *view, odj_view_clip_t *) {
    odj_soundcard_meter_state_t *s = meter_of(view);
    odj_soundcard_node_t *node = record_bus_node(s);
    if (!node) return;
    if (const odj_meter_node_state_t *m = odj_meter_node_state(node->meter_pipe)) {
        for (auto [cover, level] : {std::pair{s->meter_cover_l, m->instant_val_0.load(std::memory_order_relaxed)},
                                    std::pair{s->meter_cover_r, m->instant_val_1.load(std::memory_order_relaxed)}}) {
            const float lit = kRecordBarLen * unit(level);
            cover->frame.x = kRecordBarX + lit;
            cover->frame.w = kRecordBarLen - lit;
        }
    }
    s->fader->frame.x = kRecordBarX + kRecordFaderTravel * gain_display(node);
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

// ---- input ------------------------------------------------------------------------------------------

// A JOG release is the meter's own select action: it opens the node's option page even when
// another view blocked the release on its way here.
bool open_options_on_release(odj_soundcard_meter_state_t *s, odj_control_event_t *event) {
    if (event->id != ODJ_UI_CONTROL_JOG_RELEASE_0) return false;
    const odj_soundcard_meter_open_options_fn open = g_open_options.load(std::memory_order_acquire);
    if (open && shown_node(s)) open(s->config_context);
    event->blocked = true;
    return true;
}

void handle_open_only_event(odj_view_t *view, odj_control_event_t *event) {
    open_options_on_release(meter_of(view), event);
}

// Gain, mute and pan straight from the encoders; the mix takes each change on its next block.
void handle_level_meter_event(odj_view_t *view, odj_control_event_t *event) {
    odj_soundcard_meter_state_t *s = meter_of(view);
    if (open_options_on_release(s, event) || event->blocked) return;
    odj_soundcard_node_t *node = shown_node(s);
    switch (event->id) {
    case ODJ_UI_CONTROL_JOG_ADJUST_1:
    case ODJ_UI_CONTROL_TONE_1_ADJUST_0: odj_soundcard_node_adjust_gain(node, event->i_val); break;
    case ODJ_UI_CONTROL_TONE_1_RELEASE_0:
        if (node) odj_soundcard_set_mute_for_node(s->config_context->soundcard, node, node->mute > 0 ? 0 : 1);
        break;
    case ODJ_UI_CONTROL_TONE_2_ADJUST_0:
        // A stereo node has no pan of its own to show or step.
        if (node && !node->stereo) adjust_pan(node, event->i_val);
        break;
    default: return;
    }
    event->blocked = true;
    odj_soundcard_node_config_options_view_dirty(s->config_context);
}

// ---- construction -----------------------------------------------------------------------------------

// A new meter view of the given frame with its state; NULL when out of memory.
odj_view_t *new_meter(const odj_rect_t &frame, odj_view_type_t type, odj_view_draw_fn draw,
                      odj_soundcard_meter_label_t label = ODJ_SOUNDCARD_LABEL_MAIN_BUS, bool show_detail = false) {
    odj_view_t *view = odj_new_view_with_state<odj_soundcard_meter_state_t>(&frame);
    if (!view) return nullptr;
    view->type = type;
    view->draw = draw;
    view->deinit_state = deinit_meter;
    odj_soundcard_meter_state_t *s = meter_of(view);
    s->item.handles_hmi = true;
    s->label = label;
    s->show_detail = show_detail;
    return view;
}

// Where a label sprite goes: centred above the part of a meter body the view shows (the body
// starts one pixel left of the view, which clips that column), or at x -1 for the meters without
// a body. Centred on the view instead, a label ends two pixels right of the body and is cut where
// the body meets the screen's right edge (the volume meter). A label wider than the body starts
// at the view's left edge. The sprite's tag keeps the body's visible width, so a new label
// finds the same place.
odj_point_t label_position(odj_soundcard_meter_label_t label, int body_visible_w) {
    const odj_ui_asset_rect_t &r = odj_ui_assets[odj_meter_asset_for_label(label)];
    const float x = body_visible_w > 0 ? std::max(0.0f, std::floor(float(body_visible_w - r.w) / 2)) : kBodyX;
    return {x, float((int(kBarTop) - 1 - r.h) / 2)};
}
int visible_width(odj_ui_asset_t body) { return body != kNoBody ? int(kBodyX) + odj_ui_assets[body].w : 0; }

odj_view_t *label_sprite(odj_soundcard_meter_label_t label, int body_visible_w) {
    odj_view_t *v = odj_new_asset_view_at(odj_ui_assets[odj_meter_asset_for_label(label)], nullptr,
                                          label_position(label, body_visible_w));
    if (v) v->tag = body_visible_w;
    return v;
}

// Puts a new asset view of the sprite in the place of `slot` when that shows another sprite; the
// old one stays when the new one cannot be made.
void show_sprite(odj_view_t *meter, odj_view_t *&slot, odj_ui_asset_t id) {
    const odj_ui_asset_rect_t &want = odj_ui_assets[id];
    const odj_rect_t &shown = odj_view_state_of<odj_asset_view_state_t>(slot)->asset_rect;
    if (int(shown.x) == want.x && int(shown.y) == want.y) return;
    odj_view_t *next = odj_new_asset_view_in(id, slot->frame);
    if (!next) return;
    odj_remove_subview_of(meter, slot);
    odj_add_subview(meter, next);
    slot = next;
}

// The BPM as vertical text standing on y 40; rendered again only when the text changes.
void show_clock_bpm(odj_view_t *meter, odj_soundcard_meter_state_t *s, double bpm) {
    char text[32];
    // The earliest generation's meter stood for a transport it did not read yet.
    if (odj_generation_profile().ui.meter_fixed_clock_bpm)
        std::snprintf(text, sizeof text, "124.3");
    else
        std::snprintf(text, sizeof text, "%1.2f", bpm);
    if (s->clock_bpm && std::strcmp(odj_view_state_of<odj_label_state_t>(s->clock_bpm)->str, text) == 0) return;
    odj_view_t *label = odj_new_label_vert_view(text, ODJ_FONT_6, ODJ_JUSTIFY_LEFT, kWhite);
    if (!label) return;
    label->frame.x = kClockBpmX;
    label->frame.y = kClockBpmBottom - label->frame.h;
    if (s->clock_bpm) odj_remove_subview_of(meter, s->clock_bpm);
    odj_add_subview(meter, label);
    s->clock_bpm = label;
}

odj_view_t *new_level_meter(const level_meter_shape &shape, odj_soundcard_node_t *node,
                            odj_soundcard_meter_label_t label, bool show_detail) {
    odj_view_t *view = new_meter({0, 0, shape.w, kMeterH}, ODJ_VIEW_MENU_ITEM, draw_level_meter, label, show_detail);
    if (!view) return nullptr;
    view->handle_control_event = handle_level_meter_event;
    odj_soundcard_meter_state_t *s = meter_of(view);
    // Each adopt frees the view with every part made so far when one part could not be made.
    if (!odj_view_adopt_parts(
            view, {odj_new_asset_view_at(odj_ui_assets[shape.body], nullptr, {kBodyX, kBarTop - 1}),
                   s->meter_cover_l = odj_new_asset_view_in(ODJ_UI_ASSET_BLACK, {0, kBarTop, shape.cover_l_w, kBarH})}))
        return nullptr;
    if (shape.has_right_bar &&
        !odj_view_adopt_parts(view, {s->meter_cover_r = odj_new_asset_view_in(
                                         ODJ_UI_ASSET_BLACK, {kStereoBarW, kBarTop, kStereoBarW, kBarH})}))
        return nullptr;
    if (!odj_view_adopt_parts(
            view, {s->mute_cover = odj_new_asset_view_in(shape.mute, {shape.mute_at.x, shape.mute_at.y, 0, kBarH - 1}),
                   s->detail = odj_new_asset_view_in(ODJ_UI_ASSET_MIXER_DETAIL,
                                                     {shape.detail_at.x, shape.detail_at.y, 0, kDetailW}),
                   s->label_view = label_sprite(label, visible_width(shape.body))}))
        return nullptr;
    // The analog outputs have no gain of their own to show.
    if (node && odj_soundcard_node_name_is_analog_output(node->name)) return view;
    if (!odj_view_adopt_parts(view, {s->fader = odj_new_asset_view_in(ODJ_UI_ASSET_MIXER_FADER_BODY,
                                                                      {kFaderAt.x, kFaderAt.y, 0, kDetailW})}))
        return nullptr;
    return view;
}

// The earlier generations read no level off the USB ports: their meters only fill their place with
// a fully transparent white.
void draw_earlier_usb_meter(odj_view_t *, odj_view_clip_t *clip) {
    const odj_rect_t &d = clip->dst;
    boxColor(odj_renderer(), Sint16(int(d.x)), Sint16(int(d.y)), Sint16(int(d.x + d.w - 1)), Sint16(int(d.y + d.h - 1)),
             0xFFFFFF00);
}

odj_view_t *usb_meter_for_generation(odj_view_t *meter) {
    if (meter && !odj_generation_profile().ui.meters_read_usb_levels) meter->draw = draw_earlier_usb_meter;
    return meter;
}

odj_view_t *new_discon_meter(const discon_meter_shape &shape, odj_soundcard_meter_label_t label, bool show_detail) {
    odj_view_t *view = new_meter(
        {0, 0, shape.w, kMeterH}, ODJ_VIEW_MENU_ITEM,
        [](odj_view_t *v, odj_view_clip_t *) { show_detail_marker(meter_of(v)); }, label, show_detail);
    if (!view) return nullptr;
    view->handle_control_event = handle_open_only_event;
    odj_soundcard_meter_state_t *s = meter_of(view);
    if (!odj_view_adopt_parts(view,
                              {odj_new_asset_view_at(odj_ui_assets[shape.sprite], nullptr, shape.sprite_at),
                               s->label_view = label_sprite(label, visible_width(shape.body)),
                               s->detail = odj_new_asset_view_in(ODJ_UI_ASSET_MIXER_DETAIL,
                                                                 {shape.detail_at.x, shape.detail_at.y, 0, kDetailW})}))
        return nullptr;
    return view;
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

void odj_soundcard_node_config_options_view_dirty(odj_soundcard_node_config_context_t *context) {
    if (context && context->options_view_state && context->options_view_dirty_cb)
        context->options_view_dirty_cb(context);
}

void odj_soundcard_meter_set_open_options(odj_soundcard_meter_open_options_fn fn) {
    g_open_options.store(fn, std::memory_order_release);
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

odj_soundcard_meter_label_t odj_meter_label_for_node(const odj_soundcard_node_t *node) {
    if (!node || node->name < 0 || node->name >= ODJ_SOUNDCARD_NODE_NAME_COUNT) return ODJ_SOUNDCARD_LABEL_MAIN_BUS;
    const node_labels &l = kNodeLabels[size_t(node->name)];
    return node->stereo > 0 ? l.pair : l.single;
}

void odj_meter_view_set_label(odj_view_t *meter, odj_soundcard_meter_label_t label) {
    odj_soundcard_meter_state_t *s = odj_soundcard_meter_state(meter);
    if (!s) return;
    s->label = label;
    if (!s->label_view) return;
    const int body_visible_w = s->label_view->tag;
    odj_view_t *next = label_sprite(label, body_visible_w);
    if (!next) return;  // the old sprite stays
    odj_remove_subview_of(meter, s->label_view);
    odj_add_subview(meter, next);
    s->label_view = next;
}

odj_view_t *odj_new_audio_stereo_meter_view(odj_soundcard_node_t *node, odj_soundcard_meter_label_t label,
                                            bool show_detail) {
    return new_level_meter(kAudioStereo, node, label, show_detail);
}
odj_view_t *odj_new_audio_mono_meter_view(odj_soundcard_node_t *node, odj_soundcard_meter_label_t label,
                                          bool show_detail) {
    return new_level_meter(kAudioMono, node, label, show_detail);
}
odj_view_t *odj_new_usb_stereo_meter_view(odj_soundcard_node_t *node, odj_soundcard_meter_label_t label,
                                          bool show_detail) {
    return usb_meter_for_generation(new_level_meter(kUsbStereo, node, label, show_detail));
}
odj_view_t *odj_new_usb_mono_meter_view(odj_soundcard_node_t *node, odj_soundcard_meter_label_t label,
                                        bool show_detail) {
    return usb_meter_for_generation(new_level_meter(kUsbMono, node, label, show_detail));
}

odj_view_t *odj_new_discon_stereo_meter_view(odj_soundcard_node_t *, odj_soundcard_meter_label_t label,
                                             bool show_detail) {
    return new_discon_meter(kDisconStereo, label, show_detail);
}
odj_view_t *odj_new_discon_mono_meter_view(odj_soundcard_node_t *, odj_soundcard_meter_label_t label,
                                           bool show_detail) {
    return new_discon_meter(kDisconMono, label, show_detail);
}

odj_view_t *odj_new_clock_meter_view(odj_soundcard_node_t *, odj_soundcard_meter_label_t label, bool show_detail) {
    odj_view_t *view = new_meter({0, 0, kClockW, kMeterH}, ODJ_VIEW_MENU_ITEM, draw_clock_meter, label, show_detail);
    if (!view) return nullptr;
    view->handle_control_event = handle_open_only_event;
    odj_soundcard_meter_state_t *s = meter_of(view);
    if (!odj_view_adopt_parts(
            view, {s->clock_pulse = odj_new_asset_view_in(ODJ_UI_ASSET_MIXER_CLOCK_PULSE, kClockPulse),
                   s->clock_dir = odj_new_asset_view_in(ODJ_UI_ASSET_MIXER_CLOCK_METER_IN, kClockDir),
                   s->label_view = label_sprite(label, visible_width(ODJ_UI_ASSET_MIXER_MONO_METER)),
                   s->detail = odj_new_asset_view_in(ODJ_UI_ASSET_MIXER_DETAIL, {0, kDetailY, 0, kDetailW})}))
        return nullptr;
    return view;
}

odj_view_t *odj_new_cv_meter_view(odj_soundcard_node_t *node, odj_soundcard_meter_label_t label, bool show_detail) {
    std::printf("odj_new_cv_meter_view: %s\n", node ? odj_soundcard_node_name[size_t(node->name)] : "none");
    odj_view_t *view = new_meter({0, 0, kCvW, kCvH}, ODJ_VIEW_MENU_ITEM, draw_cv_meter, label, show_detail);
    if (!view) return nullptr;
    view->handle_control_event = handle_open_only_event;
    odj_soundcard_meter_state_t *s = meter_of(view);
    if (!odj_view_adopt_parts(
            view,
            {s->cv_baseline = odj_new_asset_view_at(odj_ui_assets[ODJ_UI_ASSET_MIXER_CV_BASELINE], nullptr, {0, -1}),
             s->cv_value = odj_new_asset_view_at(odj_ui_assets[ODJ_UI_ASSET_MIXER_CV_VALUE], nullptr, {0, kCvMid}),
             s->label_view = label_sprite(label, visible_width(kNoBody)),
             s->detail =
                 odj_new_asset_view_in(ODJ_UI_ASSET_MIXER_DETAIL, {kCvDetailAt.x, kCvDetailAt.y, 0, kDetailW})}))
        return nullptr;
    return view;
}

odj_view_t *odj_new_midi_meter_view(odj_soundcard_node_t *, odj_soundcard_meter_label_t label, bool show_detail) {
    return new_meter(*odj_modal_rect(), ODJ_VIEW_SOUNDCARD, odj_view_draw_black, label, show_detail);
}

odj_view_t *odj_soundcard_view_new_meter_for_node(odj_soundcard_node_t *node, odj_soundcard_meter_label_t label,
                                                  bool show_detail, bool mono) {
    // The earlier generations know no disconnected meter: every audio node gets a level meter, and
    // a missing source none.
    const bool earlier = !odj_generation_profile().ui.disconnected_meters;
    if (!node && earlier) {
        std::puts("attempting a null meter");
        return nullptr;
    }
    if (!node) return odj_new_discon_mono_meter_view(node, label, show_detail);
    const int name = node->name;
    if (earlier && odj_soundcard_node_name_is_audio(name))
        return node->stereo > 0 && !mono ? odj_new_audio_stereo_meter_view(node, label, show_detail)
                                         : odj_new_audio_mono_meter_view(node, label, show_detail);
    // An input that feeds nothing has no signal worth a meter.
    if (odj_soundcard_node_name_is_analog_input(name) && node->output_link_count <= 0)
        return odj_new_discon_mono_meter_view(node, label, show_detail);
    if (odj_soundcard_node_name_is_usb(name))
        return node->stereo > 0 ? odj_new_usb_stereo_meter_view(node, label, show_detail)
                                : odj_new_usb_mono_meter_view(node, label, show_detail);
    if (!odj_soundcard_node_name_is_audio(name)) {
        if (odj_soundcard_node_name_is_clock(name)) return odj_new_clock_meter_view(node, label, show_detail);
        if (odj_soundcard_node_name_is_cv(name)) return odj_new_cv_meter_view(node, label, show_detail);
        if (odj_soundcard_node_name_is_midi(name)) return odj_new_midi_meter_view(node, label, show_detail);
        return nullptr;
    }
    return node->stereo > 0 && !mono ? odj_new_audio_stereo_meter_view(node, label, show_detail)
                                     : odj_new_audio_mono_meter_view(node, label, show_detail);
}

odj_view_t *odj_new_record_meter_view() {
    odj_view_t *view =
        new_meter({0, 0, kRecordW, kRecordH}, ODJ_VIEW_MENU_ITEM, draw_record_meter, ODJ_SOUNDCARD_LABEL_RECORD_BUS);
    if (!view) return nullptr;
    odj_soundcard_meter_state_t *s = meter_of(view);
    if (!odj_view_adopt_parts(
            view,
            {odj_new_asset_view_at(odj_ui_assets[ODJ_UI_ASSET_RECORD_METER], nullptr, {kRecordBarX, kRecordBarLY}),
             s->meter_cover_l =
                 odj_new_asset_view_in(ODJ_UI_ASSET_BLACK, {kRecordBarX, kRecordBarLY, kRecordCoverW, kRecordCoverH}),
             s->meter_cover_r =
                 odj_new_asset_view_in(ODJ_UI_ASSET_BLACK, {kRecordBarX, kRecordBarRY, kRecordCoverW, kRecordCoverH}),
             s->fader =
                 odj_new_asset_view_at(odj_ui_assets[ODJ_UI_ASSET_RECORD_METER_FADER], nullptr, {kRecordBarX, 0})}))
        return nullptr;
    return view;
}

odj_view_t *odj_new_record_mini_meter_view() {
    odj_view_t *view = new_meter({0, 0, kMiniW, kMiniH}, ODJ_VIEW_BASE, draw_mini_meter);
    if (!view) return nullptr;
    odj_soundcard_meter_state_t *s = meter_of(view);
    s->item.handles_hmi = false;
    if (!odj_view_adopt_parts(
            view, {odj_new_asset_view_in(ODJ_UI_ASSET_DJ_KNOB_BG, {0, 0, kMiniW, kMiniBarH}),
                   s->level_bar = odj_new_asset_view_in(ODJ_UI_ASSET_DJ_KNOB_VAL, {0, 0, 0, kMiniBarH}),
                   s->overload_bar = odj_new_asset_view_in(ODJ_UI_ASSET_DJ_METER_ALERT_HORIZ, {0, 0, 0, kMiniBarH}),
                   s->fader = odj_new_asset_view_in(ODJ_UI_ASSET_DJ_MINI_FADER_HORIZ, {-2, 2, 7, 3})}))
        return nullptr;
    return view;
}

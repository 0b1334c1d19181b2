// This generation's DJ deck control handler: one table of the gestures it works itself, the same
// rows for station 1 and station 2; every other control goes to today's shared rows. Runs on the
// control thread every cycle: no allocation, no lock.
#include "oxeldj/gen2/deck/odj_dj_deck_controls.h"

#include <cmath>
#include <iterator>

#include "oxeldj/gen2/deck/odj_deck_extension.h"
#include "oxeldj/gen2/deck/odj_dj_deck_discon.h"
#include "oxeldj/gen2/deck/odj_dj_deck_platter.h"
#include "oxeldj/signal/deck/odj_deck_mixer_port.h"
#include "oxeldj/signal/deck/odj_dj_deck.h"
#include "oxeldj/signal/deck/odj_dj_deck_commands.h"
#include "oxeldj/signal/deck/odj_dj_deck_controls.h"
#include "oxeldj/signal/pipeline/node/audio/decode/odj_decode_node.h"
#include "oxeldj/system/odj_rt_print.h"

namespace odj_gen2 {
namespace dj_deck_controls {
namespace {

enum class gesture {
    loop_toggle,
    loop_move,
    loop_resize,
    quantize_toggle,
    skip,
    play_pause,
    cue_start,
    cue_end,
    hotcue,
};

// `scale` multiplies an encoder's steps (the ALT controls move ten times as far); `hotcue` is the
// cue point a hot cue plays.
struct gesture_row {
    odj_control_id_t station_1;
    gesture what;
    int scale = 1;
    int hotcue = 0;
};

constexpr int kAltScale = 10;

constexpr gesture_row kGestures[] = {
    {ODJ_DECK_1_CONTROL_LOOP_TOGGLE, gesture::loop_toggle},
    {ODJ_DECK_1_CONTROL_LOOP_START, gesture::loop_move},
    {ODJ_DECK_1_CONTROL_LOOP_START_ALT, gesture::loop_move, kAltScale},
    {ODJ_DECK_1_CONTROL_LOOP_LENGTH, gesture::loop_resize},
    {ODJ_DECK_1_CONTROL_LOOP_LENGTH_ALT, gesture::loop_resize, kAltScale},
    {ODJ_DECK_1_CONTROL_QUANT_TOGGLE, gesture::quantize_toggle},
    {ODJ_DECK_1_CONTROL_SKIP, gesture::skip},
    {ODJ_DECK_1_CONTROL_SKIP_ALT, gesture::skip, kAltScale},
    {ODJ_DECK_1_CONTROL_PLAY_PAUSE, gesture::play_pause},
    {ODJ_DECK_1_CONTROL_CUE_START, gesture::cue_start},
    {ODJ_DECK_1_CONTROL_CUE_END, gesture::cue_end},
    {ODJ_DECK_1_CONTROL_HOTCUE_0, gesture::hotcue, 1, 0},
    {ODJ_DECK_1_CONTROL_HOTCUE_1, gesture::hotcue, 1, 1},
    {ODJ_DECK_1_CONTROL_HOTCUE_2, gesture::hotcue, 1, 2},
    {ODJ_DECK_1_CONTROL_HOTCUE_3, gesture::hotcue, 1, 3},
    {ODJ_DECK_1_CONTROL_HOTCUE_4, gesture::hotcue, 1, 4},
    {ODJ_DECK_1_CONTROL_HOTCUE_5, gesture::hotcue, 1, 5},
    {ODJ_DECK_1_CONTROL_HOTCUE_6, gesture::hotcue, 1, 6},
    {ODJ_DECK_1_CONTROL_HOTCUE_7, gesture::hotcue, 1, 7},
};

constexpr int kStationStride = ODJ_DECK_2_CONTROL_FADE - ODJ_DECK_1_CONTROL_FADE;
static_assert([] {
    for (size_t i = 0; i < std::size(kGestures); ++i) {
        const gesture_row &r = kGestures[i];
        // Station 1's controls, in id order, once each.
        if (r.station_1 < ODJ_DECK_1_CONTROL_FADE || r.station_1 + kStationStride > ODJ_DECK_2_CONTROL_HOTCUE_15)
            return false;
        if (i > 0 && kGestures[i - 1].station_1 >= r.station_1) return false;
        // Hot cue n sits on the control of hot cue n.
        if (r.what == gesture::hotcue && r.hotcue != r.station_1 - ODJ_DECK_1_CONTROL_HOTCUE_0) return false;
    }
    return true;
}());

const gesture_row *gesture_for(odj_deck_station_t station, int id) {
    int station_1_id = 0;
    if (station == ODJ_DECK_STATION_1)
        station_1_id = id;
    else if (station == ODJ_DECK_STATION_2)
        station_1_id = id - kStationStride;
    else
        return nullptr;
    for (const gesture_row &row : kGestures)
        if (row.station_1 == station_1_id) return &row;
    return nullptr;
}

// The head starts afresh at `sample`, when the song has it.
bool drop_needle(odj_deck_t *deck, double sample) {
    const double length = odj_dj_deck_song_length(deck);
    if (!std::isfinite(sample) || sample < 0.0 || (length > 0.0 && sample >= length)) return false;
    return odj_deck_new_needledrop(deck, sample);
}

// Cue start and hot cues play from their cue point at once.
void play_from(odj_deck_t *deck, odj_deck_platter_motor_t &motor, double sample) {
    (void)drop_needle(deck, sample);
    odj_dj_deck_start_motor(&motor);
}

void act(odj_deck_t *deck, odj_deck_control_state_t &c, const gesture_row &row, int steps) {
    odj_deck_platter_motor_t &motor = c.platter.motor;
    const double moved = double(steps) * row.scale;
    switch (row.what) {
    case gesture::loop_toggle:
        if (c.loop_state.is_enabled)
            odj_deck_disable_loop(deck);
        else
            odj_deck_new_loop(deck, odj_dj_deck_quantize_length(deck), c.discon_quantize);
        break;
    case gesture::loop_move:
        if (steps != 0) odj_deck_move_loop(deck, moved * odj_dj_deck_quantize_length(deck));
        break;
    case gesture::loop_resize:
        if (steps != 0) odj_deck_resize_loop(deck, moved * odj_dj_deck_quantize_length(deck));
        break;
    case gesture::quantize_toggle: c.discon_quantize = !c.discon_quantize; break;
    case gesture::skip:
        if (steps != 0)
            (void)odj_deck_new_skip(deck, moved * odj_dj_deck_quantize_length(deck),
                                    c.discon_quantize ? ODJ_DECK_SKIP_TYPE_QUANT : ODJ_DECK_SKIP_TYPE_UNQUANT);
        break;
    case gesture::play_pause:
        if (motor.enabled)
            odj_dj_deck_stop_motor(&motor, true);
        else
            odj_dj_deck_start_motor(&motor);
        break;
    case gesture::cue_start: {
        const double sample = odj_dj_deck_current_cuepoint_sample(deck);
        odj_rt_printf("dj deck cue start: %1.0f\n", sample);
        play_from(deck, motor, sample);
        break;
    }
    case gesture::cue_end:
        odj_dj_deck_stop_motor(&motor, false);
        (void)drop_needle(deck, odj_dj_deck_current_cuepoint_sample(deck));
        break;
    case gesture::hotcue:
        // A hot cue the song does not have does nothing.
        if (double sample = 0.0; odj_dj_deck_cuepoint_sample(deck, row.hotcue, &sample)) {
            odj_rt_printf("dj deck hotcue start: %1.0f\n", sample);
            play_from(deck, motor, sample);
        }
        break;
    }
}

}  // namespace
}  // namespace dj_deck_controls

void odj_deck_dj_init_controls(odj_deck_t *deck) {
    odj_deck_extension_t *ext = odj_deck_extension(deck);
    odj_dj_deck_state_t *s = odj_dj_deck_state(deck);
    if (!ext || !s) return;
    // Today's set-up has just been made on the deck's own control state; this generation's
    // requests, its cue point editor and its views read their own.
    const ::odj_deck_control_state_t &today = deck->controls;
    odj_deck_control_state_t &c = ext->controls;
    c.discon_quantize = today.discon_quantize;
    c.discon_quantize_val = today.discon_quantize_val;
    c.loop_state.pcm_len = today.loop_state.pcm_len;
    c.loop_state.beatgrid_len = today.loop_state.beatgrid_len;
    c.loop_state.fade_len = today.loop_state.fade_len;
    c.platter.motor.pitch_setting = today.platter.motor.pitch_setting;
    s->sync_mult_ui_counter = 0;
    deck->handle_control_event.store(odj_dj_deck_handle_controls, std::memory_order_release);
}

void odj_dj_deck_handle_controls(odj_deck_t *deck, const odj_control_event_t *event) {
    using namespace dj_deck_controls;
    odj_deck_extension_t *ext = odj_deck_extension(deck);
    if (!ext || !event) return;
    const gesture_row *row = gesture_for(deck->station, event->id);
    if (!row) {
        // Tempo and the sync multiplier set today's pitch; this generation's motor follows it.
        const odj_relaxed<double> &pitch = deck->controls.platter.motor.pitch_setting;
        const double before = pitch;
        if (odj_deck_dj_handle_shared_controls(deck, event) && pitch != before)
            ext->controls.platter.motor.pitch_setting = pitch;
        return;
    }
    // As with today's handler: nothing while the mixer rebuilds its nodes.
    const odj_deck_mixer_port_t *mixer = odj_deck_mixer_port();
    if (!mixer || !mixer->running()) return;
    act(deck, ext->controls, *row, event->i_val);
}

double odj_dj_deck_quantize_length(odj_deck_t *deck) {
    odj_deck_extension_t *ext = odj_deck_extension(deck);
    odj_dj_deck_state_t *s = odj_dj_deck_state(deck);
    if (!ext || !s) return 0.0;
    if (!odj_dj_deck_has_beatgrid(deck)) return ODJ_DECK_UNGRIDDED_QUANTIZE_LENGTH;
    // The decode node exists once the deck runs.
    if (deck->status.load(std::memory_order_acquire) != ODJ_DECK_STATUS_RUNNING) return 0.0;
    const odj_decode_node_state_t *d = odj_decode_node_state(s->decode_node);
    if (!d || !d->get_d_offset_for_beatgrid_dist) return 0.0;
    const double length = d->get_d_offset_for_beatgrid_dist(s->decode_node, ext->controls.discon_quantize_val);
    // A grid without a BPM has no step: the loop and skip lengths fall back as without a grid.
    return std::isfinite(length) && length > 0.0 ? length : ODJ_DECK_UNGRIDDED_QUANTIZE_LENGTH;
}

}  // namespace odj_gen2

// The transport deck: the console's tempo clock. A motor runs a transport position in bars at the
// deck's BPM (times the sync factor); while it runs, each block of Clock Out carries a pulse train
// of `ppqn` pulses per quarter note, low for the first 30 % of each pulse period.
//
// Threads: the life cycle on the manager thread; the motor step and the pulse block on the audio
// thread inside the mix; the controls on the control thread; the sync operations on whichever
// thread changes sync. The pulse block and the motor step allocate nothing and take no lock.
#include "oxeldj/signal/deck/odj_xport_deck.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "oxeldj/signal/deck/odj_deck_generation.h"
#include "oxeldj/signal/deck/odj_deck_manager.h"
#include "oxeldj/system/odj_generation_profile.h"
#include "oxeldj/system/odj_rt_print.h"

namespace {

constexpr int kBlock = 512;
// The BPM at which the motor's pitch is 1.0.
constexpr double kReferenceBpm = 120.0;
// The slowest the motor turns: the lowest BPM at the lowest sync factor. A pitch of 0 would hold
// Clock Out at one level.
constexpr double kMinPitch = ODJ_XPORT_DECK_MIN_BPM * 0.5 / kReferenceBpm;
// Pulses per quarter note until the mixer configures the deck (its choice for an unknown type).
constexpr int kDefaultPpqn = 4;
// The transport position is kept below this many bars: a whole number of bars is a whole number
// of pulse periods for every ppqn, and a small position keeps its precision.
constexpr double kWrapBars = 1024.0;
// A nudge this small has died away; it is cleared before it turns subnormal on the audio thread.
constexpr double kNudgeRest = 1e-9;
constexpr double kNudgeDecay = 0.7;
constexpr double kNudgePerStep = 0.01;

odj_xport_deck_state_t *state_of(odj_deck_t *deck) { return static_cast<odj_xport_deck_state_t *>(deck->state); }

odj_deck_platter_motor_t &motor_of(odj_deck_t *deck) { return deck->controls.platter.motor; }

// ---- Sync operations ------------------------------------------------------------------------------------
void store_pitch(odj_deck_t *deck, double pitch) { motor_of(deck).pitch_setting = std::max(pitch, kMinPitch); }

// Every writer of set_bpm comes here: the BPM never drops below the floor, so the pitch derived
// from it is never 0.
void store_bpm(odj_deck_t *deck, double bpm, double factor) {
    odj_xport_deck_state_t *s = state_of(deck);
    s->set_bpm = std::max(bpm, ODJ_XPORT_DECK_MIN_BPM);
    store_pitch(deck, s->set_bpm * factor / kReferenceBpm);
}

// The sync factor is not applied here: a new sync BPM sets the pitch for the BPM alone.
void set_sync_bpm(odj_deck_t *deck, double bpm) {
    if (std::isfinite(bpm)) store_bpm(deck, bpm, 1.0);
}

void offset_sync_bpm(odj_deck_t *deck, double offset) {
    if (!std::isfinite(offset)) return;
    if (odj_generation_profile().trace.clock_deck_offset_bpm) odj_rt_printf("clock deck offset bpm: %1.4f\n", offset);
    store_bpm(deck, state_of(deck)->set_bpm + offset, 1.0);
}

void offset_pitch_setting(odj_deck_t *deck, double offset) {
    if (std::isfinite(offset)) store_pitch(deck, motor_of(deck).pitch_setting + offset);
}

void request_sync_mult(odj_deck_t *deck, float factor) {
    if (!std::isfinite(factor) || factor <= 0.0f) return;
    deck->sync_factor = factor;
    store_bpm(deck, state_of(deck)->set_bpm, factor);
}

double get_set_bpm(odj_deck_t *deck) { return state_of(deck)->set_bpm; }

// ---- Motor and pulses (audio thread) --------------------------------------------------------------------
void _update_platter_model_inputs(odj_deck_t *deck) {
    if (deck->status.load(std::memory_order_relaxed) < ODJ_DECK_STATUS_RUNNING) return;
    odj_deck_platter_motor_t &m = motor_of(deck);
    odj_relaxed<double> &nudge = deck->controls.platter.slip.instant_val;
    switch (m.state.load()) {
    case ODJ_PLATTER_MOTOR_RUN: {
        // A scrub step that lands between this read and the write of the decay is lost; the
        // encoder's next one is not.
        const double n = nudge;
        m.set_rate = m.pitch_setting.load();
        m.instant_rate = m.pitch_setting + n;
        nudge = std::fabs(n) < kNudgeRest ? 0.0 : n * kNudgeDecay;
        break;
    }
    case ODJ_PLATTER_MOTOR_IDLE: m.instant_rate = 0.0; break;
    default: break;
    }
}

// The position is counted in samples at pitch 1 and kept in [0, kWrapSamples): at pitch 1 it
// stays a whole number, so each pulse edge falls on its exact sample however long the clock runs.
constexpr double kWrapSamples = kWrapBars * ODJ_XPORT_DECK_BAR_SAMPLES;
// Samples at pitch 1 times ppqn: a pulse period is a quarter note in these units, whatever ppqn.
constexpr double kPeriodUnits = ODJ_XPORT_DECK_BAR_SAMPLES / 4.0;
constexpr double kLowUnits = 0.3 * kPeriodUnits;

double wrapped(double samples) {
    if (!std::isfinite(samples)) return 0.0;
    const double w = std::fmod(samples, kWrapSamples);
    return w < 0.0 ? w + kWrapSamples : w;
}

void pulse_block(void *context, odj_pipeline_node_t *data_pipe, int stereo) {
    auto *deck = static_cast<odj_deck_t *>(context);
    odj_xport_deck_state_t *s = state_of(deck);
    _update_platter_model_inputs(deck);
    if (deck->generation && deck->generation->xport_output) deck->generation->xport_output(deck);
    float *out = data_pipe ? odj_pipeline_node_get_data(data_pipe) : nullptr;
    const int channels = stereo > 0 ? 2 : 1;
    if (!motor_of(deck).enabled) {
        if (out) std::memset(out, 0, sizeof(float) * size_t(kBlock) * size_t(channels));
        return;
    }
    double rate = motor_of(deck).instant_rate;
    if (!std::isfinite(rate)) rate = 0.0;
    const double ppqn = s->ppqn > 0 ? double(s->ppqn) : double(kDefaultPpqn);
    const double start = wrapped(s->transport_d);
    bool low = s->meter_on;
    for (int i = 0; i < kBlock; ++i) {
        // From the block's start, not summed sample by sample: no rounding builds up in a block.
        double phase = std::fmod((start + rate * i) * ppqn, kPeriodUnits);
        if (phase < 0.0) phase += kPeriodUnits;
        low = phase < kLowUnits;
        if (out)
            for (int c = 0; c < channels; ++c) out[i * channels + c] = low ? 0.0f : 1.0f;
    }
    s->meter_on = low;
    const double end = wrapped(start + rate * kBlock);
    s->transport_d = end;
    s->transport_bg = end / ODJ_XPORT_DECK_BAR_SAMPLES;
}

// Clock In: the transport follows no outside clock.
void no_samples(void *, odj_pipeline_node_t *, int) {}

// ---- Controls (control thread) --------------------------------------------------------------------------
void scrub(odj_deck_t *deck, int steps) {
    if (!motor_of(deck).enabled) return;
    odj_relaxed<double> &nudge = deck->controls.platter.slip.instant_val;
    nudge = nudge + kNudgePerStep * steps;
}

void sync_mult(odj_deck_t *deck, int steps) {
    odj_xport_deck_state_t *s = state_of(deck);
    if (!deck->can_sync) return;
    int counter = s->sync_mult_ui_counter;
    const float factor = odj_deck_sync_mult_turn(&counter, deck->sync_factor, steps);
    s->sync_mult_ui_counter = counter;
    // Through the deck's operation: without one (the earlier generation's) the factor stays.
    if (factor > 0.0f && deck->request_sync_mult) deck->request_sync_mult(deck, factor);
}

// While sync is preferred but off, the first turn engages it at the transport's own BPM (the other
// decks follow at the next sync change); while it is on, the common BPM moves; else the deck's own.
void move_tempo(odj_deck_t *deck, int steps, double bpm_per_step) {
    odj_deck_manager_t *m = odj_deck_manager();
    if (m->sync.preferred && !m->sync.active && odj_deck_manager_can_activate_sync()) {
        m->sync.set_bpm = state_of(deck)->set_bpm.load();
        m->sync.locked = true;
        m->sync.active = true;
    } else if (m->sync.active) {
        odj_deck_manager_update_sync_bpm(bpm_per_step * steps);
    } else {
        offset_sync_bpm(deck, bpm_per_step * steps);
    }
}

void tempo(odj_deck_t *deck, int steps) { move_tempo(deck, steps, 1.0); }
void tempo_fine(odj_deck_t *deck, int steps) { move_tempo(deck, steps, 0.01); }

void play_pause(odj_deck_t *deck, int) {
    odj_xport_deck_toggle_motor(deck);
    odj_rt_printf("xport deck toggle play/pause: %1.3f\n", motor_of(deck).set_rate.load());
}

struct xport_control_row {
    odj_control_id_t id;
    void (*act)(odj_deck_t *deck, int steps);
};

// The transport's other ids (pause, cue, quantize) do nothing.
constexpr xport_control_row kControls[] = {
    {ODJ_DECK_XPORT_CONTROL_SCRUB, scrub},           {ODJ_DECK_XPORT_CONTROL_SYNC_MULT, sync_mult},
    {ODJ_DECK_XPORT_CONTROL_TEMPO, tempo},           {ODJ_DECK_XPORT_CONTROL_TEMPO_FINE, tempo_fine},
    {ODJ_DECK_XPORT_CONTROL_PLAY_PAUSE, play_pause},
};
static_assert([] {
    for (size_t i = 0; i < std::size(kControls); ++i) {
        const xport_control_row &r = kControls[i];
        if (r.id < ODJ_DECK_XPORT_CONTROL_SCRUB || r.id > ODJ_DECK_XPORT_CONTROL_QUANT_VAL || !r.act) return false;
        if (i > 0 && kControls[i - 1].id >= r.id) return false;
    }
    return true;
}());

void handle_controls(odj_deck_t *deck, const odj_control_event_t *event) {
    if (deck->status.load() != ODJ_DECK_STATUS_RUNNING) return;
    for (const xport_control_row &row : kControls)
        if (row.id == event->id) return row.act(deck, event->i_val);
}

// ---- Life cycle (manager thread) --------------------------------------------------------------------------
void start(odj_deck_t *deck) {
    state_of(deck)->sync_mult_ui_counter = 0;
    deck->handle_control_event.store(handle_controls, std::memory_order_release);
}

using threadless_state = odj_deck_threadless_state<odj_xport_deck_state_t>;

constexpr odj_deck_threadless_kind_t kKind = {start, threadless_state::stop, false};

void update_state(odj_deck_t *deck) { odj_deck_threadless_step(deck, &kKind); }

}  // namespace

odj_error_type_t odj_new_xport_deck(odj_deck_t *deck, void *, int) {
    if (!deck) return ODJ_ERROR_MISSING;
    if (const odj_error_type_t made = threadless_state::attach(deck); made != ODJ_ERROR_OKAY) return made;
    deck->update_state = update_state;
    deck->get_edge_data = pulse_block;
    deck->push_edge_data = no_samples;
    deck->update_platter_model = _update_platter_model_inputs;
    deck->set_sync_bpm = set_sync_bpm;
    deck->offset_sync_bpm = offset_sync_bpm;
    deck->offset_pitch_setting = offset_pitch_setting;
    // The earlier generation's transport has no sync multiplier: its factor stays 1.
    deck->request_sync_mult = odj_generation_profile().signal.deck_sync_multiplier ? request_sync_mult : nullptr;
    deck->get_set_bpm = get_set_bpm;
    state_of(deck)->ppqn = kDefaultPpqn;
    deck->sync_factor = 1.0;
    deck->can_sync = true;
    set_sync_bpm(deck, ODJ_XPORT_DECK_START_BPM);
    // A common BPM that is held already is the transport's at once.
    odj_deck_manager_t *m = odj_deck_manager();
    if (m->sync.preferred && m->sync.active && m->sync.locked && odj_deck_manager_can_activate_sync())
        set_sync_bpm(deck, m->sync.set_bpm);
    return ODJ_ERROR_OKAY;
}

void odj_xport_deck_reset_platter(odj_deck_t *) {}

odj_xport_deck_state_t *odj_xport_deck_state(odj_deck_t *deck) {
    return deck && deck->type == ODJ_DECK_TYPE_XPORT ? state_of(deck) : nullptr;
}

// The audio thread reads `enabled` first: the motor is set before it is switched on.
void odj_xport_deck_toggle_motor(odj_deck_t *deck) {
    if (!deck) return;
    odj_deck_platter_motor_t &m = motor_of(deck);
    if (m.enabled) {
        m.enabled = false;
        m.state = ODJ_PLATTER_MOTOR_IDLE;
    } else {
        m.set_rate = m.pitch_setting.load();
        m.state = ODJ_PLATTER_MOTOR_RUN;
        m.enabled = true;
    }
}

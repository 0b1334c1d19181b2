// The platter's input step (the motor's ramps, on the control update cycle) and output steps (the
// slip model and the heads, on the pipeline thread; the transport deck's on the audio thread).
// The stretcher belongs to the pipeline thread alone: the input step only asks for it.
#include "oxeldj/gen2/deck/odj_dj_deck_platter.h"

#include <cmath>

#include "oxeldj/gen2/deck/odj_deck_extension.h"
#include "oxeldj/signal/deck/odj_deck_control_state.h"
#include "oxeldj/signal/deck/odj_deck_generation.h"
#include "oxeldj/signal/pipeline/node/audio/tsm/odj_tsm_tempo_node.h"

namespace odj_gen2 {
namespace dj_deck_platter {
namespace {

constexpr double kTempoNudgeDecay = 0.9;

odj_deck_platter_t &platter_of(odj_deck_extension_t *ext) { return ext->controls.platter; }

// Samples the motor moves the head this cycle.
double motor_move(odj_deck_t *deck, const odj_deck_platter_t &p) {
    return p.motor.instant_rate * double(odj_dj_deck_block_frames(deck));
}

// A deck spooling down may leave the mixer once its platter has all but stopped.
void check_at_rest(odj_deck_t *deck, const odj_deck_platter_t &p) {
    if (deck->status.load() == ODJ_DECK_STATUS_WAIT_SPOOLDOWN && p.motor.instant_rate < ODJ_PLATTER_AT_REST_RATE)
        deck->safe_to_deinit = true;
}

// One step of the spring-mass-damper that pulls the needle back to the motor; the slip turns
// laminar once the needle has stayed within reach of the motor for longer than `slip_dwell`.
void spring_step(odj_deck_platter_t &p, double move) {
    odj_deck_platter_slip_t &slip = p.slip;
    const double gap = slip.set_val - slip.instant_val;
    slip.velocity += ((-slip.spring_k * gap - slip.damp_c * slip.velocity) / slip.mass) / slip.sim_duration;
    p.motor.head += move;
    slip.offset += move;
    const double x = slip.velocity / slip.sim_duration + gap;
    slip.instant_val = slip.set_val - x;
    if (std::fabs(x) > ODJ_PLATTER_SLIP_SETTLED)
        slip.sim_counter = 0;
    else
        slip.sim_counter += 1;
    if (slip.sim_counter > slip.slip_dwell) slip.state = ODJ_PLATTER_SLIP_TO_LAM;
}

void laminar_pitch_step(odj_deck_platter_t &p, double move) {
    p.motor.head += move;
    p.slip.set_val += move;
    p.slip.instant_val = p.slip.set_val;
    p.needle.head = p.slip.set_val + p.slip.offset;
}

// The needle follows the stretcher's read position.
void follow_stretcher(odj_deck_platter_t &p, odj_pipeline_node_t *tempo) {
    const double coord = odj_tsm_tempo_node_read_coord(tempo);
    p.slip.offset = 0.0;
    p.motor.head = p.slip.set_val = p.slip.instant_val = p.needle.head = coord;
}

// The stretcher takes over at the needle, at `rate`.
void start_key_lock(odj_deck_platter_t &p, odj_pipeline_node_t *tempo, double rate) {
    odj_restart_tsm_tempo_node(tempo, rate, p.needle.head);
    p.slip.state = ODJ_PLATTER_SLIP_LAMINAR_TEMPO;
}

}  // namespace
}  // namespace dj_deck_platter

void odj_deck_dj_init_transport(odj_deck_t *deck) {
    odj_deck_extension_t *ext = odj_deck_extension(deck);
    if (!ext) return;
    if (deck->type == ODJ_DECK_TYPE_XPORT) {
        ext->update_transport_outputs = odj_xport_deck_update_transport_outputs;
        return;
    }
    ext->update_transport_inputs = odj_dj_deck_update_transport_inputs;
    ext->update_transport_outputs = odj_dj_deck_update_transport_outputs;
}

void odj_dj_deck_reset_platter(odj_deck_platter_t *platter, double position) {
    odj_deck_platter_reset_heads(platter, position);
}

void odj_dj_deck_start_motor(odj_deck_platter_motor_t *motor) { odj_deck_platter_start_motor_ramp(motor); }

void odj_dj_deck_stop_motor(odj_deck_platter_motor_t *motor, bool spin_down) {
    if (!motor) return;
    motor->enabled = false;
    if (spin_down) {
        const odj_deck_platter_motor_state_t state = motor->state;
        if (state == ODJ_PLATTER_MOTOR_IDLE || state == ODJ_PLATTER_MOTOR_SPIN_DOWN) return;
        motor->cur_spin_down_cycle = 0;
        motor->state = ODJ_PLATTER_MOTOR_SPIN_DOWN;
        return;
    }
    motor->instant_rate = 0.0;
    motor->state = ODJ_PLATTER_MOTOR_IDLE;
}

void odj_dj_deck_update_transport_inputs(odj_deck_t *deck) {
    odj_deck_extension_t *ext = odj_deck_extension(deck);
    odj_dj_deck_state_t *s = odj_dj_deck_state(deck);
    // The status first: the manager thread makes the decode node before it moves the deck on, so
    // the node is read only once the status says it is there.
    if (!ext || !s || deck->status.load(std::memory_order_acquire) <= ODJ_DECK_STATUS_WAIT_THREAD_READY ||
        !s->decode_node)
        return;
    odj_deck_platter_motor_t &m = ext->controls.platter.motor;
    switch (m.state.load()) {
    case ODJ_PLATTER_MOTOR_IDLE: m.instant_rate = 0.0; break;
    case ODJ_PLATTER_MOTOR_SPIN_UP: {
        const int n = m.spin_up_cycle_count;
        if (n > 0) {
            const int k = m.cur_spin_up_cycle++;
            m.set_rate = m.pitch_setting.load();
            m.instant_rate = m.pitch_setting * double(k) / double(n);
            if (k + 1 < n) break;
        } else {
            m.instant_rate = m.set_rate.load();
        }
        m.cur_spin_up_cycle = 0;
        m.state = ODJ_PLATTER_MOTOR_RUN;
        if (s->tempo_tsm_enabled) {
            // The stretcher is the pipeline thread's: it sets it up at its next cycle.
            ext->key_lock_rate = m.pitch_setting.load();
            ext->key_lock_requested.store(true, std::memory_order_release);
        }
        break;
    }
    case ODJ_PLATTER_MOTOR_RUN:
        m.set_rate = m.pitch_setting.load();
        m.instant_rate = m.pitch_setting.load();
        break;
    case ODJ_PLATTER_MOTOR_SPIN_DOWN: {
        const int n = m.spin_down_cycle_count;
        if (n > 0) {
            const int k = m.cur_spin_down_cycle++;
            m.instant_rate = m.set_rate * (1.0 - double(k) / double(n));
            if (k + 1 < n) break;
        } else {
            m.instant_rate = m.set_rate.load();
        }
        m.cur_spin_down_cycle = 0;
        m.set_rate = 0.0;
        m.state = ODJ_PLATTER_MOTOR_IDLE;
        break;
    }
    }
}

void odj_dj_deck_update_transport_outputs(odj_deck_t *deck) {
    using namespace dj_deck_platter;
    odj_deck_extension_t *ext = odj_deck_extension(deck);
    odj_dj_deck_state_t *s = odj_dj_deck_state(deck);
    if (!ext || !s) return;
    odj_deck_platter_t &p = platter_of(ext);
    odj_pipeline_node_t *tempo = s->tsm_tempo_node;
    if (ext->key_lock_requested.exchange(false, std::memory_order_acquire))
        start_key_lock(p, tempo, ext->key_lock_rate);

    const double move = motor_move(deck, p);
    switch (p.slip.state.load()) {
    case ODJ_PLATTER_SLIP_SCRATCH:
    case ODJ_PLATTER_SLIP_NUDGE_PITCH:
        spring_step(p, move);
        p.needle.head = p.slip.instant_val + p.slip.offset;
        break;
    case ODJ_PLATTER_SLIP_NUDGE_TEMPO:
        p.slip.tempo_nudge_rate = p.slip.tempo_nudge_rate * kTempoNudgeDecay;
        p.slip.sim_counter += 1;
        if (p.slip.sim_counter > p.slip.slip_dwell) {
            p.slip.tempo_nudge_rate = 0.0;
            p.slip.state = ODJ_PLATTER_SLIP_LAMINAR_TEMPO;
        }
        follow_stretcher(p, tempo);
        break;
    case ODJ_PLATTER_SLIP_TO_LAM:
        if (p.motor.enabled && s->tempo_tsm_enabled)
            start_key_lock(p, tempo, p.motor.set_rate);
        else
            p.slip.state = ODJ_PLATTER_SLIP_LAMINAR_PITCH;
        break;
    case ODJ_PLATTER_SLIP_LAMINAR_PITCH: laminar_pitch_step(p, move); break;
    case ODJ_PLATTER_SLIP_LAMINAR_TEMPO: follow_stretcher(p, tempo); break;
    case ODJ_PLATTER_SLIP_TO_SCRATCH: break;
    }
    check_at_rest(deck, p);
}

void odj_xport_deck_update_transport_outputs(odj_deck_t *deck) {
    using namespace dj_deck_platter;
    odj_deck_extension_t *ext = odj_deck_extension(deck);
    if (!ext) return;
    odj_deck_platter_t &p = platter_of(ext);
    const double move = motor_move(deck, p);
    switch (p.slip.state.load()) {
    case ODJ_PLATTER_SLIP_NUDGE_PITCH: spring_step(p, move); break;
    case ODJ_PLATTER_SLIP_TO_LAM: p.slip.state = ODJ_PLATTER_SLIP_LAMINAR_PITCH; break;
    case ODJ_PLATTER_SLIP_LAMINAR_PITCH: laminar_pitch_step(p, move); break;
    default: break;
    }
    check_at_rest(deck, p);
}

odj_dj_deck_tsm_source_t odj_dj_deck_platter_source(odj_deck_platter_slip_state_t state) {
    return state == ODJ_PLATTER_SLIP_NUDGE_TEMPO || state == ODJ_PLATTER_SLIP_LAMINAR_TEMPO ? ODJ_DECK_TSM_SOURCE_TEMPO
                                                                                            : ODJ_DECK_TSM_SOURCE_PITCH;
}

}  // namespace odj_gen2

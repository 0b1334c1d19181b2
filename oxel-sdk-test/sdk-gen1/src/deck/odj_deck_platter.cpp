// The platter step of this generation's decks. Everything runs on the deck's pipeline thread, once
// per 256-frame cycle; the control thread only starts and stops the motor and gathers scrub steps.
// The stretcher is the pipeline thread's, so switching to it happens here too.
#include "oxeldj/gen1/deck/odj_deck_platter.h"

#include <algorithm>
#include <cmath>

#include "oxeldj/signal/deck/odj_deck_control_state.h"
#include "oxeldj/signal/deck/odj_dj_deck.h"
#include "oxeldj/signal/pipeline/node/audio/decode/odj_decode_node.h"
#include "oxeldj/signal/pipeline/node/audio/tsm/odj_tsm_tempo_node.h"

namespace odj_gen1 {
namespace deck_platter {
namespace {

constexpr double kTempoNudgeDecay = 0.9;

// The motor's ramps: the set rate follows the pitch setting, the instant rate climbs to it over
// the spin-up and falls from it over the spin-down. True when a spin-up has just ended.
bool motor_step(odj_deck_platter_motor_t &m) {
    switch (m.state.load()) {
    case ODJ_PLATTER_MOTOR_IDLE: m.instant_rate = 0.0; return false;
    case ODJ_PLATTER_MOTOR_SPIN_UP: {
        m.set_rate = m.pitch_setting.load();
        const int n = m.spin_up_cycle_count;
        if (n > 0) {
            m.cur_spin_up_cycle = std::min(m.cur_spin_up_cycle + 1, n);
            m.instant_rate = m.set_rate * double(m.cur_spin_up_cycle) / double(n);
            if (m.cur_spin_up_cycle < n) return false;
        } else {
            m.instant_rate = m.set_rate.load();
        }
        m.cur_spin_up_cycle = 0;
        m.state = ODJ_PLATTER_MOTOR_RUN;
        return true;
    }
    case ODJ_PLATTER_MOTOR_RUN:
        m.set_rate = m.pitch_setting.load();
        m.instant_rate = m.pitch_setting.load();
        return false;
    case ODJ_PLATTER_MOTOR_SPIN_DOWN: {
        const int n = m.spin_down_cycle_count;
        if (n > 0) {
            m.cur_spin_down_cycle = std::min(m.cur_spin_down_cycle + 1, n);
            m.instant_rate = m.set_rate * (1.0 - double(m.cur_spin_down_cycle) / double(n));
            if (m.cur_spin_down_cycle < n) return false;
        } else {
            m.instant_rate = m.set_rate.load();
        }
        m.cur_spin_down_cycle = 0;
        m.set_rate = 0.0;
        m.state = ODJ_PLATTER_MOTOR_IDLE;
        return false;
    }
    }
    return false;
}

// The stretcher takes over at the needle, at the motor's set rate.
void switch_to_stretching(odj_deck_platter_t &p, odj_pipeline_node_t *tempo) {
    odj_restart_tsm_tempo_node(tempo, p.motor.set_rate, p.needle.head);
    p.slip.state = ODJ_PLATTER_SLIP_LAMINAR_TEMPO;
}

// The needle goes where the stretcher reads next, and the slip's values are positions from there.
void follow_stretcher(odj_deck_platter_t &p, odj_pipeline_node_t *tempo) {
    odj_deck_reset_platter(&p, odj_tsm_tempo_node_read_coord(tempo));
}

// A scratch starts from where the needle is: the motor head there and the slip's values distances
// from it.
void begin_slip(odj_deck_platter_t &p, odj_deck_platter_slip_state_t state) {
    const odj_deck_platter_slip_state_t from = p.slip.state;
    if (from != ODJ_PLATTER_SLIP_SCRATCH && from != ODJ_PLATTER_SLIP_NUDGE_PITCH) {
        p.motor.head = p.needle.head;
        p.slip.set_val = p.slip.instant_val = 0.0;
        p.slip.velocity = 0.0;
    }
    p.slip.state = state;
}

void take_scrub(odj_deck_platter_t &p, int steps) {
    if (steps == 0) return;
    // With the motor running, a scrub nudges instead, unless the performer has it scratch always.
    begin_slip(p, p.motor.enabled && !p.scratch_override ? ODJ_PLATTER_SLIP_NUDGE_PITCH : ODJ_PLATTER_SLIP_SCRATCH);
    p.slip.set_val = std::clamp(p.slip.set_val + double(steps) * p.scratch_coeff, ODJ_DJ_DECK_SCRUB_LIMIT_MIN,
                                ODJ_DJ_DECK_SCRUB_LIMIT_MAX);
    p.slip.sim_counter = 0;
}

// One step of the spring-mass-damper between where the needle is asked to be and where it is.
void spring_step(odj_deck_platter_t &p, double distance) {
    odj_deck_platter_slip_t &slip = p.slip;
    p.motor.head += distance;
    double x = slip.set_val - slip.instant_val;
    const double a = (-slip.spring_k * x - slip.damp_c * slip.velocity) / slip.mass;
    slip.velocity += a / slip.sim_duration;
    x += slip.velocity / slip.sim_duration;
    slip.instant_val = slip.set_val - x;
    if (std::fabs(x) > ODJ_PLATTER_SLIP_SETTLED)
        slip.sim_counter = 0;
    else
        slip.sim_counter += 1;
    p.needle.head = p.motor.head + slip.instant_val;
    if (slip.sim_counter > slip.slip_dwell) {
        // Laminar from here: the motor and the slip's values stand at the needle.
        p.motor.head = slip.set_val = slip.instant_val = p.needle.head;
        slip.velocity = 0.0;
        slip.state = ODJ_PLATTER_SLIP_TO_LAM;
    }
}

void publish(odj_deck_t &g) {
    const odj_deck_platter_t &p = g.controls.platter;
    odj_deck_platter_publish(&g.readout, {
                                             .needle_head = p.needle.head,
                                             .motor_head = p.motor.head,
                                             .slip_offset = p.slip.offset,
                                             .slip_instant_val = p.slip.instant_val,
                                             .slip_set_val = p.slip.set_val,
                                             .instant_rate = p.motor.instant_rate,
                                             .motor_state = int(p.motor.state.load()),
                                             .slip_state = int(p.slip.state.load()),
                                         });
}

}  // namespace
}  // namespace deck_platter

void odj_deck_reset_platter(odj_deck_platter_t *platter, double position) {
    odj_deck_platter_reset_heads(platter, position);
}

void odj_deck_platter_start_motor(odj_deck_platter_motor_t *motor) { odj_deck_platter_start_motor_ramp(motor); }

void odj_deck_platter_stop_motor(odj_deck_platter_motor_t *motor, bool spin_down) {
    if (!motor) return;
    motor->enabled = false;
    const odj_deck_platter_motor_state_t state = motor->state;
    if (state == ODJ_PLATTER_MOTOR_IDLE || state == ODJ_PLATTER_MOTOR_SPIN_DOWN) return;
    motor->cur_spin_down_cycle = 0;
    motor->state = spin_down ? ODJ_PLATTER_MOTOR_SPIN_DOWN : ODJ_PLATTER_MOTOR_IDLE;
    if (!spin_down) motor->set_rate = 0.0;
}

void odj_deck_platter_scrub(::odj_deck_t *deck, int steps) {
    if (odj_deck_t *g = odj_deck_gen1(deck)) g->controls.scrub_steps.fetch_add(steps, std::memory_order_relaxed);
}

void odj_deck_update_transport(::odj_deck_t *deck) {
    using namespace deck_platter;
    odj_deck_t *g = odj_deck_gen1(deck);
    odj_dj_deck_state_t *s = odj_dj_deck_state(deck);
    if (!g || !s || !s->decode_node) return;
    odj_deck_platter_t &p = g->controls.platter;
    odj_pipeline_node_t *tempo = s->tsm_tempo_node;

    take_scrub(p, g->controls.scrub_steps.exchange(0, std::memory_order_relaxed));
    if (motor_step(p.motor) && s->tempo_tsm_enabled) switch_to_stretching(p, tempo);
    const double f = p.motor.instant_rate * double(ODJ_DECK_BLOCK_FRAMES);

    switch (p.slip.state.load()) {
    case ODJ_PLATTER_SLIP_SCRATCH:
    case ODJ_PLATTER_SLIP_NUDGE_PITCH: spring_step(p, f); break;
    case ODJ_PLATTER_SLIP_NUDGE_TEMPO:
        p.slip.tempo_nudge_rate *= kTempoNudgeDecay;
        if (++p.slip.sim_counter > p.slip.slip_dwell) {
            p.slip.tempo_nudge_rate = 0.0;
            p.slip.state = ODJ_PLATTER_SLIP_LAMINAR_TEMPO;
        }
        follow_stretcher(p, tempo);
        break;
    case ODJ_PLATTER_SLIP_TO_LAM:
        if (p.motor.enabled && s->tempo_tsm_enabled)
            switch_to_stretching(p, tempo);
        else
            p.slip.state = ODJ_PLATTER_SLIP_LAMINAR_PITCH;
        break;
    case ODJ_PLATTER_SLIP_LAMINAR_PITCH:
        p.motor.head += f;
        p.slip.set_val += f;
        p.slip.instant_val = p.slip.set_val;
        p.needle.head = p.slip.set_val;
        break;
    case ODJ_PLATTER_SLIP_LAMINAR_TEMPO: follow_stretcher(p, tempo); break;
    case ODJ_PLATTER_SLIP_TO_SCRATCH: break;
    }
    if (deck->status.load() == ODJ_DECK_STATUS_WAIT_SPOOLDOWN && p.motor.instant_rate < ODJ_PLATTER_AT_REST_RATE)
        deck->safe_to_deinit = true;
    publish(*g);
}

odj_dj_deck_tsm_source_t odj_deck_platter_source(odj_deck_platter_slip_state_t state) {
    return state == ODJ_PLATTER_SLIP_NUDGE_TEMPO || state == ODJ_PLATTER_SLIP_LAMINAR_TEMPO ? ODJ_DECK_TSM_SOURCE_TEMPO
                                                                                            : ODJ_DECK_TSM_SOURCE_PITCH;
}

}  // namespace odj_gen1

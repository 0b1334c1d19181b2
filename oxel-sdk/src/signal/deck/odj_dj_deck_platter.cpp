// The DJ deck's virtual platter: the request ring, the end-of-song stop, the motor, the slip model
// with its hand-over to laminar motion, hyperscrub and the scrub and anti-pop fades.
#include "oxeldj/signal/deck/odj_dj_deck_platter.h"

#include <algorithm>
#include <cmath>

#include "oxeldj/signal/deck/odj_dj_deck.h"
#include "oxeldj/signal/pipeline/node/audio/decode/odj_decode_node.h"

namespace {

constexpr double kBlock = ODJ_DJ_DECK_BLOCK_FRAMES;
constexpr int kSlots = ODJ_DECK_PLATTER_REQUEST_SLOTS;
// A block whose rate differs from the previous one by no more than this counts as calm.
constexpr double kCalmRateChange = 4.0;
constexpr double kNudgeDecay = 0.9;
// Below this many samples per block the deck is at rest and may leave the mixer.
constexpr double kRestSamples = 1.0;
// Scratches that are not plain scrubs stay a little inside the hyperscrub threshold.
constexpr double kAltScratchReach = 0.8;

constexpr float kAntipopEngageSamples = 10.0f;
constexpr float kAntipopLowpass = 0.23f;
constexpr float kAntipopSlewLimit = 0.11f;
constexpr double kScrubFadeStart = 0.7;
constexpr double kScrubFadeComplete = 0.9;
constexpr double kHyperscrubExit = 0.95;
constexpr double kHyperscrubReentry = 0.7;

odj_deck_platter_t &platter_of(odj_deck_t *deck) { return deck->controls.platter; }

// Asks the pipeline cycle for a change of source; a change to the source already playing is
// dropped, so a repeated start does not realign a running stretcher.
void request_source(odj_deck_t *deck, odj_dj_deck_tsm_tx_req_t to, odj_dj_deck_platter_motion_t &motion) {
    odj_dj_deck_state_t *s = odj_dj_deck_state(deck);
    if (!s) return;
    const odj_dj_deck_tsm_source_t target =
        to == ODJ_DECK_TSM_TX_TO_TEMPO ? ODJ_DECK_TSM_SOURCE_TEMPO : ODJ_DECK_TSM_SOURCE_PITCH;
    motion.source_requested = true;
    motion.source_request = s->tsm_source == target ? ODJ_DECK_TSM_TX_NONE : to;
}

void request_tempo_if_allowed(odj_deck_t *deck, odj_dj_deck_platter_motion_t &motion) {
    odj_dj_deck_state_t *s = odj_dj_deck_state(deck);
    if (s && s->tempo_tsm_enabled) request_source(deck, ODJ_DECK_TSM_TX_TO_TEMPO, motion);
}

bool head_before_end(odj_deck_t *deck, double head) { return head < odj_dj_deck_song_length(deck); }

// A scrub may not push further past the song's start (backwards) or its end (forwards).
bool scrub_within_song(odj_deck_t *deck, double head, int direction) {
    if (direction < 0 && head < 0.0) return false;
    if (direction > 0 && head > odj_dj_deck_song_length(deck)) return false;
    return true;
}

bool scratch_mode(const odj_deck_platter_t &p) { return !p.motor.enabled || p.scratch_override; }

// Hands the head from laminar motion to the spring. The spring is put in its steady state for
// the motion of the last block, so the head carries on exactly as it went; an offset or velocity
// left from an earlier slip would otherwise throw the head forward or brake it.
void enter_slip(odj_deck_platter_t &p) {
    odj_deck_platter_slip_t &slip = p.slip;
    if (slip.state == ODJ_PLATTER_MODE_LAMINAR) {
        const double dt = 1.0 / slip.sim_duration;
        const double move = p.head_move_samps;
        slip.velocity = -move / dt;
        // The target leads the head so that the spring pulls as hard as the damping brakes:
        // k (lead + move) = c move / dt.
        p.slip_input_head = p.internal_instant_head + move * (slip.damp_c / (dt * slip.spring_k) - 1.0);
        slip.tempo_nudge_rate = 0.0;
    }
    slip.state = ODJ_PLATTER_MODE_SLIP;
    slip.sim_counter = 0.0;
}

// Scratching over a running motor plays through the varispeed, which follows the head's bends.
void scratch_on_varispeed(odj_deck_t *deck, odj_dj_deck_platter_motion_t &motion) {
    odj_dj_deck_state_t *s = odj_dj_deck_state(deck);
    if (platter_of(deck).motor.enabled && s && !s->slo_coder) request_source(deck, ODJ_DECK_TSM_TX_TO_PITCH, motion);
}

// A scrub that bends the head: input to the spring, clamped to `reach` samples waiting.
void scratch(odj_deck_t *deck, double samples, double reach, odj_dj_deck_platter_motion_t &motion) {
    odj_deck_platter_t &p = platter_of(deck);
    enter_slip(p);
    p.slip_input_samps = std::clamp(p.slip_input_samps + samples, -reach, reach);
    scratch_on_varispeed(deck, motion);
}

void hyperscrub(odj_deck_t *deck, double samples, odj_dj_deck_platter_motion_t &motion) {
    odj_deck_platter_t &p = platter_of(deck);
    enter_slip(p);
    p.slip_input_samps = samples;
    p.hyperscrub.ui_rate = float(std::fabs(samples));
    scratch_on_varispeed(deck, motion);
}

void nudge(odj_deck_t *deck, int steps) {
    odj_deck_platter_t &p = platter_of(deck);
    enter_slip(p);
    const double samples = steps * p.nudge_coeff;
    p.slip.tempo_nudge_rate = p.slip.tempo_nudge_rate + samples;
    p.slip_input_samps += samples;
}

void perform_request(odj_deck_t *deck, const odj_deck_control_platter_request_t &req,
                     odj_dj_deck_platter_motion_t &motion) {
    odj_deck_platter_t &p = platter_of(deck);
    const int n = req.event_i_val;
    const double head = odj_dj_deck_head_origin(deck);
    const double exit = p.hyperscrub.exit_thresh;
    switch (req.type) {
    case ODJ_DECK_PLATTER_REQUEST_START_MOTOR:
        if (head_before_end(deck, head)) odj_dj_deck_platter_start_motor(deck, req.spin_up, &motion);
        break;
    case ODJ_DECK_PLATTER_REQUEST_STOP_MOTOR:
        if (p.motor.enabled) odj_dj_deck_platter_stop_motor(deck, req.spin_down, &motion);
        break;
    case ODJ_DECK_PLATTER_REQUEST_TOGGLE_MOTOR:
        if (p.motor.enabled)
            odj_dj_deck_platter_stop_motor(deck, req.spin_down, &motion);
        else if (head_before_end(deck, head))
            odj_dj_deck_platter_start_motor(deck, req.spin_up, &motion);
        break;
    case ODJ_DECK_PLATTER_REQUEST_SCRUB:
        if (!scratch_mode(p))
            nudge(deck, n);
        else if (scrub_within_song(deck, head, n))
            scratch(deck, n * p.scratch_coeff, exit, motion);
        break;
    case ODJ_DECK_PLATTER_REQUEST_SCRUB_ALT_0:
        if (scratch_mode(p) && scrub_within_song(deck, head, n))
            scratch(deck, n * p.scratch_coeff, kAltScratchReach * exit, motion);
        break;
    case ODJ_DECK_PLATTER_REQUEST_SCRUB_ALT_1:
        if (odj_dj_deck_loop_is_enabled(deck))
            scratch(deck, n * p.scratch_coeff, kAltScratchReach * exit, motion);
        else
            hyperscrub(deck, n * double(p.hyperscrub_coeff), motion);
        break;
    }
}

// The pipeline thread's side of the ring: every published slot from the read index on, in the
// order the writer filled them. At most one lap per block, so a busy writer cannot hold it.
void perform_requests(odj_deck_t *deck, odj_dj_deck_platter_motion_t &motion) {
    for (int n = 0; n < kSlots; ++n) {
        odj_deck_control_platter_request_t &slot = deck->platter_reqs[deck->platter_req_read_index];
        if (slot.phase.load(std::memory_order_acquire) != ODJ_DECK_PLATTER_REQUEST_PHASE_NEW) return;
        perform_request(deck, slot, motion);
        // Release: the writer reuses the slot only after this block's reads of it.
        slot.phase.store(ODJ_DECK_PLATTER_REQUEST_PHASE_RECEIVED, std::memory_order_release);
        deck->platter_req_read_index = (deck->platter_req_read_index + 1) % kSlots;
    }
}

void enter_run(odj_deck_t *deck, odj_dj_deck_platter_motion_t &motion) {
    odj_deck_platter_motor_t &m = platter_of(deck).motor;
    m.state = ODJ_PLATTER_MOTOR_RUN;
    request_tempo_if_allowed(deck, motion);
}

// The motor's speed for this block (1.0 = the song's own speed).
double run_motor(odj_deck_t *deck, odj_dj_deck_platter_motion_t &motion) {
    odj_deck_platter_motor_t &m = platter_of(deck).motor;
    double v = 0.0;
    switch (m.state) {
    case ODJ_PLATTER_MOTOR_IDLE: break;
    case ODJ_PLATTER_MOTOR_SPIN_UP:
        if (m.spin_up_cycle_count <= 0) {
            v = m.set_rate;
            enter_run(deck, motion);
        } else {
            m.cur_spin_up_cycle = std::min(m.cur_spin_up_cycle + 1, m.spin_up_cycle_count);
            v = m.pitch_setting * double(m.cur_spin_up_cycle) / m.spin_up_cycle_count;
            if (m.cur_spin_up_cycle >= m.spin_up_cycle_count) enter_run(deck, motion);
        }
        break;
    case ODJ_PLATTER_MOTOR_RUN:
        m.set_rate = m.pitch_setting;
        v = m.set_rate;
        break;
    case ODJ_PLATTER_MOTOR_SPIN_DOWN:
        if (m.spin_down_cycle_count > 0) {
            m.cur_spin_down_cycle = std::min(m.cur_spin_down_cycle + 1, m.spin_down_cycle_count);
            v = m.set_rate * (1.0 - double(m.cur_spin_down_cycle) / m.spin_down_cycle_count);
        }
        if (m.cur_spin_down_cycle >= m.spin_down_cycle_count) {
            v = 0.0;
            m.set_rate = 0.0;
            m.state = ODJ_PLATTER_MOTOR_IDLE;
        }
        break;
    }
    m.instant_rate = v;
    m.instant_val = kBlock * v;
    return v;
}

void set_head_move(odj_deck_platter_t &p, double samples) {
    p.last_head_move_rate = p.head_move_rate;
    p.head_move_samps = samples;
    p.head_move_rate = samples / kBlock;
}

// The spring-mass-damper: the head follows the target, and the platter turns laminar once the
// motion has been calm for longer than the dwell.
void run_slip(odj_deck_t *deck, double v, odj_dj_deck_platter_motion_t &motion) {
    odj_deck_platter_t &p = platter_of(deck);
    odj_deck_platter_slip_t &slip = p.slip;
    const double dt = 1.0 / slip.sim_duration;
    const double target = p.slip_input_head + p.slip_input_samps + kBlock * v;
    p.slip_input_samps = 0.0;
    p.slip_input_head = target;

    const double h = p.internal_instant_head;
    slip.velocity += dt * (-slip.spring_k * (target - h) - slip.damp_c * slip.velocity) / slip.mass;
    const double head = h - dt * slip.velocity;
    p.internal_instant_head_prev = h;
    p.internal_instant_head = head;

    p.slip.tempo_nudge_rate = p.slip.tempo_nudge_rate * kNudgeDecay;
    set_head_move(p, p.slip.tempo_nudge_rate + (head - h));

    if (std::fabs(p.head_move_rate - p.last_head_move_rate) > kCalmRateChange) {
        slip.sim_counter = 0.0;
    } else if (slip.sim_counter > slip.slip_dwell) {
        slip.state = ODJ_PLATTER_MODE_LAMINAR;
        if (p.motor.enabled) request_tempo_if_allowed(deck, motion);
    } else {
        slip.sim_counter += 1.0;
    }
}

void run_laminar(odj_deck_platter_t &p, double v) {
    p.slip.tempo_nudge_rate = 0.0;
    p.slip_input_head += kBlock * v;
    p.internal_instant_head_prev = p.internal_instant_head;
    p.internal_instant_head += kBlock * v;
    set_head_move(p, kBlock * v);
}

void update_hyperscrub(odj_deck_platter_t &p) {
    odj_deck_platter_hyperscrub_t &hs = p.hyperscrub;
    const double m = std::fabs(p.head_move_samps);
    if (hs.state == ODJ_DECK_HYPERSCRUB_INACTIVE && m > hs.exit_thresh)
        hs.state = ODJ_DECK_HYPERSCRUB_ACTIVE;
    else if (hs.state == ODJ_DECK_HYPERSCRUB_ACTIVE && m < hs.reentry_thresh)
        hs.state = ODJ_DECK_HYPERSCRUB_INACTIVE;
}

// The size of the first channel's sample at the head (0 when the head lies outside the window).
double level_at_head(odj_deck_t *deck) {
    odj_dj_deck_state_t *s = odj_dj_deck_state(deck);
    odj_decode_node_state_t *d = s ? odj_decode_node_state(s->decode_node) : nullptr;
    if (!d || !d->out_buffer) return 0.0;
    const int32_t i = d->head.buf_i;
    if (i < 0 || uint32_t(i) >= d->win_sample_count) return 0.0;
    return std::fabs(d->out_buffer[size_t(i) * size_t(d->channel_count)]);
}

}  // namespace

// ---- Requests ---------------------------------------------------------------------------------------

odj_deck_control_platter_request_t *odj_dj_deck_new_platter_request(odj_deck_t *deck) {
    odj_deck_control_platter_request_t &slot = deck->platter_reqs[deck->platter_req_write_index];
    // Acquire: the reader's last reads of a RECEIVED slot come before it is cleared here.
    if (slot.phase.load(std::memory_order_acquire) == ODJ_DECK_PLATTER_REQUEST_PHASE_NEW) return nullptr;
    slot.phase.store(ODJ_DECK_PLATTER_REQUEST_PHASE_NONE, std::memory_order_relaxed);
    slot.type = ODJ_DECK_PLATTER_REQUEST_START_MOTOR;
    slot.spin_up = false;
    slot.spin_down = false;
    slot.event_i_val = 0;
    slot.target_coord = 0.0;
    slot.coord = ODJ_ADDR_COORD_ORIGIN;
    deck->platter_req_write_index = (deck->platter_req_write_index + 1) % kSlots;
    return &slot;
}

void odj_dj_deck_publish_platter_request(odj_deck_control_platter_request_t *request) {
    request->phase.store(ODJ_DECK_PLATTER_REQUEST_PHASE_NEW, std::memory_order_release);
}

bool odj_dj_deck_post_platter_request(odj_deck_t *deck, odj_deck_control_platter_request_type_t type, bool spin_up,
                                      bool spin_down, int steps) {
    odj_deck_control_platter_request_t *req = odj_dj_deck_new_platter_request(deck);
    if (!req) return false;
    req->type = type;
    req->spin_up = spin_up;
    req->spin_down = spin_down;
    req->event_i_val = steps;
    odj_dj_deck_publish_platter_request(req);
    return true;
}

// ---- The audio thread ---------------------------------------------------------------------------------

void odj_dj_deck_update_platter_req(odj_deck_t *deck) {
    if (!platter_of(deck).motor.enabled || odj_dj_deck_loop_is_enabled(deck)) return;
    if (odj_dj_deck_published_head_origin(deck) > odj_dj_deck_song_length(deck))
        deck->platter_end_of_song_stop.store(true, std::memory_order_release);
}

// ---- The pipeline thread ------------------------------------------------------------------------------

void odj_dj_deck_platter_configure(odj_deck_t *deck, bool antipop_enabled, double window_samples) {
    odj_deck_platter_t &p = platter_of(deck);
    p.antipop.enabled = antipop_enabled;
    p.antipop.engage_thresh = kAntipopEngageSamples;
    p.antipop.lowpass_val = kAntipopLowpass;
    p.antipop.slew_limit = kAntipopSlewLimit;
    p.scrub_fade.fade_start_rate = float(kScrubFadeStart * window_samples);
    p.scrub_fade.fade_complete_rate = float(kScrubFadeComplete * window_samples);
    p.scrub_fade.start_fade_val = 1.0f;
    p.scrub_fade.end_fade_val = 1.0f;
    p.hyperscrub.exit_thresh = float(kHyperscrubExit * window_samples);
    p.hyperscrub.reentry_thresh = float(kHyperscrubReentry * window_samples);
}

odj_dj_deck_platter_motion_t odj_dj_deck_platter_step(odj_deck_t *deck) {
    odj_dj_deck_platter_motion_t motion{};
    odj_deck_platter_t &p = platter_of(deck);
    // The song ran out while playing: a stop with spin-down, ahead of this block's requests.
    if (deck->platter_end_of_song_stop.exchange(false, std::memory_order_acq_rel) && p.motor.enabled)
        odj_dj_deck_platter_stop_motor(deck, true, &motion);
    perform_requests(deck, motion);

    const double v = run_motor(deck, motion);
    if (p.slip.state == ODJ_PLATTER_MODE_SLIP)
        run_slip(deck, v, motion);
    else
        run_laminar(p, v);
    update_hyperscrub(p);

    motion.at_rest =
        deck->status.load() == ODJ_DECK_STATUS_WAIT_SPOOLDOWN && std::fabs(p.head_move_samps) < kRestSamples;
    motion.head_move_samps = p.head_move_samps;
    motion.rate = p.head_move_rate;
    motion.hyperscrub = odj_dj_deck_platter_is_hyperscrubbing(deck);
    return motion;
}

void odj_dj_deck_platter_start_motor(odj_deck_t *deck, bool spin_up, odj_dj_deck_platter_motion_t *motion) {
    odj_deck_platter_motor_t &m = platter_of(deck).motor;
    m.enabled = true;
    m.set_rate = m.pitch_setting;
    m.state = ODJ_PLATTER_MOTOR_SPIN_UP;
    m.cur_spin_up_cycle = spin_up ? 0 : m.spin_up_cycle_count;
    request_source(deck, ODJ_DECK_TSM_TX_TO_PITCH, *motion);
}

void odj_dj_deck_platter_stop_motor(odj_deck_t *deck, bool spin_down, odj_dj_deck_platter_motion_t *motion) {
    odj_deck_platter_t &p = platter_of(deck);
    odj_dj_deck_state_t *s = odj_dj_deck_state(deck);
    // Only a stretcher that has been playing has a read position to take over from.
    if (s && p.slip.state == ODJ_PLATTER_MODE_LAMINAR && s->tsm_source == ODJ_DECK_TSM_SOURCE_TEMPO)
        motion->varispeed_from_stretcher = true;
    p.motor.enabled = false;
    p.motor.state = ODJ_PLATTER_MOTOR_SPIN_DOWN;
    p.motor.cur_spin_down_cycle = spin_down ? 0 : p.motor.spin_down_cycle_count;
    p.slip.state = ODJ_PLATTER_MODE_LAMINAR;
    request_source(deck, ODJ_DECK_TSM_TX_TO_PITCH, *motion);
}

void odj_dj_deck_platter_update_scrub_fade(odj_deck_t *deck) {
    odj_deck_platter_t &p = platter_of(deck);
    odj_deck_platter_scrub_fade_t &f = p.scrub_fade;
    const double m = std::fabs(p.head_move_samps);
    // The block always starts at the gain the previous one ended on, so the gain never steps.
    f.start_fade_val = f.end_fade_val;
    if (p.slip.state != ODJ_PLATTER_MODE_SLIP || m < f.fade_start_rate)
        f.end_fade_val = 1.0f;
    else if (m > f.fade_complete_rate)
        f.end_fade_val = 0.0f;
    else
        f.end_fade_val = float(1.0 - (m - f.fade_start_rate) / (double(f.fade_complete_rate) - f.fade_start_rate));
}

void odj_dj_deck_platter_update_antipop(odj_deck_t *deck) {
    odj_deck_platter_t &p = platter_of(deck);
    odj_deck_platter_antipop_t &a = p.antipop;
    a.start_fade_val = a.end_fade_val;
    if (!a.enabled) {
        a.start_fade_val = 1.0f;
        a.end_fade_val = 1.0f;
        return;
    }
    double end;
    if (std::fabs(p.head_move_samps) > a.engage_thresh) {
        a.tracking_val *= a.lowpass_val;
        end = 1.0 - a.tracking_val;
    } else {
        // Nearly at rest the varispeed holds one sample: follow its level and fade it out, so a
        // held offset does not sound as a step when the platter moves off again.
        const double c = level_at_head(deck);
        a.tracking_val += a.lowpass_val * (c - a.tracking_val);
        end = c - a.tracking_val;
    }
    a.end_fade_val = float(std::clamp(end, 0.0, 1.0));
}

void odj_dj_deck_platter_reset_antipop(odj_deck_t *deck) {
    odj_deck_platter_antipop_t &a = platter_of(deck).antipop;
    a.start_fade_val = 0.0f;
    a.end_fade_val = 0.0f;
    a.tracking_val = level_at_head(deck);
}

// ---- Queries ----------------------------------------------------------------------------------------

bool odj_dj_deck_platter_is_playing(odj_deck_t *deck) { return platter_of(deck).motor.enabled; }

bool odj_dj_deck_platter_can_nudge(odj_deck_t *deck) { return odj_dj_deck_platter_is_playing(deck); }

bool odj_dj_deck_platter_can_play(odj_deck_t *deck) {
    return head_before_end(deck, odj_dj_deck_published_head_origin(deck));
}

bool odj_dj_deck_platter_can_scrub(odj_deck_t *deck, int direction) {
    return scratch_mode(platter_of(deck)) &&
           scrub_within_song(deck, odj_dj_deck_published_head_origin(deck), direction);
}

bool odj_dj_deck_platter_is_hyperscrubbing(odj_deck_t *deck) {
    const odj_deck_platter_t &p = platter_of(deck);
    return p.slip.state == ODJ_PLATTER_MODE_SLIP && p.hyperscrub.state == ODJ_DECK_HYPERSCRUB_ACTIVE;
}

double odj_dj_deck_platter_tempo_nudge_rate(odj_deck_t *deck) {
    return deck ? deck->controls.platter.slip.tempo_nudge_rate.load() : 0.0;
}

// ---- The UI thread ------------------------------------------------------------------------------------
void odj_dj_deck_set_scratch_coeff(odj_deck_t *deck, double coeff) {
    if (deck) deck->controls.platter.scratch_coeff = coeff;
}

float odj_dj_deck_take_hyperscrub_step(odj_deck_t *deck) {
    if (!deck) return 0.0f;
    odj_relaxed<float> &step = deck->controls.platter.hyperscrub.ui_rate;
    // A step the pipeline thread stores between the two is overwritten: the next one follows a
    // block later, and the view only widens its zoom by the steps it sees.
    const float taken = step.load();
    if (taken != 0.0f) step = 0.0f;
    return taken;
}

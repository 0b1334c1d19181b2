// The DJ deck's command slot and its cue point, hot cue and skip commands, with the jumps they make.
#include "oxeldj/signal/deck/odj_dj_deck_commands.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "oxeldj/controls/odj_control_map.h"
#include "oxeldj/signal/deck/odj_dj_deck.h"
#include "oxeldj/signal/deck/odj_dj_deck_platter.h"
#include "oxeldj/signal/math/odj_signal_math.h"
#include "oxeldj/signal/pipeline/node/audio/decode/odj_decode_node.h"
#include "oxeldj/system/odj_rt_print.h"

namespace {

// A playing jump departs this far ahead of the head, so the decode window has the landing ready.
constexpr double kJumpLead = 300.0;
// The skip distance without a grid.
constexpr double kUnquantizedSkip = 7000.0;
// The skip lengths in grid units: a quarter, half and whole beat.
constexpr double kSkipLengths[] = {0.0625, 0.125, 0.25};

bool valid_kind(odj_deck_control_command_request_state_t kind) {
    return kind >= 0 && kind < ODJ_DECK_COMMAND_REQUEST_COUNT;
}

odj_library_performance_t *performance(odj_deck_t *deck) {
    odj_dj_deck_state_t *s = odj_dj_deck_state(deck);
    return s && s->song ? s->song->performance : nullptr;
}

int cue_count(odj_deck_t *deck) {
    const odj_library_performance_t *p = performance(deck);
    return p && p->cuepoints ? p->cuepoint_count : 0;
}

// Cue point n's sample; false when the song has no such cue point.
bool cue_sample(odj_deck_t *deck, int n, double *sample) {
    const odj_library_performance_t *p = performance(deck);
    if (n < 0 || n >= cue_count(deck) || !p->cuepoints[n]) return false;
    *sample = static_cast<double>(p->cuepoints[n]->sample);
    return true;
}

// The current cue point's sample, the song's start without one.
double current_cue_sample(odj_deck_t *deck) {
    const odj_library_performance_t *p = performance(deck);
    double sample = 0.0;
    if (p && !cue_sample(deck, p->current_cuepoint, &sample)) sample = 0.0;
    return sample;
}

// Whether a stopped deck may be parked at `dest`: a cue point past the song's end (a damaged row, a
// file replaced by a shorter one) has nothing to land on, and a deck parked there refuses to play.
bool can_park_at(odj_deck_t *deck, double dest) {
    const double length = odj_dj_deck_song_length(deck);
    return dest >= 0.0 && (length <= 0.0 || dest < length);
}

// The pipeline cycle resets the head there after this block and stops the motor.
void reset_to(odj_deck_t *deck, double dest) {
    if (!can_park_at(deck, dest)) return;
    odj_deck_control_cue_state_t &cue = deck->controls.cue_state;
    cue.dest_origin_d = dest;
    cue.reset_pending = true;
}

// A cue point or hot cue: a stopped deck resets there, a playing one skips there on the grid.
void go_to_cue(odj_deck_t *deck, double sample) {
    if (!odj_dj_deck_platter_is_playing(deck)) {
        reset_to(deck, sample);
        return;
    }
    double departure = 0.0;
    if (odj_dj_deck_quantized_departure(deck, &departure)) odj_dj_deck_jump(deck, departure, sample, false);
}

// Brings a position into the loop, however far outside it lies; the loop's end is its start.
double wrap_into_loop(double pos, double start, double end) {
    const double len = end - start;
    if (!(len > 0.0) || (pos >= start && pos < end)) return pos;
    double into = std::fmod(pos - start, len);
    if (into < 0.0) into += len;
    return start + into;
}

void toggle_loop(odj_deck_t *deck) {
    if (odj_dj_deck_loop_is_enabled(deck)) {
        odj_dj_deck_disable_loop(deck);
    } else {
        odj_dj_deck_new_loop(deck);
    }
    // The page follows the loop as it now is (a new loop may not have fitted). The map switch is
    // the UI thread's work; this thread only asks for it.
    const bool on = odj_dj_deck_loop_is_enabled(deck);
    switch (deck->station) {
    case ODJ_DECK_STATION_1:
        odj_request_control_map(on ? ODJ_CONTROL_MAP_STATION_1_LOOP_ON : ODJ_CONTROL_MAP_STATION_1_LOOP_OFF);
        break;
    case ODJ_DECK_STATION_2:
        odj_request_control_map(on ? ODJ_CONTROL_MAP_STATION_2_LOOP_ON : ODJ_CONTROL_MAP_STATION_2_LOOP_OFF);
        break;
    default: break;
    }
}

void perform(odj_deck_t *deck, odj_deck_control_command_request_state_t kind, int steps, int hotcue) {
    switch (kind) {
    case ODJ_DECK_COMMAND_REQUEST_TOGGLE_LOOP: toggle_loop(deck); break;
    case ODJ_DECK_COMMAND_REQUEST_MOVE_LOOP:
        if (const int n = odj_dj_deck_accumulate_command_steps(deck, kind, steps)) odj_dj_deck_move_loop(deck, n);
        break;
    case ODJ_DECK_COMMAND_REQUEST_RESIZE_LOOP:
        if (const int n = odj_dj_deck_accumulate_command_steps(deck, kind, steps)) odj_dj_deck_resize_loop(deck, n);
        break;
    case ODJ_DECK_COMMAND_REQUEST_JUMP_TO_LOOP_START: odj_dj_deck_reset_to_loop_start(deck); break;
    case ODJ_DECK_COMMAND_REQUEST_SKIP: {
        // Steps that arrive while a jump is still landing are dropped.
        const int n = odj_dj_deck_accumulate_command_steps(deck, kind, steps);
        if (n && !deck->controls.skip_state.locked) odj_dj_deck_skip(deck, n);
        break;
    }
    case ODJ_DECK_COMMAND_REQUEST_CHANGE_SKIP_LENGTH:
        if (const int n = odj_dj_deck_accumulate_command_steps(deck, kind, steps)) {
            odj_dj_deck_change_skip_length(deck, n);
        }
        break;
    case ODJ_DECK_COMMAND_REQUEST_SET_SKIP_ORIGIN: odj_dj_deck_set_skip_origin(deck); break;
    case ODJ_DECK_COMMAND_REQUEST_JUMP_TO_SKIP_ORIGIN: odj_dj_deck_skip_to_origin(deck); break;
    case ODJ_DECK_COMMAND_REQUEST_SET_CUEPOINT: odj_dj_deck_set_cuepoint(deck); break;
    case ODJ_DECK_COMMAND_REQUEST_NEXT_CUEPOINT:
        if (cue_count(deck) > 0) odj_dj_deck_next_cuepoint(deck);
        break;
    case ODJ_DECK_COMMAND_REQUEST_CUE_START:
        if (odj_dj_deck_loop_is_enabled(deck)) {
            odj_dj_deck_skip_to_loop_start(deck);
        } else {
            deck->controls.cue_state.is_cueing = true;
            odj_dj_deck_play_cuepoint(deck);
        }
        break;
    case ODJ_DECK_COMMAND_REQUEST_CUE_END:
        if (deck->controls.cue_state.is_cueing) {
            deck->controls.cue_state.is_cueing = false;  // the hold has ended
            odj_dj_deck_reset_to_cuepoint(deck);
        }
        break;
    case ODJ_DECK_COMMAND_REQUEST_HOTCUE:
        if (cue_count(deck) > 0) odj_dj_deck_hotcue(deck, hotcue);
        break;
    default: break;
    }
}

}  // namespace

// ---- The request slot -----------------------------------------------------------------------------
// The control thread is the slot's one writer of commands: it fills a free slot and publishes the
// kind last (release). The pipeline thread reads the kind (acquire), performs it and frees the slot
// (release); the audio thread frees a dropped (RECEIVED) one. Only the control thread writes a
// free slot, so seeing NONE (acquire) is enough to own it.

bool odj_dj_deck_command_request(odj_deck_t *deck, odj_deck_control_command_request_state_t kind, int event_i_val,
                                 int hotcue_num) {
    if (!deck || !valid_kind(kind) || kind == ODJ_DECK_COMMAND_REQUEST_NONE) return false;
    odj_deck_control_command_request_t &req = deck->command_req;
    if (req.state.load(std::memory_order_acquire) != ODJ_DECK_COMMAND_REQUEST_NONE) return false;
    req.event_i_val = event_i_val;
    req.hotcue_num = hotcue_num;
    req.state.store(kind, std::memory_order_release);
    return true;
}

void odj_dj_deck_update_command_req(odj_deck_t *deck) {
    auto expected = ODJ_DECK_COMMAND_REQUEST_RECEIVED;
    deck->command_req.state.compare_exchange_strong(expected, ODJ_DECK_COMMAND_REQUEST_NONE, std::memory_order_acq_rel,
                                                    std::memory_order_relaxed);
}

bool odj_dj_deck_update_command_models(odj_deck_t *deck) {
    odj_deck_control_command_request_t &req = deck->command_req;
    auto kind = req.state.load(std::memory_order_acquire);
    if (kind == ODJ_DECK_COMMAND_REQUEST_NONE) return false;
    perform(deck, kind, req.event_i_val, req.hotcue_num);
    // A compare-and-swap, not a store: a RECEIVED slot may meanwhile have been freed by the audio
    // thread and taken by a new command, which must not be wiped.
    req.state.compare_exchange_strong(kind, ODJ_DECK_COMMAND_REQUEST_NONE, std::memory_order_release,
                                      std::memory_order_relaxed);
    return true;
}

void odj_dj_deck_init_command_thresholds(odj_deck_t *deck) {
    odj_deck_control_command_request_t &req = deck->command_req;
    for (int k = 0; k < ODJ_DECK_COMMAND_REQUEST_COUNT; ++k) {
        req.req_sens[k] = 0;
        req.req_sens_count[k] = 0;
    }
    req.req_sens[ODJ_DECK_COMMAND_REQUEST_MOVE_LOOP] = 2;
    req.req_sens[ODJ_DECK_COMMAND_REQUEST_RESIZE_LOOP] = 4;
    req.req_sens[ODJ_DECK_COMMAND_REQUEST_SKIP] = 1;
    req.req_sens[ODJ_DECK_COMMAND_REQUEST_CHANGE_SKIP_LENGTH] = 6;
}

int odj_dj_deck_accumulate_command_steps(odj_deck_t *deck, odj_deck_control_command_request_state_t kind, int steps) {
    if (!valid_kind(kind)) return 0;
    odj_deck_control_command_request_t &req = deck->command_req;
    int &sum = req.req_sens_count[kind];
    // A kind without a threshold passes its steps on as they come.
    const int threshold = req.req_sens[kind] > 0 ? req.req_sens[kind] : 1;
    sum = odj_deck_gather_steps(sum, steps);
    if (std::abs(sum) < threshold) return 0;
    // Rounded toward positive infinity (integer division truncates toward zero).
    const int n = sum / threshold + (sum > 0 && sum % threshold != 0 ? 1 : 0);
    sum = 0;
    return n;
}

// ---- Jumps --------------------------------------------------------------------------------------------

bool odj_dj_deck_quantizes_to_grid(odj_deck_t *deck) {
    return odj_dj_deck_quantize_commands(deck) && odj_dj_deck_has_beatgrid(deck) && odj_dj_deck_song_bpm(deck) > 0.0 &&
           deck->controls.discon_quantize_val.load() > 0.0;
}

bool odj_dj_deck_departure(odj_deck_t *deck, double lead, double *departure) {
    double d = odj_dj_deck_head_origin(deck) + lead;
    if (odj_dj_deck_quantizes_to_grid(deck)) {
        d = odj_decode_guantize_origin_d_for_beatgrid(odj_dj_deck_state(deck)->song, ODJ_DECODE_QUANTIZE_CEIL, d,
                                                      deck->controls.discon_quantize_val.load());
    }
    if (d < 0.0 || d > odj_dj_deck_song_length(deck)) return false;
    *departure = d;
    return true;
}

bool odj_dj_deck_quantized_departure(odj_deck_t *deck, double *departure) {
    return odj_dj_deck_departure(deck, kJumpLead, departure);
}

bool odj_dj_deck_jump(odj_deck_t *deck, double departure, double dest, bool keep_loop) {
    // Past the end there is nothing to land on: a playing skip would wait there for ever, locked.
    if (dest >= odj_dj_deck_song_length(deck)) return false;
    odj_decode_discon_request_t req{};
    const odj_deck_control_loop_state_t &loop = deck->controls.loop_state;
    if (keep_loop && loop.is_enabled.load()) {
        req.loop_coord_subspace = ODJ_ADDR_SUBSPACE_D;
        req.loop_start_origin_d = loop.start_origin_d.load();
        req.loop_end_origin_d = loop.end_origin_d.load();
        req.loop_length_d = req.loop_end_origin_d - req.loop_start_origin_d;
        req.enable_loop = 1;
    }
    if (!odj_dj_deck_platter_is_playing(deck)) {
        req.type = ODJ_DECODE_DISCON_REQUEST_RESET;
        req.reset_coord_subspace = ODJ_ADDR_SUBSPACE_D;
        req.reset_head_origin_d = dest;
        odj_dj_deck_request_discon(deck, &req);
        odj_dj_deck_reset_tsm_nodes(deck);
        return true;
    }
    // The decode node lands the skip on the skip record's destination: set it first.
    odj_deck_control_skip_state_t &skip = deck->controls.skip_state;
    skip.dest_origin_d = dest;
    skip.locked = true;
    req.type = ODJ_DECODE_DISCON_REQUEST_SKIP_PLAY_TO_PLAY;
    req.skip_coord_subspace = ODJ_ADDR_SUBSPACE_D;
    req.skip_depart_origin_d = departure;
    req.skip_dest_origin_d = dest;
    odj_dj_deck_request_discon(deck, &req);
    return true;
}

// ---- Cue points and hot cues ------------------------------------------------------------------------

bool odj_dj_deck_cuepoint_sample(odj_deck_t *deck, int n, double *sample) { return cue_sample(deck, n, sample); }

double odj_dj_deck_current_cuepoint_sample(odj_deck_t *deck) { return current_cue_sample(deck); }

void odj_dj_deck_set_cuepoint(odj_deck_t *deck) {
    deck->controls.cue_state.dest_origin_d = odj_dj_deck_head_origin(deck);
}

void odj_dj_deck_next_cuepoint(odj_deck_t *deck) {
    odj_library_performance_t *p = performance(deck);
    const int count = cue_count(deck);
    if (count <= 0 || p->current_cuepoint > count) return;
    int next = p->current_cuepoint + 1;
    if (next < 0 || next >= count) next = 0;
    double sample = 0.0;
    if (!cue_sample(deck, next, &sample)) return;
    p->current_cuepoint = next;
    reset_to(deck, sample);
}

void odj_dj_deck_play_cuepoint(odj_deck_t *deck) { go_to_cue(deck, current_cue_sample(deck)); }

void odj_dj_deck_reset_to_cuepoint(odj_deck_t *deck) { reset_to(deck, current_cue_sample(deck)); }

void odj_dj_deck_hotcue(odj_deck_t *deck, int num) {
    odj_rt_printf("hotcue: %d\n", num);
    double sample = 0.0;
    if (cue_sample(deck, num, &sample)) go_to_cue(deck, sample);
}

// ---- Skips ----------------------------------------------------------------------------------------------

void odj_dj_deck_skip(odj_deck_t *deck, int steps) {
    if (steps == 0) return;
    const double offset = odj_dj_deck_quantizes_to_grid(deck)
                              ? odj_signal_pcm_count_for_beatgrid_count(
                                    odj_dj_deck_song_sample_rate(deck),
                                    steps * deck->controls.discon_quantize_val.load(), odj_dj_deck_song_bpm(deck))
                              : steps * kUnquantizedSkip;
    double departure = 0.0;
    if (!odj_dj_deck_quantized_departure(deck, &departure)) return;
    double dest = departure + offset;
    const odj_deck_control_loop_state_t &loop = deck->controls.loop_state;
    if (loop.is_enabled.load()) {
        // Inside a loop the skip stays in it, wrapped round as often as its length demands.
        const double start = loop.start_origin_d.load(), end = loop.end_origin_d.load();
        departure = wrap_into_loop(departure, start, end);
        dest = wrap_into_loop(departure + offset, start, end);
    }
    // Counted whether playing or not: the way back to the origin undoes every skip made.
    if (odj_dj_deck_jump(deck, departure, dest, true)) deck->controls.skip_state.current_offset += offset;
}

void odj_dj_deck_change_skip_length(odj_deck_t *deck, int steps) {
    constexpr int count = sizeof kSkipLengths / sizeof kSkipLengths[0];
    const double current = deck->controls.discon_quantize_val.load();
    int at = -1;
    for (int i = 0; i < count; ++i) {
        if (std::fabs(kSkipLengths[i] - current) < 1e-9) at = i;
    }
    if (at < 0) return;
    // One rung per command, whatever the step count.
    if (steps > 0 && at + 1 < count) ++at;
    if (steps < 0 && at > 0) --at;
    deck->controls.discon_quantize_val = kSkipLengths[at];
    deck->controls.skip_state.skip_req_len = kSkipLengths[at];
}

void odj_dj_deck_set_skip_origin(odj_deck_t *deck) {
    odj_rt_puts("Skip set origin");
    deck->controls.skip_state.current_offset = 0.0;
}

void odj_dj_deck_skip_to_origin(odj_deck_t *deck) {
    odj_rt_puts("Skip to origin");
    double departure = 0.0;
    if (!odj_dj_deck_quantized_departure(deck, &departure)) return;
    odj_deck_control_skip_state_t &skip = deck->controls.skip_state;
    const double dest = departure - skip.current_offset;
    // Back at the origin: a second press must not go back again.
    skip.current_offset = 0.0;
    odj_dj_deck_jump(deck, departure, dest, false);
}

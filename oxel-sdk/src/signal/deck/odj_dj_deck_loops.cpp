// The DJ deck's loop commands: a new loop from the ladder or in samples, turning it off, moving it,
// resizing it and jumping to its start, each told to the decode node.
#include <cmath>
#include <cstdio>
#include <iterator>

#include "oxeldj/signal/deck/odj_dj_deck.h"
#include "oxeldj/signal/deck/odj_dj_deck_commands.h"
#include "oxeldj/signal/deck/odj_dj_deck_platter.h"
#include "oxeldj/signal/math/odj_signal_math.h"
#include "oxeldj/signal/pipeline/node/audio/decode/odj_decode_node.h"
#include "oxeldj/system/odj_rt_print.h"

namespace {

// Without a grid a move shifts the loop by a tenth of its length per step, and a resize changes it
// by this many samples per step, never below the shortest loop.
constexpr double kMoveFraction = 0.1;
constexpr double kResizeStep = 500.0;
constexpr double kShortestResizedLoop = 1000.0;
// A head put back into a moved loop lands this far inside it, clear of the crossfade at the bound.
constexpr double kResetInset = 10.0;
// The departure of a playing jump back into a moved loop without a grid.
constexpr double kUnquantizedMoveLead = 500.0;
constexpr double kGridMoveLead = 300.0;

double grid_samples(odj_deck_t *deck, double units) {
    return odj_signal_pcm_count_for_beatgrid_count(odj_dj_deck_song_sample_rate(deck), units,
                                                   odj_dj_deck_song_bpm(deck));
}

double quantize_val(odj_deck_t *deck) { return deck->controls.discon_quantize_val.load(); }

bool same_length(double a, double b) { return std::fabs(a - b) < 1e-9; }

// The loop's bounds, and the decode node told with `type` (NEW_LOOP or EDIT_LOOP).
void send_loop(odj_deck_t *deck, odj_decode_discon_request_type_t type) {
    const odj_deck_control_loop_state_t &loop = deck->controls.loop_state;
    odj_decode_discon_request_t req{};
    req.type = type;
    req.loop_coord_subspace = ODJ_ADDR_SUBSPACE_D;
    req.loop_start_origin_d = loop.start_origin_d.load();
    req.loop_end_origin_d = loop.end_origin_d.load();
    req.loop_length_d = req.loop_end_origin_d - req.loop_start_origin_d;
    req.enable_loop = 1;
    odj_dj_deck_request_discon(deck, &req);
}

// Stores the loop's bounds; other threads read them (the loop view, the end-of-song stop).
void store_bounds(odj_deck_t *deck, double start, double end) {
    odj_deck_control_loop_state_t &loop = deck->controls.loop_state;
    loop.start_origin_d = start;
    loop.end_origin_d = end;
    loop.pcm_len = end - start;
}

enum class LoopChange { MOVE, RESIZE };

// An enabled loop whose bounds changed, told to the decode node. A head inside the loop keeps
// playing while the loop is edited round it; a head left outside is brought into it: a stopped
// one is reset just inside, a playing one skips to the loop start (a resize without a grid edits
// the loop in place instead).
void apply_loop_change(odj_deck_t *deck, LoopChange change) {
    const odj_deck_control_loop_state_t &loop = deck->controls.loop_state;
    if (!loop.is_enabled.load()) return;
    const double head = odj_dj_deck_head_origin(deck);
    const double start = loop.start_origin_d.load(), end = loop.end_origin_d.load();
    if (head >= start && head <= end) {
        send_loop(deck, ODJ_DECODE_DISCON_REQUEST_EDIT_LOOP);
        return;
    }
    if (!odj_dj_deck_platter_is_playing(deck)) {
        odj_dj_deck_jump(deck, 0.0, head < start ? start + kResetInset : end - kResetInset, true);
        return;
    }
    const bool grid = odj_dj_deck_quantizes_to_grid(deck);
    if (change == LoopChange::RESIZE && !grid) {
        send_loop(deck, ODJ_DECODE_DISCON_REQUEST_EDIT_LOOP);
        return;
    }
    // A resize on the grid departs on the head's next grid step, with no lead.
    const double lead = change == LoopChange::RESIZE ? 0.0 : (grid ? kGridMoveLead : kUnquantizedMoveLead);
    double departure = 0.0;
    if (odj_dj_deck_departure(deck, lead, &departure)) odj_dj_deck_jump(deck, departure, start, true);
}

// The longest rung of the new-loop ladder that ends before the song's end counted from the head,
// unless the current length still does; false when none does.
bool new_loop_length(odj_deck_t *deck, double head, double song_len, double *units, double *samples) {
    const double current = deck->controls.loop_state.beatgrid_len.load();
    bool fitted = false;
    for (double rung : ODJ_DJ_DECK_NEW_LOOP_LADDER) {
        if (fitted && !same_length(rung, current)) continue;
        const double len = grid_samples(deck, rung);
        if (head + len < song_len) {
            *units = rung;
            *samples = len;
            fitted = true;
        }
    }
    return fitted;
}

// The loop to a jump's landing: the skip record's offset starts afresh from it.
void jump_to_loop_start(odj_deck_t *deck, bool stopped_needs_departure) {
    const bool playing = odj_dj_deck_platter_is_playing(deck);
    double departure = 0.0;
    if ((playing || stopped_needs_departure) && !odj_dj_deck_quantized_departure(deck, &departure)) return;
    if (playing) deck->controls.skip_state.current_offset = 0.0;
    // The loop travels with the jump, so play goes on round the loop after landing on its start.
    odj_dj_deck_jump(deck, departure, deck->controls.loop_state.start_origin_d.load(), true);
}

}  // namespace

void odj_dj_deck_new_loop(odj_deck_t *deck) {
    odj_deck_control_loop_state_t &loop = deck->controls.loop_state;
    const double head = odj_dj_deck_head_origin(deck);
    const double song_len = odj_dj_deck_song_length(deck);
    if (head < 0.0 || head > song_len) return;
    double start = head;
    double len = loop.pcm_len.load();
    if (odj_dj_deck_quantizes_to_grid(deck)) {
        const double floored = odj_decode_guantize_origin_d_for_beatgrid(
            odj_dj_deck_state(deck)->song, ODJ_DECODE_QUANTIZE_FLOOR, head, quantize_val(deck));
        start = floored > 0.0 ? floored : 0.0;
        double units = 0.0;
        if (new_loop_length(deck, head, song_len, &units, &len)) loop.beatgrid_len = units;
    }
    // A loop never runs past the song: where no length fits, it ends one sample before the end.
    double end = start + len;
    if (end > song_len - 1.0) end = song_len - 1.0;
    if (!(end > start)) return;
    store_bounds(deck, start, end);
    loop.is_enabled = true;
    send_loop(deck, ODJ_DECODE_DISCON_REQUEST_NEW_LOOP);
}

void odj_dj_deck_disable_loop(odj_deck_t *deck) {
    deck->controls.loop_state.is_enabled = false;
    odj_decode_node_state_t *s = odj_decode_node_state(odj_dj_deck_state(deck)->decode_node);
    if (s && s->remove_discon) s->remove_discon(odj_dj_deck_state(deck)->decode_node);
}

void odj_dj_deck_enable_loop(odj_deck_t *) {}

void odj_dj_deck_move_loop(odj_deck_t *deck, int steps) {
    if (steps == 0) return;
    const odj_deck_control_loop_state_t &loop = deck->controls.loop_state;
    const double start = loop.start_origin_d.load(), end = loop.end_origin_d.load();
    const double song_len = odj_dj_deck_song_length(deck);
    double offset = odj_dj_deck_quantizes_to_grid(deck) ? grid_samples(deck, steps * quantize_val(deck))
                                                        : kMoveFraction * loop.pcm_len.load() * steps;
    if (start + offset < 0.0) {
        offset = 1.0 - start;
    } else if (end + offset > song_len) {
        offset = song_len - loop.pcm_len.load() - start;
    }
    store_bounds(deck, start + offset, end + offset);
    apply_loop_change(deck, LoopChange::MOVE);
}

void odj_dj_deck_resize_loop(odj_deck_t *deck, int steps) {
    if (steps == 0) return;
    odj_deck_control_loop_state_t &loop = deck->controls.loop_state;
    const double start = loop.start_origin_d.load();
    const double song_len = odj_dj_deck_song_length(deck);
    double len = loop.pcm_len.load();
    if (odj_dj_deck_quantizes_to_grid(deck)) {
        const double *ladder = ODJ_DJ_DECK_RESIZE_LOOP_LADDER;
        const int rungs = static_cast<int>(std::size(ODJ_DJ_DECK_RESIZE_LOOP_LADDER));
        double units = loop.beatgrid_len.load();
        for (int i = 0; i < rungs; ++i) {
            if (!same_length(ladder[i], units)) continue;
            // One rung per command; a longer one only while the loop still ends inside the song.
            if (steps > 0 && i + 1 < rungs && start + grid_samples(deck, ladder[i + 1]) < song_len) {
                units = ladder[i + 1];
            } else if (steps < 0 && i > 0) {
                units = ladder[i - 1];
            }
            break;
        }
        loop.beatgrid_len = units;
        len = grid_samples(deck, units);
    } else {
        const double change = kResizeStep * steps;
        // Shrinking stops at the shortest loop, and never makes a shorter loop longer.
        const double floor = len < kShortestResizedLoop ? len : kShortestResizedLoop;
        len = change < 0.0 && len + change < floor ? floor : len + change;
    }
    double end = start + len;
    if (end > song_len - 1.0) end = song_len - 1.0;
    store_bounds(deck, start, end);
    apply_loop_change(deck, LoopChange::RESIZE);
}

void odj_dj_deck_reset_to_loop_start(odj_deck_t *deck) {
    odj_rt_puts("Loop Reset to Start");
    jump_to_loop_start(deck, false);
}

void odj_dj_deck_skip_to_loop_start(odj_deck_t *deck) { jump_to_loop_start(deck, true); }

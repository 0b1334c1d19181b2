// The DJ deck's read-out: what the pipeline thread publishes on the deck's board, and the values
// read as they stand.
#include "oxeldj/signal/deck/odj_dj_deck_readout.h"

#include "oxeldj/signal/deck/odj_dj_deck.h"

namespace {

// The values a view reads as they stand, whatever the deck's kind.
void take_standing(odj_deck_t *deck, odj_dj_deck_readout_t &out) {
    const odj_deck_control_state_t &c = deck->controls;
    out.sync_factor = deck->sync_factor;
    out.pitch_setting = c.platter.motor.pitch_setting;
    out.quantize = c.discon_quantize;
    out.hyperscrub_step = c.platter.hyperscrub.ui_rate;
}

// The part a DJ deck's pipeline thread publishes, from the deck's control state. A deck without a
// pipeline thread has these written as single atomics by the threads that run it, and read here
// the same way.
odj_dj_deck_published_t published_of(odj_deck_t *deck) {
    const odj_deck_control_state_t &c = deck->controls;
    odj_dj_deck_published_t p{};
    p.loop_enabled = c.loop_state.is_enabled;
    p.loop_start = c.loop_state.start_origin_d;
    p.loop_end = c.loop_state.end_origin_d;
    p.loop_length = c.loop_state.pcm_len;
    p.loop_grid_length = c.loop_state.beatgrid_len;
    // The pipeline thread keeps the skip offset as a plain double; the manager's publication comes
    // before any command can move it, and reads it whole all the same.
    p.skip_offset = std::atomic_ref<double>(deck->controls.skip_state.current_offset).load(std::memory_order_relaxed);
    p.quantize_step = c.discon_quantize_val;
    p.motor_enabled = c.platter.motor.enabled;
    return p;
}

void take_published(const odj_dj_deck_published_t &p, odj_dj_deck_readout_t &out) {
    out.loop_enabled = p.loop_enabled;
    out.loop_start = p.loop_start;
    out.loop_end = p.loop_end;
    out.loop_length = p.loop_length;
    out.loop_grid_length = p.loop_grid_length;
    out.skip_offset = p.skip_offset;
    out.quantize_step = p.quantize_step;
    out.motor_enabled = p.motor_enabled;
}

}  // namespace

bool odj_dj_deck_publish_readout(odj_deck_t *deck) {
    odj_dj_deck_state_t *s = odj_dj_deck_state(deck);
    return s && s->readout.try_publish(published_of(deck));
}

odj_dj_deck_readout_t odj_dj_deck_readout(odj_deck_t *deck) {
    odj_dj_deck_readout_t out{};
    if (!deck) return out;
    take_standing(deck, out);
    const odj_dj_deck_state_t *s = odj_dj_deck_state(deck);
    odj_dj_deck_published_t p{};
    if (s) {
        out.publish_count = s->readout.read(p);
    } else {
        p = published_of(deck);
    }
    take_published(p, out);
    return out;
}

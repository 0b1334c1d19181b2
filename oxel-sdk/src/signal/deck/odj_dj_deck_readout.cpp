// The DJ deck's read-out: a sequence count around relaxed atomics. A publisher takes the count from
// even to odd with a compare-and-swap (acquire: its stores land after the last publisher's), a
// release fence orders the odd count before its stores, and the even count is stored with release
// after them. A reader loads the count with acquire, copies the values, and an acquire fence orders
// those loads before its second look at the count: two equal even counts mean one whole copy.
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

// A deck without a pipeline thread: its loop and motor are written as single atomics by the
// threads that run it, and read the same way.
void take_unpublished(odj_deck_t *deck, odj_dj_deck_readout_t &out) {
    const odj_deck_control_state_t &c = deck->controls;
    out.loop_enabled = c.loop_state.is_enabled;
    out.loop_start = c.loop_state.start_origin_d;
    out.loop_end = c.loop_state.end_origin_d;
    out.loop_length = c.loop_state.pcm_len;
    out.loop_grid_length = c.loop_state.beatgrid_len;
    out.quantize_step = c.discon_quantize_val;
    out.motor_enabled = c.platter.motor.enabled;
}

}  // namespace

bool odj_dj_deck_publish_readout(odj_deck_t *deck) {
    odj_dj_deck_state_t *s = odj_dj_deck_state(deck);
    if (!s) return false;
    odj_dj_deck_readout_board_t &b = s->readout;
    uint64_t seq = b.sequence.load(std::memory_order_relaxed);
    if ((seq & 1u) || !b.sequence.compare_exchange_strong(seq, seq + 1, std::memory_order_acquire)) return false;
    std::atomic_thread_fence(std::memory_order_release);
    const odj_deck_control_state_t &c = deck->controls;
    b.loop_enabled = c.loop_state.is_enabled;
    b.loop_start = c.loop_state.start_origin_d;
    b.loop_end = c.loop_state.end_origin_d;
    b.loop_length = c.loop_state.pcm_len;
    b.loop_grid_length = c.loop_state.beatgrid_len;
    // The pipeline thread keeps the skip offset as a plain double; the manager's publication comes
    // before any command can move it, and reads it whole all the same.
    b.skip_offset = std::atomic_ref<double>(deck->controls.skip_state.current_offset).load(std::memory_order_relaxed);
    b.quantize_step = c.discon_quantize_val;
    b.motor_enabled = c.platter.motor.enabled;
    b.sequence.store(seq + 2, std::memory_order_release);
    return true;
}

odj_dj_deck_readout_t odj_dj_deck_readout(odj_deck_t *deck) {
    odj_dj_deck_readout_t out{};
    if (!deck) return out;
    take_standing(deck, out);
    const odj_dj_deck_state_t *s = odj_dj_deck_state(deck);
    if (!s) {
        take_unpublished(deck, out);
        return out;
    }
    const odj_dj_deck_readout_board_t &b = s->readout;
    // A publisher holds the count odd for a handful of stores only.
    for (;;) {
        const uint64_t before = b.sequence.load(std::memory_order_acquire);
        if (before & 1u) continue;
        out.loop_enabled = b.loop_enabled;
        out.loop_start = b.loop_start;
        out.loop_end = b.loop_end;
        out.loop_length = b.loop_length;
        out.loop_grid_length = b.loop_grid_length;
        out.skip_offset = b.skip_offset;
        out.quantize_step = b.quantize_step;
        out.motor_enabled = b.motor_enabled;
        std::atomic_thread_fence(std::memory_order_acquire);
        if (b.sequence.load(std::memory_order_relaxed) == before) {
            out.publish_count = before / 2;
            return out;
        }
    }
}

// The platter's published copy: a sequence count around relaxed atomics. The writer (the deck's
// pipeline thread, the only one) makes the count odd, writes, and makes it even again; a reader
// copies between two equal even counts. The fences order the relaxed values against the count.
#include "oxeldj/gen1/deck/odj_deck_platter_readout.h"

#include "oxeldj/gen1/deck/odj_deck.h"

namespace odj_gen1 {

void odj_deck_platter_publish(odj_deck_platter_board_t *board, const odj_deck_platter_readout_t &values) {
    if (!board) return;
    const uint64_t seq = board->sequence.load(std::memory_order_relaxed);
    board->sequence.store(seq + 1, std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_release);
    board->needle_head = values.needle_head;
    board->motor_head = values.motor_head;
    board->slip_offset = values.slip_offset;
    board->slip_instant_val = values.slip_instant_val;
    board->slip_set_val = values.slip_set_val;
    board->instant_rate = values.instant_rate;
    board->motor_state = values.motor_state;
    board->slip_state = values.slip_state;
    board->sequence.store(seq + 2, std::memory_order_release);
}

odj_deck_platter_readout_t odj_deck_platter_readout(const ::odj_deck_t *deck) {
    const odj_deck_t *g = odj_deck_gen1(deck);
    if (!g) return {};
    const odj_deck_platter_board_t &b = g->readout;
    odj_deck_platter_readout_t out{};
    // The writer publishes once a cycle and holds the count odd for a few stores only.
    for (;;) {
        const uint64_t before = b.sequence.load(std::memory_order_acquire);
        if (before & 1u) continue;
        out.needle_head = b.needle_head;
        out.motor_head = b.motor_head;
        out.slip_offset = b.slip_offset;
        out.slip_instant_val = b.slip_instant_val;
        out.slip_set_val = b.slip_set_val;
        out.instant_rate = b.instant_rate;
        out.motor_state = b.motor_state;
        out.slip_state = b.slip_state;
        std::atomic_thread_fence(std::memory_order_acquire);
        if (b.sequence.load(std::memory_order_relaxed) == before) {
            out.step_count = before / 2;
            out.has_platter = out.step_count > 0;
            return out;
        }
    }
}

}  // namespace odj_gen1

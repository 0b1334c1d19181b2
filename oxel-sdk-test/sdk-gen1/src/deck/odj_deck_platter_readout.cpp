// The platter's published copy: the deck's pipeline thread, its only publisher, puts each step's
// values on the deck's board; any thread reads them back whole.
#include "oxeldj/gen1/deck/odj_deck_platter_readout.h"

#include "oxeldj/gen1/deck/odj_deck.h"

namespace odj_gen1 {

void odj_deck_platter_publish(odj_deck_platter_board_t *board, const odj_deck_platter_readout_t &values) {
    // The one publisher never finds another under way.
    if (board) (void)board->try_publish(values);
}

odj_deck_platter_readout_t odj_deck_platter_readout(const ::odj_deck_t *deck) {
    const odj_deck_t *g = odj_deck_gen1(deck);
    if (!g) return {};
    odj_deck_platter_readout_t out{};
    out.step_count = g->readout.read(out);
    out.has_platter = out.step_count > 0;
    return out;
}

}  // namespace odj_gen1

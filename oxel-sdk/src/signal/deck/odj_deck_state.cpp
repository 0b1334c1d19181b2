#include "signal/deck/odj_deck_state.h"

#include <memory>

#include "oxeldj/signal/deck/odj_deck_test_hooks.h"
#include "oxeldj/signal/deck/odj_dj_deck.h"

namespace {

// Constant-initialised before any thread runs.
constinit odj_deck_state_t g_state{};
constinit odj_deck_test_hooks_t g_test_hooks{};

}  // namespace

odj_deck_state_t &odj_deck_state() { return g_state; }

odj_deck_test_hooks_t &odj_deck_test_hooks() { return g_test_hooks; }

std::atomic<uint8_t> *odj_dj_deck_station_available(odj_deck_station_t station) {
    switch (station) {
    case ODJ_DECK_STATION_1: return &g_state.station_available[0];
    case ODJ_DECK_STATION_2: return &g_state.station_available[1];
    case ODJ_DECK_STATION_EXT: return &g_state.station_available[2];
    default: return nullptr;
    }
}

void odj_deck_reset_for_test() {
    // The manager's own reset frees the decks it still lists; the count of live decks is left as
    // it is, since a test may still hold decks of its own that it frees later.
    odj_deck_manager_reset_for_test();
    const int live_decks = g_state.live_decks.load();
    std::destroy_at(&g_state);
    std::construct_at(&g_state);
    g_state.live_decks.store(live_decks);
    std::destroy_at(&g_test_hooks);
    std::construct_at(&g_test_hooks);
}

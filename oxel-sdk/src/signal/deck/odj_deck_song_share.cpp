#include "oxeldj/signal/deck/odj_deck_song_share.h"

#include <new>
#include <utility>

#include "oxeldj/signal/deck/odj_deck_manager.h"
#include "oxeldj/signal/deck/odj_dj_deck.h"

odj_deck_song_share_t *odj_deck_song_share_new(odj_library_song_graph_ptr song) {
    auto *share = new (std::nothrow) odj_deck_song_share_t{};
    if (!share) return nullptr;
    share->song = std::move(song);
    share->keepers.store(1, std::memory_order_relaxed);
    return share;
}

void odj_deck_song_share_let_go(odj_deck_song_share_t *share) {
    // acq_rel: the last keeper sees every write the others made to the graph before it frees it.
    if (share && share->keepers.fetch_sub(1, std::memory_order_acq_rel) == 1) delete share;
}

namespace {

void deck_song_share_release(void *share) { odj_deck_song_share_let_go(static_cast<odj_deck_song_share_t *>(share)); }

}  // namespace

odj_deck_t *odj_deck_manager_add_preview_deck(odj_deck_song_share_t *share, odj_deck_station_t station,
                                              int window_buffer_count) {
    if (!share || !share->song) return nullptr;
    odj_deck_ui_callbacks_t callbacks{};
    callbacks.release = deck_song_share_release;
    callbacks.released = share;
    // Taken before the deck is listed: the manager's thread may free a deck as soon as it is.
    share->keepers.fetch_add(1, std::memory_order_relaxed);
    odj_deck_t *deck =
        odj_deck_manager_add_deck(ODJ_DECK_TYPE_DJ, station, share->song.get(), window_buffer_count, callbacks);
    if (!deck) {
        share->keepers.fetch_sub(1, std::memory_order_relaxed);  // a deck never made keeps nothing
        return nullptr;
    }
    odj_deck_hold(deck);
    if (odj_dj_deck_state_t *dj = odj_dj_deck_state(deck)) dj->tempo_tsm_enabled = false;
    return deck;
}

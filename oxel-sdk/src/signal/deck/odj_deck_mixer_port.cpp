/*
 * Passes the mixer's port between threads through one atomic pointer, without a lock.
 */
#include "oxeldj/signal/deck/odj_deck_mixer_port.h"

#include "signal/deck/odj_deck_state.h"

void odj_deck_set_mixer_port(const odj_deck_mixer_port_t *port) {
    odj_deck_state().mixer_port.store(port, std::memory_order_release);
}

// Null until a port is set, so callers test it.
const odj_deck_mixer_port_t *odj_deck_mixer_port() {
    return odj_deck_state().mixer_port.load(std::memory_order_acquire);
}

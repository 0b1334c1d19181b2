/*
 * Keeps the deck port pointer in the shared pipeline state. The release store pairs with the
 * acquire load, so a reader that sees the pointer also sees the port as filled before
 * registration.
 */
#include "oxeldj/signal/pipeline/odj_pipeline_deck_port.h"

#include "signal/pipeline/odj_pipeline_state.h"

void odj_pipeline_set_deck_port(const odj_pipeline_deck_port_t *port) {
    odj_pipeline_state().deck_port.store(port, std::memory_order_release);
}

const odj_pipeline_deck_port_t *odj_pipeline_deck_port() {
    return odj_pipeline_state().deck_port.load(std::memory_order_acquire);
}

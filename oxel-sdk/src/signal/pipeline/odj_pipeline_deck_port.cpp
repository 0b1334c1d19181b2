#include "oxeldj/signal/pipeline/odj_pipeline_deck_port.h"

#include <atomic>

namespace {
std::atomic<const odj_pipeline_deck_port_t *> g_port{nullptr};
}  // namespace

void odj_pipeline_set_deck_port(const odj_pipeline_deck_port_t *port) {
    g_port.store(port, std::memory_order_release);
}

const odj_pipeline_deck_port_t *odj_pipeline_deck_port() { return g_port.load(std::memory_order_acquire); }

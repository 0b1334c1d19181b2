#include "oxeldj/signal/deck/odj_deck_mixer_port.h"

#include <atomic>

namespace {
std::atomic<const odj_deck_mixer_port_t *> g_port{nullptr};
}  // namespace

void odj_deck_set_mixer_port(const odj_deck_mixer_port_t *port) { g_port.store(port, std::memory_order_release); }

const odj_deck_mixer_port_t *odj_deck_mixer_port() { return g_port.load(std::memory_order_acquire); }

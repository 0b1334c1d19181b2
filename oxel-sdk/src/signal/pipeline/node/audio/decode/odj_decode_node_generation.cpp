#include "oxeldj/signal/pipeline/node/audio/decode/odj_decode_node_generation.h"

#include <atomic>

namespace decode_node_generation {
namespace {

// Constant-initialised before any thread runs; set once at start.
constinit std::atomic<const odj_decode_node_generation_t *> g_generation{nullptr};

}  // namespace
}  // namespace decode_node_generation

void odj_decode_node_set_generation(const odj_decode_node_generation_t *generation) {
    decode_node_generation::g_generation.store(generation, std::memory_order_release);
}

const odj_decode_node_generation_t *odj_decode_node_generation() {
    return decode_node_generation::g_generation.load(std::memory_order_acquire);
}

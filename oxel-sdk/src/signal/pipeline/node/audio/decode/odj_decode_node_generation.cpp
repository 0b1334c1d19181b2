#include "oxeldj/signal/pipeline/node/audio/decode/odj_decode_node_generation.h"

#include "signal/pipeline/odj_pipeline_state.h"

void odj_decode_node_set_generation(const odj_decode_node_generation_t *generation) {
    odj_pipeline_state().decode_generation.store(generation, std::memory_order_release);
}

const odj_decode_node_generation_t *odj_decode_node_generation() {
    return odj_pipeline_state().decode_generation.load(std::memory_order_acquire);
}

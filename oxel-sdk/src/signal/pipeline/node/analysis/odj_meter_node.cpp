/*
 * Turns per-block levels into what a meter shows: a level that jumps up and then decays, plus
 * overload and clip flags for up to two channels. odj_new_meter_node picks the add_frame handler
 * by meter type, and that handler updates the state from then on. Levels and flags are relaxed
 * atomics, so a reader may see a new level before the flag of the same block and must not infer
 * one from the other.
 */
#include "oxeldj/signal/pipeline/node/analysis/odj_meter_node.h"

#include <initializer_list>

namespace {

// A block's level shows at 96 % and then falls by 1 % per block (about 0.43 dB per 11.6 ms).
constexpr float kAttack = 0.96f;
constexpr float kDecay = 0.99f;
constexpr float kOverload0 = 0.85f;
constexpr float kOverload1 = 0.9f;
constexpr float kClip = 0.95f;
// A flag whose timer has reached this many blocks stays raised while the timer keeps counting.
constexpr int32_t kHoldBlocks = 100;

// The thresholds are tested on the scaled level, not the raw one: the clip flag needs a level
// above 0.95 / 0.96, about 0.99. A level of 1.0 stores 0.96 and raises all three flags; a silent
// block after it shows 0.96 x 0.99 = 0.9504. A NaN level fails every comparison, so it only lets
// the shown value decay.
void follow_level(std::atomic<float> &instant, float level, std::atomic<uint8_t> &ol_0, std::atomic<uint8_t> &ol_1,
                  std::atomic<uint8_t> &clip) {
    const float v = kAttack * level;
    const float shown = instant.load(std::memory_order_relaxed);
    instant.store(shown < v ? v : shown * kDecay, std::memory_order_relaxed);
    if (v > kOverload0) ol_0.store(1, std::memory_order_relaxed);
    if (v > kOverload1) ol_1.store(1, std::memory_order_relaxed);
    if (v > kClip) clip.store(1, std::memory_order_relaxed);
}

// The audio thread is the timers' only writer: a load and a store count without a locked
// read-modify-write.
void count_flag(std::atomic<uint8_t> &flag, std::atomic<int32_t> &timer) {
    if (!flag.load(std::memory_order_relaxed)) return;
    const int32_t before = timer.load(std::memory_order_relaxed);
    if (before < kHoldBlocks) {
        timer.store(0, std::memory_order_relaxed);
        flag.store(0, std::memory_order_relaxed);
    } else {
        timer.store(before + 1, std::memory_order_relaxed);
    }
}

void audio_add_frame(odj_pipeline_node_t *node, float level_0, float level_1) {
    auto *s = odj_meter_node_state(node);
    if (!s) return;
    follow_level(s->instant_val_0, level_0, s->has_ol_0_0, s->has_ol_1_0, s->has_clip_0);
    if (s->channel_count > 1) follow_level(s->instant_val_1, level_1, s->has_ol_0_1, s->has_ol_1_1, s->has_clip_1);
    count_flag(s->has_ol_0_0, s->timer_ol_0_0);
    count_flag(s->has_ol_1_0, s->timer_ol_1_0);
    count_flag(s->has_clip_0, s->timer_clip_0);
    count_flag(s->has_ol_0_1, s->timer_ol_0_1);
    count_flag(s->has_ol_1_1, s->timer_ol_1_1);
    count_flag(s->has_clip_1, s->timer_clip_1);
}

// Stored as it comes, without attack, decay or flags, so a negative value survives; the second
// level is ignored.
void cv_add_frame(odj_pipeline_node_t *node, float level_0, float) {
    if (auto *s = odj_meter_node_state(node)) s->instant_val_0.store(level_0, std::memory_order_relaxed);
}

void clock_add_frame(odj_pipeline_node_t *, float, float) {}

}  // namespace

// The cast is unchecked: a node that is not null must carry a meter state.
odj_meter_node_state_t *odj_meter_node_state(odj_pipeline_node_t *node) {
    return node ? static_cast<odj_meter_node_state_t *>(node->state) : nullptr;
}

odj_pipeline_node_t *odj_new_meter_node(odj_meter_node_type_t type, int channel_count) {
    // The state is freed with the node, so meters of removed mixer nodes do not leak.
    odj_pipeline_node_t *node = odj_new_pipeline_node_with_state<odj_meter_node_state_t>();
    if (!node) return nullptr;
    odj_meter_node_state_t *s = odj_meter_node_state(node);
    s->type = type;
    switch (type) {
    case ODJ_METER_NODE_TYPE_AUDIO:
        s->channel_count = channel_count;
        s->add_frame = audio_add_frame;
        break;
    case ODJ_METER_NODE_TYPE_CV: s->add_frame = cv_add_frame; break;
    case ODJ_METER_NODE_TYPE_CLOCK: s->add_frame = clock_add_frame; break;
    // No handler is chosen here: add_frame keeps the value the new state came with.
    case ODJ_METER_NODE_TYPE_MIDI: break;
    }
    return node;
}

// Clears levels and flags only; timers, type and handler keep their values.
void odj_meter_node_reset(odj_pipeline_node_t *node) {
    auto *s = odj_meter_node_state(node);
    if (!s) return;
    s->instant_val_0.store(0.0f, std::memory_order_relaxed);
    s->instant_val_1.store(0.0f, std::memory_order_relaxed);
    for (auto *flag : {&s->has_ol_0_0, &s->has_ol_1_0, &s->has_clip_0, &s->has_ol_0_1, &s->has_ol_1_1, &s->has_clip_1})
        flag->store(0, std::memory_order_relaxed);
}

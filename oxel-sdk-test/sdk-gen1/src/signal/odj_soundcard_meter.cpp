#include "oxeldj/gen1/signal/odj_soundcard_meter.h"

#include <cmath>

#include "oxeldj/signal/pipeline/node/analysis/odj_meter_node.h"
#include "oxeldj/system/odj_generation.h"

namespace odj_gen1 {

namespace {

constexpr int kMeterFrames = ODJ_SDK_EARLIEST_AUDIO_BLOCK_FRAMES;

// The sums of slot 0 and slot 1 over the block of a pair's buffer, in eight running sums so that
// no add waits for the one before. Audio sums magnitudes; CV keeps the sign, a voltage's level
// being its mean.
template <bool Magnitude>
void meter_block_sums(const float *data, float (&sums)[2]) {
    static_assert((kMeterFrames * 2) % 8 == 0);
    float lanes[8] = {};
    for (int i = 0; i < kMeterFrames * 2; i += 8)
        for (int k = 0; k < 8; ++k) lanes[k] += Magnitude ? std::fabs(data[i + k]) : data[i + k];
    sums[0] = lanes[0] + lanes[2] + lanes[4] + lanes[6];
    sums[1] = lanes[1] + lanes[3] + lanes[5] + lanes[7];
}

// Both slots' sums, as the fed node takes them.
void meter_pair_sums(const float *data, bool cv, float (&sums)[2]) {
    if (cv)
        meter_block_sums<false>(data, sums);
    else
        meter_block_sums<true>(data, sums);
}

// The pair's buffer: a right port's samples live in its left partner's.
const float *meter_pair_data(odj_soundcard_t *soundcard, const odj_soundcard_node_t *node) {
    const odj_soundcard_node_t *owner =
        ::odj_soundcard_node_name_is_right_channel(node->name)
            ? ::odj_soundcard_get_node_for_name(soundcard, ::odj_soundcard_node_name_stereo_partner(node->name))
            : node;
    return owner && owner->data_pipe ? ::odj_pipeline_node_get_data(owner->data_pipe) : nullptr;
}

}  // namespace

void _odj_soundcard_meter_analog_input_node(odj_soundcard_t *soundcard, odj_soundcard_node_t *node) {
    if (!soundcard || !node || node->output_link_count <= 0) return;
    const odj_soundcard_node_t *source = ::odj_soundcard_get_node_for_name(soundcard, node->output_links[0].dest_node);
    odj_meter_node_state_t *meter = source ? ::odj_meter_node_state(source->meter_pipe) : nullptr;
    const float *data = meter && meter->add_frame ? meter_pair_data(soundcard, node) : nullptr;
    if (!data) return;
    float sums[2];
    meter_pair_sums(data, ::odj_soundcard_node_name_is_cv(source->name), sums);
    if (node->stereo <= 0) {
        // A mono port is its own slot of the pair, as the mixer reads it.
        sums[0] = sums[::odj_soundcard_node_name_is_right_channel(node->name) ? 1 : 0];
        sums[1] = 0.0f;
    }
    meter->add_frame(node->meter_pipe, sums[0] / float(kMeterFrames), sums[1] / float(kMeterFrames));
}

}  // namespace odj_gen1

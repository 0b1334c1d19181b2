#include "oxeldj/gen1/signal/odj_soundcard_meter.h"

#include <cmath>

#include "oxeldj/signal/pipeline/node/analysis/odj_meter_node.h"
#include "oxeldj/system/odj_generation.h"

namespace odj_gen1 {

namespace {

constexpr int kMeterFrames = ODJ_SDK_EARLIEST_AUDIO_BLOCK_FRAMES;

// The sums by slot over the block of a buffer `Stride` samples a frame, in eight running sums so
// that no add waits for the one before. Audio sums magnitudes; CV keeps the sign, a voltage's
// level being its mean.
template <int Stride, bool Magnitude>
void meter_block_sums(const float *data, float (&sums)[Stride]) {
    static_assert((kMeterFrames * Stride) % 8 == 0);
    float lanes[8] = {};
    for (int i = 0; i < kMeterFrames * Stride; i += 8)
        for (int k = 0; k < 8; ++k) lanes[k] += Magnitude ? std::fabs(data[i + k]) : data[i + k];
    for (int slot = 0; slot < Stride; ++slot) {
        sums[slot] = 0.0f;
        for (int k = slot; k < 8; k += Stride) sums[slot] += lanes[k];
    }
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
    const bool cv = ::odj_soundcard_node_name_is_cv(source->name);
    float sums[2] = {};
    if (node->stereo > 0) {
        cv ? meter_block_sums<2, false>(data, sums) : meter_block_sums<2, true>(data, sums);
    } else {
        // A mono port is its own slot of the pair, as the mixer reads it.
        float pair[2];
        cv ? meter_block_sums<2, false>(data, pair) : meter_block_sums<2, true>(data, pair);
        sums[0] = pair[::odj_soundcard_node_name_is_right_channel(node->name) ? 1 : 0];
    }
    meter->add_frame(node->meter_pipe, sums[0] / float(kMeterFrames), sums[1] / float(kMeterFrames));
}

}  // namespace odj_gen1

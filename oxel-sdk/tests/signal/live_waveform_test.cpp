// The live waveform: the mixer's blocks in the ring, the span that widens per render, the points
// reduced from the newest stretch, and the mixer's step that feeds it.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "oxeldj/signal/pipeline/node/analysis/waveform/odj_live_waveform.h"
#include "oxeldj/system/odj_generation.h"
#include "signal/soundcard_test_support.h"
#include "support/odj_test_root.h"

namespace {

constexpr int kRing = ODJ_LIVE_WAVEFORM_RING_SAMPLES;
constexpr int kWaveformBlock = ODJ_LIVE_WAVEFORM_BLOCK_FRAMES;

class LiveWaveform : public OdjRootTest {
protected:
    void SetUp() override {
        OdjRootTest::SetUp();
        node.reset(odj_new_live_waveform());
        ASSERT_TRUE(node);
        s = odj_live_waveform_state(node.get());
    }
    // Pushes one block whose frame i holds `value(i)` on channel 0 and its negative on channel 1.
    template <typename Value>
    void push(Value value, bool stereo = false) {
        odj_pipeline_node_ptr buf(
            odj_new_audio_buffer_node(kWaveformBlock, stereo ? ODJ_AUDIO_BUFFER_STEREO : ODJ_AUDIO_BUFFER_MONO));
        float *data = odj_pipeline_node_get_data(buf.get());
        for (int i = 0; i < kWaveformBlock; ++i) {
            if (stereo) {
                data[2 * i] = value(i);
                data[2 * i + 1] = -value(i);
            } else {
                data[i] = value(i);
            }
        }
        odj_live_waveform_push(node.get(), buf.get(), stereo ? 1 : 0);
    }
    void fill_ring(float level) {
        for (int b = 0; b * kWaveformBlock < kRing; ++b) push([level](int) { return level; });
    }
    float ring(int i) const { return s->source_buf[i].load(); }

    odj_pipeline_node_ptr node;
    odj_live_waveform_state_t *s = nullptr;
};

TEST_F(LiveWaveform, StartsWithItsDefaults) {
    EXPECT_EQ(s->point_count, 64.0f);
    EXPECT_EQ(s->samples_per_point, 60.0f);
    ASSERT_NE(s->g, nullptr);
    EXPECT_EQ(s->g->width, 64);
    EXPECT_EQ(s->source_push_head.load(), 0.0f);
    EXPECT_EQ(s->source_win_w, 0.0f);
}

TEST_F(LiveWaveform, BlocksWrapAroundTheRing) {
    // 89 blocks are 45568 samples: the last one goes past the end of the ring and on at its start.
    for (int b = 0; b < 89; ++b) push([b](int i) { return float(b * 1000 + i); });
    EXPECT_EQ(s->source_push_head.load(), float(89 * kWaveformBlock - kRing));
    EXPECT_EQ(ring(45055), 87511.0f);  // the last sample of block 87
    EXPECT_EQ(ring(45056), 88000.0f);
    EXPECT_EQ(ring(kRing - 1), 88067.0f);
    EXPECT_EQ(ring(0), 88068.0f);
    EXPECT_EQ(ring(443), 88511.0f);
    EXPECT_EQ(ring(444), 444.0f);  // still block 0

    // A stereo block gives its left channel.
    push([](int) { return 0.5f; }, true);
    EXPECT_EQ(ring(444), 0.5f);
    EXPECT_EQ(ring(955), 0.5f);
    EXPECT_EQ(ring(956), 1444.0f);  // block 1
}

// The earlier generation's mixer hands over 400-frame blocks: the head moves by what was handed over.
TEST_F(LiveWaveform, TheEarlierGenerationsBlocksMoveTheHeadByTheirLength) {
    odj_set_sdk_generation(ODJ_SDK_GEN_EARLIER);
    push([](int i) { return float(i); });
    push([](int i) { return float(1000 + i); });
    odj_set_sdk_generation(ODJ_SDK_GEN_CURRENT);
    EXPECT_EQ(s->source_push_head.load(), float(2 * ODJ_SDK_EARLIER_AUDIO_BLOCK_FRAMES));
    EXPECT_EQ(ring(ODJ_SDK_EARLIER_AUDIO_BLOCK_FRAMES), 1000.0f) << "the second block follows the first's 400";
}

TEST_F(LiveWaveform, TheRenderedSpanGrowsABlockPerRender) {
    // Up to 60 samples per point x 64 points + the gaussian's 64.
    const float spans[] = {512, 1024, 1536, 2048, 2560, 3072, 3584, 3904, 3904};
    for (float span : spans) {
        s->render(node.get());
        EXPECT_EQ(s->source_win_w, span);
    }
}

TEST_F(LiveWaveform, OneSamplePerPointGivesTheRawSamples) {
    odj_live_waveform_set_scale(node.get(), 1.0f);
    push([](int i) { return float(i + 1); });
    s->render(node.get());
    // A span of 1 x 64 + 64 ending half the gaussian's width before the push head (512).
    EXPECT_EQ(s->source_win_w, 128.0f);
    EXPECT_EQ(s->source_render_head, 480.0f);
    EXPECT_EQ(s->source_render_tail, 352.0f);
    for (int i = 0; i < 64; ++i) EXPECT_EQ(s->render_buf[i], float(353 + i)) << i;
}

TEST_F(LiveWaveform, APointSumsTheSamplesAroundIt) {
    s->render(node.get());
    for (int i = 0; i < 64; ++i) EXPECT_EQ(s->render_buf[i], 0.0f);  // silence
    fill_ring(0.6f);
    struct Case {
        float scale, point;
    };
    // 2 x floor(scale / 1.8) - 1 samples over the scale.
    const Case cases[] = {{60.0f, 65 * 0.6f / 60.0f}, {400.0f, 443 * 0.6f / 400.0f}, {3.0f, 0.6f / 3.0f}};
    for (const Case &c : cases) {
        odj_live_waveform_set_scale(node.get(), c.scale);
        s->render(node.get());
        for (int i = 0; i < 64; ++i) EXPECT_NEAR(s->render_buf[i], c.point, 1e-4) << c.scale;
    }
}

TEST_F(LiveWaveform, PointCountStaysWithinTheBuffer) {
    const std::pair<float, float> cases[] = {{200.0f, 128.0f},
                                             {128.0f, 128.0f},
                                             {59.5f, 59.5f},
                                             {-5.0f, 0.0f},
                                             {std::numeric_limits<float>::quiet_NaN(), 0.0f}};
    for (const auto &[n, count] : cases) {
        odj_live_waveform_set_point_count(node.get(), n);
        EXPECT_EQ(s->point_count, count) << n;
    }
    // The most points there are room for, every one rendered.
    fill_ring(0.6f);
    odj_live_waveform_set_point_count(node.get(), 1000.0f);
    s->render(node.get());
    EXPECT_NEAR(s->render_buf[ODJ_LIVE_WAVEFORM_MAX_POINTS - 1], 0.65f, 1e-4);
}

TEST_F(LiveWaveform, AScaleKeepsTheOldGaussianWhenANewOneCannotBeMade) {
    odj_live_waveform_set_scale(node.get(), 400.0f);
    EXPECT_EQ(s->samples_per_point, 400.0f);
    ASSERT_NE(s->g, nullptr);
    EXPECT_EQ(s->g->width, 400);
    // No gaussian is one entry wide: the scale changes, the gaussian stays.
    const odj_gaussian_t *kept = s->g;
    odj_live_waveform_set_scale(node.get(), 1.0f);
    EXPECT_EQ(s->samples_per_point, 1.0f);
    EXPECT_EQ(s->g, kept);
    // A scale of no samples, or wider than the ring, changes nothing.
    for (float bad : {0.0f, -3.0f, std::numeric_limits<float>::quiet_NaN(), float(kRing) + 1.0f}) {
        odj_live_waveform_set_scale(node.get(), bad);
        EXPECT_EQ(s->samples_per_point, 1.0f) << bad;
        EXPECT_EQ(s->g, kept);
    }
}

TEST_F(LiveWaveform, TheMixerFeedsAnActiveNodesWaveform) {
    odj_test::DeckMixer m = odj_test::with_deck(odj_test::make_soundcard(), 0.25f);
    ASSERT_TRUE(m.sc);
    odj_soundcard_node_t *edge = odj_test::node(m.sc, odj_test::names::kEdge1);
    // The mixer node owns the waveform from here on and frees it with itself.
    odj_live_waveform_state_t *live = s;
    edge->live_waveform_node.store(node.release(), std::memory_order_release);

    odj_soundcard_mix_block(m.sc.get(), nullptr, nullptr);
    EXPECT_EQ(live->source_push_head.load(), 0.0f);  // not active yet
    edge->live_waveform_is_active = true;
    odj_soundcard_mix_block(m.sc.get(), nullptr, nullptr);
    EXPECT_EQ(live->source_push_head.load(), float(kWaveformBlock));
    for (int i = 0; i < kWaveformBlock; ++i) ASSERT_EQ(live->source_buf[i].load(), 0.25f) << i;
    EXPECT_EQ(live->source_buf[kWaveformBlock].load(), 0.0f);
}

}  // namespace

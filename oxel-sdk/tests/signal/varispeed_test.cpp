#include "oxeldj/signal/pipeline/node/audio/tsm/odj_tsm_pitch_node.h"

#include <gtest/gtest.h>

#include "signal/audio_test_support.h"

namespace {

using odj_test::FakeDecodeWindow;
using odj_test::kTsmBlock;
using odj_test::kTsmHalfWindow;

// A window whose left channel holds its own song position / 1000 and whose right channel holds
// the negative: linear interpolation of it is exact, so every output frame tells which position
// it read.
std::vector<float> ramp(int frames, int channels) {
    std::vector<float> v(size_t(frames) * channels);
    for (int i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c) v[size_t(i) * channels + c] = (c ? -1.0f : 1.0f) * i / 1000.0f;
    return v;
}

struct Block {
    double start_off, end_off;  // from the head's play time
    float fade_0, fade_1;
};

class Varispeed : public ::testing::Test {
protected:
    void make(int window_channels, bool stereo, double head = 20000.0) {
        win_ = std::make_unique<FakeDecodeWindow>(window_channels, kTsmHalfWindow, ramp(60000, window_channels));
        win_->set_head(head);
        node_.reset(odj_new_tsm_pitch_node(stereo, kTsmBlock, win_->node()));
        ASSERT_TRUE(node_);
    }
    odj_tsm_pitch_node_state_t *st() { return odj_tsm_pitch_node_state(node_.get()); }
    void run(const Block &b) {
        const double h = win_->state()->head.transport_d;
        st()->decode_start_coord = h + b.start_off;
        st()->decode_end_coord = h + b.end_off;
        st()->start_fade_val = b.fade_0;
        st()->end_fade_val = b.fade_1;
        node_->update_wait(node_.get());
    }
    float out(int frame, int ch) { return st()->out_buffer[frame * st()->channel_count + ch]; }

    std::unique_ptr<FakeDecodeWindow> win_;
    odj_pipeline_node_ptr node_;
};

TEST_F(Varispeed, ReadsTheWindowAlongTheRange) {
    // Each case: the song position frame i reads and its gain follow from the range and the fades.
    const Block cases[] = {
        {-512.0, 0.0, 1.0f, 1.0f},       // rate 1 on integer positions: the window itself
        {-537.6, 0.0, 1.0f, 1.0f},       // rate 1.05: a block consumes 537.6 input frames
        {0.0, -512.0, 1.0f, 1.0f},       // reversed range plays backwards
        {-100.25, -100.25, 1.0f, 0.0f},  // standing still: one value under the fade ramp
        {-300.5, 11.0, 0.5f, 1.0f},
    };
    make(2, true);
    const double h = win_->state()->head.transport_d;
    for (const Block &b : cases) {
        run(b);
        const double step = (b.end_off - b.start_off) / kTsmBlock;
        for (int i = 0; i < kTsmBlock; ++i) {
            const double pos = h + b.start_off + i * step;
            const double g = b.fade_0 + (b.fade_1 - b.fade_0) * double(i) / kTsmBlock;
            ASSERT_NEAR(out(i, 0), pos / 1000.0 * g, 2e-4) << "frame " << i << " from " << b.start_off;
            ASSERT_NEAR(out(i, 1), -pos / 1000.0 * g, 2e-4) << "frame " << i;
        }
    }
}

TEST_F(Varispeed, RateOneReproducesTheWindowExactly) {
    make(2, true);
    run({-512.0, 0.0, 1.0f, 1.0f});
    const float *w = win_->state()->out_buffer;
    const int first = int(kTsmHalfWindow) - kTsmBlock;  // buffer index of the block's first position
    for (int i = 0; i < kTsmBlock; ++i) {
        ASSERT_EQ(out(i, 0), w[(first + i) * 2]);
        ASSERT_EQ(out(i, 1), w[(first + i) * 2 + 1]);
    }
}

TEST_F(Varispeed, FadeToZeroEndsAtOneOver512) {
    make(2, true);
    run({-100.0, -100.0, 1.0f, 0.0f});
    const float v = float((win_->state()->head.transport_d - 100.0) / 1000.0);
    EXPECT_NEAR(out(0, 0), v, 1e-5);
    EXPECT_NEAR(out(kTsmBlock - 1, 0), v / 512.0f, 1e-6);
}

TEST_F(Varispeed, MonoWindowFeedsBothChannels) {
    make(1, true);
    run({-537.6, 0.0, 1.0f, 1.0f});
    const double h = win_->state()->head.transport_d;
    for (int i = 0; i < kTsmBlock; ++i) {
        const double pos = h - 537.6 + i * 1.05;
        ASSERT_NEAR(out(i, 0), pos / 1000.0, 2e-4) << i;
        ASSERT_EQ(out(i, 1), out(i, 0)) << i;
    }
}

TEST_F(Varispeed, CoordinatesBeyondTheWindowReadItsEdges) {
    make(2, true);
    const float *w = win_->state()->out_buffer;
    const int last = 2 * int(kTsmHalfWindow) - 1;
    run({double(kTsmHalfWindow) + 10.0, double(kTsmHalfWindow) + 50000.0, 1.0f, 1.0f});
    EXPECT_EQ(out(kTsmBlock - 1, 0), w[last * 2]);
    run({-double(kTsmHalfWindow) - 90000.0, -double(kTsmHalfWindow) - 10.0, 1.0f, 1.0f});
    EXPECT_EQ(out(0, 0), w[0]);
    EXPECT_EQ(out(kTsmBlock - 1, 1), w[1]);
}

TEST_F(Varispeed, ClearZeroesTheBlock) {
    make(2, true);
    run({-512.0, 0.0, 1.0f, 1.0f});
    odj_tsm_pitch_node_clear_out_buf(node_.get());
    for (int i = 0; i < kTsmBlock; ++i) ASSERT_EQ(out(i, 0), 0.0f);
}

}  // namespace

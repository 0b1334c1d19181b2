// The decode node's read, which both time-scale nodes take the window through: frames copied from
// the window frame a position falls in, stopping at the window's end, a mono window feeding both
// channels, and nothing read from a node without a window.
#include "oxeldj/signal/pipeline/node/audio/decode/odj_decode_read.h"

#include <gtest/gtest.h>

#include <vector>

#include "signal/audio_test_support.h"

namespace {

using odj_test::FakeDecodeWindow;

constexpr uint32_t kHalf = 64;
constexpr double kHead = 1000.0;  // the window holds play times 936 .. 1063

// Each frame holds its own song position (and its negative on the right), so every frame read
// tells where it came from.
std::vector<float> positions(int frames, int channels) {
    std::vector<float> v(size_t(frames) * channels);
    for (int i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c) v[size_t(i) * channels + c] = (c ? -1.0f : 1.0f) * float(i);
    return v;
}

TEST(DecodeRead, TheWindowSpansFromTheHeadLessTheBackHalf) {
    FakeDecodeWindow win(2, kHalf, positions(4000, 2));
    win.set_head(kHead);
    const odj_decode_window_t w = odj_decode_node_window(win.node());
    EXPECT_TRUE(w.readable);
    EXPECT_EQ(w.first, int64_t(kHead) - int64_t(kHalf));
    EXPECT_EQ(w.frames, int32_t(2 * kHalf));
    EXPECT_DOUBLE_EQ(odj_decode_node_head_position(win.node()), kHead);
}

TEST(DecodeRead, CopiesFromThePositionsFrameAndStopsAtTheWindowsEnd) {
    struct Case {
        const char *what;
        double position;
        int32_t frames;
        int32_t given;
        float first;  // the song position of the first frame given
    };
    const Case cases[] = {
        {"inside", 1000.0, 10, 10, 1000.0f},
        {"a fraction counts from the frame it falls in", 1000.75, 4, 4, 1000.0f},
        {"the window's first frame", 936.0, 3, 3, 936.0f},
        {"before the window: from its first frame", 900.0, 5, 5, 936.0f},
        {"up to the end", 1060.0, 10, 4, 1060.0f},
        {"the last frame alone", 1063.0, 1, 1, 1063.0f},
        {"past the end: nothing", 1064.0, 8, 0, 0.0f},
        {"nothing asked", 1000.0, 0, 0, 0.0f},
    };
    for (int channels : {1, 2}) {
        FakeDecodeWindow win(channels, kHalf, positions(4000, channels));
        win.set_head(kHead);
        for (const Case &c : cases) {
            SCOPED_TRACE(testing::Message() << c.what << ", " << channels << " channel(s)");
            std::vector<float> out(2 * 16, -7.0f);
            const odj_decode_read_t got = odj_decode_node_read_frames(win.node(), c.position, c.frames, out.data());
            ASSERT_EQ(got.frames, c.given);
            for (int k = 0; k < got.frames; ++k) {
                EXPECT_EQ(out[2 * k], c.first + float(k)) << "frame " << k;
                // A mono window feeds its one channel to both.
                EXPECT_EQ(out[2 * k + 1], (channels == 2 ? -1.0f : 1.0f) * (c.first + float(k))) << "frame " << k;
            }
            EXPECT_EQ(out[2 * got.frames], -7.0f) << "nothing past what was given";
        }
    }
}

TEST(DecodeRead, ANodeWithoutAWindowGivesNothing) {
    float out[4] = {-7.0f, -7.0f, -7.0f, -7.0f};
    EXPECT_FALSE(odj_decode_node_window(nullptr).readable);
    EXPECT_EQ(odj_decode_node_read_frames(nullptr, 0.0, 2, out).frames, 0);
    EXPECT_EQ(odj_decode_node_head_position(nullptr), 0.0);
    odj_pipeline_node_ptr bare(odj_new_pipeline_node_with_state<odj_decode_node_state_t, odj_test::release_window>());
    EXPECT_FALSE(odj_decode_node_window(bare.get()).readable) << "no window buffer";
    EXPECT_EQ(odj_decode_node_read_frames(bare.get(), 0.0, 2, out).frames, 0);
    EXPECT_EQ(out[0], -7.0f);
}

}  // namespace

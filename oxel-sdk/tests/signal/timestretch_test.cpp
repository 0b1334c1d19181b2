#include "oxeldj/signal/pipeline/node/audio/tsm/odj_tsm_tempo_node.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "oxeldj/system/odj_generation.h"
#include "signal/audio_test_support.h"

namespace {

using odj_test::FakeDecodeWindow;
using odj_test::kTsmBlock;
using odj_test::kTsmHalfWindow;
constexpr double kStartHead = 20000.0;

struct StretcherDeleter {
    void operator()(RubberBandState rb) const { rubberband_delete(rb); }
};
using StretcherPtr = std::unique_ptr<RubberBandState_, StretcherDeleter>;

// A deck in key lock: the window follows the head, which moves `rate` x 512 samples per block,
// and the time-stretch node renders each block from its own read position.
struct KeyLockedDeck {
    KeyLockedDeck(int song_channels, std::vector<float> song, double rate_)
        : win(song_channels, kTsmHalfWindow, std::move(song)), rb(odj_new_tsm_tempo_stretcher()), rate(rate_) {
        node.reset(odj_new_tsm_tempo_node(true, kTsmBlock, win.node()));
        st()->rb = rb.get();
        st()->rate = rate;
        win.set_head(kStartHead);
        odj_reset_tsm_tempo_node(node.get());
    }
    odj_tsm_tempo_node_state_t *st() { return odj_tsm_tempo_node_state(node.get()); }
    // Renders `blocks` blocks and returns them, interleaved stereo.
    std::vector<float> play(int blocks) {
        std::vector<float> out;
        for (int b = 0; b < blocks; ++b) {
            node->update_wait(node.get());
            out.insert(out.end(), st()->out_buffer, st()->out_buffer + 2 * kTsmBlock);
            head += rate * kTsmBlock;
            win.set_head(head);
        }
        return out;
    }

    FakeDecodeWindow win;
    StretcherPtr rb;
    odj_pipeline_node_ptr node;
    double rate;
    double head = kStartHead;
};

TEST(TimeStretch, KeepsPitchAndFollowsTheRate) {
    struct Case {
        int song_channels;
        double rate;
    };
    // A mono song is read at its own speed too (its window holds one float per frame).
    const Case cases[] = {{2, 1.08}, {2, 0.92}, {2, 1.0}, {1, 1.08}, {1, 1.0}};
    for (const Case &c : cases) {
        KeyLockedDeck deck(c.song_channels, odj_test::sine(44100 * 6, c.song_channels, 440.0), c.rate);
        deck.play(8);  // the stretcher fills up
        const double coord_before = deck.st()->decode_coord;
        const int blocks = 150;
        const std::vector<float> out = deck.play(blocks);
        EXPECT_NEAR(odj_test::measured_hz(out, 2, 0), 440.0, 0.5)
            << "channels " << c.song_channels << " rate " << c.rate;
        EXPECT_NEAR(odj_test::measured_hz(out, 2, 1), 440.0, 0.5);
        EXPECT_NEAR(odj_test::peak_hz(out, 2, 420.0, 460.0), 440.0, 0.5);
        // The read position advances by the rate: the song's tempo follows it.
        const double consumed = deck.st()->decode_coord - coord_before;
        EXPECT_NEAR(consumed / (blocks * kTsmBlock), c.rate, 0.005)
            << "channels " << c.song_channels << " rate " << c.rate;
    }
}

TEST(TimeStretch, RateOneIsACopyOfTheWindowFromTheResetHead) {
    std::vector<float> song = odj_test::sine(44100 * 2, 2, 440.0);
    KeyLockedDeck deck(2, song, 1.0);
    const std::vector<float> out = deck.play(12);
    // Primed without latency: the output lines up with the song from the reset head on (the
    // lag that matches best is 0, not the stretcher's start delay).
    const size_t delay = deck.st()->rb_start_delay;
    ASSERT_GT(delay, 0u);
    size_t best_lag = 0;
    double best = 1e9;
    for (size_t lag = 0; lag <= delay; ++lag) {
        double err = 0.0, energy = 0.0;
        for (size_t i = delay + 2 * kTsmBlock; i < 12 * kTsmBlock; ++i) {
            const float want = song[(size_t(kStartHead) + i - lag) * 2];
            err += std::pow(out[i * 2] - want, 2) + std::pow(out[i * 2 + 1] - want, 2);
            energy += 2.0 * want * want;
        }
        if (err / energy < best) best = err / energy, best_lag = lag;
    }
    EXPECT_LE(best_lag, 2u);
    EXPECT_LT(best, 0.01);
}

TEST(TimeStretch, RatesOutOfRangeSkipTheBlock) {
    for (double rate : {0.0, 1000.5, -1.0}) {
        KeyLockedDeck deck(2, odj_test::sine(44100 * 2, 2, 440.0), 1.0);
        deck.play(3);
        const std::vector<float> before(deck.st()->out_buffer, deck.st()->out_buffer + 2 * kTsmBlock);
        const double coord = deck.st()->decode_coord;
        deck.st()->rate = rate;
        deck.node->update_wait(deck.node.get());
        EXPECT_EQ(std::vector<float>(deck.st()->out_buffer, deck.st()->out_buffer + 2 * kTsmBlock), before) << rate;
        EXPECT_EQ(deck.st()->decode_coord, coord) << rate;
    }
}

TEST(TimeStretch, FadeOutRampsTheBlockDown) {
    const std::vector<float> song = odj_test::sine(44100 * 2, 2, 440.0);
    KeyLockedDeck plain(2, song, 1.08), faded(2, song, 1.08);
    plain.play(3);
    faded.play(3);
    faded.st()->fade_out = 1;
    const std::vector<float> a = plain.play(1), b = faded.play(1);
    for (int j = 0; j < kTsmBlock; ++j) {
        const float g = 1.0f - float(j) / kTsmBlock;
        ASSERT_FLOAT_EQ(b[j * 2], a[j * 2] * g) << j;
        ASSERT_FLOAT_EQ(b[j * 2 + 1], a[j * 2 + 1] * g) << j;
    }
}

TEST(TimeStretch, ReadPositionWaitsAtTheWindowEnd) {
    KeyLockedDeck deck(2, odj_test::sine(44100 * 2, 2, 440.0), 1.0);
    // The window stands still while the node keeps reading: it runs into the window's end and
    // feeds silence from there.
    for (int b = 0; b < 40; ++b) deck.node->update_wait(deck.node.get());
    EXPECT_EQ(deck.st()->decode_coord, kStartHead + kTsmHalfWindow);
    float last_peak = 0.0f;
    for (int i = 0; i < kTsmBlock; ++i) last_peak = std::max(last_peak, std::fabs(deck.st()->out_buffer[i * 2]));
    EXPECT_LT(last_peak, 1e-3f);
}

// ---- The earlier generation's stretcher ----------------------------------------------------------

class TimeStretchGenerations : public testing::Test {
protected:
    void TearDown() override { odj_set_sdk_generation(ODJ_SDK_GEN_CURRENT); }
};

// Each generation plays its own rates: this one a fixed range, the earlier one any rate whose
// inverse (the stretcher's time ratio) exceeds 0.001. A rate outside them skips the block.
TEST_F(TimeStretchGenerations, EachGenerationTakesItsOwnRates) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct {
        odj_sdk_generation_t gen;
        double rate;
        bool takes;
    } cases[] = {
        {ODJ_SDK_GEN_CURRENT, 1.08, true},    {ODJ_SDK_GEN_CURRENT, 1000.0, true},
        {ODJ_SDK_GEN_CURRENT, 0.0001, true},  {ODJ_SDK_GEN_CURRENT, 0.00005, false},
        {ODJ_SDK_GEN_CURRENT, 1000.5, false}, {ODJ_SDK_GEN_CURRENT, 0.0, false},
        {ODJ_SDK_GEN_EARLIER, 1.08, true},    {ODJ_SDK_GEN_EARLIER, 999.0, true},
        {ODJ_SDK_GEN_EARLIER, 0.00005, true}, {ODJ_SDK_GEN_EARLIER, 1000.0, false},
        {ODJ_SDK_GEN_EARLIER, 0.0, false},    {ODJ_SDK_GEN_EARLIER, -0.0, false},
        {ODJ_SDK_GEN_EARLIER, -1.0, false},   {ODJ_SDK_GEN_EARLIER, nan, false},
        {ODJ_SDK_GEN_EARLIER, 1e-320, false},  // its inverse overflows: no ratio to hand over
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "generation " << c.gen << " rate " << c.rate);
        odj_set_sdk_generation(c.gen);
        EXPECT_EQ(odj_tsm_tempo_node_takes_rate(c.rate), c.takes);
        if (c.takes) continue;  // rates far from 1 are not played here: the stretcher is not made for them
        KeyLockedDeck deck(2, odj_test::sine(44100 * 2, 2, 440.0), 1.0);
        deck.play(3);
        const std::vector<float> before(deck.st()->out_buffer, deck.st()->out_buffer + 2 * kTsmBlock);
        const double coord = deck.st()->decode_coord;
        deck.st()->rate = c.rate;
        deck.node->update_wait(deck.node.get());
        EXPECT_EQ(std::vector<float>(deck.st()->out_buffer, deck.st()->out_buffer + 2 * kTsmBlock), before);
        EXPECT_EQ(deck.st()->decode_coord, coord);
    }
}

// The earlier generation's stretcher has no fade-out: a block the deck asks to fade plays as it is.
TEST_F(TimeStretchGenerations, OnlyThisGenerationFadesOut) {
    const std::vector<float> song = odj_test::sine(44100 * 2, 2, 440.0);
    for (const auto &[gen, fades] : {std::pair{ODJ_SDK_GEN_CURRENT, true}, std::pair{ODJ_SDK_GEN_EARLIER, false}}) {
        SCOPED_TRACE(int(gen));
        odj_set_sdk_generation(gen);
        KeyLockedDeck plain(2, song, 1.08), faded(2, song, 1.08);
        plain.play(3);
        faded.play(3);
        faded.st()->fade_out = 1;
        const std::vector<float> a = plain.play(1), b = faded.play(1);
        const int last = kTsmBlock - 1;
        ASSERT_NE(a[2 * last], 0.0f);
        EXPECT_FLOAT_EQ(b[2 * last], fades ? a[2 * last] / kTsmBlock : a[2 * last]);
        if (!fades) {
            EXPECT_EQ(a, b);
        }
    }
}

// When the window has moved on past the read position, the earlier generation says by how many
// samples: the read takes up again at the window's first frame. This generation says nothing.
TEST_F(TimeStretchGenerations, TheEarlierGenerationSaysWhenItsReadFellBehindTheWindow) {
    const struct {
        odj_sdk_generation_t gen;
        const char *first_line;  // nullptr: nothing printed
    } cases[] = {
        {ODJ_SDK_GEN_CURRENT, nullptr},
        {ODJ_SDK_GEN_EARLIER, "TSM Missed 1000 decode samples"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(int(c.gen));
        odj_set_sdk_generation(c.gen);
        KeyLockedDeck deck(2, odj_test::sine(44100 * 4, 2, 440.0), 1.0);
        testing::internal::CaptureStdout();
        deck.play(3);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << "in step with the window";
        const double coord = deck.st()->decode_coord;
        ASSERT_EQ(coord, std::floor(coord));
        // The head jumps on: the window now starts 1000 samples after the read position.
        deck.win.set_head(coord + kTsmHalfWindow + 1000.0);
        testing::internal::CaptureStdout();
        deck.node->update_wait(deck.node.get());
        const std::string out = testing::internal::GetCapturedStdout();
        if (!c.first_line) {
            EXPECT_EQ(out, "");
            continue;
        }
        EXPECT_EQ(out.substr(0, out.find('\n')), c.first_line);
        // Each batch fed while still behind says so, each time by less.
        for (size_t at = 0; at < out.size(); at = out.find('\n', at) + 1) {
            int missed = 0;
            ASSERT_EQ(std::sscanf(out.c_str() + at, "TSM Missed %d decode samples\n", &missed), 1) << out;
            EXPECT_GT(missed, 0);
            EXPECT_LE(missed, 1000);
        }
    }
}

TEST(TimeStretch, ClearZeroesTheBlock) {
    KeyLockedDeck deck(2, odj_test::sine(44100, 2, 440.0), 1.0);
    deck.play(2);
    odj_tsm_tempo_node_clear_out_buf(deck.node.get());
    for (int i = 0; i < 2 * kTsmBlock; ++i) ASSERT_EQ(deck.st()->out_buffer[i], 0.0f);
}

}  // namespace

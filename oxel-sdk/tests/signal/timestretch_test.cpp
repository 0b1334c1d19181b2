#include "oxeldj/signal/pipeline/node/audio/tsm/odj_tsm_tempo_node.h"

#include <gtest/gtest.h>

#include <cmath>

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

TEST(TimeStretch, ClearZeroesTheBlock) {
    KeyLockedDeck deck(2, odj_test::sine(44100, 2, 440.0), 1.0);
    deck.play(2);
    odj_tsm_tempo_node_clear_out_buf(deck.node.get());
    for (int i = 0; i < 2 * kTsmBlock; ++i) ASSERT_EQ(deck.st()->out_buffer[i], 0.0f);
}

}  // namespace

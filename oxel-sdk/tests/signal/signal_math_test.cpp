/*
 * Checks the stateless signal helpers against numbers worked out by hand: beat-grid conversion,
 * clamped mixing, a Gaussian table, small unit conversions, a sine generator and the naive
 * resampler. The tests share no state and can run in any order. Audio buffers are interleaved, so
 * in a stereo buffer frame i has its left sample at 2 * i and its right one at 2 * i + 1.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "oxeldj/signal/math/odj_signal_math.h"

namespace {

TEST(SignalMathTest, BeatGridUnitIsOneBarOfFourBeats) {
    // At 120 BPM a beat lasts 0.5 s, so a bar of four lasts 2 s, or 88200 samples at 44100 Hz. One
    // second is therefore half a bar.
    EXPECT_DOUBLE_EQ(odj_signal_pcm_count_for_beatgrid_count(44100, 1.0, 120), 88200.0);
    EXPECT_DOUBLE_EQ(odj_signal_beatgrid_count_for_pcm_count(44100, 44100.0, 120), 0.5);
    // A song without a tempo has no grid: 0, never an infinity or a NaN.
    for (double bpm : {0.0, -10.0, std::nan("")}) {
        EXPECT_EQ(odj_signal_beatgrid_count_for_pcm_count(44100, 1000.0, bpm), 0.0);
        EXPECT_EQ(odj_signal_pcm_count_for_beatgrid_count(44100, 2.0, bpm), 0.0);
    }
}

TEST(SignalMathTest, AccumulationClampsToThree) {
    // The sums 3.5 and -3.5 are held to 3 and -3, while 0.75 lies inside the range and passes
    // unchanged.
    EXPECT_EQ(odj_signal_accum_floats(2.5f, 1.0f), 3.0f);
    EXPECT_EQ(odj_signal_accum_floats(-2.5f, -1.0f), -3.0f);
    EXPECT_EQ(odj_signal_accum_floats(0.25f, 0.5f), 0.75f);
}

TEST(SignalMathTest, GaussianTableSpansFourSigmas) {
    odj_gaussian_t *g = odj_new_gaussian(64, 1);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->width, 64);
    // The table's ends lie four sigmas from its centre: exp(-4 * 4 / 2) is exp(-8), and 2.5066 is
    // the square root of two pi, the divisor of the unit normal density.
    const double edge = std::exp(-8.0) / 2.5066282746310002;
    EXPECT_DOUBLE_EQ(g->lut[0], edge);
    EXPECT_DOUBLE_EQ(g->lut[63], edge);
    EXPECT_GT(g->lut[31], g->lut[10]);
    odj_gaussian_free(g);
    EXPECT_EQ(odj_new_gaussian(1, 1), nullptr);  // no span to divide
    EXPECT_EQ(odj_new_gaussian(64, 0), nullptr);
}

TEST(SignalMathTest, SmallConversions) {
    EXPECT_NEAR(odj_signal_db_for_gain(0.5), -6.02, 0.01);
    EXPECT_DOUBLE_EQ(odj_signal_lo_xover_hz_for_unit_val(0.5), 580.0);
    EXPECT_DOUBLE_EQ(odj_signal_hi_xover_hz_for_unit_val(0.5), 6500.0);
    // The result moves a quarter of the way from 1 to 3: 1 + 0.25 * 2 = 1.5.
    EXPECT_FLOAT_EQ(odj_signal_lowpass(1.0f, 3.0f, 0.25f), 1.5f);
    EXPECT_TRUE(odj_signal_bounds_check(5, 5, 6));
    // Both ends of the range count as inside.
    EXPECT_TRUE(odj_signal_bounds_check(6, 5, 6));
    EXPECT_FALSE(odj_signal_bounds_check(6.01, 5, 6));
}

TEST(SignalMathTest, SineAdvancesBeforeEachSample) {
    std::vector<float> buf(8, -9.0f);
    // Four samples carry the phase from 0 to 0.4 in steps of 0.1, and the returned phase is the
    // one the last sample used. Only the second of the two interleaved channels is written.
    const double phase = odj_signal_gen_sine(4, buf.data(), 2, 1, 4410.0, 0.0, 2.0f);
    EXPECT_DOUBLE_EQ(phase, 0.4);
    EXPECT_FLOAT_EQ(buf[1], static_cast<float>(2 * std::sin(0.1)));
    EXPECT_FLOAT_EQ(buf[7], static_cast<float>(2 * std::sin(0.4)));
    EXPECT_EQ(buf[0], -9.0f);  // the other channel is left alone
}

TEST(SignalMathTest, ResamplerInterpolatesAndRamps) {
    // Stereo input whose left channel is the frame index and right channel its negative.
    std::vector<float> in;
    for (int i = 0; i < 16; i++) {
        in.push_back(static_cast<float>(i));
        in.push_back(static_cast<float>(-i));
    }
    // Start 12 and end 16 are on the same scale as the reference 10, the position of in[0], so
    // reading starts at frame 2.
    std::vector<float> out(8, 0.0f);
    // Frames 2 .. 6 read into 4 output frames: positions 2, 3, 4, 5; gain 1 -> 0.5 over the block.
    odj_signal_naive_resample_audio(in.data(), 2, out.data(), 4, 2, 12.0, 16.0, 10.0, 1.0f, 0.5f);
    // The gain drops by 0.5 / 4 = 0.125 a frame, so the last frame has 0.625 and the end gain of
    // 0.5 is not reached inside the block.
    const float want_gain[] = {1.0f, 0.875f, 0.75f, 0.625f};
    for (int i = 0; i < 4; i++) {
        EXPECT_FLOAT_EQ(out[2 * i], (2 + i) * want_gain[i]);
        EXPECT_FLOAT_EQ(out[2 * i + 1], -(2 + i) * want_gain[i]);
    }
    // Half-speed reading interpolates between frames; a mono input feeds both output channels.
    std::vector<float> mono = {0, 10, 20, 30};
    std::vector<float> o2(4, 0.0f);
    // One input frame spread over two output frames gives a step of 0.5: positions 0 and 0.5,
    // hence 0 and 5.
    odj_signal_naive_resample_audio(mono.data(), 1, o2.data(), 2, 2, 0.0, 1.0, 0.0, 1.0f, 1.0f);
    EXPECT_FLOAT_EQ(o2[0], 0.0f);
    EXPECT_FLOAT_EQ(o2[2], 5.0f);
    EXPECT_FLOAT_EQ(o2[3], 5.0f);
    std::vector<float> untouched(4, 7.0f);
    // With zero output frames nothing may be written.
    odj_signal_naive_resample_audio(mono.data(), 1, untouched.data(), 0, 2, 0.0, 1.0, 0.0, 1, 1);
    EXPECT_EQ(untouched[0], 7.0f);
}

TEST(SignalMathTest, ResamplingFromAPartOfTheFramesGivesTheSameOutput) {
    // Stereo frames at positions 0 .. 63 from `ref`; the ranges read fractions of frames forwards,
    // backwards and standing still, far from the frames' start.
    std::vector<float> in;
    for (int i = 0; i < 64; i++) {
        in.push_back(std::sin(0.3f * float(i)));
        in.push_back(std::cos(0.7f * float(i)));
    }
    struct Range {
        double start, end;
    };
    const Range ranges[] = {{1040.37, 1061.9}, {1062.5, 1041.125}, {1050.3, 1050.3}, {1000.0, 1063.0}};
    const double ref = 1000.0;
    for (const Range &r : ranges) {
        SCOPED_TRACE(testing::Message() << r.start << " .. " << r.end);
        // The lower end of the range counts for backward reads too: 1062.5 down to 1041.125 gives
        // floor(1041.125) - 1000 = 41. The pointer then moves by two floats a frame, and `first`
        // tells the callee which frame it now stands on.
        const long first = long(std::floor(std::min(r.start, r.end)) - ref);
        std::vector<float> whole(2 * 16), part(2 * 16);
        odj_signal_naive_resample_audio(in.data(), 2, whole.data(), 16, 2, r.start, r.end, ref, 1.0f, 0.25f);
        odj_signal_naive_resample_audio_from(in.data() + 2 * first, first, 2, part.data(), 16, 2, r.start, r.end, ref,
                                             1.0f, 0.25f);
        EXPECT_EQ(part, whole) << "bit for bit";
    }
}

}  // namespace

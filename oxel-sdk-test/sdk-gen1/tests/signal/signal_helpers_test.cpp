// The earliest generation's signal formulas: the normal density and the fader law.
#include <gtest/gtest.h>

#include <cmath>

#include "oxeldj/gen1/signal/odj_signal_helpers.h"

namespace {

using odj_gen1::_gaussian_pdf;
using odj_gen1::odj_calc_fader_db;
using odj_gen1::odj_calc_fader_gain;

TEST(Gen1SignalHelpers, TheDensityPeaksAtTheMeanAndFallsAlikeOnBothSides) {
    const double peak = 1.0 / (2.0 * std::sqrt(2.0 * M_PI));  // sigma 2
    EXPECT_NEAR(_gaussian_pdf(3.0, 3.0, 2.0), peak, 1e-12);
    // With x 5, mean 3 and sigma 2 the exponent is -(2 * 2) / (2 * 4) = -0.5. The next check takes
    // x 1, which is just as far below the mean, so squaring the distance must give the same
    // density.
    EXPECT_NEAR(_gaussian_pdf(5.0, 3.0, 2.0), peak * std::exp(-0.5), 1e-12);  // one sigma out
    EXPECT_DOUBLE_EQ(_gaussian_pdf(1.0, 3.0, 2.0), _gaussian_pdf(5.0, 3.0, 2.0));
}

TEST(Gen1SignalHelpers, TheFaderLaw) {
    const struct {
        float travel, gain, db;
    } cases[] = {
        {1.0f, 3.162f, 1.5f},
        {0.7f, 3.162f * 0.16807f, 0.0f},  // 0 dB at seven tenths
        {0.5f, 3.162f / 32.0f, -1.0f},
        {0.0f, 0.0f, -3.5f},
    };
    // The rows fit gain = 3.162 * travel^5 and db = 5 * travel - 3.5: at 0.5 that is 3.162 / 32
    // and -1.
    for (const auto &c : cases) {
        EXPECT_NEAR(odj_calc_fader_gain(c.travel), c.gain, 1e-6f) << c.travel;
        EXPECT_NEAR(odj_calc_fader_db(c.travel), c.db, 1e-6f) << c.travel;
    }
    // These two points are compared exactly, without the tolerance used above.
    EXPECT_EQ(odj_calc_fader_gain(1.0f), 3.162f);
    EXPECT_EQ(odj_calc_fader_db(0.7f), 0.0f);
}

}  // namespace

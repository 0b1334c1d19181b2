/*
 * Gives a Gaussian density and maps fader travel to levels; the gain follows 3.162 times travel^5,
 * so 0.5 gives about 0.099.
 */
#include "oxeldj/gen1/signal/odj_signal_helpers.h"

#include <cmath>

namespace odj_gen1 {

double _gaussian_pdf(double x, double mu, double sigma) {
    const double z = (x - mu) / sigma;
    return std::exp(-0.5 * z * z) / (sigma * std::sqrt(6.283185307179586));
}

float odj_calc_fader_gain(float travel) {
    const float t2 = travel * travel;
    return 3.162f * t2 * t2 * travel;
}

float odj_calc_fader_db(float travel) { return (travel - 0.7f) / 0.2f; }

}  // namespace odj_gen1

// The earliest generation's small signal formulas: a normal density and the fader law, in the
// single precision the faders were tuned in.
#pragma once

namespace odj_gen1 {

// The normal density with mean `mu` and deviation `sigma` at `x`.
double _gaussian_pdf(double x, double mu, double sigma);

// The gain of a fader at `travel` (0 at the bottom, 1 at the top): 3.162 x travel^5, about +10 dB
// at the top and falling steeply below it.
float odj_calc_fader_gain(float travel);
// The level in dB a fader at `travel` shows: 0 at 0.7 of its travel, 5 dB per tenth.
float odj_calc_fader_db(float travel);

}  // namespace odj_gen1

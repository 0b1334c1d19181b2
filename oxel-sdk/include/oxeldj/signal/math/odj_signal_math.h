// Small numeric helpers shared by the pipeline, the decks, the mixer and the views.
// The whole system runs at 44100 Hz. A beat-grid unit is one bar of four beats:
// 60 x sample rate / (BPM x 0.25) samples.
#pragma once

#include <cmath>
#include <cstdint>

inline constexpr double ODJ_SIGNAL_SAMPLE_RATE = 44100.0;

typedef struct {
    double sigma;   // not set
    int32_t width;  // entries
    double *lut;    // owned
} odj_gaussian_t;

// lut[i] = normal density over -4 .. +4 (scaled by blur); nullptr when width < 2 or blur is 0.
odj_gaussian_t *odj_new_gaussian(int width, double blur);
void odj_gaussian_free(odj_gaussian_t *g);

// One-pole smoother: state + coeff x (input - state).
float odj_signal_lowpass(float state, float input, float coeff);

// Linear resampler of the varispeed node: reads `in` from (start - ref) to (end - ref) into
// out_count frames with a gain ramp from start_fade to end_fade.
void odj_signal_naive_resample_audio(const float *in, int in_channels, float *out, int out_count, int out_channels,
                                     double start, double end, double ref, float start_fade, float end_fade);
// The same over a part of the frames from `ref` on: `in` starts at frame `in_first` (counted from
// `ref`), so a caller copies only the frames the range touches and every output stays the same.
void odj_signal_naive_resample_audio_from(const float *in, long in_first, int in_channels, float *out, int out_count,
                                          int out_channels, double start, double end, double ref, float start_fade,
                                          float end_fade);

// Writes count samples of a sine (phase advances by freq / 44100 radians per sample before each
// sample) `stride` floats apart starting at `offset`; returns the final phase.
double odj_signal_gen_sine(int count, float *buf, int stride, int offset, double freq, double phase, float scale);

// start <= coord <= end
bool odj_signal_bounds_check(double coord, double start, double end);

// A sample from outside (a file's float or double samples) as it may enter the pipeline: a value
// that is not a finite number plays as silence. One NaN that reached a stretcher's or a filter's
// memory would silence it for good. Branch-free, so the decode loops stay vector code.
inline float odj_signal_finite_or_zero(float x) {
    const float magnitude = x < 0.0f ? -x : x;
    return magnitude <= 3.40282347e+38f ? x : 0.0f;  // NaN compares false
}
inline float odj_signal_finite_or_zero(double x) { return odj_signal_finite_or_zero(static_cast<float>(x)); }

// A setting from outside (a stored preset's value) as it may enter: one that is not a finite number
// reads as `fallback`, any other is held to lo ... hi.
inline double odj_signal_finite_within(double value, double lo, double hi, double fallback) {
    if (!std::isfinite(value)) return fallback;
    return value < lo ? lo : value > hi ? hi : value;
}

// a + b clamped to -3 .. +3 (layers summing into the decode window). Inline: the decode
// renderers call it for every sample of the window, every block.
inline float odj_signal_accum_floats(float a, float b) {
    const float s = a + b;
    return s < -3.0f ? -3.0f : (s > 3.0f ? 3.0f : s);
}

// Beat-grid conversions; a BPM of 0 (or below, or not a number) means "no grid" and gives 0.
double odj_signal_pcm_count_for_beatgrid_count(double sample_rate, double units, double bpm);
double odj_signal_beatgrid_count_for_pcm_count(double sample_rate, double samples, double bpm);

double odj_signal_db_for_gain(double gain);
double odj_signal_lo_xover_hz_for_unit_val(double u);
double odj_signal_hi_xover_hz_for_unit_val(double u);

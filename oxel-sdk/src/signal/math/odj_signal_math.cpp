/*
 * Numeric helpers for audio: a Gaussian table, a one-pole low-pass, linear-interpolating
 * resampling, a sine generator and conversions between beats, samples, decibels and crossover
 * frequencies. No state is kept between calls, so the caller carries the filter's state and the
 * sine's phase from one call to the next. Both beat-grid conversions share one samples-per-bar
 * calculation, and the plain resampler is the offset one with its buffer starting at frame 0.
 */
#include "oxeldj/signal/math/odj_signal_math.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

constexpr double kSqrtTwoPi = 2.5066282746310002;

// A beat-grid unit is one bar of four beats. A BPM that is zero, negative or not a number means
// the song has no grid: callers get 0 rather than an infinity or a NaN.
double samples_per_unit(double sample_rate, double bpm) {
    if (!(bpm > 0.0) || !std::isfinite(bpm)) return 0.0;
    // At 48000 Hz and 120 BPM: 60 * 48000 / 30 = 96000 samples per bar.
    return 60.0 * sample_rate / (bpm * 0.25);
}

}  // namespace

// The caller owns the result and releases it with odj_gaussian_free. A width below 2 is refused
// because the table's step divides by width - 1.
odj_gaussian_t *odj_new_gaussian(int width, double blur) {
    if (width < 2 || blur == 0.0) return nullptr;
    auto *g = static_cast<odj_gaussian_t *>(std::calloc(1, sizeof(odj_gaussian_t)));
    if (!g) return nullptr;
    g->lut = static_cast<double *>(std::calloc(static_cast<size_t>(width), sizeof(double)));
    if (!g->lut) {
        std::free(g);
        return nullptr;
    }
    g->width = width;
    for (int i = 0; i < width; i++) {
        // Spreads the table over -4 to 4 before blur scales it: width 9 gives steps of 1, with the
        // peak at index 4.
        double a = (static_cast<double>(i) * 8.0 / (width - 1) - 4.0) / blur;
        g->lut[i] = std::exp(-0.5 * a * a) / (blur * kSqrtTwoPi);
    }
    return g;
}

void odj_gaussian_free(odj_gaussian_t *g) {
    if (!g) return;
    std::free(g->lut);
    std::free(g);
}

// A coeff of 0 holds the state, 1 jumps straight to the input.
float odj_signal_lowpass(float state, float input, float coeff) { return state + coeff * (input - state); }

void odj_signal_naive_resample_audio(const float *in, int in_channels, float *out, int out_count, int out_channels,
                                     double start, double end, double ref, float start_fade, float end_fade) {
    odj_signal_naive_resample_audio_from(in, 0, in_channels, out, out_count, out_channels, start, end, ref, start_fade,
                                         end_fade);
}

void odj_signal_naive_resample_audio_from(const float *in, long in_first, int in_channels, float *out, int out_count,
                                          int out_channels, double start, double end, double ref, float start_fade,
                                          float end_fade) {
    if (out_count < 1) return;
    const double step = (end - start) / out_count;
    // The position runs from the same origin whatever part of the frames `in` holds, so the
    // fractions, and with them the output, do not depend on the part.
    double p = start - ref;
    // The end is exclusive: 10 to 12 over 4 frames, with ref 0, reads 10, 10.5, 11 and 11.5.
    for (int i = 0; i < out_count; i++, p += step) {
        const double fl = std::floor(p);
        const double f = p - fl;
        // Nothing checks bounds, so `in` must hold both neighbours of every position. With
        // in_first 8, position 10.5 blends buffer frames 2 and 3.
        const long lo = (static_cast<long>(fl) - in_first) * in_channels;
        const long hi = (static_cast<long>(std::ceil(p)) - in_first) * in_channels;
        const float g = start_fade + (end_fade - start_fade) * static_cast<float>(i) / out_count;
        float *o = out + static_cast<long>(i) * out_channels;
        o[0] = static_cast<float>((in[hi] * f + in[lo] * (1.0 - f)) * g);
        if (out_channels == 2) {
            // Mono input feeds both output channels.
            const long r = in_channels == 2 ? 1 : 0;
            o[1] = static_cast<float>((in[hi + r] * f + in[lo + r] * (1.0 - f)) * g);
        }
    }
}

double odj_signal_gen_sine(int count, float *buf, int stride, int offset, double freq, double phase, float scale) {
    for (int i = 0; i < count; i++) {
        phase += freq / ODJ_SIGNAL_SAMPLE_RATE;
        buf[offset + i * stride] = static_cast<float>(std::sin(phase) * scale);
    }
    // Passed back in as the next call's phase, this continues the wave without a jump.
    return phase;
}

bool odj_signal_bounds_check(double coord, double start, double end) { return start <= coord && coord <= end; }

double odj_signal_pcm_count_for_beatgrid_count(double sample_rate, double units, double bpm) {
    return units * samples_per_unit(sample_rate, bpm);
}

double odj_signal_beatgrid_count_for_pcm_count(double sample_rate, double samples, double bpm) {
    const double u = samples_per_unit(sample_rate, bpm);
    return u > 0.0 ? samples / u : 0.0;
}

// Unity gain gives 0 dB, 0.5 about -6.02, and 0 gives minus infinity.
double odj_signal_db_for_gain(double gain) { return 20.0 * std::log10(gain); }

// Linear from 80 Hz at 0 to 1080 Hz at 1; u is not clamped.
double odj_signal_lo_xover_hz_for_unit_val(double u) { return 80.0 + 1000.0 * u; }

double odj_signal_hi_xover_hz_for_unit_val(double u) { return 1500.0 + 10000.0 * u; }

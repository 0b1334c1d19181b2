#include "oxeldj/signal/soundcard/odj_soundcard_dsp.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>
#include <new>
#include <numbers>

#include "oxeldj/signal/math/odj_signal_math.h"
#include "oxeldj/signal/soundcard/odj_soundcard.h"
#include "oxeldj/system/odj_generation_profile.h"

namespace {

// The earlier generation's EQ keeps the crossovers it was made with, and steps its gains at once.
constexpr double kEarlierLowCrossoverHz = 500.0;
constexpr double kEarlierHighCrossoverHz = 4500.0;
constexpr double kNyquist = ODJ_SIGNAL_SAMPLE_RATE / 2.0;

// Every knob law has one shape: v + step x steps x (base + slope x v), kept within lo ... hi.
struct knob_law_t {
    double step;
    double base;
    double slope;
    double lo;
    double hi;
};

constexpr knob_law_t kGainLaw{0.02, 1.0, 0.4, 0.0, 4.0};
constexpr knob_law_t kUnitLaw{0.03, 0.04, 0.07, 0.0, 1.0};
constexpr knob_law_t kPanLaw{0.021, 1.0, 0.0, -1.0, 1.0};
constexpr knob_law_t kEqLaw{0.069, 1.0, 0.41, 0.0, 4.0};
constexpr knob_law_t kCutoffLaw{0.011, 1.0, 0.0, -0.95, 0.95};
constexpr knob_law_t kResonanceLaw{0.019, 1.0, 0.0, 0.0, 1.0};

float apply_law(const knob_law_t &law, float value, int steps) {
    const double v = value + law.step * steps * (law.base + law.slope * value);
    return static_cast<float>(std::clamp(v, law.lo, law.hi));
}

enum class display_t { none, gain_curve, value };

struct knob_model_t {
    odj_soundcard_dsp_knob_model_t model;
    const knob_law_t *law;  // nullptr: steps leave the value
    display_t display;
};

constexpr knob_model_t kKnobModels[] = {
    {ODJ_SOUNDCARD_DSP_KNOB_12DB_GAIN_FAST, &kGainLaw, display_t::gain_curve},
    {ODJ_SOUNDCARD_DSP_KNOB_12DB_GAIN_SLOW, &kGainLaw, display_t::gain_curve},
    {ODJ_SOUNDCARD_DSP_KNOB_PAN, &kUnitLaw, display_t::none},
    {ODJ_SOUNDCARD_DSP_KNOB_INF_FAST, &kUnitLaw, display_t::none},
    {ODJ_SOUNDCARD_DSP_KNOB_INF_SLOW, &kUnitLaw, display_t::none},
    {ODJ_SOUNDCARD_DSP_KNOB_0_1_FAST, &kUnitLaw, display_t::value},
    {ODJ_SOUNDCARD_DSP_KNOB_0_1_SLOW, &kUnitLaw, display_t::none},
    {ODJ_SOUNDCARD_DSP_KNOB_NEG_POS_1_FAST, &kGainLaw, display_t::none},
    {ODJ_SOUNDCARD_DSP_KNOB_NEG_POS_1_SLOW, &kGainLaw, display_t::none},
};
static_assert([] {
    for (size_t i = 0; i < std::size(kKnobModels); ++i)
        if (kKnobModels[i].model != static_cast<int>(i)) return false;
    return std::size(kKnobModels) == ODJ_SOUNDCARD_DSP_KNOB_NEG_POS_1_SLOW + 1;
}());

const knob_model_t *knob_model(odj_soundcard_dsp_knob_model_t model) {
    const auto i = static_cast<size_t>(model);
    return i < std::size(kKnobModels) ? &kKnobModels[i] : nullptr;
}

odj_soundcard_dsp_dto_t *chain_of(odj_soundcard_node_t *node) { return node ? node->dsp_dto : nullptr; }

void set_fader_gain(odj_soundcard_node_t *node, int input) {
    if (auto *dsp = chain_of(node)) dsp->gain = static_cast<float>(input) / 255.0f;
}

// ---- Stage states -----------------------------------------------------------------------------------

template <typename S>
S *state_of(odj_soundcard_dsp_stage_dto_t *stage) {
    return stage ? static_cast<S *>(stage->data) : nullptr;
}

template <typename S>
void release_state(odj_soundcard_dsp_stage_dto_t *stage) {
    delete static_cast<S *>(stage->data);
    stage->data = nullptr;
}

// Allocates the stage's state with its release; false when out of memory.
template <typename S>
bool bind_state(odj_soundcard_dsp_stage_dto_t &stage) {
    auto *s = new (std::nothrow) S{};
    stage.data = s;
    stage.release_data = s ? release_state<S> : nullptr;
    return s != nullptr;
}

// ---- Four-pole three-band EQ -------------------------------------------------------------------------

// Keeps the poles out of the denormal range when the input falls silent.
constexpr double kDenormalGuard = 2.3283064370807974e-10;

// Each band is four one-pole low-passes in a row, p += c (in - p) each, one input on; the last
// pole is the band's low-pass. The low band below the low crossover, the high band above the high
// one, the mid band between, each by its gain; the high band is taken against the input three
// frames back, the cascade's delay.
//
// A block runs the poles scaled: r_k = p_k / c^(k+1). Then each pole is r_k = keep r_k + r_(k-1)
// (keep = 1 - c), a single multiply-add, and the low-passes are c^4 r_3, a factor that goes into
// the band gains, which are applied as (low - mid) low-pass + (mid - high) high-pass + high x the
// delayed input. The same filter: each pole one multiply-add where it took two multiplies and an
// add, and where the processor fuses a multiply-add the poles' recurrence waits on one instruction.
//
// A stereo frame's eight poles run four lanes at a time: [high left, high right, low left, low
// right] (GCC vector extensions; 256-bit vectors where the processor has them).
typedef double eq_stereo_t __attribute__((vector_size(16)));
typedef double eq_quad_t __attribute__((vector_size(32)));

// What a block carries from frame to frame, in locals so that it stays in registers.
struct eq_run_t {
    eq_quad_t r0, r1, r2, r3;     // the scaled poles
    eq_stereo_t d1, d2, d3;       // the input of the last three frames
    eq_quad_t band, band_step;    // [(mid - high) ch^4 x2, (low - mid) cl^4 x2] and its ramp a frame
    eq_stereo_t high, high_step;  // the high gain on the delayed input, and its ramp
    eq_quad_t keep, guard;        // 1 - c, and the denormal guard scaled as r_0
};

// One frame's poles, and its bands as its gains weigh them (`high` the gain on its delayed input).
// Ramp: the gains move over the block. Most blocks hold them; those skip the ramp's adds, which
// would add zero.
template <bool Ramp>
[[gnu::always_inline]] inline void eq_poles(eq_run_t &e, const eq_stereo_t &x, eq_quad_t &bands, eq_stereo_t &high) {
    e.r0 = e.keep * e.r0 + (__builtin_shufflevector(x, x, 0, 1, 0, 1) + e.guard);
    e.r1 = e.keep * e.r1 + e.r0;
    e.r2 = e.keep * e.r2 + e.r1;
    e.r3 = e.keep * e.r3 + e.r2;
    bands = e.band * e.r3;
    high = e.high;
    if constexpr (Ramp) {
        e.band += e.band_step;
        e.high += e.high_step;
    }
}

// Two frames at a time: the poles frame by frame, then both frames' sums, conversions and stores
// together, the same operations on each sample in fewer instructions.
template <bool Ramp>
[[gnu::always_inline]] inline void eq_frames(float *buffer, int frames, eq_run_t &run) {
    typedef float four_samples_t __attribute__((vector_size(16)));
    eq_run_t e = run;
    int i = 0;
    for (; i + 2 <= frames; i += 2) {
        float *frame = buffer + 2 * i;
        const eq_stereo_t a{frame[0], frame[1]}, b{frame[2], frame[3]};
        eq_quad_t bands_a, bands_b;
        eq_stereo_t high_a, high_b;
        eq_poles<Ramp>(e, a, bands_a, high_a);
        eq_poles<Ramp>(e, b, bands_b, high_b);
        // [a left, a right, b left, b right]: each the high band's share plus the low band's.
        const eq_quad_t bands = __builtin_shufflevector(bands_a, bands_b, 0, 1, 4, 5) +
                                __builtin_shufflevector(bands_a, bands_b, 2, 3, 6, 7);
        const eq_quad_t y =
            __builtin_shufflevector(high_a, high_b, 0, 1, 2, 3) * __builtin_shufflevector(e.d3, e.d2, 0, 1, 2, 3) +
            bands;
        e.d3 = e.d1;
        e.d2 = a;
        e.d1 = b;
        const four_samples_t out = __builtin_convertvector(y, four_samples_t);
        std::memcpy(frame, &out, sizeof out);
    }
    for (; i < frames; ++i) {
        float *frame = buffer + 2 * i;
        const eq_stereo_t x{frame[0], frame[1]};
        eq_quad_t bands;
        eq_stereo_t high;
        eq_poles<Ramp>(e, x, bands, high);
        const eq_stereo_t y =
            high * e.d3 + (__builtin_shufflevector(bands, bands, 0, 1) + __builtin_shufflevector(bands, bands, 2, 3));
        e.d3 = e.d2;
        e.d2 = e.d1;
        e.d1 = x;
        frame[0] = static_cast<float>(y[0]);
        frame[1] = static_cast<float>(y[1]);
    }
    run = e;
}

[[gnu::always_inline]] inline void eq_frames(float *buffer, int frames, eq_run_t &run) {
    const bool ramp = run.band_step[0] != 0.0 || run.band_step[2] != 0.0 || run.high_step[0] != 0.0;
    ramp ? eq_frames<true>(buffer, frames, run) : eq_frames<false>(buffer, frames, run);
}

void eq_frames_plain(float *buffer, int frames, eq_run_t &run) { eq_frames(buffer, frames, run); }

// Where the processor has fused multiply-adds (every 64-bit ARM does), the poles take them.
#if defined(__x86_64__)
__attribute__((target("avx"))) void eq_frames_avx(float *buffer, int frames, eq_run_t &run) {
    eq_frames(buffer, frames, run);
}
__attribute__((target("avx2,fma"), optimize("fp-contract=fast"))) void eq_frames_fused(float *buffer, int frames,
                                                                                       eq_run_t &run) {
    eq_frames(buffer, frames, run);
}
const bool kHaveAvx = (__builtin_cpu_init(), __builtin_cpu_supports("avx"));
const bool kHaveFma = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
#elif defined(__aarch64__)
__attribute__((optimize("fp-contract=fast"))) void eq_frames_fused(float *buffer, int frames, eq_run_t &run) {
    eq_frames(buffer, frames, run);
}
#endif

// Every block, stereo or mono, runs through the one routine the processor allows, so that a
// channel comes out the same whichever way it went through.
void eq_run_frames(float *buffer, int frames, eq_run_t &run) {
#if defined(__x86_64__)
    if (kHaveFma) return eq_frames_fused(buffer, frames, run);
    if (kHaveAvx) return eq_frames_avx(buffer, frames, run);
#elif defined(__aarch64__)
    return eq_frames_fused(buffer, frames, run);
#endif
    eq_frames_plain(buffer, frames, run);
}

struct eq_gains_t {
    double low, mid, high;
};

// The poles of one block: the state's, scaled to the crossovers of this block, in and out.
struct eq_poles_t {
    eq_quad_t p0, p1, p2, p3;
};

eq_run_t eq_start(const eq_poles_t &p, const eq_stereo_t (&delayed)[3], double hf, double lf, const eq_gains_t &g,
                  const eq_gains_t &inc) {
    const eq_quad_t c{hf, hf, lf, lf};
    const eq_quad_t c2 = c * c, c3 = c2 * c, c4 = c3 * c;
    const eq_quad_t band{(g.mid - g.high) * c4[0], (g.mid - g.high) * c4[0], (g.low - g.mid) * c4[2],
                         (g.low - g.mid) * c4[2]};
    const eq_quad_t band_step{(inc.mid - inc.high) * c4[0], (inc.mid - inc.high) * c4[0], (inc.low - inc.mid) * c4[2],
                              (inc.low - inc.mid) * c4[2]};
    return {p.p0 / c,
            p.p1 / c2,
            p.p2 / c3,
            p.p3 / c4,
            delayed[0],
            delayed[1],
            delayed[2],
            band,
            band_step,
            eq_stereo_t{g.high, g.high},
            eq_stereo_t{inc.high, inc.high},
            1.0 - c,
            kDenormalGuard / c};
}

eq_poles_t eq_end(const eq_run_t &run, double hf, double lf) {
    const eq_quad_t c{hf, hf, lf, lf};
    const eq_quad_t c2 = c * c, c3 = c2 * c, c4 = c3 * c;
    return {run.r0 * c, run.r1 * c2, run.r2 * c3, run.r3 * c4};
}

void eq_stereo_block(odj_soundcard_dsp_eq_state_t *s, float *buffer, int frames, const eq_gains_t &g,
                     const eq_gains_t &inc) {
    const eq_poles_t in{{s->f2p0_l, s->f2p0_r, s->f1p0_l, s->f1p0_r},
                        {s->f2p1_l, s->f2p1_r, s->f1p1_l, s->f1p1_r},
                        {s->f2p2_l, s->f2p2_r, s->f1p2_l, s->f1p2_r},
                        {s->f2p3_l, s->f2p3_r, s->f1p3_l, s->f1p3_r}};
    const eq_stereo_t delayed[3] = {{s->sdm1_l, s->sdm1_r}, {s->sdm2_l, s->sdm2_r}, {s->sdm3_l, s->sdm3_r}};
    eq_run_t run = eq_start(in, delayed, s->hf, s->lf, g, inc);
    eq_run_frames(buffer, frames, run);
    const eq_poles_t out = eq_end(run, s->hf, s->lf);
    s->f2p0_l = out.p0[0], s->f2p0_r = out.p0[1], s->f1p0_l = out.p0[2], s->f1p0_r = out.p0[3];
    s->f2p1_l = out.p1[0], s->f2p1_r = out.p1[1], s->f1p1_l = out.p1[2], s->f1p1_r = out.p1[3];
    s->f2p2_l = out.p2[0], s->f2p2_r = out.p2[1], s->f1p2_l = out.p2[2], s->f1p2_r = out.p2[3];
    s->f2p3_l = out.p3[0], s->f2p3_r = out.p3[1], s->f1p3_l = out.p3[2], s->f1p3_r = out.p3[3];
    s->sdm1_l = run.d1[0], s->sdm1_r = run.d1[1];
    s->sdm2_l = run.d2[0], s->sdm2_r = run.d2[1];
    s->sdm3_l = run.d3[0], s->sdm3_r = run.d3[1];
}

// A mono block runs as the left channel of a stereo one whose right channel is the same, a
// stretch at a time through a stereo scratch block.
void eq_mono_block(odj_soundcard_dsp_eq_state_t *s, float *buffer, int frames, const eq_gains_t &g,
                   const eq_gains_t &inc) {
    const eq_poles_t in{{s->f2p0_l, s->f2p0_l, s->f1p0_l, s->f1p0_l},
                        {s->f2p1_l, s->f2p1_l, s->f1p1_l, s->f1p1_l},
                        {s->f2p2_l, s->f2p2_l, s->f1p2_l, s->f1p2_l},
                        {s->f2p3_l, s->f2p3_l, s->f1p3_l, s->f1p3_l}};
    const eq_stereo_t delayed[3] = {{s->sdm1_l, s->sdm1_l}, {s->sdm2_l, s->sdm2_l}, {s->sdm3_l, s->sdm3_l}};
    eq_run_t run = eq_start(in, delayed, s->hf, s->lf, g, inc);
    constexpr int kStretch = 128;
    float both[2 * kStretch];
    for (int from = 0; from < frames; from += kStretch) {
        const int n = std::min(kStretch, frames - from);
        for (int i = 0; i < n; ++i) both[2 * i] = both[2 * i + 1] = buffer[from + i];
        eq_run_frames(both, n, run);
        for (int i = 0; i < n; ++i) buffer[from + i] = both[2 * i];
    }
    const eq_poles_t out = eq_end(run, s->hf, s->lf);
    s->f2p0_l = out.p0[0], s->f1p0_l = out.p0[2];
    s->f2p1_l = out.p1[0], s->f1p1_l = out.p1[2];
    s->f2p2_l = out.p2[0], s->f1p2_l = out.p2[2];
    s->f2p3_l = out.p3[0], s->f1p3_l = out.p3[2];
    s->sdm1_l = run.d1[0], s->sdm2_l = run.d2[0], s->sdm3_l = run.d3[0];
}

// A stage whose memory has gone non-finite (a NaN or an infinity that came in, or a value that
// grew without bound) would put out NaN for good, silencing its node until a preset is reloaded.
// It starts again from rest instead, and the block it spoiled is silenced: the block after it
// plays normally. `values` are the state's members, whose sum is finite only if each one is.
template <typename... Values>
bool all_finite(const Values &...values) {
    return std::isfinite((0.0 + ... + values));
}

void silence_block(float *buffer, int channel_count) {
    std::fill_n(buffer, size_t(odj_sdk_audio_block_frames()) * (channel_count > 1 ? 2 : 1), 0.0f);
}

void eq_rest_if_broken(odj_soundcard_dsp_eq_state_t *s, float *buffer, int channel_count) {
    if (all_finite(s->f2p0_l, s->f2p1_l, s->f2p2_l, s->f2p3_l, s->f2p0_r, s->f2p1_r, s->f2p2_r, s->f2p3_r, s->f1p0_l,
                   s->f1p1_l, s->f1p2_l, s->f1p3_l, s->f1p0_r, s->f1p1_r, s->f1p2_r, s->f1p3_r, s->sdm1_l, s->sdm2_l,
                   s->sdm3_l, s->sdm1_r, s->sdm2_r, s->sdm3_r))
        return;
    const double hf = s->hf, lf = s->lf;
    *s = odj_soundcard_dsp_eq_state_t{};
    s->hf = hf;
    s->lf = lf;
    silence_block(buffer, channel_count);
}

double crossover_coefficient(double hz) { return 2.0 * std::sin(std::numbers::pi * hz / ODJ_SIGNAL_SAMPLE_RATE); }

// ---- Bipolar filter ----------------------------------------------------------------------------------

// The dead band is not symmetric. Compared in the knob's own precision, so a knob set to 0.1 is
// inside it.
constexpr float kHpfFrom = 0.1f;
constexpr float kLpfBelow = -0.02f;

void filt_bi_recalc(odj_soundcard_dsp_stage_dto_t *stage, odj_soundcard_dsp_filt_bi_state_t *s) {
    // set_knob takes any value: the laws' ranges hold here too, or the cut-off reaches 0 or Nyquist.
    const float knob = stage->knob_0;
    const double k = std::clamp<double>(knob, kCutoffLaw.lo, kCutoffLaw.hi);
    const double q = std::clamp<double>(stage->knob_2, kResonanceLaw.lo, kResonanceLaw.hi);
    double a;
    odj_soundcard_dsp_filt_bi_mode_t mode;
    if (knob > kHpfFrom) {
        mode = ODJ_SOUNDCARD_DSP_FILT_BI_MODE_HPF;
        a = k * k * k * k;
    } else if (knob < kLpfBelow) {
        mode = ODJ_SOUNDCARD_DSP_FILT_BI_MODE_LPF;
        a = (k + 1.0) * (k + 1.0) * (k + 1.0);
    } else {
        s->mode = ODJ_SOUNDCARD_DSP_FILT_BI_MODE_OFF;
        return;
    }
    // The resonance law's cube, sqrt(2) x (1 - q)^3, runs from the floor up instead of from 0: every
    // step of the knob, the last ones too, still raises the peak at the cut-off, which stays bounded.
    const double rest = (1.0 - q) * (1.0 - q) * (1.0 - q);
    constexpr double floor = ODJ_SOUNDCARD_DSP_FILT_BI_MIN_DAMPING;
    const double r = floor + (std::numbers::sqrt2 - floor) * rest;
    const double f = kNyquist * a;
    const double w = std::numbers::pi * f / ODJ_SIGNAL_SAMPLE_RATE;
    const bool hpf = mode == ODJ_SOUNDCARD_DSP_FILT_BI_MODE_HPF;
    const double c = hpf ? std::tan(w) : 1.0 / std::tan(w);
    const double m = hpf ? c * c - 1.0 : 1.0 - c * c;
    const double h = hpf ? -2.0 : 2.0;
    s->c_lo = c;
    s->a1_lo = 1.0 / (1.0 + r * c + c * c);
    s->a2_lo = h * s->a1_lo;
    s->a3_lo = s->a1_lo;
    s->b1_lo = 2.0 * m * s->a1_lo;
    s->b2_lo = (1.0 - r * c + c * c) * s->a1_lo;
    s->r = static_cast<float>(r);
    s->f = static_cast<float>(f);
    s->mode = mode;
}

double biquad(double x, const odj_soundcard_dsp_filt_bi_state_t &s, double &in_n1, double &in_n2, double &out_n1,
              double &out_n2) {
    const double y = s.a1_lo * x + s.a2_lo * in_n1 + s.a3_lo * in_n2 - s.b1_lo * out_n1 - s.b2_lo * out_n2;
    in_n2 = in_n1;
    in_n1 = x;
    out_n2 = out_n1;
    out_n1 = y;
    return y;
}

void filt_bi_clear_history(odj_soundcard_dsp_filt_bi_state_t *s) {
    s->in_n1_l_lo = s->in_n2_l_lo = s->out_n1_l_lo = s->out_n2_l_lo = 0.0;
    s->in_n1_r_lo = s->in_n2_r_lo = s->out_n1_r_lo = s->out_n2_r_lo = 0.0;
}

void filt_bi_rest_if_broken(odj_soundcard_dsp_filt_bi_state_t *s, float *buffer, int channel_count) {
    if (all_finite(s->in_n1_l_lo, s->in_n2_l_lo, s->out_n1_l_lo, s->out_n2_l_lo, s->in_n1_r_lo, s->in_n2_r_lo,
                   s->out_n1_r_lo, s->out_n2_r_lo))
        return;
    filt_bi_clear_history(s);
    silence_block(buffer, channel_count);
}

}  // namespace

// ---- Knob laws --------------------------------------------------------------------------------------

float odj_soundcard_dsp_process_knob_input(float value, odj_soundcard_dsp_knob_model_t model, int steps) {
    const knob_model_t *m = knob_model(model);
    return m && m->law ? apply_law(*m->law, value, steps) : value;
}

double odj_soundcard_dsp_get_knob_display_val(odj_soundcard_dsp_knob_model_t model, double value) {
    const knob_model_t *m = knob_model(model);
    switch (m ? m->display : display_t::none) {
    case display_t::gain_curve: {
        const double rest = 1.0 - value / 4.0;
        return 1.0 - rest * rest * rest;
    }
    case display_t::value: return value;
    case display_t::none: break;
    }
    return 0.0;
}

// ---- Stored values ----------------------------------------------------------------------------------

namespace {

// What a stage's knob may hold: the range of the law its operations apply (none: any finite value)
// and its factory value.
struct stored_knob_t {
    const knob_law_t *law;
    float fallback;
};

constexpr float kEqFactoryKnobs[] = {1.0f, 1.0f, 1.0f, 0.25f, 1.0f};  // low, mid, high gain; high, low crossover
constexpr float kXfadeFactoryCurve = 0.8f;

stored_knob_t stored_knob(int stage_id, int knob) {
    switch (stage_id) {
    case ODJ_SOUNDCARD_DSP_STAGE_ID_EQ_3_1P:
    case ODJ_SOUNDCARD_DSP_STAGE_ID_EQ_3_2P:
    case ODJ_SOUNDCARD_DSP_STAGE_ID_EQ_3_4P:
        return {&kEqLaw, knob >= 0 && knob < int(std::size(kEqFactoryKnobs)) ? kEqFactoryKnobs[knob] : 0.0f};
    case ODJ_SOUNDCARD_DSP_STAGE_ID_FILT_BI:
        return {knob == 0 ? &kCutoffLaw : knob == 2 ? &kResonanceLaw : nullptr, 0.0f};
    case ODJ_SOUNDCARD_DSP_STAGE_ID_XFADE:
        return knob == 0 ? stored_knob_t{&kUnitLaw, kXfadeFactoryCurve} : stored_knob_t{nullptr, 0.0f};
    default: return {nullptr, 0.0f};
    }
}

float checked(float value, const knob_law_t *law, float fallback) {
    constexpr double kAny = std::numeric_limits<double>::infinity();  // a knob without a law
    return static_cast<float>(odj_signal_finite_within(value, law ? law->lo : -kAny, law ? law->hi : kAny, fallback));
}

}  // namespace

float odj_soundcard_dsp_stored_gain(float value) { return checked(value, &kGainLaw, 1.0f); }

float odj_soundcard_dsp_stored_pan(float value) { return checked(value, &kPanLaw, 0.0f); }

float odj_soundcard_dsp_stored_knob(int stage_id, int knob, float value) {
    const stored_knob_t k = stored_knob(stage_id, knob);
    return checked(value, k.law, k.fallback);
}

float odj_soundcard_dsp_knob_default(int stage_id, int knob) { return stored_knob(stage_id, knob).fallback; }

// ---- The chain's operations -------------------------------------------------------------------------

void odj_soundcard_dsp_gain_set_knob(odj_soundcard_node_t *node, int input) { set_fader_gain(node, input); }

void odj_soundcard_dsp_set_xfade(odj_soundcard_node_t *node, int input) { set_fader_gain(node, input); }

void odj_soundcard_dsp_gain_adjust_knob(odj_soundcard_node_t *node, int steps) {
    odj_soundcard_dsp_dto_t *dsp = chain_of(node);
    if (!dsp) return;
    const float gain = dsp->gain;
    if (odj_generation_profile().mixer.chain_previous_values) dsp->gain_n1 = gain;
    dsp->gain = odj_soundcard_dsp_process_knob_input(gain, dsp->gain_model, steps);
}

void odj_soundcard_dsp_pan_adjust_knob(odj_soundcard_node_t *node, int steps) {
    if (odj_soundcard_dsp_dto_t *dsp = chain_of(node)) dsp->pan = apply_law(kPanLaw, dsp->pan, steps);
}

void odj_soundcard_dsp_pan_set(odj_soundcard_node_t *node, float pan) {
    if (odj_soundcard_dsp_dto_t *dsp = chain_of(node)) dsp->pan = odj_soundcard_dsp_stored_pan(pan);
}

void odj_soundcard_dsp_mute_toggle(odj_soundcard_node_t *node) {
    if (odj_soundcard_dsp_dto_t *dsp = chain_of(node)) dsp->mute = !dsp->mute;
}

void odj_soundcard_dsp_stage_process(odj_soundcard_dsp_stage_dto_t *stage, float *buffer, int channel_count) {
    if (stage && stage->fn) stage->fn(stage, buffer, channel_count);
}

void odj_soundcard_dsp_stage_adjust_knob(odj_soundcard_dsp_stage_dto_t *stage, int knob, int steps) {
    if (stage && stage->adjust_knob) stage->adjust_knob(stage, knob, steps);
}

void odj_soundcard_dsp_stage_set_knob(odj_soundcard_dsp_stage_dto_t *stage, int knob, float value) {
    if (stage && stage->set_knob) stage->set_knob(stage, knob, value);
}

// ---- Four-pole three-band EQ -------------------------------------------------------------------------

void odj_soundcard_dsp_eq_3_4p_update(odj_soundcard_dsp_stage_dto_t *stage, float *buffer, int channel_count) {
    auto *s = state_of<odj_soundcard_dsp_eq_state_t>(stage);
    if (!s || !buffer) return;
    const odj_generation_profile_t::signal_t &gen = odj_generation_profile().signal;
    if (!gen.eq_fixed_crossovers) {
        // The crossover knobs share the gains' 0 ... 4 law; past 1 the bands would fold back from
        // Nyquist, so the crossovers keep to 40 Hz ... 1 kHz and 1 kHz ... 11.5 kHz.
        s->lf = crossover_coefficient(40.0 + 960.0 * std::clamp<double>(stage->knob_4, 0.0, 1.0));
        s->hf = crossover_coefficient(1000.0 + 10500.0 * std::clamp<double>(stage->knob_3, 0.0, 1.0));
    }

    // Each knob is read once: the control thread may turn it while the block runs.
    const int frames = odj_sdk_audio_block_frames();
    const eq_gains_t to{stage->knob_0, stage->knob_1, stage->knob_2};
    const eq_gains_t g = gen.gains_step_at_once ? to : eq_gains_t{stage->knob_0_n1, stage->knob_1_n1, stage->knob_2_n1};
    const eq_gains_t inc{(to.low - g.low) / frames, (to.mid - g.mid) / frames, (to.high - g.high) / frames};
    if (channel_count > 1)
        eq_stereo_block(s, buffer, frames, g, inc);
    else
        eq_mono_block(s, buffer, frames, g, inc);
    eq_rest_if_broken(s, buffer, channel_count);
    stage->knob_0_n1 = static_cast<float>(to.low);
    stage->knob_1_n1 = static_cast<float>(to.mid);
    stage->knob_2_n1 = static_cast<float>(to.high);
}

void odj_soundcard_dsp_eq_3_pass_update(odj_soundcard_dsp_stage_dto_t *, float *, int) {}

void odj_soundcard_dsp_eq_adjust_knob(odj_soundcard_dsp_stage_dto_t *stage, int knob, int steps) {
    if (!stage || knob < 0 || knob >= ODJ_SOUNDCARD_DSP_KNOB_COUNT) return;
    const odj_soundcard_dsp_knob_ref_t k = odj_soundcard_dsp_knob(stage, knob);
    const float v = *k.value;
    *k.n1 = v;
    *k.value = apply_law(kEqLaw, v, steps);
}

// ---- Bipolar filter ----------------------------------------------------------------------------------

void odj_soundcard_dsp_filt_bi_update(odj_soundcard_dsp_stage_dto_t *stage, float *buffer, int channel_count) {
    auto *s = state_of<odj_soundcard_dsp_filt_bi_state_t>(stage);
    if (!s || !buffer) return;
    // Acquire: the knob stored before the request is the one the coefficients are made from.
    if (s->needs_recalc.exchange(false, std::memory_order_acquire)) filt_bi_recalc(stage, s);
    if (s->mode == ODJ_SOUNDCARD_DSP_FILT_BI_MODE_OFF) {
        filt_bi_clear_history(s);
        return;
    }
    const bool stereo = channel_count > 1;
    const int frames = odj_sdk_audio_block_frames();
    for (int i = 0; i < frames; ++i) {
        float *frame = buffer + i * (stereo ? 2 : 1);
        frame[0] =
            static_cast<float>(biquad(frame[0], *s, s->in_n1_l_lo, s->in_n2_l_lo, s->out_n1_l_lo, s->out_n2_l_lo));
        if (stereo)
            frame[1] =
                static_cast<float>(biquad(frame[1], *s, s->in_n1_r_lo, s->in_n2_r_lo, s->out_n1_r_lo, s->out_n2_r_lo));
    }
    filt_bi_rest_if_broken(s, buffer, channel_count);
}

void odj_soundcard_dsp_filt_bi_adjust_knob(odj_soundcard_dsp_stage_dto_t *stage, int knob, int steps) {
    if (!stage) return;
    if (knob == 0)
        stage->knob_0 = apply_law(kCutoffLaw, stage->knob_0, steps);
    else if (knob == 2)
        stage->knob_2 = apply_law(kResonanceLaw, stage->knob_2, steps);
    if (auto *s = state_of<odj_soundcard_dsp_filt_bi_state_t>(stage))
        s->needs_recalc.store(true, std::memory_order_release);
}

void odj_soundcard_dsp_filt_bi_set_knob(odj_soundcard_dsp_stage_dto_t *stage, int knob, float value) {
    if (!stage || knob < 0 || knob >= ODJ_SOUNDCARD_DSP_KNOB_COUNT) return;
    *odj_soundcard_dsp_knob(stage, knob).value = value;
    if (auto *s = state_of<odj_soundcard_dsp_filt_bi_state_t>(stage))
        s->needs_recalc.store(true, std::memory_order_release);
}

// ---- Binding a chain ---------------------------------------------------------------------------------

namespace {

// The first stage whose `field` holds `value`; none while the chain shows no stages.
odj_soundcard_dsp_stage_dto_t *find_stage(odj_soundcard_node_t *node, int odj_soundcard_dsp_stage_dto_t::*field,
                                          int value) {
    odj_soundcard_dsp_dto_t *dsp = chain_of(node);
    if (!dsp || !dsp->has_stages) return nullptr;
    for (odj_soundcard_dsp_stage_dto_t &stage : dsp->stages)
        if (stage.*field == value) return &stage;
    return nullptr;
}

}  // namespace

odj_soundcard_dsp_stage_dto_t *odj_soundcard_dto_get_dsp_stage_for_type(odj_soundcard_node_t *node, int type) {
    return find_stage(node, &odj_soundcard_dsp_stage_dto_t::type, type);
}

odj_soundcard_dsp_stage_dto_t *odj_soundcard_dto_get_dsp_stage_for_id(odj_soundcard_node_t *node, int id) {
    return find_stage(node, &odj_soundcard_dsp_stage_dto_t::id, id);
}

namespace {

void bind_eq(odj_soundcard_dsp_stage_dto_t &stage) {
    if (stage.id == ODJ_SOUNDCARD_DSP_STAGE_ID_EQ_3_4P) {
        // Without a state the block passes.
        if (bind_state<odj_soundcard_dsp_eq_state_t>(stage) && odj_generation_profile().signal.eq_fixed_crossovers) {
            auto *s = state_of<odj_soundcard_dsp_eq_state_t>(&stage);
            s->lf = crossover_coefficient(kEarlierLowCrossoverHz);
            s->hf = crossover_coefficient(kEarlierHighCrossoverHz);
        }
        stage.fn = odj_soundcard_dsp_eq_3_4p_update;
    } else {
        stage.fn = odj_soundcard_dsp_eq_3_pass_update;
    }
    stage.adjust_knob = odj_soundcard_dsp_eq_adjust_knob;
    stage.knob_0_model = stage.knob_1_model = stage.knob_2_model = ODJ_SOUNDCARD_DSP_KNOB_12DB_GAIN_FAST;
    stage.knob_3_model = stage.knob_4_model = ODJ_SOUNDCARD_DSP_KNOB_0_1_SLOW;
}

void bind_filt_bi(odj_soundcard_dsp_stage_dto_t &stage) {
    stage.knob_0 = 0.0f;
    stage.knob_2 = 0.0f;
    // The coefficients are made by the audio thread before its first block.
    if (bind_state<odj_soundcard_dsp_filt_bi_state_t>(stage))
        state_of<odj_soundcard_dsp_filt_bi_state_t>(&stage)->needs_recalc.store(true, std::memory_order_release);
    stage.adjust_knob = odj_soundcard_dsp_filt_bi_adjust_knob;
    stage.set_knob = odj_soundcard_dsp_filt_bi_set_knob;
    stage.fn = odj_soundcard_dsp_filt_bi_update;
    stage.knob_0_model = ODJ_SOUNDCARD_DSP_KNOB_NEG_POS_1_FAST;
    stage.knob_2_model = ODJ_SOUNDCARD_DSP_KNOB_0_1_FAST;
}

}  // namespace

void odj_soundcard_put_dsp_state_for_dto(odj_soundcard_dsp_dto_t *dsp) {
    if (!dsp) return;
    odj_soundcard_release_dsp_state_for_dto(dsp);
    dsp->set_gain = odj_soundcard_dsp_gain_set_knob;
    dsp->adjust_gain = odj_soundcard_dsp_gain_adjust_knob;
    dsp->adjust_pan = odj_soundcard_dsp_pan_adjust_knob;
    dsp->toggle_mute = odj_soundcard_dsp_mute_toggle;
    dsp->get_gain_display_val = odj_soundcard_dsp_get_knob_display_val;
    dsp->get_pan_display_val = odj_soundcard_dsp_get_knob_display_val;
    dsp->get_stage_for_type = odj_soundcard_dto_get_dsp_stage_for_type;
    dsp->get_stage_for_id = odj_soundcard_dto_get_dsp_stage_for_id;
    // Only an EQ makes the mix run the chain's stages.
    dsp->has_stages = false;
    for (odj_soundcard_dsp_stage_dto_t &stage : dsp->stages) {
        // What a previous binding set must not outlive a stage that changed its id.
        stage.adjust_knob = nullptr;
        stage.set_knob = nullptr;
        stage.fn = nullptr;
        stage.get_knob_display_val = odj_soundcard_dsp_get_knob_display_val;
        switch (stage.id) {
        case ODJ_SOUNDCARD_DSP_STAGE_ID_EQ_3_1P:
        case ODJ_SOUNDCARD_DSP_STAGE_ID_EQ_3_2P:
        case ODJ_SOUNDCARD_DSP_STAGE_ID_EQ_3_4P:
            bind_eq(stage);
            dsp->has_stages = true;
            break;
        case ODJ_SOUNDCARD_DSP_STAGE_ID_FILT_BI: bind_filt_bi(stage); break;
        case ODJ_SOUNDCARD_DSP_STAGE_ID_XFADE: stage.knob_0_model = ODJ_SOUNDCARD_DSP_KNOB_0_1_FAST; break;
        default: break;
        }
    }
}

void odj_soundcard_put_dsp_state_for_xfade_dto(odj_soundcard_dsp_dto_t *dsp) {
    if (dsp) dsp->set_gain = odj_soundcard_dsp_set_xfade;
}

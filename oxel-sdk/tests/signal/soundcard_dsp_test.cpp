// The mixer's DSP: knob laws, the chain's operations, the binding of stages, the four-pole EQ and
// the bipolar filter, run block by block as the audio thread runs them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <limits>
#include <numbers>
#include <random>
#include <vector>

#include "oxeldj/signal/soundcard/odj_soundcard.h"
#include "oxeldj/signal/soundcard/odj_soundcard_dsp.h"
#include "oxeldj/system/odj_generation.h"
#include "signal/audio_test_support.h"
#include "support/odj_alloc_hook.h"

namespace {

constexpr int kDspBlock = 512;
constexpr double kRate = 44100.0;

// A chain bound as a fetch binds it, owned by a node, freed with its states.
struct BoundChain {
    odj_soundcard_dsp_dto_t dsp{};
    odj_soundcard_node_t node{};
    BoundChain() { node.dsp_dto = &dsp; }
    ~BoundChain() { odj_soundcard_release_dsp_state_for_dto(&dsp); }
    BoundChain(const BoundChain &) = delete;
    BoundChain &operator=(const BoundChain &) = delete;
    odj_soundcard_dsp_stage_dto_t &stage(int i) { return dsp.stages[i]; }
    void bind() { odj_soundcard_put_dsp_state_for_dto(&dsp); }
};

// The prefade chain of the factory presets: a flat four-pole EQ (crossovers at 3625 Hz and
// 1 kHz) and the filter in its dead band.
void put_prefade_stages(odj_soundcard_dsp_dto_t &dsp) {
    odj_soundcard_dsp_stage_dto_t &eq = dsp.stages[0];
    eq.type = ODJ_SOUNDCARD_DSP_STAGE_TYPE_EQ;
    eq.id = ODJ_SOUNDCARD_DSP_STAGE_ID_EQ_3_4P;
    const float knobs[] = {1.0f, 1.0f, 1.0f, 0.25f, 1.0f};
    for (int k = 0; k < 5; ++k) *odj_soundcard_dsp_knob(&eq, k).value = *odj_soundcard_dsp_knob(&eq, k).n1 = knobs[k];
    dsp.stages[1].type = ODJ_SOUNDCARD_DSP_STAGE_TYPE_FILTER;
    dsp.stages[1].id = ODJ_SOUNDCARD_DSP_STAGE_ID_FILT_BI;
}

// A bound prefade chain: stage 0 the EQ, stage 1 the filter.
struct Prefade : BoundChain {
    Prefade() {
        put_prefade_stages(dsp);
        bind();
    }
    odj_soundcard_dsp_stage_dto_t &eq() { return stage(0); }
    odj_soundcard_dsp_stage_dto_t &filt() { return stage(1); }
};

std::vector<float> noise(int samples, float peak, unsigned seed = 7) {
    std::minstd_rand rng(seed);
    std::uniform_real_distribution<float> u(-peak, peak);
    std::vector<float> v(static_cast<size_t>(samples));
    for (float &x : v) x = u(rng);
    return v;
}

// Runs a stage over `signal` block by block (the signal's length a whole number of blocks).
void run(odj_soundcard_dsp_stage_dto_t &stage, std::vector<float> &signal, int channels) {
    for (size_t at = 0; at < signal.size(); at += size_t(kDspBlock * channels))
        odj_soundcard_dsp_stage_process(&stage, signal.data() + at, channels);
}

float peak(const std::vector<float> &v, size_t from = 0) {
    float p = 0.0f;
    for (size_t i = from; i < v.size(); ++i) p = std::max(p, std::abs(v[i]));
    return p;
}

// ---- Knob laws --------------------------------------------------------------------------------------

TEST(SoundcardDspKnobs, EachModelMovesByItsLawWithinItsRange) {
    struct Case {
        odj_soundcard_dsp_knob_model_t model;
        float from;
        int steps;
        float expected;
    };
    const Case cases[] = {
        {ODJ_SOUNDCARD_DSP_KNOB_12DB_GAIN_FAST, 1.0f, 10, 1.28f},   // 1 + 0.2 x 1.4
        {ODJ_SOUNDCARD_DSP_KNOB_12DB_GAIN_SLOW, 1.0f, 1000, 4.0f},  // stops at 4
        {ODJ_SOUNDCARD_DSP_KNOB_NEG_POS_1_FAST, 0.5f, -100, 0.0f},  // and at 0
        {ODJ_SOUNDCARD_DSP_KNOB_NEG_POS_1_SLOW, 2.0f, 1, 2.036f},   // a large value moves faster
        {ODJ_SOUNDCARD_DSP_KNOB_NEG_POS_1_SLOW, 0.0f, 1, 0.02f},
        {ODJ_SOUNDCARD_DSP_KNOB_0_1_FAST, 0.5f, 10, 0.5225f},  // 0.5 + 0.3 x 0.075
        {ODJ_SOUNDCARD_DSP_KNOB_PAN, 0.0f, 1, 0.0012f},
        {ODJ_SOUNDCARD_DSP_KNOB_INF_FAST, 0.9f, 100, 1.0f},  // the unit law stops at 1
        {ODJ_SOUNDCARD_DSP_KNOB_INF_SLOW, 0.1f, -100, 0.0f},
        {ODJ_SOUNDCARD_DSP_KNOB_0_1_SLOW, 1.0f, -1, 0.9967f},
        {static_cast<odj_soundcard_dsp_knob_model_t>(9), 0.7f, 50, 0.7f},  // no law: unchanged
    };
    for (const Case &c : cases)
        EXPECT_NEAR(odj_soundcard_dsp_process_knob_input(c.from, c.model, c.steps), c.expected, 1e-6)
            << "model " << c.model << " from " << c.from << " by " << c.steps;
}

TEST(SoundcardDspKnobs, DisplayValuesFollowTheModel) {
    struct Case {
        odj_soundcard_dsp_knob_model_t model;
        double value;
        double shown;
    };
    const Case cases[] = {
        {ODJ_SOUNDCARD_DSP_KNOB_12DB_GAIN_FAST, 0.0, 0.0}, {ODJ_SOUNDCARD_DSP_KNOB_12DB_GAIN_FAST, 1.0, 0.578125},
        {ODJ_SOUNDCARD_DSP_KNOB_12DB_GAIN_SLOW, 4.0, 1.0}, {ODJ_SOUNDCARD_DSP_KNOB_0_1_FAST, 0.3, 0.3},
        {ODJ_SOUNDCARD_DSP_KNOB_0_1_SLOW, 0.3, 0.0},       {ODJ_SOUNDCARD_DSP_KNOB_PAN, 0.5, 0.0},
        {ODJ_SOUNDCARD_DSP_KNOB_NEG_POS_1_FAST, 0.5, 0.0}, {static_cast<odj_soundcard_dsp_knob_model_t>(9), 0.5, 0.0},
    };
    for (const Case &c : cases)
        EXPECT_DOUBLE_EQ(odj_soundcard_dsp_get_knob_display_val(c.model, c.value), c.shown)
            << "model " << c.model << " value " << c.value;
}

// ---- The chain's operations -------------------------------------------------------------------------

TEST(SoundcardDspChain, GainPanAndMuteThroughTheBoundOperations) {
    BoundChain c;
    c.bind();
    odj_soundcard_dsp_dto_t &d = c.dsp;
    d.set_gain(&c.node, 255);
    EXPECT_EQ(float(d.gain), 1.0f);
    d.set_gain(&c.node, 0);
    EXPECT_EQ(float(d.gain), 0.0f);
    d.set_gain(&c.node, 255);
    d.adjust_gain(&c.node, 10);  // gain model 0, as the presets leave it
    EXPECT_EQ(float(d.gain_n1), 1.0f);
    EXPECT_NEAR(float(d.gain), 1.28f, 1e-6);

    d.adjust_pan(&c.node, 50);  // 1.05 clamped
    EXPECT_EQ(float(d.pan), 1.0f);
    d.adjust_pan(&c.node, -150);
    EXPECT_EQ(float(d.pan), -1.0f);
    d.adjust_pan(&c.node, 10);
    EXPECT_NEAR(float(d.pan), -0.79f, 1e-6);

    d.toggle_mute(&c.node);
    EXPECT_TRUE(d.mute);
    d.toggle_mute(&c.node);
    EXPECT_FALSE(d.mute);
    EXPECT_DOUBLE_EQ(d.get_gain_display_val(d.gain_model, 4.0), 1.0);

    // A crossfader side gets its own set_gain, with the fader's law.
    odj_soundcard_put_dsp_state_for_xfade_dto(&d);
    EXPECT_EQ(d.set_gain, odj_soundcard_dsp_set_xfade);
    d.set_gain(&c.node, 51);
    EXPECT_NEAR(float(d.gain), 0.2f, 1e-7);

    // A node without a chain changes nothing and does not crash.
    odj_soundcard_node_t bare{};
    odj_soundcard_dsp_gain_set_knob(&bare, 3);
    odj_soundcard_dsp_gain_adjust_knob(&bare, 3);
    odj_soundcard_dsp_pan_adjust_knob(nullptr, 3);
    odj_soundcard_dsp_mute_toggle(nullptr);
}

TEST(SoundcardDspChain, EqAndFilterKnobsMoveByTheirOwnLaws) {
    Prefade c;
    odj_soundcard_dsp_stage_dto_t &eq = c.eq();
    odj_soundcard_dsp_stage_adjust_knob(&eq, 0, -20);  // 1 - 1.38 x 1.41 is below 0: a full kill
    EXPECT_EQ(float(eq.knob_0), 0.0f);
    EXPECT_EQ(float(eq.knob_0_n1), 1.0f);
    odj_soundcard_dsp_stage_adjust_knob(&eq, 1, 1);
    EXPECT_NEAR(float(eq.knob_1), 1.0f + 0.069f * 1.41f, 1e-6);
    odj_soundcard_dsp_stage_adjust_knob(&eq, 2, 500);
    EXPECT_EQ(float(eq.knob_2), 4.0f);

    odj_soundcard_dsp_stage_dto_t &filt = c.stage(1);
    struct Case {
        int knob;
        int steps;
        float knob_0, knob_1, knob_2;
    };
    const Case cases[] = {
        {0, 10, 0.11f, 0.0f, 0.0f},   {0, 200, 0.95f, 0.0f, 0.0f},  {0, -400, -0.95f, 0.0f, 0.0f},
        {2, 10, -0.95f, 0.0f, 0.19f}, {2, 100, -0.95f, 0.0f, 1.0f}, {2, -100, -0.95f, 0.0f, 0.0f},
        {1, 10, -0.95f, 0.0f, 0.0f},  // only the cut-off and the resonance move
    };
    for (const Case &k : cases) {
        odj_soundcard_dsp_stage_adjust_knob(&filt, k.knob, k.steps);
        EXPECT_NEAR(float(filt.knob_0), k.knob_0, 1e-6) << "knob " << k.knob << " by " << k.steps;
        EXPECT_EQ(float(filt.knob_1), k.knob_1);
        EXPECT_NEAR(float(filt.knob_2), k.knob_2, 1e-6);
    }
}

// ---- Binding ---------------------------------------------------------------------------------------

TEST(SoundcardDspBinding, EachStageIdGetsItsStateOperationsAndModels) {
    BoundChain c;
    put_prefade_stages(c.dsp);
    c.stage(1).knob_0 = 0.7f;  // the filter starts centred whatever was stored
    c.stage(2).type = ODJ_SOUNDCARD_DSP_STAGE_TYPE_XFADE;
    c.stage(2).id = ODJ_SOUNDCARD_DSP_STAGE_ID_XFADE;
    c.stage(3).type = ODJ_SOUNDCARD_DSP_STAGE_TYPE_EQ;
    c.stage(3).id = ODJ_SOUNDCARD_DSP_STAGE_ID_EQ_3_1P;
    c.bind();

    const odj_soundcard_dsp_stage_dto_t &eq = c.stage(0);
    EXPECT_TRUE(c.dsp.has_stages);
    EXPECT_NE(eq.data, nullptr);
    EXPECT_EQ(eq.fn, odj_soundcard_dsp_eq_3_4p_update);
    EXPECT_EQ(eq.adjust_knob, odj_soundcard_dsp_eq_adjust_knob);
    EXPECT_EQ(eq.set_knob, nullptr);
    EXPECT_EQ(eq.knob_2_model, ODJ_SOUNDCARD_DSP_KNOB_12DB_GAIN_FAST);
    EXPECT_EQ(eq.knob_4_model, ODJ_SOUNDCARD_DSP_KNOB_0_1_SLOW);

    const odj_soundcard_dsp_stage_dto_t &filt = c.stage(1);
    EXPECT_NE(filt.data, nullptr);
    EXPECT_EQ(filt.fn, odj_soundcard_dsp_filt_bi_update);
    EXPECT_EQ(filt.set_knob, odj_soundcard_dsp_filt_bi_set_knob);
    EXPECT_EQ(float(filt.knob_0), 0.0f);
    EXPECT_EQ(filt.knob_0_model, ODJ_SOUNDCARD_DSP_KNOB_NEG_POS_1_FAST);
    EXPECT_EQ(filt.knob_2_model, ODJ_SOUNDCARD_DSP_KNOB_0_1_FAST);

    EXPECT_EQ(c.stage(2).knob_0_model, ODJ_SOUNDCARD_DSP_KNOB_0_1_FAST);
    EXPECT_EQ(c.stage(2).fn, nullptr);
    EXPECT_EQ(c.stage(3).data, nullptr);  // the one-pole variant keeps no state and passes the block
    EXPECT_EQ(c.stage(3).fn, odj_soundcard_dsp_eq_3_pass_update);
    for (const odj_soundcard_dsp_stage_dto_t &s : c.dsp.stages)
        EXPECT_EQ(s.get_knob_display_val, odj_soundcard_dsp_get_knob_display_val);

    EXPECT_EQ(odj_soundcard_dto_get_dsp_stage_for_type(&c.node, ODJ_SOUNDCARD_DSP_STAGE_TYPE_FILTER), &c.stage(1));
    EXPECT_EQ(c.dsp.get_stage_for_id(&c.node, ODJ_SOUNDCARD_DSP_STAGE_ID_EQ_3_1P), &c.stage(3));
    EXPECT_EQ(c.dsp.get_stage_for_type(&c.node, 5), nullptr);
}

TEST(SoundcardDspBinding, AChainWithoutAnEqShowsNoStages) {
    BoundChain c;
    c.stage(0).type = ODJ_SOUNDCARD_DSP_STAGE_TYPE_FILTER;
    c.stage(0).id = ODJ_SOUNDCARD_DSP_STAGE_ID_FILT_BI;
    c.bind();
    EXPECT_FALSE(c.dsp.has_stages);
    EXPECT_NE(c.stage(0).data, nullptr);
    EXPECT_EQ(c.dsp.get_stage_for_type(&c.node, ODJ_SOUNDCARD_DSP_STAGE_TYPE_FILTER), nullptr);
    EXPECT_EQ(odj_soundcard_dto_get_dsp_stage_for_id(nullptr, ODJ_SOUNDCARD_DSP_STAGE_ID_FILT_BI), nullptr);
}

// A chain bound again (a fetch into a record that was bound) frees what it held and keeps nothing
// of a stage whose id changed; the sanitizer build sees any leak.
TEST(SoundcardDspBinding, BindingAgainReleasesTheStatesBoundBefore) {
    Prefade c;
    c.bind();
    EXPECT_NE(c.stage(0).data, nullptr);
    c.stage(0).type = c.stage(0).id = 0;
    c.stage(1).id = ODJ_SOUNDCARD_DSP_STAGE_ID_XFADE;
    c.bind();
    for (int i : {0, 1}) {
        EXPECT_EQ(c.stage(i).data, nullptr);
        EXPECT_EQ(c.stage(i).fn, nullptr);
        EXPECT_EQ(c.stage(i).adjust_knob, nullptr);
    }
    EXPECT_FALSE(c.dsp.has_stages);
}

// ---- Four-pole EQ -----------------------------------------------------------------------------------

TEST(SoundcardDspEq, FlatSettingsDelayTheInputByThreeFrames) {
    for (int channels : {1, 2}) {
        Prefade c;
        const std::vector<float> in = noise(8 * kDspBlock * channels, 0.9f);
        std::vector<float> out = in;
        run(c.stage(0), out, channels);
        const size_t delay = size_t(3 * channels);
        for (size_t i = 0; i < delay; ++i) EXPECT_NEAR(out[i], 0.0f, 1e-6) << channels << " channels, " << i;
        for (size_t i = delay; i < in.size(); ++i)
            ASSERT_NEAR(out[i], in[i - delay], 1e-6) << channels << " channels, sample " << i;
    }
}

TEST(SoundcardDspEq, AKilledBandIsRemovedAndTheOthersPass) {
    // Crossovers at 1 kHz (low) and 3625 Hz (high).
    struct Case {
        int killed;  // the gain knob set to 0
        double hz;
        bool passes;
    };
    // The one-pole cascades overlap gently: a killed band is at least 12 dB down.
    const Case cases[] = {{0, 60.0, false}, {0, 8000.0, true},   {1, 2000.0, false},
                          {1, 60.0, true},  {2, 12000.0, false}, {2, 60.0, true}};
    for (const Case &k : cases) {
        Prefade c;
        *odj_soundcard_dsp_knob(&c.stage(0), k.killed).value = 0.0f;
        *odj_soundcard_dsp_knob(&c.stage(0), k.killed).n1 = 0.0f;
        std::vector<float> s = odj_test::sine(40 * kDspBlock, 1, k.hz, 0.5f);
        run(c.stage(0), s, 1);
        const float level = peak(s, s.size() / 2);
        if (k.passes)
            EXPECT_GT(level, 0.35f) << "knob " << k.killed << " at " << k.hz << " Hz";
        else
            EXPECT_LT(level, 0.125f) << "knob " << k.killed << " at " << k.hz << " Hz";
    }
}

// Both channels of a stereo block run through the EQ together; each must come out exactly as a
// mono EQ with the same knobs gives that channel alone, while the gains ramp and after.
TEST(SoundcardDspEq, AStereoBlockGivesEachChannelExactlyWhatAMonoEqGivesIt) {
    const float knobs[] = {0.3f, 1.7f, 2.5f, 0.6f, 0.2f};  // low, mid, high; high and low crossovers
    const float ramp_from[] = {1.0f, 0.5f, 0.0f};
    Prefade stereo, left, right;
    for (Prefade *c : {&stereo, &left, &right})
        for (int k = 0; k < 5; ++k) {
            *odj_soundcard_dsp_knob(&c->eq(), k).value = knobs[k];
            if (k < 3) *odj_soundcard_dsp_knob(&c->eq(), k).n1 = ramp_from[k];
        }
    constexpr int kBlocks = 4;
    const std::vector<float> in_left = noise(kBlocks * kDspBlock, 0.8f, 11);
    const std::vector<float> in_right = noise(kBlocks * kDspBlock, 0.8f, 12);
    std::vector<float> both(2 * in_left.size());
    for (size_t f = 0; f < in_left.size(); ++f) {
        both[2 * f] = in_left[f];
        both[2 * f + 1] = in_right[f];
    }
    std::vector<float> out_left = in_left, out_right = in_right;
    run(stereo.eq(), both, 2);
    run(left.eq(), out_left, 1);
    run(right.eq(), out_right, 1);
    ASSERT_GT(peak(out_left), 0.0f);
    for (size_t f = 0; f < in_left.size(); ++f) {
        ASSERT_EQ(both[2 * f], out_left[f]) << "left, frame " << f;
        ASSERT_EQ(both[2 * f + 1], out_right[f]) << "right, frame " << f;
    }
}

// The EQ as the textbook writes it: per band four one-pole low-passes p += c (in - p) in a row,
// the low band below the low crossover, the high band above the high one (against the input three
// frames back), the mid band between; the gains ramp from their last values over each block.
struct TextbookEq {
    double high[4] = {}, low[4] = {}, delayed[3] = {};
    double gains[3];
    explicit TextbookEq(const float (&from)[3]) : gains{from[0], from[1], from[2]} {}

    static double coefficient(double hz) { return 2.0 * std::sin(std::numbers::pi * hz / kRate); }
    void block(float *x, const float (&knobs)[5]) {
        const double hf = coefficient(1000.0 + 10500.0 * knobs[3]), lf = coefficient(40.0 + 960.0 * knobs[4]);
        double step[3];
        for (int k = 0; k < 3; ++k) step[k] = (knobs[k] - gains[k]) / kDspBlock;
        for (int i = 0; i < kDspBlock; ++i) {
            double in_high = x[i], in_low = x[i];
            for (int p = 0; p < 4; ++p) {
                in_high = high[p] += hf * (in_high - high[p]);
                in_low = low[p] += lf * (in_low - low[p]);
            }
            const double d = delayed[2];
            delayed[2] = delayed[1];
            delayed[1] = delayed[0];
            delayed[0] = x[i];
            x[i] = float(gains[0] * in_low + gains[1] * (in_high - in_low) + gains[2] * (d - in_high));
            for (int k = 0; k < 3; ++k) gains[k] += step[k];
        }
    }
};

// However the EQ arranges its arithmetic, it is the filter above to within a float's rounding:
// while the gains ramp, at the crossovers' ends, and when a crossover moves between blocks.
TEST(SoundcardDspEq, GivesTheTextbookCascadeToWithinRounding) {
    struct Case {
        const char *what;
        float knobs[5];  // low, mid, high gain; high, low crossover (0 ... 1)
        float ramp_from[3];
        float moved[5];  // the knobs from the third block on
    };
    const Case cases[] = {
        {"gains ramping", {0.3f, 1.7f, 2.5f, 0.6f, 0.2f}, {1.0f, 0.5f, 0.0f}, {0.3f, 1.7f, 2.5f, 0.6f, 0.2f}},
        {"lowest crossovers", {4.0f, 0.0f, 1.0f, 0.0f, 0.0f}, {4.0f, 0.0f, 1.0f}, {4.0f, 0.0f, 1.0f, 0.0f, 0.0f}},
        {"highest crossovers", {0.0f, 1.0f, 4.0f, 1.0f, 1.0f}, {0.0f, 1.0f, 4.0f}, {0.0f, 1.0f, 4.0f, 1.0f, 1.0f}},
        {"crossovers moving", {2.0f, 0.5f, 1.5f, 0.1f, 0.9f}, {2.0f, 0.5f, 1.5f}, {0.5f, 2.0f, 0.2f, 0.9f, 0.05f}},
    };
    for (const Case &k : cases) {
        Prefade c;
        TextbookEq textbook(k.ramp_from);
        for (int n = 0; n < 3; ++n) *odj_soundcard_dsp_knob(&c.eq(), n).n1 = k.ramp_from[n];
        std::vector<float> signal = noise(6 * kDspBlock, 0.8f, 5);
        std::vector<float> expected = signal;
        for (int b = 0; b < 6; ++b) {
            const float(&knobs)[5] = b < 2 ? k.knobs : k.moved;
            for (int n = 0; n < 5; ++n) *odj_soundcard_dsp_knob(&c.eq(), n).value = knobs[n];
            odj_soundcard_dsp_stage_process(&c.eq(), signal.data() + b * kDspBlock, 1);
            textbook.block(expected.data() + b * kDspBlock, knobs);
        }
        ASSERT_GT(peak(expected), 0.1f) << k.what;
        for (size_t i = 0; i < signal.size(); ++i)
            ASSERT_NEAR(signal[i], expected[i], 2e-6) << k.what << ", sample " << i;
    }
}

TEST(SoundcardDspEq, GainsRampOverTheBlockFromTheirLastValues) {
    Prefade c;
    odj_soundcard_dsp_stage_dto_t &eq = c.eq();
    for (int k = 0; k < 3; ++k) *odj_soundcard_dsp_knob(&eq, k).n1 = 0.0f;
    std::vector<float> block(kDspBlock, 1.0f);
    odj_soundcard_dsp_stage_process(&eq, block.data(), 1);
    // Flat bands sum to the delayed input, here scaled by the ramp from 0 to 1.
    for (int i = 3; i < kDspBlock; ++i) ASSERT_NEAR(block[size_t(i)], float(i) / kDspBlock, 1e-6) << i;
    EXPECT_EQ(float(eq.knob_0_n1), 1.0f);
    EXPECT_EQ(float(eq.knob_2_n1), 1.0f);
}

// The earlier generation's EQ keeps the crossovers it was made with (500 Hz, 4500 Hz) whatever
// its knobs, takes its gains at once, and runs 400-frame blocks.
TEST(SoundcardDspEq, EarlierGenerationKeepsFixedCrossoversAndStepsItsGains) {
    odj_set_sdk_generation(ODJ_SDK_GEN_EARLIER);
    Prefade c;
    odj_soundcard_dsp_stage_dto_t &eq = c.eq();
    for (int k = 0; k < 3; ++k) *odj_soundcard_dsp_knob(&eq, k).n1 = 0.0f;
    eq.knob_3 = 0.9f;
    eq.knob_4 = 0.1f;
    constexpr int kEarlierBlock = 400;
    std::vector<float> block(kDspBlock, 1.0f);
    block.back() = 7.0f;
    odj_soundcard_dsp_stage_process(&eq, block.data(), 1);
    odj_set_sdk_generation(ODJ_SDK_GEN_CURRENT);
    const auto &s = *static_cast<const odj_soundcard_dsp_eq_state_t *>(eq.data);
    EXPECT_DOUBLE_EQ(s.lf, 2.0 * std::sin(std::numbers::pi * 500.0 / kRate));
    EXPECT_DOUBLE_EQ(s.hf, 2.0 * std::sin(std::numbers::pi * 4500.0 / kRate));
    // Flat bands sum to the delayed input at full gain from the first frame on.
    for (int i = 3; i < kEarlierBlock; ++i) ASSERT_NEAR(block[size_t(i)], 1.0f, 1e-6) << i;
    EXPECT_EQ(block[kEarlierBlock], 1.0f);  // past the block: untouched
    EXPECT_EQ(block.back(), 7.0f);
}

// ---- Bipolar filter ---------------------------------------------------------------------------------

odj_soundcard_dsp_filt_bi_state_t &filt_state(odj_soundcard_dsp_stage_dto_t &stage) {
    return *static_cast<odj_soundcard_dsp_filt_bi_state_t *>(stage.data);
}

// The section's gain at `hz`, from its coefficients.
double response(const odj_soundcard_dsp_filt_bi_state_t &s, double hz) {
    const std::complex<double> z1 = std::polar(1.0, -2.0 * std::numbers::pi * hz / kRate);
    const std::complex<double> z2 = z1 * z1;
    return std::abs((s.a1_lo + s.a2_lo * z1 + s.a3_lo * z2) / (1.0 + s.b1_lo * z1 + s.b2_lo * z2));
}

// One silent block: the audio thread's turn to recalculate.
void tick(odj_soundcard_dsp_stage_dto_t &stage) {
    std::vector<float> silence(2 * kDspBlock, 0.0f);
    odj_soundcard_dsp_stage_process(&stage, silence.data(), 2);
}

TEST(SoundcardDspFilter, CutOffFollowsTheKnobAroundADeadBand) {
    struct Case {
        float knob;
        odj_soundcard_dsp_filt_bi_mode_t mode;
        double hz;  // 0 when off
    };
    const Case cases[] = {
        {0.5f, ODJ_SOUNDCARD_DSP_FILT_BI_MODE_HPF, 22050.0 * 0.0625},  // 1378 Hz
        {-0.5f, ODJ_SOUNDCARD_DSP_FILT_BI_MODE_LPF, 22050.0 * 0.125},  // 2756 Hz
        {0.05f, ODJ_SOUNDCARD_DSP_FILT_BI_MODE_OFF, 0.0},
        {0.1f, ODJ_SOUNDCARD_DSP_FILT_BI_MODE_OFF, 0.0},
        {-0.02f, ODJ_SOUNDCARD_DSP_FILT_BI_MODE_OFF, 0.0},
        {0.2f, ODJ_SOUNDCARD_DSP_FILT_BI_MODE_HPF, 22050.0 * 0.0016},
        {-0.6f, ODJ_SOUNDCARD_DSP_FILT_BI_MODE_LPF, 22050.0 * 0.064},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.knob);
        Prefade c;
        odj_soundcard_dsp_stage_dto_t &filt = c.filt();
        odj_soundcard_dsp_stage_set_knob(&filt, 0, k.knob);
        tick(filt);
        const odj_soundcard_dsp_filt_bi_state_t &s = filt_state(filt);
        ASSERT_EQ(s.mode, k.mode);
        if (k.mode == ODJ_SOUNDCARD_DSP_FILT_BI_MODE_OFF) continue;
        EXPECT_NEAR(s.f, k.hz, k.hz * 1e-5);
        // No resonance: 3 dB down at the cut-off, the pass band flat, the stop band far down.
        EXPECT_NEAR(response(s, k.hz), std::numbers::sqrt2 / 2.0, 1e-6);
        const bool hpf = k.mode == ODJ_SOUNDCARD_DSP_FILT_BI_MODE_HPF;
        EXPECT_NEAR(response(s, hpf ? k.hz * 8.0 : k.hz / 8.0), 1.0, 0.01);
        EXPECT_LT(response(s, hpf ? k.hz / 8.0 : std::min(k.hz * 8.0, 21000.0)), 0.02);
    }
}

TEST(SoundcardDspFilter, InTheDeadBandTheBlockPassesUnchanged) {
    Prefade c;
    odj_soundcard_dsp_stage_dto_t &filt = c.filt();
    odj_soundcard_dsp_stage_set_knob(&filt, 0, 0.5f);
    std::vector<float> warm = noise(4 * kDspBlock * 2, 0.5f);
    run(filt, warm, 2);
    odj_soundcard_dsp_stage_set_knob(&filt, 0, 0.05f);
    const std::vector<float> in = noise(4 * kDspBlock * 2, 0.5f, 11);
    std::vector<float> out = in;
    run(filt, out, 2);
    EXPECT_EQ(out, in);
    // Leaving the band starts from cleared histories.
    const odj_soundcard_dsp_filt_bi_state_t &s = filt_state(filt);
    EXPECT_EQ(s.out_n1_l_lo, 0.0);
    EXPECT_EQ(s.in_n2_r_lo, 0.0);
}

TEST(SoundcardDspFilter, KnobChangesTakeEffectAtTheNextBlockOnly) {
    Prefade c;
    odj_soundcard_dsp_stage_dto_t &filt = c.filt();
    tick(filt);
    const odj_soundcard_dsp_filt_bi_state_t &s = filt_state(filt);
    odj_soundcard_dsp_stage_set_knob(&filt, 0, -0.5f);
    odj_soundcard_dsp_stage_adjust_knob(&filt, 2, 10);
    // The control thread only stores the knobs and raises the request.
    EXPECT_EQ(s.mode, ODJ_SOUNDCARD_DSP_FILT_BI_MODE_OFF);
    EXPECT_EQ(s.a1_lo, 0.0);
    tick(filt);
    EXPECT_EQ(s.mode, ODJ_SOUNDCARD_DSP_FILT_BI_MODE_LPF);
    const double floor = ODJ_SOUNDCARD_DSP_FILT_BI_MIN_DAMPING;
    EXPECT_NEAR(s.r, floor + (std::numbers::sqrt2 - floor) * std::pow(1.0 - 0.19, 3), 1e-6);
    EXPECT_FALSE(filt_state(filt).needs_recalc.load());
}

TEST(SoundcardDspFilter, FullResonanceKeepsTheDampingFloor) {
    Prefade c;
    odj_soundcard_dsp_stage_dto_t &filt = c.filt();
    odj_soundcard_dsp_stage_set_knob(&filt, 0, 0.5f);
    odj_soundcard_dsp_stage_set_knob(&filt, 2, 1.0f);
    tick(filt);
    EXPECT_FLOAT_EQ(filt_state(filt).r, float(ODJ_SOUNDCARD_DSP_FILT_BI_MIN_DAMPING));
    EXPECT_NEAR(response(filt_state(filt), 22050.0 * 0.0625), 1.0 / ODJ_SOUNDCARD_DSP_FILT_BI_MIN_DAMPING, 1e-6);
}

// The damping floor bounds the peak without a dead top end: each step of the resonance knob, from
// none to full, raises the response at the cut-off, up to the floor's 20 dB.
TEST(SoundcardDspFilter, EveryStepOfTheResonanceRaisesThePeakAtTheCutOff) {
    Prefade c;
    odj_soundcard_dsp_stage_dto_t &filt = c.filt();
    odj_soundcard_dsp_stage_set_knob(&filt, 0, 0.5f);
    tick(filt);
    double last = response(filt_state(filt), filt_state(filt).f);
    EXPECT_NEAR(last, std::numbers::sqrt2 / 2.0, 1e-6);
    int steps = 0;
    while (filt.knob_2 < 1.0f) {
        odj_soundcard_dsp_stage_adjust_knob(&filt, 2, 1);
        tick(filt);
        const double peak_gain = response(filt_state(filt), filt_state(filt).f);
        ASSERT_GT(peak_gain, last) << "resonance " << filt.knob_2;
        last = peak_gain;
        ++steps;
    }
    EXPECT_EQ(steps, 53);
    EXPECT_NEAR(last, 1.0 / ODJ_SOUNDCARD_DSP_FILT_BI_MIN_DAMPING, 1e-6);
}

// Loud noise and a loud sine at the cut-off, through every cut-off and resonance on a grid, the
// histories carried from one setting to the next: the output stays within the resonance's peak.
TEST(SoundcardDspFilter, OutputStaysBoundedAtEverySetting) {
    const float kPeak = 1.0f;
    const float kBound = float(1.2 / ODJ_SOUNDCARD_DSP_FILT_BI_MIN_DAMPING) * kPeak;
    for (bool tone : {false, true}) {
        Prefade c;
        odj_soundcard_dsp_stage_dto_t &filt = c.filt();
        float worst = 0.0f;
        for (int ki = -19; ki <= 19; ++ki) {
            for (int qi = 0; qi <= 10; ++qi) {
                const float k = 0.05f * ki, q = 0.1f * qi;
                odj_soundcard_dsp_stage_set_knob(&filt, 0, k);
                odj_soundcard_dsp_stage_set_knob(&filt, 2, q);
                tick(filt);
                const double hz = filt_state(filt).f > 0 ? double(filt_state(filt).f) : 1000.0;
                std::vector<float> s = tone ? odj_test::sine(12 * kDspBlock, 2, hz, kPeak)
                                            : noise(12 * kDspBlock * 2, kPeak, unsigned(ki * 100 + qi + 1000));
                run(filt, s, 2);
                const float p = peak(s);
                ASSERT_TRUE(std::isfinite(p)) << "cut-off " << k << " resonance " << q;
                ASSERT_LT(p, kBound) << "cut-off " << k << " resonance " << q;
                worst = std::max(worst, p);
            }
        }
        RecordProperty(tone ? "worst_tone" : "worst_noise", std::to_string(worst));
    }
}

// ---- Damaged input ---------------------------------------------------------------------------------

// One NaN or infinite sample that reaches an EQ or a filter would leave its memory non-finite for
// good, the node silent until a preset is reloaded. The block it spoiled is silenced and the stage
// starts again from rest: from the next block on it plays as a fresh stage with the same knobs.
TEST(SoundcardDspStages, AStageWhoseMemoryWentNonFiniteStartsAgainFromRest) {
    struct Case {
        const char *name;
        int stage;  // 0 the EQ, 1 the filter
        float bad;
    };
    const float inf = std::numeric_limits<float>::infinity();
    const Case cases[] = {
        {"EQ, NaN", 0, std::numeric_limits<float>::quiet_NaN()},
        {"EQ, infinity", 0, inf},
        {"filter, NaN", 1, std::numeric_limits<float>::quiet_NaN()},
        {"filter, minus infinity", 1, -inf},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        Prefade damaged, fresh;
        for (Prefade *chain : {&damaged, &fresh}) {
            odj_soundcard_dsp_stage_set_knob(&chain->filt(), 0, -0.5f);
            odj_soundcard_dsp_stage_set_knob(&chain->filt(), 2, 0.6f);
        }
        odj_soundcard_dsp_stage_dto_t &stage = damaged.stage(k.stage);
        std::vector<float> warm = noise(3 * kDspBlock * 2, 0.5f);
        run(stage, warm, 2);
        std::vector<float> spoiled = noise(kDspBlock * 2, 0.5f, 3);
        spoiled[201] = k.bad;
        run(stage, spoiled, 2);
        EXPECT_EQ(peak(spoiled), 0.0f) << "the spoiled block is silent";

        std::vector<float> later = noise(4 * kDspBlock * 2, 0.5f, 5);
        std::vector<float> expected = later;
        run(stage, later, 2);
        tick(fresh.filt());  // the fresh filter's coefficients, made before its first block as above
        run(fresh.stage(k.stage), expected, 2);
        ASSERT_GT(peak(later), 0.0f);
        EXPECT_EQ(later, expected);
    }
}

// ---- Real time --------------------------------------------------------------------------------------

TEST(SoundcardDspRealtime, StagesNeitherAllocateNorLock) {
    if (!odj_test::kAllocHooked) GTEST_SKIP() << "allocations are counted in the plain build";
    const odj_test::AllocCounts probe = odj_test::count_calls([] {
        void *volatile block = std::malloc(64);
        std::free(block);
    });
    ASSERT_EQ(probe.allocs, 1);

    Prefade c;
    std::vector<float> buffer = noise(kDspBlock * 2, 0.5f);
    const odj_test::AllocCounts counts = odj_test::count_calls([&] {
        for (int b = 0; b < 8; ++b) {
            odj_soundcard_dsp_stage_adjust_knob(&c.stage(0), b % 3, b % 2 ? 2 : -2);
            odj_soundcard_dsp_stage_set_knob(&c.stage(1), 0, b % 2 ? 0.5f : -0.6f);
            odj_soundcard_dsp_stage_adjust_knob(&c.stage(1), 2, 5);
            for (odj_soundcard_dsp_stage_dto_t &stage : c.dsp.stages)
                odj_soundcard_dsp_stage_process(&stage, buffer.data(), 2);
        }
    });
    EXPECT_EQ(counts.allocs, 0);
    EXPECT_EQ(counts.locks, 0);
}

}  // namespace

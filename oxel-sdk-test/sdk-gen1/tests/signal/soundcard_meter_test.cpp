// The earliest metering of the input ports: the node an input feeds decides how its 256-frame
// block is read, a mono port reads its own slot of the pair's buffer, and the mixer runs it in
// place of its own input metering without allocating or locking.
#include <gtest/gtest.h>

#include "oxeldj/gen1/odj_gen1.h"
#include "oxeldj/gen1/signal/odj_soundcard_meter.h"
#include "oxeldj/signal/pipeline/node/analysis/odj_meter_node.h"
#include "oxeldj/system/odj_generation.h"
#include "signal/soundcard_test_support.h"
#include "support/odj_alloc_hook.h"
#include "support/odj_test_root.h"

namespace {

using namespace odj_test::names;
using odj_test::node;
using odj_test::soundcard_ptr;

constexpr int kCv1 = ODJ_SOUNDCARD_NODE_NAME_CV_0;
constexpr int kMeterBlock = ODJ_SDK_EARLIEST_AUDIO_BLOCK_FRAMES;
// The pair's buffer: slot 0 (the left port) at -0.5, slot 1 (the right port) at 0.25. Past the
// earliest block the samples are large, so a feed that reads past 256 frames shows.
constexpr float kLeft = -0.5f, kRight = 0.25f, kPastBlock = 100.0f;
// An audio meter shows 96 % of a block's level at once.
constexpr float kMeterAttack = 0.96f;

void fill_pair(odj_soundcard_node_t *left_port) {
    float *s = odj_test::samples(left_port);
    for (int f = 0; f < odj_test::kMixFrames; ++f) {
        s[2 * f] = f < kMeterBlock ? kLeft : kPastBlock;
        s[2 * f + 1] = f < kMeterBlock ? kRight : kPastBlock;
    }
}

struct shown_t {
    float level_0, level_1;
};
shown_t shown(odj_soundcard_node_t *n) {
    const odj_meter_node_state_t *m = odj_meter_node_state(n->meter_pipe);
    return {m->instant_val_0.load(), m->instant_val_1.load()};
}

class Gen1InputMeterTest : public OdjRootTest {
protected:
    void SetUp() override {
        OdjRootTest::SetUp();
        odj_gen1::odj_gen1_install();
    }
};

TEST_F(Gen1InputMeterTest, ThePortsBlockIsReadAsTheNodeItFeedsTakesIt) {
    const struct {
        const char *what;
        int port;
        bool stereo;
        int feeds;
        shown_t want;
    } cases[] = {
        {"stereo audio", kIn1, true, kMain, {kMeterAttack * 0.5f, kMeterAttack * 0.25f}},
        {"mono left audio", kIn1, false, kMain, {kMeterAttack * 0.5f, 0.0f}},
        {"mono right audio: its own, second slot", kIn2, false, kMain, {kMeterAttack * 0.25f, 0.0f}},
        {"CV keeps the sign", kIn1, false, kCv1, {kLeft, 0.0f}},
        {"CV from a right port", kIn2, false, kCv1, {kRight, 0.0f}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        soundcard_ptr sc = odj_test::make_soundcard([&](odj_soundcard_dto_t &dto) {
            if (c.stereo) {
                odj_soundcard_dto_set_stereo_for_node_name(&dto, kIn1, 1);
                odj_soundcard_dto_set_stereo_for_node_name(&dto, kIn2, 1);
            }
            odj_test::wire(dto, c.port, c.feeds);
        });
        ASSERT_TRUE(sc);
        fill_pair(node(sc, kIn1));
        // The feed carries no trim.
        node(sc, c.port)->dsp_dto->gain = 2.0f;
        odj_gen1::_odj_soundcard_meter_analog_input_node(sc.get(), node(sc, c.port));
        const shown_t got = shown(node(sc, c.port));
        EXPECT_FLOAT_EQ(got.level_0, c.want.level_0);
        EXPECT_FLOAT_EQ(got.level_1, c.want.level_1);
    }
}

TEST_F(Gen1InputMeterTest, APortThatFeedsNoNodeIsNotMetered) {
    soundcard_ptr sc = odj_test::make_soundcard();
    ASSERT_TRUE(sc);
    fill_pair(node(sc, kIn1));
    odj_gen1::_odj_soundcard_meter_analog_input_node(sc.get(), node(sc, kIn1));
    EXPECT_EQ(shown(node(sc, kIn1)).level_0, 0.0f);
    odj_gen1::_odj_soundcard_meter_analog_input_node(nullptr, node(sc, kIn1));
    odj_gen1::_odj_soundcard_meter_analog_input_node(sc.get(), nullptr);
}

// Both mono ports of a pair feed the main bus; the mix meters each through the feed, with no trim.
soundcard_ptr two_inputs_to_main() {
    return odj_test::make_soundcard([](odj_soundcard_dto_t &dto) {
        odj_test::wire(dto, kIn1, kMain);
        odj_test::wire(dto, kIn2, kMain);
        odj_test::wire(dto, kMain, kOut1);
    });
}

void fill_inputs(odj_soundcard_t *soundcard, void *) { fill_pair(odj_soundcard_get_node_for_name(soundcard, kIn1)); }

TEST_F(Gen1InputMeterTest, TheMixMetersItsInputsThroughTheFeed) {
    soundcard_ptr sc = two_inputs_to_main();
    ASSERT_TRUE(sc);
    node(sc, kIn1)->dsp_dto->gain = 2.0f;
    odj_soundcard_mix_block(sc.get(), fill_inputs, nullptr);
    EXPECT_FLOAT_EQ(shown(node(sc, kIn1)).level_0, kMeterAttack * 0.5f);
    EXPECT_FLOAT_EQ(shown(node(sc, kIn2)).level_0, kMeterAttack * 0.25f);
}

TEST_F(Gen1InputMeterTest, TheMixCycleWithTheFeedNeitherAllocatesNorLocks) {
    if (!odj_test::kAllocHooked) GTEST_SKIP() << "allocations are counted in the plain build";
    soundcard_ptr sc = two_inputs_to_main();
    ASSERT_TRUE(sc);
    odj_soundcard_mix_block(sc.get(), fill_inputs, nullptr);  // the first block may warm up
    const odj_test::AllocCounts c = odj_test::count_calls([&] {
        for (int block = 0; block < 4; ++block) odj_soundcard_mix_block(sc.get(), fill_inputs, nullptr);
    });
    EXPECT_EQ(c.allocs, 0);
    EXPECT_EQ(c.locks, 0);
    EXPECT_GT(shown(node(sc, kIn2)).level_0, 0.0f) << "the feed ran";
}

}  // namespace

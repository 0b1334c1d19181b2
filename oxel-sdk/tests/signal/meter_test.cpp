#include "oxeldj/signal/pipeline/node/analysis/odj_meter_node.h"

#include <gtest/gtest.h>

namespace {

odj_pipeline_node_ptr audio_meter(int channels) {
    return odj_pipeline_node_ptr(odj_new_meter_node(ODJ_METER_NODE_TYPE_AUDIO, channels));
}

void add(odj_pipeline_node_t *n, float l0, float l1) { odj_meter_node_state(n)->add_frame(n, l0, l1); }

TEST(MeterNode, LevelRisesAtOnceAndDecaysOnePercentPerBlock) {
    struct Case {
        float shown_before;
        float level;
        float shown_after;
    };
    // A louder block shows at 96 %; a quieter one, even only slightly quieter, decays the display.
    const Case cases[] = {
        {0.0f, 1.0f, 0.96f}, {0.96f, 0.0f, 0.9504f}, {0.5f, 0.499f / 0.96f, 0.495f}, {0.2f, 0.5f, 0.48f}};
    for (const Case &c : cases) {
        auto n = audio_meter(2);
        odj_meter_node_state(n.get())->instant_val_0 = c.shown_before;
        add(n.get(), c.level, 0.0f);
        EXPECT_NEAR(odj_meter_node_state(n.get())->instant_val_0, c.shown_after, 1e-6)
            << "shown " << c.shown_before << " level " << c.level;
    }
}

TEST(MeterNode, ChannelOneFollowsOnlyInStereoMeters) {
    auto mono = audio_meter(1);
    auto stereo = audio_meter(2);
    add(mono.get(), 0.5f, 1.0f);
    add(stereo.get(), 0.5f, 1.0f);
    EXPECT_EQ(odj_meter_node_state(mono.get())->instant_val_1, 0.0f);
    EXPECT_NEAR(odj_meter_node_state(stereo.get())->instant_val_1, 0.96f, 1e-6);
}

TEST(MeterNode, FlagsClearUnlessTheirTimerHoldsThem) {
    auto n = audio_meter(2);
    auto *s = odj_meter_node_state(n.get());
    // A full-scale block raises all three flags, and with their timers at 0 the same call
    // clears them again.
    add(n.get(), 1.0f, 1.0f);
    EXPECT_EQ(s->has_ol_0_0, 0);
    EXPECT_EQ(s->has_ol_1_0, 0);
    EXPECT_EQ(s->has_clip_0, 0);
    EXPECT_EQ(s->timer_clip_0, 0);

    // The mixer's own overload flag arrives with its timer counted down to 99: cleared.
    s->has_ol_0_0 = 1;
    s->timer_ol_0_0 = 99;
    add(n.get(), 0.0f, 0.0f);
    EXPECT_EQ(s->has_ol_0_0, 0);
    EXPECT_EQ(s->timer_ol_0_0, 0);

    // A timer at 100 or more holds its flag and keeps counting.
    s->has_clip_1 = 1;
    s->timer_clip_1 = 100;
    add(n.get(), 0.0f, 0.0f);
    add(n.get(), 0.0f, 0.0f);
    EXPECT_EQ(s->has_clip_1, 1);
    EXPECT_EQ(s->timer_clip_1, 102);

    // Reset clears the levels and flags but keeps the timers.
    s->instant_val_0 = 0.7f;
    odj_meter_node_reset(n.get());
    EXPECT_EQ(s->instant_val_0, 0.0f);
    EXPECT_EQ(s->has_clip_1, 0);
    EXPECT_EQ(s->timer_clip_1, 102);
}

TEST(MeterNode, LevelThresholdsSelectTheFlags) {
    // Which flags a level raises, seen through held timers (so the call does not clear them).
    struct Case {
        float level;
        bool ol_0, ol_1, clip;
    };
    const Case cases[] = {{0.85f / 0.96f - 0.001f, false, false, false},
                          {0.86f / 0.96f, true, false, false},
                          {0.91f / 0.96f, true, true, false},
                          {0.96f / 0.96f, true, true, true}};
    for (const Case &c : cases) {
        auto n = audio_meter(2);
        auto *s = odj_meter_node_state(n.get());
        s->timer_ol_0_0 = s->timer_ol_1_0 = s->timer_clip_0 = 100;
        add(n.get(), c.level, 0.0f);
        EXPECT_EQ(s->has_ol_0_0 != 0, c.ol_0) << c.level;
        EXPECT_EQ(s->has_ol_1_0 != 0, c.ol_1) << c.level;
        EXPECT_EQ(s->has_clip_0 != 0, c.clip) << c.level;
    }
}

TEST(MeterNode, OtherKinds) {
    odj_pipeline_node_ptr cv(odj_new_meter_node(ODJ_METER_NODE_TYPE_CV, 0));
    add(cv.get(), 0.3f, 0.9f);
    add(cv.get(), -0.25f, 0.9f);
    EXPECT_EQ(odj_meter_node_state(cv.get())->instant_val_0, -0.25f);
    EXPECT_EQ(odj_meter_node_state(cv.get())->instant_val_1, 0.0f);

    odj_pipeline_node_ptr clock(odj_new_meter_node(ODJ_METER_NODE_TYPE_CLOCK, 2));
    add(clock.get(), 1.0f, 1.0f);
    EXPECT_EQ(odj_meter_node_state(clock.get())->instant_val_0, 0.0f);

    odj_pipeline_node_ptr midi(odj_new_meter_node(ODJ_METER_NODE_TYPE_MIDI, 2));
    EXPECT_EQ(odj_meter_node_state(midi.get())->add_frame, nullptr);
    EXPECT_EQ(midi->update_wait, nullptr);
}

}  // namespace

// The mixer meters the widgets show: the vertical stereo meter of a node (level covers, mute,
// highlight marker and gain fader) and the recording bus's mini meter, read from a running mixer's
// nodes every frame, and what they do when the node or the mixer is gone.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <cmath>
#include <limits>

#include "mixer_ui_test_support.h"
#include "oxeldj/ui/deck/odj_soundcard_meter_view.h"

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// Meters on the root screen, given their nodes as the panels give them.
class MeterTest : public OdjMixerUiTest {
protected:
    // A meter of the node of the running mixer, on screen at `at`.
    odj_view_t *show(odj_view_t *meter, int name, odj_point_t at = {10, 4}) {
        EXPECT_NE(meter, nullptr);
        meter->frame.x = at.x;
        meter->frame.y = at.y;
        odj_meter_view_set_config_context(meter,
                                          odj_soundcard_new_node_config_context(odj_soundcard().load(), node(name)));
        odj_add_subview(odj_root_view(), meter);
        return meter;
    }
    odj_view_t *stereo_meter(int name = kMain, bool hilite = false) {
        odj_view_t *m = show(odj_new_audio_stereo_meter_view(node(name), ODJ_SOUNDCARD_LABEL_MAIN_BUS, false), name);
        meter(m)->item.is_hilite = hilite;
        return m;
    }
    static odj_soundcard_meter_state_t *meter(odj_view_t *v) { return odj_soundcard_meter_state(v); }
    // Lit pixels in a rectangle of the screen.
    static int lit_in(int x0, int y0, int w, int h) {
        int lit = 0;
        for (int y = y0; y < y0 + h; ++y)
            for (int x = x0; x < x0 + w; ++x) lit += odj_test_screen_pixel(x, y) != 0;
        return lit;
    }
};

TEST_F(MeterTest, TheStereoMeterIsAMenuItemThatAMenuCanHold) {
    odj_view_t *v = stereo_meter();
    EXPECT_EQ(v->type, ODJ_VIEW_MENU_ITEM);
    EXPECT_EQ(v->frame.w, 15);
    EXPECT_EQ(v->frame.h, 55);
    ASSERT_NE(odj_menu_item_state(v), nullptr);
    EXPECT_TRUE(odj_menu_item_state(v)->handles_hmi);
    const odj_view_ptr other(odj_new_view(nullptr));
    EXPECT_EQ(odj_soundcard_meter_state(other.get()), nullptr) << "another kind is no meter";
}

// Each side's cover hides the unlit part of a 43-pixel bar; whatever the audio thread left in
// the levels, a cover stays within its bar.
TEST_F(MeterTest, CoversFollowTheLevelsAndStayWithinTheirBars) {
    struct Case {
        float l, r;
        float cover_l, cover_r;
    };
    const Case cases[] = {
        {0.0f, 0.0f, 43, 43}, {1.0f, 1.0f, 0, 0},  {0.5f, 0.25f, 21.5f, 32.25f},
        {1.7f, -0.3f, 0, 43}, {kNaN, kInf, 43, 0}, {-kInf, 1e30f, 43, 0},
    };
    odj_view_t *v = stereo_meter();
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.l << " / " << c.r);
        set_levels(kMain, c.l, c.r);
        frames(1);
        EXPECT_FLOAT_EQ(meter(v)->meter_cover_l->frame.h, c.cover_l);
        EXPECT_FLOAT_EQ(meter(v)->meter_cover_r->frame.h, c.cover_r);
        EXPECT_EQ(meter(v)->mute_cover->frame.w, 0);
    }
}

TEST_F(MeterTest, AFullLevelLightsTheBarAndSilenceLeavesItDark) {
    stereo_meter();  // at (10, 4): the bars from (10, 13), 12 x 43
    set_levels(kMain, 0, 0);
    frames(1);
    EXPECT_EQ(lit_in(10, 13, 12, 43), 0);
    set_levels(kMain, 1, 1);
    frames(1);
    EXPECT_GT(lit_in(10, 13, 12, 43), 100);
}

TEST_F(MeterTest, AMonoNodeMovesOnlyTheLeftCover) {
    odj_view_t *v = stereo_meter(kRecord);
    set_levels(kRecord, 0.5f, 1.0f);
    frames(1);
    EXPECT_FLOAT_EQ(meter(v)->meter_cover_l->frame.h, 21.5f);
    EXPECT_FLOAT_EQ(meter(v)->meter_cover_r->frame.h, 43) << "no right channel to show";
}

TEST_F(MeterTest, AMutedNodeShowsTheMuteSpriteAndNoLevelWhateverTheSignal) {
    odj_view_t *v = stereo_meter(kMain, true);
    set_levels(kMain, 0.5f, 0.5f);
    frames(1);
    for (int by_chain = 0; by_chain < 2; ++by_chain) {
        SCOPED_TRACE(by_chain ? "chain muted" : "node muted");
        node(kMain)->mute = by_chain ? 0 : 1;
        node(kMain)->dsp_dto->mute = by_chain != 0;
        set_levels(kMain, 1, 1);
        frames(1);
        EXPECT_EQ(meter(v)->mute_cover->frame.w, 11);
        EXPECT_EQ(meter(v)->fader->frame.w, 0) << "the fader hides";
        EXPECT_FLOAT_EQ(meter(v)->meter_cover_l->frame.h, 21.5f) << "the level stays where it was";
    }
    node(kMain)->dsp_dto->mute = false;
    frames(1);
    EXPECT_EQ(meter(v)->mute_cover->frame.w, 0);
    EXPECT_FLOAT_EQ(meter(v)->meter_cover_l->frame.h, 0);
}

// The fader runs from y 42 (display value 0) to y 10 (1), 13 wide on a stereo node and 10 on a
// mono one, and shows only while the meter is highlighted.
TEST_F(MeterTest, TheFaderShowsTheGainWhileHighlighted) {
    struct Case {
        int name;
        float gain;  // the gain models show 0 at gain 0 and 1 at gain 4
        bool hilite;
        float fader_w, fader_y, detail_w;
    };
    const Case cases[] = {
        {kMain, 0.0f, true, 13, 42, 7}, {kMain, 4.0f, true, 13, 10, 7}, {kRecord, 0.0f, true, 10, 42, 7},
        {kMain, 4.0f, false, 0, 10, 0}, {kMain, 9.0f, true, 13, 10, 7}, {kMain, kNaN, true, 13, 42, 7},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "node " << c.name << " gain " << c.gain << " hilite " << c.hilite);
        odj_view_t *v = stereo_meter(c.name, c.hilite);
        node(c.name)->dsp_dto->gain = c.gain;
        frames(1);
        ASSERT_NE(meter(v)->fader, nullptr);
        EXPECT_EQ(meter(v)->fader->frame.w, c.fader_w);
        EXPECT_FLOAT_EQ(meter(v)->fader->frame.y, c.fader_y);
        EXPECT_EQ(meter(v)->detail->frame.w, c.detail_w);
        odj_remove_subview_of(odj_root_view(), v);
    }
}

TEST_F(MeterTest, AnAnalogOutputHasNoFader) {
    odj_view_t *v = stereo_meter(ODJ_SOUNDCARD_NODE_NAME_ANALOG_OUT_0, true);
    frames(1);
    EXPECT_EQ(meter(v)->fader, nullptr);
    EXPECT_EQ(meter(v)->detail->frame.w, 7);
}

// Levels of 0.4 are drawn; then the mixer is taken away in one of several ways, the levels change,
// and the meter keeps what it showed without reading the node (freed in the last case).
TEST_F(MeterTest, AMeterWhoseMixerOrNodeIsGoneDrawsNothing) {
    struct Case {
        const char *what;
        void (*take_away)(MeterTest &t);
    };
    const Case cases[] = {
        {"no mixer published", [](MeterTest &) { odj_soundcard().store(nullptr); }},
        {"the mixer is being torn down", [](MeterTest &t) { t.sc_->state = ODJ_SOUNDCARD_STATE_TEARDOWN; }},
        {"another mixer runs", [](MeterTest &t) { t.bring_up_mixer(); }},
        {"the node left the mixer", [](MeterTest &t) { odj_soundcard_remove_all_nodes(t.sc_.get()); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        take_down_mixer();
        bring_up_mixer();
        odj_view_t *stereo = stereo_meter(kMain, true);
        odj_view_t *mini = show(odj_new_record_mini_meter_view(), kRecord, {40, 4});
        set_levels(kMain, 0.4f, 0.4f);
        set_levels(kRecord, 0.4f, 0.4f);
        frames(1);
        set_levels(kMain, 1, 1);
        set_levels(kRecord, 1, 1);
        c.take_away(*this);
        frames(2);
        EXPECT_FLOAT_EQ(meter(stereo)->meter_cover_l->frame.h, 43 - 43 * 0.4f);
        EXPECT_FLOAT_EQ(meter(mini)->level_bar->frame.w, 28 * 0.4f);
    }
}

TEST_F(MeterTest, TheMiniMeterShowsTheLouderSideTheOverloadAndTheGain) {
    struct Case {
        float l, r;
        bool overload_l, overload_r;
        float gain;
        float bar_w, overload_w, fader_x;
    };
    const Case cases[] = {
        {0.0f, 0.0f, false, false, 0.0f, 0, 0, -2},   {0.25f, 0.5f, false, false, 4.0f, 14, 0, 26},
        {0.5f, 0.25f, true, false, 4.0f, 14, 28, 26}, {0.1f, 0.1f, false, true, 0.0f, 2.8f, 28, -2},
        {kNaN, 3.0f, false, false, kInf, 28, 0, 26},  {-1.0f, kNaN, false, false, -5.0f, 0, 0, -2},
    };
    odj_view_t *v = show(odj_new_record_mini_meter_view(), kRecord);
    EXPECT_EQ(v->frame.w, 28);
    EXPECT_EQ(v->frame.h, 11);
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.l << " / " << c.r << " gain " << c.gain);
        set_levels(kRecord, c.l, c.r);
        levels(kRecord)->has_ol_0_0.store(c.overload_l);
        levels(kRecord)->has_ol_0_1.store(c.overload_r);
        node(kRecord)->dsp_dto->gain = c.gain;
        frames(1);
        EXPECT_FLOAT_EQ(meter(v)->level_bar->frame.w, c.bar_w);
        EXPECT_EQ(meter(v)->overload_bar->frame.w, c.overload_w);
        EXPECT_FLOAT_EQ(meter(v)->fader->frame.x, c.fader_x);
    }
}

TEST_F(MeterTest, LabelsOutsideTheTableGiveSpriteZero) {
    EXPECT_EQ(odj_meter_asset_for_label(ODJ_SOUNDCARD_LABEL_MAIN_BUS), ODJ_UI_ASSET_MIXER_LR_BUS);
    EXPECT_EQ(odj_meter_asset_for_label(ODJ_SOUNDCARD_LABEL_CLOCK_3), ODJ_UI_ASSET_MIXER_CLOCK_BUS);
    EXPECT_EQ(odj_meter_asset_for_label(43), odj_ui_asset_t(0));
    EXPECT_EQ(odj_meter_asset_for_label(-1), odj_ui_asset_t(0));
}

}  // namespace

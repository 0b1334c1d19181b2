// The two widgets that show mixer meters: the main-volume meter that slides in while the main
// volume turns, and the recording indicator with the record bus mini meter. The volume controls
// reach them as the control thread routes them (the deck manager's change flags); the mixer's
// change and clip hooks as the widget layer's flags.
#include <gtest/gtest.h>

#include "mixer_ui_test_support.h"
#include "oxeldj/signal/deck/odj_deck_manager.h"
#include "oxeldj/signal/deck/odj_deck_test_hooks.h"
#include "oxeldj/signal/pipeline/node/audio/odj_audio_record_node.h"
#include "oxeldj/signal/pipeline/odj_pipeline_test_hooks.h"
#include "oxeldj/system/odj_settings.h"
#include "oxeldj/ui/deck/odj_soundcard_meter_view.h"
#include "oxeldj/ui/toolkit/odj_view_kind.h"
#include "oxeldj/ui/widget/odj_recording_widget.h"
#include "oxeldj/ui/widget/odj_volume_widget.h"
#include "oxeldj/ui/widget/odj_widget.h"
#include "ui/widget/odj_widget_handover.h"

namespace {

class MixerWidgetTest : public OdjMixerUiTest {
protected:
    void SetUp() override {
        OdjMixerUiTest::SetUp();
        odj_deck_manager_reset_for_test();
        odj_deck_test_hooks().manager_launcher = nullptr;
        odj_pipeline_test_hooks().record_thread_launcher = nullptr;
        // Nothing another test raised reaches this one.
        for (int f = 0; f < ODJ_WIDGET_FLAG_COUNT; ++f) (void)odj_widget_take_flag(odj_widget_flag_t(f));
    }
    void TearDown() override {
        OdjMixerUiTest::TearDown();
        if (recorder_) recorder_->deinit(recorder_);
        odj_deck_manager_reset_for_test();
    }

    template <typename S>
    S *add(odj_view_t *widget) {
        EXPECT_NE(widget, nullptr);
        odj_add_subview(odj_widget_view(), widget);
        return odj_view_state_of<S>(widget);
    }
    odj_volume_widget_state_t *volume_widget() { return add<odj_volume_widget_state_t>(odj_new_volume_widget()); }
    odj_recording_widget_state_t *recording_widget() {
        return add<odj_recording_widget_state_t>(odj_new_recording_widget());
    }

    // The control thread routes one turn of a volume encoder.
    static void turn(odj_control_id_t id, int steps = 1) {
        *odj_deck_event(1) = odj_control_event_t{.id = id, .i_val = steps};
        odj_deck_manager_handle_events(0, 1);
    }
    // The mixer's recorder, recording or not.
    void set_recording(bool on) {
        if (!recorder_) recorder_ = sc_->recording_node = odj_new_audio_record_node(&node(kRecord)->data_pipe);
        ASSERT_NE(recorder_, nullptr);
        odj_audio_record_node_state(recorder_)->status = on ? ODJ_AUDIO_RECORD_ACTIVE : ODJ_AUDIO_RECORD_INACTIVE;
    }
    static bool sliding_in(const odj_view_t *container) { return container->anim == &container->in_anim; }
    static bool sliding_out(const odj_view_t *container) { return container->anim == &container->out_anim; }

    odj_pipeline_node_t *recorder_ = nullptr;
};

using VolumeWidget = MixerWidgetTest;
using RecordingWidget = MixerWidgetTest;

// The draw that takes a change counts as the first of the hundred.
TEST_F(VolumeWidget, ShowsWhileTheMainVolumeTurnsAndLeavesAHundredDrawsAfterTheLastTurn) {
    odj_volume_widget_state_t *s = volume_widget();
    frames(150);
    EXPECT_FALSE(s->deployed) << "nothing turned";
    EXPECT_EQ(s->container->frame.x, 131);

    turn(ODJ_DECK_CONTROL_LR_VOL);
    frames(1);
    EXPECT_TRUE(s->deployed);
    EXPECT_TRUE(sliding_in(s->container));
    EXPECT_EQ(odj_deck_manager()->control_change_flags[ODJ_DECK_CONTROL_LR_VOL], 0) << "the flag is taken";
    frames(50);
    EXPECT_EQ(s->container->frame.x, 114) << "on screen at the right edge";
    turn(ODJ_DECK_CONTROL_LR_VOL);  // turned again: the count starts over
    frames(99);
    EXPECT_TRUE(s->deployed);
    frames(1);
    EXPECT_FALSE(s->deployed);
    EXPECT_TRUE(sliding_out(s->container));
    frames(50);
    EXPECT_EQ(s->container->frame.x, 130);
    EXPECT_EQ(s->deploy_timer, 100);
}

TEST_F(VolumeWidget, ShowsTheMainBusMeterHighlightedWithItsFaderFollowingTheGain) {
    odj_volume_widget_state_t *s = volume_widget();
    turn(ODJ_DECK_CONTROL_LR_VOL);
    frames(1);
    node(kMain)->dsp_dto->gain = 0;
    odj_soundcard_meter_state_t *m = odj_soundcard_meter_state(s->meter);
    ASSERT_NE(m, nullptr);
    EXPECT_TRUE(odj_subview_exists_in(s->container, s->meter));
    EXPECT_EQ(s->meter->frame.x, 2);
    EXPECT_EQ(s->meter->frame.y, 2);
    EXPECT_EQ(m->label, ODJ_SOUNDCARD_LABEL_MAIN_BUS);
    EXPECT_TRUE(m->item.is_hilite);
    EXPECT_EQ(m->config_context->soundcard, sc_.get());
    EXPECT_EQ(m->config_context->node, node(kMain));
    frames(30);  // on screen: a meter draws only where it can be seen
    odj_view_t *built = s->meter;
    const float lowest = m->fader->frame.y;
    EXPECT_FLOAT_EQ(lowest, 42);
    turn(ODJ_DECK_CONTROL_LR_VOL, 20);  // the mixer raises the main gain as it routes the turn
    frames(1);
    EXPECT_LT(m->fader->frame.y, lowest);
    EXPECT_EQ(s->meter, built) << "built once";
}

TEST_F(VolumeWidget, StaysHiddenWithoutAMixer) {
    take_down_mixer();
    odj_volume_widget_state_t *s = volume_widget();
    turn(ODJ_DECK_CONTROL_LR_VOL);
    frames(1);
    EXPECT_FALSE(s->deployed);
    EXPECT_EQ(s->meter, nullptr);
}

// The meter names a node of the mixer it was built for: after a mixer change it goes, and the
// next turn builds one for the new mixer, also while the widget is still shown.
TEST_F(VolumeWidget, AMixerChangeRebuildsTheMeter) {
    odj_volume_widget_state_t *s = volume_widget();
    turn(ODJ_DECK_CONTROL_LR_VOL);
    frames(1);
    odj_view_t *first = s->meter;
    ASSERT_NE(first, nullptr);

    odj_soundcard_t *now = bring_up_mixer();
    odj_ui_widget_update_soundcard();
    frames(1);
    EXPECT_EQ(s->meter, nullptr);
    EXPECT_FALSE(s->ui_init);
    EXPECT_TRUE(s->deployed);
    turn(ODJ_DECK_CONTROL_LR_VOL);
    frames(1);
    ASSERT_NE(s->meter, nullptr);
    EXPECT_EQ(odj_soundcard_meter_state(s->meter)->config_context->soundcard, now);
    EXPECT_EQ(odj_soundcard_meter_state(s->meter)->config_context->node, node(kMain));
    EXPECT_EQ(s->container->subview_count, 1);
}

TEST_F(RecordingWidget, AVolumeTurnShowsTheMeterForAHundredDrawsThenTheTimerRestsAt101) {
    odj_recording_widget_state_t *s = recording_widget();
    frames(120);
    EXPECT_FALSE(s->deployed);
    turn(ODJ_DECK_CONTROL_RECORD_VOL);
    frames(1);
    EXPECT_TRUE(s->deployed);
    EXPECT_TRUE(sliding_in(s->container));
    ASSERT_NE(s->meter, nullptr);
    ASSERT_NE(s->icon, nullptr);
    EXPECT_EQ(s->meter->frame.x, 5);
    EXPECT_EQ(s->icon->frame.x, 26);
    EXPECT_EQ(s->icon->frame.y, -6) << "the icon shows only while recording";
    EXPECT_EQ(odj_soundcard_meter_state(s->meter)->config_context->node, node(kRecord));
    EXPECT_EQ(s->deploy_timer, 1);
    frames(98);
    EXPECT_TRUE(s->deployed);
    frames(1);
    EXPECT_EQ(s->deploy_timer, 100);
    EXPECT_FALSE(s->deployed);
    EXPECT_TRUE(sliding_out(s->container));
    frames(30);
    EXPECT_EQ(s->deploy_timer, 101);
    EXPECT_TRUE(sliding_out(s->container)) << "hidden once";
}

// Setting 800 is read when the widget is made.
TEST_F(RecordingWidget, AClipShowsTheMeterOnlyWhenSetToAlwaysMeter) {
    ASSERT_EQ(odj_settings_init(), ODJ_ERROR_OKAY);
    for (bool always : {false, true}) {
        SCOPED_TRACE(always);
        ASSERT_EQ(odj_setting_set_bool(ODJ_SETTING_RECORD_WIDGET_ALWAYS_METER, always), ODJ_ERROR_OKAY);
        odj_remove_all_subviews_of(odj_widget_view());
        odj_recording_widget_state_t *s = recording_widget();
        EXPECT_EQ(s->deploy_on_clip, always);
        frames(110);
        odj_ui_recording_widget_add_clip();  // as the audio thread does
        frames(1);
        EXPECT_FALSE(s->has_new_clip) << "taken";
        EXPECT_EQ(s->deployed, always);
        EXPECT_EQ(s->deploy_timer, always ? 1 : 101);
        frames(50);
        odj_ui_recording_widget_add_clip();
        frames(99);
        EXPECT_EQ(s->deployed, always) << "a new clip holds the meter a hundred draws more";
    }
}

TEST_F(RecordingWidget, WhileRecordingTheIconStaysAndTheMeterJoinsItFor150DrawsAfterAVolumeTurn) {
    odj_recording_widget_state_t *s = recording_widget();
    set_recording(true);
    frames(1);
    EXPECT_TRUE(s->deployed) << "recording shows the widget by itself";
    ASSERT_NE(s->icon, nullptr);
    EXPECT_EQ(s->icon->frame.y, 0);
    frames(149);
    EXPECT_EQ(s->meter->frame.y, 0);
    frames(1);
    EXPECT_EQ(s->meter->frame.y, -10) << "pushed out of the container";
    frames(200);
    EXPECT_TRUE(s->deployed) << "no hide timer while recording";

    turn(ODJ_DECK_CONTROL_RECORD_VOL);
    frames(1);
    EXPECT_EQ(s->meter->frame.x, 0);
    EXPECT_EQ(s->meter->frame.y, 0);
    frames(149);
    EXPECT_EQ(s->meter->frame.y, 0);
    frames(1);
    EXPECT_EQ(s->meter->frame.y, -10);

    // The take ends: the widget leaves a hundred draws later, and a later turn shows the meter
    // again, not where the recording pushed it.
    set_recording(false);
    frames(1);
    EXPECT_EQ(s->icon->frame.y, -6);
    frames(98);
    EXPECT_TRUE(s->deployed);
    frames(1);
    EXPECT_FALSE(s->deployed);
    turn(ODJ_DECK_CONTROL_RECORD_VOL);
    frames(1);
    EXPECT_TRUE(s->deployed);
    EXPECT_EQ(s->meter->frame.x, 5);
    EXPECT_EQ(s->meter->frame.y, 0);
}

TEST_F(RecordingWidget, AMixerChangeRebuildsTheContentsForTheNewMixer) {
    odj_recording_widget_state_t *s = recording_widget();
    set_recording(true);
    frames(1);
    ASSERT_NE(s->meter, nullptr);
    odj_soundcard_t *now = bring_up_mixer();
    now->recording_node = recorder_;
    odj_ui_widget_update_soundcard();
    frames(1);
    ASSERT_NE(s->meter, nullptr) << "rebuilt at once: the widget is shown while recording";
    EXPECT_EQ(odj_soundcard_meter_state(s->meter)->config_context->soundcard, now);
    EXPECT_EQ(odj_soundcard_meter_state(s->meter)->config_context->node, node(kRecord));
    EXPECT_EQ(s->container->subview_count, 2);
}

}  // namespace

// The recording panel: its elapsed-time read-out, the record button that follows the recording
// node, the running take's file name, and the back action that takes the deck in.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "oxeldj/signal/pipeline/node/audio/odj_audio_record_node.h"
#include "oxeldj/signal/pipeline/odj_pipeline_test_hooks.h"
#include "oxeldj/system/odj_generation.h"
#include "oxeldj/system/odj_settings.h"
#include "oxeldj/ui/deck/odj_soundcard_meter_view.h"
#include "oxeldj/ui/menu/odj_menu_view.h"
#include "oxeldj/ui/panel/odj_recording_panel.h"
#include "oxeldj/ui/toolkit/odj_label_view.h"
#include "panel_test_support.h"
#include "ui/mixer_ui_test_support.h"

namespace {

// Checks the recording panel by setting a record node's state by hand and reading back what the
// panel then lists. A fixture puts one recorder in the mixer and one panel on the display; no
// record thread runs, so a status stays where a test or a button press leaves it. Each change
// needs a frame before the menu is read as text rows. Times are given in seconds and turned into
// 44100 Hz frame counts, rounded so that 0.3 s is 13230 frames even if the product falls just
// short. A second fixture runs the panel on a whole deck.
long long frames_of(double seconds) { return std::llround(seconds * 44100.0); }

TEST(RecordingPanelTime, ReadsHoursMinutesSecondsAndTheTenthBelow) {
    struct time_case {
        double seconds;
        const char *clock;
        const char *tenth;
    };
    const time_case cases[] = {
        {3725.34, "1:02:05", ".3"}, {59.96, "0:00:59", ".9"},  // never rounded up into the next second
        {0.3, "0:00:00", ".3"},                                // a tenth a double would take as .2999...
        {0, "0:00:00", ".0"},       {3600, "1:00:00", ".0"},  {36000.05, "10:00:00", ".0"},
    };
    // Both parts are cut, not rounded: 59.96 s is 2644236 frames, or 599.6 tenths, which reads
    // 0:00:59 and .9.
    for (const time_case &c : cases) {
        SCOPED_TRACE(std::to_string(c.seconds) + " s");
        char clock[16] = {}, tenth[8] = {};
        odj_recording_panel_format_time(frames_of(c.seconds), clock, sizeof clock, tenth, sizeof tenth);
        EXPECT_STREQ(clock, c.clock);
        EXPECT_STREQ(tenth, c.tenth);
    }
}

class RecordingPanel : public OdjMixerUiTest {
protected:
    void SetUp() override {
        OdjMixerUiTest::SetUp();
        ASSERT_EQ(odj_settings_init(), ODJ_ERROR_OKAY);
        odj_pipeline_test_hooks().record_thread_launcher = nullptr;  // the takes stay where a test puts them
        // The mixer and the fixture hold the same node, so what set_take writes is what the
        // mixer's recording node reports.
        recorder_ = sc_->recording_node = odj_new_audio_record_node(&node(kRecord)->data_pipe);
        ASSERT_NE(recorder_, nullptr);
        panel_ = odj_new_recording_panel();
        ASSERT_NE(panel_, nullptr);
        panel_->frame.y = 0;  // on the display, as a deployed deck leaves it
        odj_add_subview(odj_root_view(), panel_);
    }
    void TearDown() override {
        // The base goes first because the mixer still points at the recorder. recorder_ is null
        // here when a test has already released it.
        OdjMixerUiTest::TearDown();
        if (recorder_) recorder_->deinit(recorder_);
    }

    odj_audio_record_node_state_t *recorder() { return odj_audio_record_node_state(recorder_); }
    // Writes straight into the node, as no thread does it here. The menu shows the new values only
    // after a following frames() call.
    void set_take(odj_audio_record_node_status_t status, double seconds) {
        recorder()->status = status;
        recorder()->sample_count = frames_of(seconds);
    }
    // Read from panel_ each time, so it follows a test that puts another panel in its place.
    odj_view_t *menu() { return odj_recording_panel_state(panel_)->page.menu; }

    // What the menu lists, top to bottom: labels and items by their text, the record button by
    // its sprite.
    std::vector<std::string> listing() {
        std::vector<std::string> out;
        for (odj_view_t *v = odj_menu_view_state(menu())->scroll_view->subviews; v; v = v->next) {
            // This check stands before the others, so a meter never adds a row, whatever view type
            // it has.
            if (odj_soundcard_meter_state(v)) continue;  // the record meter has its own test
            if (v->type == ODJ_VIEW_LABEL) {
                out.push_back(odj_view_state_of<odj_label_state_t>(v)->str);
            } else if (const odj_menu_item_view_state_t *is = odj_menu_item_state(v)) {
                // An asset item is told by its icon. An icon other than these two gives "[?]",
                // which makes the comparison fail visibly.
                if (is->layout == ODJ_MENU_ITEM_LAYOUT_ASSET)
                    out.push_back(is->icon == ODJ_UI_ASSET_RECORD_PAUSE_BTN ? "[pause]"
                                  : is->icon == ODJ_UI_ASSET_RECORD_BTN     ? "[record]"
                                                                            : "[?]");
                else
                    out.push_back(is->title);
            } else if (v->type == ODJ_VIEW_MENU_SECTION) {
                out.push_back("section");
            }
        }
        return out;
    }
    // Looked up at each call, so a test keeps no pointer to a row across a frame that may rebuild
    // the menu.
    odj_view_t *record_button() { return odj_menu_view_item_at_scroll_index(menu(), 0); }

    odj_pipeline_node_t *recorder_ = nullptr;
    odj_view_t *panel_ = nullptr;
};

TEST_F(RecordingPanel, ARunningTakeShowsThePauseButtonItsTimeAndTheNameItWillGet) {
    // The counter holds the last number used: with 7 stored, the running take is shown as 008,
    // padded to three digits.
    ASSERT_EQ(odj_setting_set_int(ODJ_SETTING_RECORDING_COUNTER, 7), ODJ_ERROR_OKAY);
    set_take(ODJ_AUDIO_RECORD_ACTIVE, 3725.34);
    frames(1);
    const std::vector<std::string> shown = listing();
    const std::vector<std::string> want = {"[pause]", "1:02:05", ".3", "recording_008.wav", "section", "Main Bus LR"};
    EXPECT_EQ(shown, want);

    // 0.12 s later the clock still reads 1:02:05, so only row 2, the tenth, can show the change.
    set_take(ODJ_AUDIO_RECORD_ACTIVE, 3725.46);
    frames(1);
    EXPECT_EQ(listing()[2], ".4") << "the time follows the take";
}

TEST_F(RecordingPanel, StoppingATakeBringsBackTheRecordButtonAndDropsTheFileName) {
    ASSERT_EQ(odj_setting_set_int(ODJ_SETTING_RECORDING_COUNTER, 7), ODJ_ERROR_OKAY);
    set_take(ODJ_AUDIO_RECORD_ACTIVE, 59.96);
    frames(1);
    ASSERT_EQ(listing(),
              (std::vector<std::string>{"[pause]", "0:00:59", ".9", "recording_008.wav", "section", "Main Bus LR"}));

    // The button, pressed: the take is finished with saving.
    odj_control_event_t release{};
    release.id = ODJ_UI_CONTROL_JOG_RELEASE_0;
    odj_view_handle_control_event(record_button(), &release);
    // The press only asks for the finish. With no record thread to act on it, the status stays at
    // FINISH, and the next frame must already show the record button.
    EXPECT_EQ(recorder()->status.load(), ODJ_AUDIO_RECORD_FINISH);
    EXPECT_TRUE(recorder()->save_on_finish.load());
    frames(1);
    const std::vector<std::string> shown = listing();
    ASSERT_GE(shown.size(), 1u);
    EXPECT_EQ(shown[0], "[record]");
    // Searches for the prefix alone, so a name with any number in it fails.
    for (const std::string &row : shown) EXPECT_EQ(row.find("recording_"), std::string::npos) << row;
    EXPECT_EQ(shown.back(), "Main Bus LR");
}

TEST_F(RecordingPanel, TheEarlierGenerationNamesNoTakeAndShowsNoTitle) {
    // The generation is set before the new panel is made, since the one from SetUp was built under
    // the current generation.
    odj_set_sdk_generation(ODJ_SDK_GEN_EARLIER);
    odj_remove_subview_of(odj_root_view(), panel_);
    panel_ = odj_new_recording_panel();
    ASSERT_NE(panel_, nullptr);
    panel_->frame.y = 0;
    odj_add_subview(odj_root_view(), panel_);
    EXPECT_EQ(odj_recording_panel_state(panel_)->page.overlay, nullptr);
    set_take(ODJ_AUDIO_RECORD_ACTIVE, 59.96);
    frames(1);
    EXPECT_EQ(listing(), (std::vector<std::string>{"[pause]", "0:00:59", ".9", "section", "Main Bus LR"}));
    // Put back because the setting outlives this test's panel.
    odj_set_sdk_generation(ODJ_SDK_GEN_CURRENT);
}

TEST_F(RecordingPanel, TheRecordButtonStartsATakeWhenNoneRuns) {
    set_take(ODJ_AUDIO_RECORD_INACTIVE, 0);
    frames(1);
    EXPECT_EQ(listing(), (std::vector<std::string>{"[record]", "0:00:00", ".0", "section", "Main Bus LR"}));
    odj_control_event_t release{};
    release.id = ODJ_UI_CONTROL_JOG_RELEASE_0;
    odj_view_handle_control_event(record_button(), &release);
    // BEGIN is the request that the button leaves on the node; no thread moves it further here.
    EXPECT_EQ(recorder()->status.load(), ODJ_AUDIO_RECORD_BEGIN);
}

// Selected, the record meter is the record gain's fader: every control it is handed turns it.
TEST_F(RecordingPanel, TheRecordMeterTurnsTheRecordGainWithEveryControl) {
    // The maker returns null where there is no record meter, and the test is then skipped. The
    // probe is freed at once; the meter under test is the one in the panel's menu.
    if (odj_view_t *probe_meter = odj_new_record_meter_view())
        odj_free_view(probe_meter);
    else
        GTEST_SKIP() << "this build has no record meter";
    frames(1);
    odj_view_t *meter = nullptr;
    for (odj_view_t *v = odj_menu_view_state(menu())->scroll_view->subviews; v; v = v->next)
        if (odj_soundcard_meter_state(v)) meter = v;
    ASSERT_NE(meter, nullptr);
    EXPECT_TRUE(odj_soundcard_meter_state(meter)->item.captures_all_events);
    odj_soundcard_node_t *bus = node(kRecord);
    // Copied before the turn, since the event changes the gain in place. Only the direction is
    // checked: -3 must lower it.
    const float before = bus->dsp_dto->gain;
    odj_control_event_t turn{};
    turn.id = ODJ_UI_CONTROL_TONE_1_ADJUST_0;
    turn.i_val = -3;
    odj_view_handle_control_event(meter, &turn);
    EXPECT_LT(bus->dsp_dto->gain, before);
}

TEST_F(RecordingPanel, WithoutAMixerTheMenuWaits) {
    take_down_mixer();
    // Released after the mixer that pointed at it, then set to null so that TearDown does not
    // release it twice.
    recorder_->deinit(recorder_);
    recorder_ = nullptr;
    panel_ = odj_new_recording_panel();
    odj_add_subview(odj_root_view(), panel_);
    frames(3);
    EXPECT_TRUE(listing().empty());
    // The flag is still raised after three frames, so the empty menu counts as waiting and not as
    // laid out.
    EXPECT_TRUE(odj_recording_panel_state(panel_)->page.needs_layout_update);
}

// On the deck, the panel's back action (the navigation button) takes the deck in.
class RecordingPanelOnTheDeck : public OdjPanelDeckTest {};

TEST_F(RecordingPanelOnTheDeck, BackRetractsTheDeck) {
    start_deck({{ODJ_UI_PANEL_BUILDER_RECORDING, odj_new_recording_panel}});
    ASSERT_EQ(odj_activate_control_map(ODJ_CONTROL_MAP_MENU_DJ_ROOT), ODJ_ERROR_OKAY);
    // From the root map, this control selects the recording panel and the next one deploys the
    // deck on it.
    send(ODJ_UI_CONTROL_PREV_PANEL);
    send(ODJ_UI_CONTROL_TOGGLE_PANEL);
    ASSERT_TRUE(deck()->deployed);
    ASSERT_EQ(deck()->current_panel, deck()->recording_panel);
    EXPECT_EQ(odj_active_control_map(), ODJ_CONTROL_MAP_RECORDING_PANEL);
    // blocked shows that the panel used the event. The deck then goes in and the control map from
    // before the deployment is active again.
    EXPECT_TRUE(send(ODJ_UI_CONTROL_NAV_RELEASE_0).blocked);
    EXPECT_FALSE(deck()->deployed);
    EXPECT_EQ(odj_active_control_map(), ODJ_CONTROL_MAP_MENU_DJ_ROOT);
}

}  // namespace

// oxel-drive's start-up and frame, run in-process as the program runs them (the control cycle and
// the USB front end's watcher included): what it prints and shows, OUT's two gestures, the
// three-panel deck walked through without a mixer, and the 11 ms frame.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "drive_app.h"
#include "oxeldj/controls/odj_controls.h"
#include "oxeldj/gen2/usb/odj_usb_frontend.h"
#include "oxeldj/signal/soundcard/odj_soundcard.h"
#include "oxeldj/system/usb/odj_usb.h"
#include "oxeldj/ui/panel/odj_ui_panel.h"
#include "oxeldj/ui/toolkit/odj_label_view.h"
#include "oxeldj/ui/toolkit/odj_view_stack.h"
#include "oxeldj/ui/widget/odj_widget.h"
#include "ui/ui_test_support.h"

namespace drive_app_start_test {
namespace {

class DriveAppStart : public OdjUiTest {
protected:
    void SetUp() override {
        OdjUiTest::SetUp();
        install_resources();
    }
    void TearDown() override {
        odj_gen2::odj_usb_gen2_reset_for_test();
        OdjUiTest::TearDown();
    }
    std::string start() {
        testing::internal::CaptureStdout();
        drive_app_start();
        return testing::internal::GetCapturedStdout();
    }
    static void run_frames(int n) {
        for (int i = 0; i < n; ++i) (void)drive_app_frame();
    }
    static void send(odj_control_id_t id, int32_t value = 0) {
        odj_test_post_ui_event(id, value);
        run_frames(30);
    }
};

TEST_F(DriveAppStart, ItSaysSoAndShowsDrvWithOutsGesturesBound) {
    const std::string printed = start();
    EXPECT_NE(printed.find("\n\n DRIVE START \n\n"), std::string::npos);
    odj_view_t *base = odj_root_view()->top_subview;
    ASSERT_NE(base, nullptr);
    odj_view_t *label = base->top_subview;
    ASSERT_NE(label, nullptr);
    ASSERT_EQ(label->type, ODJ_VIEW_LABEL);
    EXPECT_STREQ(static_cast<odj_label_state_t *>(label->state)->str, "drv");

    EXPECT_EQ(odj_special_control_handler(0)->id, ODJ_UI_CONTROL_OUT_PRESS_2);
    EXPECT_EQ(odj_special_control_handler(0)->cb, drive_long_press_handler);
    EXPECT_EQ(odj_special_control_handler(1)->id, ODJ_UI_CONTROL_OUT_PRESS_1);
    EXPECT_EQ(odj_special_control_handler(1)->cb, drive_shift_press_handler);
    EXPECT_EQ(odj_usb_state().load(), nullptr) << "no USB manager: the outside service owns the port";
    EXPECT_EQ(odj_gen2::odj_usb_status_read().mode, odj_gen2::ODJ_USB_MODE_UNKNOWN) << "no status file here";
    EXPECT_EQ(drive_app_frame(), 11'000'000u);
}

TEST_F(DriveAppStart, OutHeldLongEndsTheProgramWithStatusZero) {
    start();
    testing::internal::CaptureStdout();
    odj_test_post_ui_event(ODJ_UI_CONTROL_OUT_PRESS_2);
    int status = -1;
    try {
        run_frames(1);
    } catch (const OdjExitCalled &e) {
        status = e.status;
    }
    EXPECT_EQ(status, 0);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("out button long press\nquiting oxel-config\n"),
              std::string::npos);
}

// This generation's widgets are the volume and recording meters, under a layer whose handler does
// nothing: the diagnostic widgets' toggles reach no widget and print nothing.
TEST_F(DriveAppStart, TheWidgetLayerHoldsOnlyTheVolumeAndRecordingMeters) {
    start();
    const odj_widget_state_t *w = odj_ui_widget_state();
    ASSERT_NE(w, nullptr);
    std::vector<odj_view_t *> layer;
    for (odj_view_t *v = odj_widget_view()->subviews; v; v = v->next) layer.push_back(v);
    EXPECT_EQ(layer, (std::vector<odj_view_t *>{w->volume_widget, w->recording_widget}));
    for (odj_view_t *v : layer) EXPECT_NE(v, nullptr);
    for (odj_view_t *absent : {w->crash_widget, w->debug_widget, w->log_widget, w->notify_widget, w->perf_widget})
        EXPECT_EQ(absent, nullptr);
    EXPECT_EQ(odj_widget_view()->handle_control_event, nullptr);
    testing::internal::CaptureStdout();
    for (odj_control_id_t id :
         {ODJ_UI_CONTROL_TOGGLE_LOG_WIDGET, ODJ_UI_CONTROL_TOGGLE_DEBUG_WIDGET, ODJ_UI_CONTROL_TOGGLE_PERF_WIDGET})
        send(id);
    // (The control thread may say how it is scheduled meanwhile.)
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(printed.find("Toggle"), std::string::npos) << printed;
    EXPECT_EQ(odj_widget_view()->subview_count, 2);
}

// The deck rotates recording, mixer and settings; no mixer runs, and each panel still shows.
TEST_F(DriveAppStart, ThePanelsShowWithoutAMixer) {
    start();
    ASSERT_EQ(odj_soundcard().load(), nullptr);
    const odj_panel_state_t *deck = odj_ui_panel_state();
    ASSERT_NE(deck, nullptr);
    EXPECT_EQ(deck->browser_panel, nullptr);
    EXPECT_EQ(deck->usb_panel, nullptr);

    send(ODJ_UI_CONTROL_TOGGLE_PANEL);
    ASSERT_TRUE(deck->deployed);
    EXPECT_EQ(deck->current_panel, deck->soundcard_panel);
    send(ODJ_UI_CONTROL_PREV_PANEL);
    EXPECT_EQ(deck->current_panel, deck->recording_panel);
    send(ODJ_UI_CONTROL_NEXT_PANEL);
    send(ODJ_UI_CONTROL_NEXT_PANEL);
    EXPECT_EQ(deck->current_panel, deck->settings_panel);
    send(ODJ_UI_CONTROL_PREV_PANEL);
    // The mixer panel takes the jog and the knobs with nothing behind it.
    for (odj_control_id_t id :
         {ODJ_UI_CONTROL_JOG_ADJUST_0, ODJ_UI_CONTROL_JOG_RELEASE_0, ODJ_UI_CONTROL_NAV_RELEASE_0})
        send(id, 1);
    EXPECT_EQ(deck->current_panel, deck->soundcard_panel);
}

}  // namespace
}  // namespace drive_app_start_test

// oxel-install's start-up and its frame, run in-process with every service started as the program
// starts them and the worker on a thread of its own: what the root view holds, no USB manager, the
// install seen through to "Installed", and OUT held long at the error.
#include <optional>
#include <string>
#include <vector>

#include "install_app.h"
#include "install_test_support.h"
#include "oxeldj/signal/pipeline/odj_pipeline_test_hooks.h"
#include "oxeldj/system/usb/odj_usb.h"
#include "oxeldj/ui/panel/odj_ui_panel.h"
#include "signal/record_take_fixture.h"

namespace install_app_threads_test {
namespace {

class InstallAppStart : public InstallTest {
protected:
    InstallAppStart() : InstallTest(false) {}
    void SetUp() override {
        InstallTest::SetUp();
        install_worker_hooks().launcher = install_worker_launch_thread;
    }
};

TEST_F(InstallAppStart, InstallsOnItsWorkerUnderTheInstallViewWithTheDeckAndNoUsbManager) {
    request(install_test_app({{"bin/app", "binary"}}));
    install_app_start();
    ASSERT_NE(ui_state, nullptr);
    // Only a frame joins the worker, and it may have finished by the first one.
    ASSERT_TRUE(ui_state->worker.joinable()) << "the worker runs on its own thread";
    odj_view_t *root = odj_root_view();
    ASSERT_EQ(root->subview_count, 2) << "the launch screen and the install view";
    EXPECT_EQ(root->top_subview->map, ODJ_CONTROL_MAP_MENU_BASE);
    EXPECT_EQ(root->top_subview->subviews, ui_state->menu);
    EXPECT_NE(odj_ui_panel_state(), nullptr) << "the panel deck is there";
    EXPECT_EQ(odj_usb_state().load(), nullptr) << "no USB manager runs here";
    EXPECT_EQ(odj_special_control_handler(0)->id, ODJ_UI_CONTROL_OUT_PRESS_2);
    EXPECT_EQ(install_app_frame(), 8'000'000u);

    if (ui_state->worker.joinable()) ui_state->worker.join();
    for (int i = 0; i < 400 && ui_state->phase == UI_PHASE_IN_PROGRESS; ++i) (void)install_app_frame();
    EXPECT_EQ(ui_state->phase, UI_PHASE_COMPLETE);
    EXPECT_EQ(rows(), (std::vector<std::string>{"Installed", "[1 files 0.0 kB]", "/usr/bin/app/bin/app"}));
    EXPECT_EQ(read_file("/usr/bin/app/bin/app"), "binary");
}

TEST_F(InstallAppStart, OutHeldLongAtTheErrorEndsWithStatusZero) {
    install_app_start();
    ASSERT_EQ(ui_state->phase, UI_PHASE_ERROR);
    (void)install_app_frame();
    odj_test_post_ui_event(ODJ_UI_CONTROL_OUT_PRESS_2);
    std::optional<int> status;
    try {
        (void)install_app_frame();
    } catch (const OdjExitCalled &exit) {
        status = exit.status;
    }
    EXPECT_EQ(status, 0);
}

// A take running when OUT is held long is stored before the program ends.
TEST_F(InstallAppStart, OutHeldLongStoresARunningTakeFirst) {
    // The test plays the audio cycle and the record node's processing thread.
    odj_pipeline_test_hooks().analog_thread_launcher = nullptr;
    odj_pipeline_test_hooks().record_thread_launcher = nullptr;
    install_app_start();
    ASSERT_EQ(ui_state->phase, UI_PHASE_ERROR);
    ASSERT_TRUE(take_fixture::take_running_on_the_mixer(20));
    odj_test_post_ui_event(ODJ_UI_CONTROL_OUT_PRESS_2);
    EXPECT_EQ(odj_test_exit_status_of([] { (void)install_app_frame(); }), std::optional<int>(0));
    EXPECT_EQ(take_fixture::read_back(rooted("/media/internal/recordings/recording_001.wav")).float_frames(),
              size_t(20 * ODJ_M7_AUDIO_BLOCK_FRAMES));
}

}  // namespace
}  // namespace install_app_threads_test

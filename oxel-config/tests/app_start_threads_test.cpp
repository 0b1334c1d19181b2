// oxel-config's start-up and frame, run in-process with every service started as the program
// starts them (the control cycle and the mixer's threads included): what the root view holds, the
// frame's fixed period, the quit gesture, no USB record published, and the mixer's presets dropped
// while its audio thread runs.
#include <atomic>
#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "config_test_support.h"
#include "oxeldj/signal/pipeline/node/audio/io/odj_io_analog_node.h"
#include "oxeldj/signal/pipeline/odj_pipeline_test_hooks.h"
#include "oxeldj/system/odj_refresh.h"
#include "oxeldj/system/odj_thread.h"
#include "oxeldj/system/usb/odj_usb.h"
#include "oxeldj/ui/menu/odj_menu_stack.h"
#include "oxeldj/ui/toolkit/odj_view_stack.h"
#include "signal/record_take_fixture.h"

namespace config_app_start_test {
namespace {

// The mixer's audio cycle threads: how many were started and how many still run.
std::atomic<int> g_audio_started{0};
std::atomic<int> g_audio_running{0};
void *(*g_audio_body)(void *) = nullptr;

void *counted_audio_body(void *node) {
    g_audio_running.fetch_add(1);
    void *result = g_audio_body(node);
    g_audio_running.fetch_sub(1);
    return result;
}

int counted_audio_launch(void *(*fn)(void *), void *arg) {
    g_audio_body = fn;
    g_audio_started.fetch_add(1);
    return odj_thread_launch_audio_buf_cycle(counted_audio_body, arg);
}

class ConfigAppStart : public ConfigUiTest {
protected:
    void SetUp() override {
        OdjUiTest::SetUp();
        install_resources();
    }
    void start() {
        config_app_start();
        settle();
        commands_before = odj_platform_recorded_commands().size();
    }
};

TEST_F(ConfigAppStart, ShowsTheLaunchViewUnderTheMenuStackWithTheRootMenu) {
    testing::internal::CaptureStdout();
    start();
    EXPECT_NE(testing::internal::GetCapturedStdout().find("\n\n START OXEL-CONFIG \n\n"), std::string::npos);
    ASSERT_NE(ui_state, nullptr);
    odj_view_t *root = odj_root_view();
    odj_view_t *launch = odj_view_stack_bottom_subview_of(root);
    ASSERT_NE(launch, nullptr);
    EXPECT_EQ(launch->subview_count, 2) << "the black screen and the launcher's sprite";
    EXPECT_EQ(odj_view_stack_top_subview_of(root), stack());
    ASSERT_NE(odj_menu_stack_state(stack()), nullptr);
    EXPECT_EQ(odj_menu_stack_state(stack())->retract_cb, nullptr);
    EXPECT_EQ(rows(stack_top()).front(), "Manage Apps");
    EXPECT_EQ(odj_special_control_handler(0)->id, ODJ_UI_CONTROL_OUT_RELEASE_1);
    EXPECT_EQ(odj_special_control_handler(1)->id, ODJ_UI_CONTROL_OUT_PRESS_3);
    EXPECT_EQ(odj_usb_state().load(), nullptr) << "no USB manager runs here";
    EXPECT_NE(odj_soundcard().load(), nullptr);
}

// 16 ms, whatever rate the settings store or the display runs at.
TEST_F(ConfigAppStart, TheFrameSleepsSixteenMilliseconds) {
    start();
    EXPECT_EQ(config_app_frame(), 16'000'000u);
    odj_ui_set_refresh_hz(30);
    EXPECT_EQ(config_app_frame(), 16'000'000u);
}

TEST_F(ConfigAppStart, OutHeldLongQuitsWithStatusZero) {
    start();
    testing::internal::CaptureStdout();
    odj_test_post_ui_event(ODJ_UI_CONTROL_OUT_PRESS_3);
    EXPECT_EQ(exit_status_of([] { (void)config_app_frame(); }), 0);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("quiting oxel-config\n"), std::string::npos);
}

// A take running when OUT is held long is stored before the program ends.
TEST_F(ConfigAppStart, OutHeldLongStoresARunningTakeFirst) {
    // The test plays the audio cycle and the record node's processing thread.
    odj_pipeline_test_hooks().analog_thread_launcher = nullptr;
    odj_pipeline_test_hooks().record_thread_launcher = nullptr;
    start();
    ASSERT_TRUE(take_fixture::take_running_on_the_mixer(20));
    testing::internal::CaptureStdout();
    odj_test_post_ui_event(ODJ_UI_CONTROL_OUT_PRESS_3);
    EXPECT_EQ(exit_status_of([] { (void)config_app_frame(); }), 0);
    (void)testing::internal::GetCapturedStdout();
    EXPECT_EQ(take_fixture::read_back(rooted("/media/internal/recordings/recording_001.wav")).float_frames(),
              size_t(20 * ODJ_M7_AUDIO_BLOCK_FRAMES));
}

// The running mixer is stopped before its presets go and started again on the working preset: one
// audio thread runs afterwards, a new one.
TEST_F(ConfigAppStart, DroppingTheSoundcardTablesLeavesOneAudioThreadRunning) {
    odj_pipeline_test_hooks().analog_thread_launcher = counted_audio_launch;
    start();
    ASSERT_EQ(g_audio_started.load(), 1);
    select(stack_top(), "Drop Soundcard Tables");
    answer(stack_top(), true);
    // The old thread ends within one poll of its cycle.
    for (int i = 0; i < 5000 && g_audio_running.load() != 1; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(g_audio_started.load(), 2);
    EXPECT_EQ(g_audio_running.load(), 1);
    odj_soundcard_t *mixer = odj_soundcard().load();
    ASSERT_NE(mixer, nullptr);
    EXPECT_EQ(mixer->state.load(), ODJ_SOUNDCARD_STATE_RUNNING);
    EXPECT_TRUE(odj_io_analog_node_state(mixer->analog_io_node)->running.load());
}

}  // namespace
}  // namespace config_app_start_test

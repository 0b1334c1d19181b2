// oxel-config's start-up and frame, run in-process with every service started as the program
// starts them (the control cycle and the mixer's threads included): what the root view holds, the
// frame's fixed period, the quit gesture, no USB record published, the mixer's presets dropped
// while its audio thread runs, and an install cut short undone.
#include <atomic>
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "config_test_support.h"
#include "installer/commit_cut.h"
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

// The launcher is where the console comes back to after every install: an install that a power loss
// cut after its files were in place, before they were recorded, is undone as it starts.
TEST_F(ConfigAppStart, AnInstallCutShortIsUndoneAsTheLauncherStarts) {
    write_file("/usr/bin/app/run", "old run");
    odj_test_package old_version = odj_test_package_of("app", "/usr/bin/app", {});
    ASSERT_EQ(odj_registry_write_install(&old_version.install), 1);
    odj_test_package update = odj_test_package_of("app", "/usr/bin/app", {{"run", "new run"}, {"added", "added"}});
    update.install.version.major = 2;
    const std::string package = std::string(ODJ_INSTALLER_PACKAGE_DIR) + "/app.pkg";
    ASSERT_TRUE(odj_test_package_write(rooted(package), odj_test_package_bytes(update)));
    odj_installer_ptr installer(odj_installer_for_filepath(package.c_str()));
    ASSERT_TRUE(installer);
    ASSERT_EQ(odj_installer_file_count(installer.get()), 2);
    ASSERT_TRUE(odj_installer_extract_files(installer.get()) && odj_installer_validate_files(installer.get()));
    // The plan, the mark, the program set aside and placed, the added file marked and placed: then
    // the final record.
    ASSERT_TRUE(odj_test_commit_cut_before(installer.get(), 6));
    ASSERT_EQ(read_file("/usr/bin/app/added"), "added");

    start();
    EXPECT_EQ(read_file("/usr/bin/app/run"), "old run");
    EXPECT_FALSE(std::filesystem::exists(rooted("/usr/bin/app/added")));
    odj_install_t stored;
    ASSERT_EQ(odj_registry_read_record(rooted("/etc/registry/install/app").c_str(), &stored, sizeof stored),
              ODJ_HEALTH_STATUS_UNKNOWN);
    EXPECT_EQ(stored.health, odj_result_code(ODJ_HEALTH_STATUS_ROLLBACK));
}

}  // namespace
}  // namespace config_app_start_test

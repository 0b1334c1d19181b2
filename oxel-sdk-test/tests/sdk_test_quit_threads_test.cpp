// oxel-sdk-test's quit while a take runs: the take is finished, and its copy made on the
// post-processing thread, before the program ends.
#include <gtest/gtest.h>

#include <optional>

#include "oxeldj/gen1/odj_gen1.h"
#include "oxeldj/signal/deck/odj_deck_manager.h"
#include "oxeldj/signal/deck/odj_deck_test_hooks.h"
#include "oxeldj/signal/pipeline/odj_pipeline_test_hooks.h"
#include "oxeldj/signal/soundcard/odj_soundcard_lifecycle.h"
#include "oxeldj/signal/soundcard/odj_soundcard_test_hooks.h"
#include "oxeldj/system/odj_generation.h"
#include "oxeldj/ui/odj_ui_test_hooks.h"
#include "sdk_test_app.h"
#include "signal/record_take_fixture.h"
#include "ui/ui_test_support.h"

namespace sdk_test_quit_threads_test {
namespace {

class SdkTestQuit : public OdjUiTest {
protected:
    void SetUp() override {
        OdjUiTest::SetUp();
        odj_gen1::odj_gen1_install();
        start_ui();
    }
    void TearDown() override {
        odj_ui_reset_for_test();
        odj_deck_manager_reset_for_test();
        OdjUiTest::TearDown();
    }
};

// The take waits whole in the tmp folder, and its tagged copy is in the recordings folder.
TEST_F(SdkTestQuit, OutFinishesARunningTakeBeforeTheProgramEnds) {
    // The mixer without its own threads: the test plays the audio cycle and the record node's thread.
    odj_deck_test_hooks().manager_launcher = nullptr;
    odj_pipeline_test_hooks().analog_thread_launcher = nullptr;
    odj_pipeline_test_hooks().record_thread_launcher = nullptr;
    odj_soundcard_test_hooks().admin_launcher = nullptr;
    ASSERT_EQ(odj_soundcard_init(nullptr), ODJ_ERROR_OKAY);
    odj_view_t *launch = add_launch_view();
    ASSERT_NE(launch, nullptr);
    ASSERT_TRUE(take_fixture::take_running_on_the_mixer(20));
    odj_control_event_t out{};
    out.id = ODJ_UI_CONTROL_OUT_PRESS_0;
    testing::internal::CaptureStdout();
    EXPECT_EQ(odj_test_exit_status_of([&] { launch->handle_control_event(launch, &out); }), std::optional<int>(0));
    (void)testing::internal::GetCapturedStdout();
    const take_fixture::read_back_t copy =
        take_fixture::read_back(rooted("/media/internal/recordings/recording_001.wav"));
    EXPECT_EQ(copy.title, "Oxel Recording");
    EXPECT_EQ(copy.float_frames(), size_t(20 * ODJ_SDK_EARLIEST_AUDIO_BLOCK_FRAMES));
    EXPECT_TRUE(take_fixture::read_back(rooted("/media/internal/recordings/tmp/recording_001.wav")).data == copy.data);
}

}  // namespace
}  // namespace sdk_test_quit_threads_test

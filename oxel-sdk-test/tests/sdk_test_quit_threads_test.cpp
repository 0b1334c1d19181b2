// oxel-sdk-test's quit while a take runs: the take is finished, and its copy made on the
// post-processing thread, before the program ends.
#include <gtest/gtest.h>

#include <optional>

#include "oxeldj/system/odj_generation.h"
#include "sdk_test_app.h"
#include "sdk_test_support.h"
#include "signal/record_take_fixture.h"

namespace sdk_test_quit_threads_test {
namespace {

class SdkTestQuit : public SdkTestUiTest {};

TEST_F(SdkTestQuit, OutFinishesARunningTakeBeforeTheProgramEnds) {
    ASSERT_TRUE(take_fixture::start_mixer_without_threads());
    odj_view_t *launch = add_launch_view();
    ASSERT_NE(launch, nullptr);
    ASSERT_TRUE(take_fixture::take_running_on_the_mixer(20));
    odj_control_event_t out{};
    out.id = ODJ_UI_CONTROL_OUT_PRESS_0;
    testing::internal::CaptureStdout();
    EXPECT_EQ(odj_test_exit_status_of([&] { launch->handle_control_event(launch, &out); }), std::optional<int>(0));
    (void)testing::internal::GetCapturedStdout();
    take_fixture::expect_first_take_copied(20 * ODJ_SDK_EARLIEST_AUDIO_BLOCK_FRAMES);
}

}  // namespace
}  // namespace sdk_test_quit_threads_test

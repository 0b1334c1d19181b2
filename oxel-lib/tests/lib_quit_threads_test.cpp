// oxel-lib's quit while a take runs: the take is finished, and its copy made on the post-processing
// thread, before the program ends.
#include <gtest/gtest.h>

#include <optional>

#include "lib_app.h"
#include "lib_test_support.h"
#include "oxeldj/system/odj_generation.h"
#include "signal/record_take_fixture.h"

namespace lib_quit_threads_test {
namespace {

class LibQuit : public LibUiTest {};

TEST_F(LibQuit, OutHeldLongFinishesARunningTakeFirst) {
    ASSERT_TRUE(take_fixture::start_mixer_without_threads());
    ASSERT_TRUE(take_fixture::take_running_on_the_mixer(20));
    testing::internal::CaptureStdout();
    EXPECT_EQ(odj_test_exit_status_of([] { _handle_out_shift_long_press(nullptr); }), std::optional<int>(0));
    (void)testing::internal::GetCapturedStdout();
    take_fixture::expect_first_take_copied(20 * ODJ_SDK_EARLIER_AUDIO_BLOCK_FRAMES);
}

}  // namespace
}  // namespace lib_quit_threads_test

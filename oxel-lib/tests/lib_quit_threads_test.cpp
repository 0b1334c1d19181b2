// oxel-lib's quit while a take runs: the take is finished, and its copy made on the post-processing
// thread, before the program ends.
#include <gtest/gtest.h>

#include <optional>

#include "lib_app.h"
#include "lib_test_support.h"
#include "oxeldj/signal/deck/odj_deck_test_hooks.h"
#include "oxeldj/signal/pipeline/odj_pipeline_test_hooks.h"
#include "oxeldj/signal/soundcard/odj_soundcard_lifecycle.h"
#include "oxeldj/signal/soundcard/odj_soundcard_test_hooks.h"
#include "oxeldj/system/odj_generation.h"
#include "signal/record_take_fixture.h"

namespace lib_quit_threads_test {
namespace {

class LibQuit : public LibUiTest {};

// The take waits whole in the tmp folder, and its tagged copy is in the recordings folder.
TEST_F(LibQuit, OutHeldLongFinishesARunningTakeFirst) {
    // The mixer without its own threads: the test plays the audio cycle and the record node's thread.
    odj_deck_test_hooks().manager_launcher = nullptr;
    odj_pipeline_test_hooks().analog_thread_launcher = nullptr;
    odj_pipeline_test_hooks().record_thread_launcher = nullptr;
    odj_soundcard_test_hooks().admin_launcher = nullptr;
    ASSERT_EQ(odj_soundcard_init(nullptr), ODJ_ERROR_OKAY);
    ASSERT_TRUE(take_fixture::take_running_on_the_mixer(20));
    testing::internal::CaptureStdout();
    EXPECT_EQ(odj_test_exit_status_of([] { _handle_out_shift_long_press(nullptr); }), std::optional<int>(0));
    (void)testing::internal::GetCapturedStdout();
    const take_fixture::read_back_t copy =
        take_fixture::read_back(rooted("/media/internal/recordings/recording_001.wav"));
    EXPECT_EQ(copy.title, "Oxel Recording");
    EXPECT_EQ(copy.float_frames(), size_t(20 * ODJ_SDK_EARLIER_AUDIO_BLOCK_FRAMES));
    EXPECT_TRUE(take_fixture::read_back(rooted("/media/internal/recordings/tmp/recording_001.wav")).data == copy.data);
}

}  // namespace
}  // namespace lib_quit_threads_test

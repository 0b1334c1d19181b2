// This generation's finish of a take for real: a take finished by the record node is handed over
// to the post-processing thread its install registers.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "oxeldj/gen2/odj_gen2.h"
#include "oxeldj/signal/pipeline/node/audio/odj_audio_record_node.h"
#include "oxeldj/signal/pipeline/node/audio/odj_audio_record_post_proc.h"
#include "oxeldj/signal/pipeline/odj_pipeline_test_hooks.h"
#include "oxeldj/signal/soundcard/odj_soundcard.h"
#include "oxeldj/system/odj_generation.h"
#include "oxeldj/system/odj_settings.h"
#include "signal/record_take_fixture.h"
#include "support/odj_test_root.h"

namespace record_post_proc_threads_test {
namespace {

namespace fs = std::filesystem;
using namespace odj_gen2;

class RecordPostProcThread : public OdjRootTest {
protected:
    void TearDown() override {
        odj_record_post_proc_unregister();
        odj_set_sdk_generation(ODJ_SDK_GEN_CURRENT);
        OdjRootTest::TearDown();
    }
};

// The record node of this generation: the finished take goes to the tmp folder and the thread
// copies it into the recordings folder with its tags; no song, and nothing said but its name.
TEST_F(RecordPostProcThread, AFinishedTakeIsHandedToTheThread) {
    // The mixer of this generation hands the Recording Bus 400-frame blocks.
    constexpr int kFrames = ODJ_SDK_EARLIER_AUDIO_BLOCK_FRAMES;
    constexpr int kBlocks = 20;
    odj_gen2_install();
    ASSERT_EQ(odj_settings_init(), ODJ_ERROR_OKAY);
    ASSERT_EQ(odj_setting_set_int(ODJ_SETTING_RECORDING_COUNTER, 7), ODJ_ERROR_OKAY);
    static std::vector<std::string> notices;
    notices.clear();
    odj_audio_record_set_notify_hook([](const char *line) {
        notices.emplace_back(line);
        return true;
    });
    odj_pipeline_test_hooks().record_thread_launcher = nullptr;  // the test steps the node's own thread

    odj_pipeline_node_ptr pipe(odj_new_audio_buffer_node(kFrames, ODJ_AUDIO_BUFFER_STEREO));
    odj_soundcard_node_t bus{};
    bus.data_pipe = pipe.get();
    odj_pipeline_node_ptr node(odj_new_audio_record_node(&bus.data_pipe));
    ASSERT_TRUE(node);
    auto status = [&] { return odj_audio_record_node_state(node.get())->status.load(); };
    odj_audio_record_toggle(node.get());
    odj_audio_record_thread_step(node.get());
    ASSERT_EQ(status(), ODJ_AUDIO_RECORD_ACTIVE);
    for (int b = 0; b < kBlocks; ++b) {
        float *s = odj_pipeline_node_get_data(bus.data_pipe);
        for (int i = 0; i < 2 * kFrames; ++i) s[i] = float(b * 2 * kFrames + i) / 65536.0f;
        node->update_wait(node.get());
        odj_audio_record_thread_step(node.get());
    }
    odj_audio_record_toggle(node.get());
    for (int i = 0; i < 4 && status() != ODJ_AUDIO_RECORD_INACTIVE; ++i) odj_audio_record_thread_step(node.get());
    ASSERT_EQ(status(), ODJ_AUDIO_RECORD_INACTIVE);
    odj_record_post_proc_join();

    const std::string tmp = rooted("/media/internal/recordings/tmp/recording_008.wav");
    const take_fixture::read_back_t take =
        take_fixture::read_back(rooted("/media/internal/recordings/recording_008.wav"));
    ASSERT_TRUE(take.opened);
    EXPECT_EQ(take.artist, "Oxel");
    EXPECT_EQ(take.title, "Oxel Recording");
    std::vector<float> played(kBlocks * 2 * kFrames);
    for (size_t i = 0; i < played.size(); ++i) played[i] = float(i) / 65536.0f;
    EXPECT_EQ(take.data, std::string(reinterpret_cast<const char *>(played.data()), played.size() * sizeof(float)));
    EXPECT_EQ(take_fixture::read_back(tmp).data, take.data);  // the temporary file stays
    EXPECT_FALSE(fs::exists(rooted(ODJ_AUDIO_RECORD_CACHE_PATH)));
    EXPECT_EQ(notices, (std::vector<std::string>{"recording_008.wav", "recording_008.wav"}));
    odj_audio_record_set_notify_hook(nullptr);
}

}  // namespace
}  // namespace record_post_proc_threads_test

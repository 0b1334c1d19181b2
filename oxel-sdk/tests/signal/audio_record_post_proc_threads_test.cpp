// The post-processing thread for real: its launch, and finished takes handed over to it.
#include "oxeldj/signal/pipeline/node/audio/odj_audio_record_post_proc.h"

#include <gtest/gtest.h>
#include <sched.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "oxeldj/signal/pipeline/node/audio/odj_audio_record_node.h"
#include "signal/record_take_fixture.h"
#include "support/odj_test_root.h"

namespace audio_record_post_proc_threads_test {
namespace {

namespace fs = std::filesystem;

class RecordPostProcThread : public OdjRootTest {
protected:
    void TearDown() override {
        odj_record_post_proc_unregister();
        OdjRootTest::TearDown();
    }
};

std::atomic<bool> g_release_first{false};
std::atomic<bool> g_first_ended{false};

void *first(void *) {
    while (!g_release_first.load()) sched_yield();
    g_first_ended.store(true);
    return nullptr;
}
void *second(void *) { return nullptr; }

// A second launch waits for the first thread: two takes are never copied at once, and the first
// thread's handle is joined, not lost.
TEST_F(RecordPostProcThread, ASecondLaunchJoinsTheFirstThread) {
    g_release_first = false;
    g_first_ended = false;
    ASSERT_EQ(odj_thread_launch_record_post_proc_cycle(first, nullptr), 0);
    std::atomic<bool> first_ended_at_second_launch{false};
    std::thread launcher([&] {
        EXPECT_EQ(odj_thread_launch_record_post_proc_cycle(second, nullptr), 0);
        first_ended_at_second_launch = g_first_ended.load();
    });
    g_release_first = true;
    launcher.join();
    EXPECT_TRUE(first_ended_at_second_launch.load());
    odj_record_post_proc_join();
    odj_record_post_proc_join();  // nothing left to join
}

// The finish moves a take on past every name taken in the tmp folder or the recordings folder, so
// neither the take nor its copy is ever written over a file; the thread copies it under the number
// it got.
TEST_F(RecordPostProcThread, AFinishedTakeMovesOnPastEveryNameTakenInEitherFolder) {
    const struct {
        const char *what;
        std::vector<int> in_tmp;         // names taken in the tmp folder
        std::vector<int> in_recordings;  // and in the recordings folder
        int number;                      // the number the take gets
    } cases[] = {
        {"both names free", {}, {}, 8},
        {"an earlier take still waiting in the tmp folder", {8}, {}, 9},
        {"a file that came into the recordings folder while the take ran", {}, {8}, 9},
        {"names taken by turns in both folders", {8, 10}, {9, 11}, 12},
    };
    const auto name = [](const char *folder, int number) {
        char path[96];
        std::snprintf(path, sizeof path, "%s/recording_%03d.wav", folder, number);
        return std::string(path);
    };
    const std::string wav = take_fixture::counting_wav(100);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(rooted(ODJ_AUDIO_RECORD_FOLDER));
        for (int n : c.in_tmp) {
            rooted(name(ODJ_RECORD_POST_PROC_TMP_FOLDER, n), true);
            write_file(name(ODJ_RECORD_POST_PROC_TMP_FOLDER, n), "waiting " + std::to_string(n));
        }
        for (int n : c.in_recordings) {
            rooted(name(ODJ_AUDIO_RECORD_FOLDER, n), true);
            write_file(name(ODJ_AUDIO_RECORD_FOLDER, n), "kept " + std::to_string(n));
        }
        const std::string cache = rooted(ODJ_AUDIO_RECORD_CACHE_PATH, true);
        write_file(ODJ_AUDIO_RECORD_CACHE_PATH, wav);

        int number = 8;
        testing::internal::CaptureStdout();
        const bool taken = odj_record_post_proc_finish_take(cache.c_str(), &number);
        odj_record_post_proc_join();
        const std::string printed = testing::internal::GetCapturedStdout();
        ASSERT_TRUE(taken);
        EXPECT_EQ(number, c.number);
        EXPECT_NE(printed.find("record_node done writing wav\n"), std::string::npos) << printed;

        EXPECT_FALSE(fs::exists(cache));
        EXPECT_TRUE(read_file(name(ODJ_RECORD_POST_PROC_TMP_FOLDER, c.number)) == wav);
        const take_fixture::read_back_t copy = take_fixture::read_back(rooted(name(ODJ_AUDIO_RECORD_FOLDER, c.number)));
        EXPECT_EQ(copy.title, "Oxel Recording");
        EXPECT_TRUE(copy.data == take_fixture::counting_pcm(100));
        for (int n : c.in_tmp)
            EXPECT_EQ(read_file(name(ODJ_RECORD_POST_PROC_TMP_FOLDER, n)), "waiting " + std::to_string(n));
        for (int n : c.in_recordings)
            EXPECT_EQ(read_file(name(ODJ_AUDIO_RECORD_FOLDER, n)), "kept " + std::to_string(n));
    }
}

}  // namespace
}  // namespace audio_record_post_proc_threads_test

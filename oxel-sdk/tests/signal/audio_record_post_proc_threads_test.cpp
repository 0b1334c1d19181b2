// The post-processing thread for real: its launch, and a finished take handed over to it.
#include "oxeldj/signal/pipeline/node/audio/odj_audio_record_post_proc.h"

#include <gtest/gtest.h>
#include <sched.h>

#include <atomic>
#include <thread>

#include "support/odj_test_root.h"

namespace audio_record_post_proc_threads_test {
namespace {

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

}  // namespace
}  // namespace audio_record_post_proc_threads_test

// The mixer's real threads against a test's release of its record: the USB audio admin thread (a
// step a second), the audio cycle and the deck manager's thread all reach the record, so none of
// them may outlive the release that frees it.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "oxeldj/platform/odj_m7_map.h"
#include "oxeldj/signal/deck/odj_deck_manager.h"
#include "oxeldj/signal/deck/odj_deck_test_hooks.h"
#include "oxeldj/signal/pipeline/node/audio/io/odj_io_analog_node.h"
#include "oxeldj/signal/pipeline/odj_pipeline_test_hooks.h"
#include "oxeldj/signal/soundcard/odj_soundcard_lifecycle.h"
#include "oxeldj/signal/soundcard/odj_soundcard_test_hooks.h"
#include "oxeldj/system/odj_thread.h"
#include "support/odj_test_reset.h"
#include "support/odj_test_root.h"

namespace {

// The admin threads started through the real launcher, and how many of them have ended: what the
// thread's entry leaves on its way out.
odj_thread_main g_admin_main = nullptr;
std::atomic<int> g_admin_launches{0};
std::atomic<int> g_admin_ends{0};

void *watched_admin_main(void *arg) {
    struct EndWatch {
        ~EndWatch() { g_admin_ends.fetch_add(1); }
    } watch;
    return g_admin_main(arg);
}

int watched_admin_launch(odj_thread_main fn, void *arg) {
    g_admin_main = fn;
    g_admin_launches.fetch_add(1);
    return odj_thread_launch_usb_audio_admin_cycle(watched_admin_main, arg);
}

class SoundcardThreads : public OdjRootTest {
protected:
    void SetUp() override {
        OdjRootTest::SetUp();
        g_admin_launches = 0;
        g_admin_ends = 0;
        odj_pipeline_test_hooks().record_thread_launcher = nullptr;
        odj_soundcard_test_hooks().admin_launcher = watched_admin_launch;
    }
    void TearDown() override {
        odj_reset_areas_for_test();  // the threads end before the root goes
        OdjRootTest::TearDown();
    }

    // Waits until the running audio cycle has taken a raised cycle, however long a loaded machine
    // takes to get to it.
    static void wait_for_a_cycle(odj_soundcard_t *sc) {
        odj_shared_audio_state_t *audio = odj_io_analog_node_state(sc->analog_io_node)->shared_audio_state;
        odj_shared_audio_raise_cycle_ready(audio);
        while (odj_shared_ref(audio->cycle_ready).load(std::memory_order_acquire))
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
};

TEST_F(SoundcardThreads, ReleasingTheRecordEndsTheThreadsThatReachItAndTheNextStartUpHasItsOwn) {
    for (int start = 1; start <= 2; ++start) {
        SCOPED_TRACE(start);
        ASSERT_EQ(odj_soundcard_init(nullptr), ODJ_ERROR_OKAY);
        odj_soundcard_t *sc = odj_soundcard().load();
        ASSERT_NE(sc, nullptr);
        EXPECT_EQ(g_admin_launches.load(), start) << "a start-up after a release has no admin thread";
        ASSERT_TRUE(odj_deck_manager_started()) << "the transport deck started the manager";
        wait_for_a_cycle(sc);
        // Under AddressSanitizer, a thread still running here reads the freed record or its nodes.
        odj_soundcard_release_record_for_test();
        EXPECT_EQ(g_admin_ends.load(), start) << "the admin thread runs on over the freed record";
    }
}

}  // namespace

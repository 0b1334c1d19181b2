// The mixer's audio cycle in its steady state, with everything that runs in it at work: a DJ deck
// playing at station 1 (its block taken by the mix, its request steps), the factory mix, the
// analog output push and the recorder copying the Recording Bus. The cycle runs on the real-time
// audio thread: it may neither allocate nor take a lock.
#include <gtest/gtest.h>

#include <semaphore.h>

#include "oxeldj/platform/odj_m7_map.h"
#include "oxeldj/signal/deck/odj_dj_deck_platter.h"
#include "oxeldj/signal/pipeline/node/audio/io/odj_io_analog_node.h"
#include "oxeldj/signal/pipeline/node/audio/odj_audio_record_node.h"
#include "oxeldj/signal/pipeline/odj_pipeline_test_hooks.h"
#include "oxeldj/signal/soundcard/odj_soundcard_lifecycle.h"
#include "oxeldj/signal/soundcard/odj_soundcard_test_hooks.h"
#include "oxeldj/system/odj_m7.h"
#include "signal/dj_deck_test_support.h"
#include "support/odj_alloc_hook.h"

namespace {

using odj_dj_deck_test::DjDeckTest;

class MixerCycle : public DjDeckTest {
protected:
    void SetUp() override {
        DjDeckTest::SetUp();
        odj_soundcard_reset_for_test();
        odj_pipeline_test_hooks().analog_thread_launcher = nullptr;
        odj_soundcard_test_hooks().admin_launcher = nullptr;
        odj_pipeline_test_hooks().record_thread_launcher = nullptr;
    }
    void TearDown() override {
        odj_soundcard_reset_for_test();
        DjDeckTest::TearDown();
    }

    // One audio block, then the deck's pipeline thread when the mix posted it.
    void block(odj_soundcard_t *sc, odj_deck_t *deck, odj_test::AllocCounts *counted = nullptr) {
        auto *audio = odj_io_analog_node_state(sc->analog_io_node)->shared_audio_state;
        odj_shared_ref(audio->cycle_ready).store(1, std::memory_order_release);
        if (counted) {
            const odj_test::AllocCounts c =
                odj_test::count_calls([&] { odj_io_analog_cycle_step(sc->analog_io_node); });
            counted->allocs += c.allocs;
            counted->frees += c.frees;
            counted->locks += c.locks;
        } else {
            odj_io_analog_cycle_step(sc->analog_io_node);
        }
        odj_dj_deck_state_t *s = odj_dj_deck_state(deck);
        if (!s->thread_ready.load() || sem_trywait(&s->start_cycle) == 0) odj_dj_deck_pipeline_thread_step(deck);
    }
};

TEST_F(MixerCycle, TheWholeFastCycleNeitherAllocatesNorLocks) {
    if (!odj_test::kAllocHooked) GTEST_SKIP() << "allocations are counted in the plain build";
    ASSERT_EQ(odj_soundcard_init(nullptr), ODJ_ERROR_OKAY);
    odj_soundcard_t *sc = odj_soundcard().load();
    odj_deck_t *deck = odj_deck_manager_add_deck(ODJ_DECK_TYPE_DJ, ODJ_DECK_STATION_1, make_song(), 10);
    ASSERT_NE(deck, nullptr);
    for (int step = 0; step < 8 && deck->status.load() != ODJ_DECK_STATUS_RUNNING; ++step) {
        odj_deck_manager_step();
        if (deck->status.load() >= ODJ_DECK_STATUS_WAIT_THREAD_READY) odj_dj_deck_pipeline_thread_step(deck);
    }
    ASSERT_EQ(deck->status.load(), ODJ_DECK_STATUS_RUNNING);
    ASSERT_EQ(odj_soundcard_deck_linked_at(sc, ODJ_DECK_STATION_1), deck);
    odj_dj_deck_post_platter_request(deck, ODJ_DECK_PLATTER_REQUEST_START_MOTOR, false, false, 0);
    odj_audio_record_toggle(sc->recording_node);
    odj_audio_record_thread_step(sc->recording_node);
    ASSERT_EQ(odj_audio_record_node_state(sc->recording_node)->status.load(), ODJ_AUDIO_RECORD_ACTIVE);
    for (int b = 0; b < 40; ++b) block(sc, deck);  // into steady play

    odj_test::AllocCounts counted{};
    for (int b = 0; b < 60; ++b) block(sc, deck, &counted);
    EXPECT_EQ(counted.allocs, 0);
    EXPECT_EQ(counted.frees, 0);
    EXPECT_EQ(counted.locks, 0);

    // The cycle did its work: the deck is heard and the recorder took every block.
    auto *a = odj_io_analog_node_state(sc->analog_io_node);
    int nonzero = 0;
    for (int i = 0; i < ODJ_M7_AUDIO_BLOCK_FRAMES; ++i)
        nonzero += a->shared_dac_buffer[i].slot[ODJ_M7_DAC_SLOT_OUT_1_LEFT] != 0;
    EXPECT_GT(nonzero, 0);
    EXPECT_EQ(odj_audio_record_node_state(sc->recording_node)->sample_count.load(), 100 * 512);
}

}  // namespace

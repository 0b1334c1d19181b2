// Support of this generation's deck tests: a DJ deck made with the generation installed, stepped
// with no threads (the test runs the mixer's take, the control update and the pipeline thread's
// step one cycle at a time).
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "oxeldj/gen1/deck/odj_deck.h"
#include "oxeldj/gen1/deck/odj_deck_manager.h"
#include "oxeldj/gen1/deck/odj_deck_platter.h"
#include "oxeldj/gen1/decode/odj_decode_node.h"
#include "oxeldj/gen1/odj_gen1.h"
#include "oxeldj/signal/deck/odj_deck_generation.h"
#include "oxeldj/signal/deck/odj_deck_manager.h"
#include "oxeldj/system/odj_generation.h"
#include "signal/dj_deck_test_support.h"

namespace odj_gen1 {
namespace deck_test {

inline constexpr int kCycle = ODJ_DECK_BLOCK_FRAMES;

class Gen1DeckTest : public odj_dj_deck_test::DjDeckTest {
protected:
    void SetUp() override {
        DjDeckTest::SetUp();
        odj_gen1_install();
    }
    void TearDown() override {
        DjDeckTest::TearDown();
        odj_deck_gen1_unregister();
        odj_decode_gen1_unregister();
        odj_deck_manager_reset_sync_for_test();
        odj_set_sdk_generation(ODJ_SDK_GEN_CURRENT);
    }

    // A running deck of this generation on a 30 s index song at `station`; key lock as asked.
    ::odj_deck_t *gen1_deck(bool key_lock = false, odj_deck_station_t station = ODJ_DECK_STATION_1) {
        ::odj_deck_t *deck = make_running_deck(make_song(), station);
        if (!deck) return nullptr;
        state(deck)->tempo_tsm_enabled = key_lock;
        return odj_deck_gen1(deck) ? deck : nullptr;
    }
    static odj_deck_t &rec(::odj_deck_t *deck) { return *odj_deck_gen1(deck); }
    static odj_deck_platter_t &platter(::odj_deck_t *deck) { return rec(deck).controls.platter; }

    // One cycle as the threads run it: the mixer takes the block, the control update runs, the
    // pipeline thread computes the next block. Returns the block taken (256 stereo frames).
    std::vector<float> cycle(::odj_deck_t *deck) {
        const float *data = step(deck);
        return std::vector<float>(data, data + 2 * kCycle);
    }
    // The same without a copy (allocates nothing): the block taken, valid until the next cycle.
    const float *step(::odj_deck_t *deck) {
        deck->get_edge_data(deck, edge_.get(), 1);
        deck->generation->control_update(deck);
        odj_dj_deck_pipeline_thread_step(deck);
        return odj_pipeline_node_get_data(edge_.get());
    }
    // The motor running at `rate` with the needle following it (varispeed), as a settled deck plays.
    static void run_motor(::odj_deck_t *deck, double rate = 1.0) {
        odj_deck_platter_t &p = platter(deck);
        p.motor.pitch_setting = rate;
        p.motor.enabled = true;
        p.motor.state = ODJ_PLATTER_MOTOR_RUN;
        p.slip.state = ODJ_PLATTER_SLIP_LAMINAR_PITCH;
    }

private:
    odj_pipeline_node_ptr edge_{odj_new_audio_buffer_node(ODJ_DJ_DECK_BLOCK_FRAMES, ODJ_AUDIO_BUFFER_STEREO)};
};

}  // namespace deck_test
}  // namespace odj_gen1

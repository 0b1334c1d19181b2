// Support of this generation's deck tests: a DJ deck made while the generation's decks and decode
// nodes are registered, stepped with no threads (the test runs the control update and the pipeline thread's
// step one cycle at a time), and a stand-in table of decode discontinuity operations that records
// what the deck calls and does on the decode node only what a test asks for.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "oxeldj/gen2/deck/odj_deck_extension.h"
#include "oxeldj/gen2/deck/odj_dj_deck_discon.h"
#include "oxeldj/gen2/deck/odj_dj_deck_platter.h"
#include "oxeldj/gen2/decode/odj_decode_node.h"
#include "oxeldj/gen2/odj_gen2.h"
#include "oxeldj/signal/deck/odj_deck_generation.h"
#include "oxeldj/signal/pipeline/node/audio/tsm/odj_tsm_pitch_node.h"
#include "oxeldj/system/odj_generation.h"
#include "signal/dj_deck_test_support.h"

namespace odj_gen2 {
namespace deck_test {

inline constexpr int kCycle = ODJ_DECK_BLOCK_FRAMES;

enum class DisconCall {
    enable_loop,
    release_loop,
    move_loop,
    will_move_head,
    resize_loop,
    refresh_loop_layers,
    add_skip,
    add_hyperscrub,
};

// The stand-in decode operations. Moves and resizes change the loop bounds as the decode node
// does; the rest only record, unless a test sets what they do.
struct FakeDiscon {
    std::vector<DisconCall> calls;
    bool head_leaves_loop = false;             // what will_move_head answers
    bool skip_makes_second_layer = false;      // add_skip lays a skip layer ahead of the head
    odj_deck_control_state_t *seen = nullptr;  // the control state the deck handed over

    static FakeDiscon &instance() {
        static FakeDiscon f;
        return f;
    }
    static odj_decode_discon_ops_t *ops(odj_pipeline_node_t *) {
        static odj_decode_discon_ops_t table = {
            .enable_loop_discon = [](odj_pipeline_node_t *,
                                     odj_deck_control_state_t *c) { record(DisconCall::enable_loop, c); },
            .release_loop_discon = [](odj_pipeline_node_t *,
                                      odj_deck_control_state_t *c) { record(DisconCall::release_loop, c); },
            .move_loop_discon =
                [](odj_pipeline_node_t *, odj_deck_control_state_t *c) {
                    record(DisconCall::move_loop, c);
                    odj_deck_loop_state_t &l = c->loop_state;
                    l.start_origin_d = l.start_origin_d + l.move_req_len;
                    l.end_origin_d = l.start_origin_d + l.pcm_len;
                    l.move_req_len = 0.0;
                },
            .move_loop_discon_will_move_head =
                [](odj_pipeline_node_t *, odj_deck_control_state_t *c) {
                    record(DisconCall::will_move_head, c);
                    return instance().head_leaves_loop;
                },
            .resize_loop_discon =
                [](odj_pipeline_node_t *, odj_deck_control_state_t *c) {
                    record(DisconCall::resize_loop, c);
                    odj_deck_loop_state_t &l = c->loop_state;
                    l.end_origin_d = l.end_origin_d + l.length_change_req_len;
                    l.length_change_req_len = 0.0;
                    l.pcm_len = l.end_origin_d - l.start_origin_d;
                },
            .refresh_loop_discon_layers =
                [](odj_pipeline_node_t *, odj_deck_control_state_t *c) { record(DisconCall::refresh_loop_layers, c); },
            .add_skip_discon =
                [](odj_pipeline_node_t *node, odj_deck_control_state_t *c) {
                    record(DisconCall::add_skip, c);
                    if (instance().skip_makes_second_layer) lay_skip_layer(node, c);
                },
            .add_hyperscrub_discon = [](odj_pipeline_node_t *,
                                        odj_deck_control_state_t *c) { record(DisconCall::add_hyperscrub, c); },
        };
        return &table;
    }
    static void record(DisconCall call, odj_deck_control_state_t *c) {
        instance().calls.push_back(call);
        instance().seen = c;
    }
    // The decode node's own skip: it lays a layer past the forward window's edge, and the node
    // holds two layers until the head lands.
    static void lay_skip_layer(odj_pipeline_node_t *node, odj_deck_control_state_t *c) {
        odj_decode_discon_ops(node)->add_skip_discon(node, c);
    }
    void reset() { *this = FakeDiscon{}; }
};

// A deck of this generation on an index song, driven cycle by cycle.
class Gen2DeckTest : public odj_dj_deck_test::DjDeckTest {
protected:
    void SetUp() override {
        DjDeckTest::SetUp();
        FakeDiscon::instance().reset();
        odj_deck_set_discon_ops_source(FakeDiscon::ops);
        odj_decode_gen2_register();
        odj_deck_gen2_register();
    }
    void TearDown() override {
        DjDeckTest::TearDown();
        odj_deck_gen2_reset_for_test();
        odj_decode_gen2_unregister();
        FakeDiscon::instance().reset();
    }

    // A running deck of this generation (30 s, 120 BPM, a grid); key lock off unless asked, so the
    // varispeed plays the song sample for sample.
    odj_deck_t *gen2_deck(bool key_lock = false) {
        odj_dj_deck_reset_stations_for_test();  // each deck has its station to itself
        odj_deck_t *deck = make_running_deck(make_song());
        if (!deck) return nullptr;
        state(deck)->tempo_tsm_enabled = key_lock;
        return odj_deck_extension(deck) ? deck : nullptr;
    }
    static odj_deck_extension_t &ext(odj_deck_t *deck) { return *odj_deck_extension(deck); }
    static odj_deck_control_state_t &controls(odj_deck_t *deck) { return ext(deck).controls; }
    static odj_deck_platter_t &platter(odj_deck_t *deck) { return controls(deck).platter; }

    // One cycle as the threads run it: the mixer takes the block, the control update runs the
    // input step, the pipeline thread computes the next block. Returns the block taken
    // (400 stereo frames).
    std::vector<float> cycle(odj_deck_t *deck) {
        const float *data = step(deck);
        return std::vector<float>(data, data + 2 * kCycle);
    }
    // The same without a copy (allocates nothing): the block taken, valid until the next cycle.
    const float *step(odj_deck_t *deck) {
        deck->get_edge_data(deck, edge_.get(), 1);
        deck->generation->control_update(deck);
        odj_dj_deck_pipeline_thread_step(deck);
        return odj_pipeline_node_get_data(edge_.get());
    }
    void cycles(odj_deck_t *deck, int n) {
        for (int i = 0; i < n; ++i) cycle(deck);
    }
    // Only the pipeline thread's step: the next block is computed and left for the mixer.
    static void pipeline_step(odj_deck_t *deck) { odj_dj_deck_pipeline_thread_step(deck); }
    // The block the pipeline thread computed last (what the mixer takes next).
    static std::vector<float> pending_block(odj_deck_t *deck) {
        const odj_tsm_pitch_node_state_t *p = odj_tsm_pitch_node_state(odj_dj_deck_state(deck)->tsm_pitch_node);
        return std::vector<float>(p->out_buffer, p->out_buffer + 2 * kCycle);
    }

    // The motor on at `rate` with the needle following it (varispeed), as a settled deck plays.
    static void run_motor(odj_deck_t *deck, double rate = 1.0) {
        odj_deck_platter_t &p = platter(deck);
        p.motor.pitch_setting = rate;
        p.motor.enabled = true;
        p.motor.state = ODJ_PLATTER_MOTOR_RUN;
        p.slip.state = ODJ_PLATTER_SLIP_LAMINAR_PITCH;
    }
    static double head_origin(odj_deck_t *deck) { return odj_dj_deck_head_origin(deck); }
    static std::vector<DisconCall> &calls() { return FakeDiscon::instance().calls; }

private:
    odj_pipeline_node_ptr edge_{odj_new_audio_buffer_node(ODJ_DJ_DECK_BLOCK_FRAMES, ODJ_AUDIO_BUFFER_STEREO)};
};

// The same decks with the whole generation installed as a program runs it: the decode node's own
// discontinuity operations in place of the fake.
class Gen2InstalledDeckTest : public Gen2DeckTest {
protected:
    void SetUp() override {
        Gen2DeckTest::SetUp();
        odj_deck_set_discon_ops_source(odj_decode_discon_ops);
        odj_gen2_install();
    }
    void TearDown() override {
        Gen2DeckTest::TearDown();
        odj_set_sdk_generation(ODJ_SDK_GEN_CURRENT);
    }
};

}  // namespace deck_test
}  // namespace odj_gen2

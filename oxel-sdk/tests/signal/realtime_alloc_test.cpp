// The per-block paths of the audio nodes run on real-time threads: in the steady state they may
// neither allocate nor take a mutex. This test counts both (alloc_hook.h) while a block runs.
#include <gtest/gtest.h>
#include <rubberband/rubberband-c.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

#include "oxeldj/controls/hmi/odj_hmi_input.h"
#include "oxeldj/controls/odj_controls.h"
#include "oxeldj/platform/odj_platform.h"
#include "oxeldj/signal/pipeline/node/analysis/odj_meter_node.h"
#include "oxeldj/signal/pipeline/node/analysis/waveform/odj_live_waveform.h"
#include "oxeldj/signal/pipeline/node/audio/io/odj_io_analog_node.h"
#include "oxeldj/signal/pipeline/node/audio/tsm/odj_tsm_pitch_node.h"
#include "oxeldj/signal/pipeline/node/audio/tsm/odj_tsm_tempo_node.h"
#include "oxeldj/signal/soundcard/odj_soundcard.h"
#include "oxeldj/signal/soundcard/odj_soundcard_dsp.h"
#include "oxeldj/system/odj_generation.h"
#include "oxeldj/system/odj_perf.h"
#include "oxeldj/system/odj_rt_print.h"
#include "signal/audio_test_support.h"
#include "signal/soundcard_test_support.h"
#include "support/odj_alloc_hook.h"
#include "support/odj_test_root.h"

namespace {

using odj_test::AllocCounts;
using odj_test::count_calls;
using odj_test::FakeDecodeWindow;

constexpr int kNodeBlock = 512;

class RealtimeBlocks : public OdjRootTest {
protected:
    void SetUp() override {
        OdjRootTest::SetUp();
        if (!odj_test::kAllocHooked) GTEST_SKIP() << "allocations are counted in the plain build";
        // The counter itself must see an allocation, or the test proves nothing.
        const AllocCounts probe = count_calls([] {
            void *volatile block = std::malloc(64);  // volatile: the pair is not optimised away
            std::free(block);
        });
        ASSERT_EQ(probe.allocs, 1);
    }
    // Runs `body` in both generations' block lengths (512, the earlier 400).
    template <typename Body>
    static void in_both_generations(Body body) {
        for (const odj_sdk_generation_t gen : {ODJ_SDK_GEN_CURRENT, ODJ_SDK_GEN_EARLIER}) {
            SCOPED_TRACE(int(gen));
            odj_set_sdk_generation(gen);
            body();
        }
        odj_set_sdk_generation(ODJ_SDK_GEN_CURRENT);
    }
    void analog_cycles_neither_allocate_nor_lock();
    void mix_blocks_neither_allocate_nor_lock();
};

TEST_F(RealtimeBlocks, VarispeedBlocksNeitherAllocateNorLock) {
    FakeDecodeWindow win(2, 5120, odj_test::sine(40000, 2, 440.0));
    win.set_head(20000.0);
    odj_pipeline_node_ptr node(odj_new_tsm_pitch_node(true, kNodeBlock, win.node()));
    auto *s = odj_tsm_pitch_node_state(node.get());
    s->start_fade_val = s->end_fade_val = 1.0f;
    double t = 20000.0;
    const AllocCounts c = count_calls([&] {
        for (double rate : {1.0, 1.05, -0.5, 0.0, 0.92}) {
            s->decode_start_coord = t;
            s->decode_end_coord = t + rate * kNodeBlock;
            node->update_wait(node.get());
            t += rate * kNodeBlock;
        }
    });
    EXPECT_EQ(c.allocs, 0);
    EXPECT_EQ(c.locks, 0);
}

// A key-locked stretch node reading a sine through a fake decode window from 20,000 samples on.
struct KeyLockedRig {
    FakeDecodeWindow win{2, 5120, odj_test::sine(200000, 2, 440.0)};
    std::unique_ptr<RubberBandState_, void (*)(RubberBandState)> rb{odj_new_tsm_tempo_stretcher(), rubberband_delete};
    odj_pipeline_node_ptr node{odj_new_tsm_tempo_node(true, kNodeBlock, win.node())};
    odj_tsm_tempo_node_state_t *s = odj_tsm_tempo_node_state(node.get());
    double head = 20000.0;
    KeyLockedRig() {
        s->rb = rb.get();
        s->rate = 1.0;
        win.set_head(head);
        odj_reset_tsm_tempo_node(node.get());
    }
    // The window follows the play head by a block at the node's rate (re-rendering it is the
    // test's own work, never counted).
    void advance() {
        head += s->rate * kNodeBlock;
        win.set_head(head);
    }
    void fill_up() {
        for (int b = 0; b < 8; ++b) {
            node->update_wait(node.get());
            advance();
        }
    }
};

TEST_F(RealtimeBlocks, KeyLockedBlocksNeitherAllocateNorLockWhenTheRateMoves) {
    KeyLockedRig r;
    ASSERT_TRUE(r.rb);
    r.fill_up();
    AllocCounts total{};
    for (double rate : {1.0, 1.08, 0.92, 1.0, 1.02}) {
        r.s->rate = rate;
        for (int b = 0; b < 6; ++b) {
            r.s->fade_out = b == 5;
            const AllocCounts c = count_calls([&] { r.node->update_wait(r.node.get()); });
            total.allocs += c.allocs;
            total.locks += c.locks;
            r.advance();
        }
    }
    EXPECT_EQ(total.allocs, 0);
    EXPECT_EQ(total.locks, 0);
}

// The earlier generation's stretcher says so when the window has left its read position behind.
// It says so from the deck's pipeline thread, a real-time one: the line goes through the rt print
// ring, so that block too neither allocates nor locks, and the writer prints it.
TEST_F(RealtimeBlocks, EarlierKeyLockedBlockThatFallsBehindNeitherAllocatesNorLocks) {
    odj_set_sdk_generation(ODJ_SDK_GEN_EARLIER);
    odj_rt_print_start();
    KeyLockedRig r;
    ASSERT_TRUE(r.rb);
    r.fill_up();
    r.win.set_head(r.s->decode_coord + 5120 + 1000);  // the window now starts 1000 samples ahead
    testing::internal::CaptureStdout();
    AllocCounts probe{}, c{};
    std::thread([&] {
        odj_sched_set_current(ODJ_SCHED_FIFO, -1, -1, "earlier stretch test");
        probe = count_calls([] {
            void *volatile block = std::malloc(64);
            std::free(block);
        });
        c = count_calls([&] { r.node->update_wait(r.node.get()); });
    }).join();
    odj_rt_print_drain();
    const std::string out = testing::internal::GetCapturedStdout();
    odj_set_sdk_generation(ODJ_SDK_GEN_CURRENT);
    EXPECT_EQ(probe.allocs, 1) << "the counter sees this thread's allocations";
    EXPECT_EQ(c.allocs, 0);
    EXPECT_EQ(c.locks, 0);
    EXPECT_NE(out.find("TSM Missed 1000 decode samples\n"), std::string::npos) << out;
}

// The mixer's work inside the analog cycle as far as these nodes go: pull the inputs, meter them,
// push the outputs.
odj_pipeline_node_t *g_meter = nullptr;
void mix_cycle(odj_pipeline_node_t *io) {
    odj_analog_io_pull_samples(io);
    odj_meter_node_state(g_meter)->add_frame(g_meter, 0.97f, 0.2f);
    odj_analog_io_push_samples(io);
}

// An analog node whose cycle is mix_cycle; the constructor's buffer nodes are freed with it.
struct AnalogRig {
    odj_pipeline_node_ptr io{odj_new_io_analog_node()};
    odj_io_analog_node_state_t *s = odj_io_analog_node_state(io.get());
    odj_pipeline_node_ptr meter{odj_new_meter_node(ODJ_METER_NODE_TYPE_AUDIO, 2)};
    AnalogRig() {
        g_meter = meter.get();
        odj_io_analog_set_update_cb(io.get(), mix_cycle);
    }
    ~AnalogRig() {
        for (auto *b : {s->out_1_buffer, s->out_2_buffer, s->in_1_buffer, s->in_2_buffer}) b->deinit(b);
    }
    bool mapped() const { return s->shared_audio_state != nullptr; }
    // Raises the M7's flag and runs the cycle thread's poll: 1 when a cycle ran.
    int cycle() {
        odj_shared_audio_raise_cycle_ready(s->shared_audio_state);
        return odj_io_analog_cycle_step(io.get());
    }
};

TEST_F(RealtimeBlocks, AnalogCyclesNeitherAllocateNorLock) {
    in_both_generations([this] { analog_cycles_neither_allocate_nor_lock(); });
}

void RealtimeBlocks::analog_cycles_neither_allocate_nor_lock() {
    AnalogRig rig;
    ASSERT_TRUE(rig.mapped());
    int cycles = 0;
    const AllocCounts c = count_calls([&] {
        for (int k = 0; k < 8; ++k) {
            cycles += rig.cycle();
            cycles += odj_io_analog_cycle_step(rig.io.get());  // no new flag: nothing runs
        }
    });
    EXPECT_EQ(cycles, 8);
    EXPECT_EQ(c.allocs, 0);
    EXPECT_EQ(c.locks, 0);
}

// The earliest generation times its control cycles and, while timing is on, its audio cycles in
// performance tags: taking a tag (and saying so), stamping it and the cycles around it neither
// allocate nor lock on a real-time thread.
TEST_F(RealtimeBlocks, EarliestTimedCyclesNeitherAllocateNorLock) {
    odj_set_sdk_generation(ODJ_SDK_GEN_EARLIEST);
    odj_perf_init(64);
    odj_enable_perf();
    odj_rt_print_start();
    odj_control_hmi_input_init();
    AnalogRig rig;
    ASSERT_TRUE(rig.mapped());
    testing::internal::CaptureStdout();
    AllocCounts probe{}, c{};
    int cycles = 0;
    std::thread([&] {
        odj_sched_set_current(ODJ_SCHED_FIFO, -1, -1, "timed cycles test");
        auto run = [&] {
            cycles += rig.cycle();
            odj_control_cycle_step();
        };
        run();  // the first cycle scans into a window mapped from then on
        probe = count_calls([] {
            void *volatile block = std::malloc(64);
            std::free(block);
        });
        c = count_calls([&] {
            for (int k = 0; k < 8; ++k) run();
        });
    }).join();
    odj_rt_print_drain();
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(probe.allocs, 1) << "the counter sees this thread's allocations";
    EXPECT_EQ(cycles, 9);
    EXPECT_EQ(c.allocs, 0);
    EXPECT_EQ(c.locks, 0);
    odj_perf_report_t *report = odj_perf_make_cycle_timing_report();
    ASSERT_NE(report, nullptr);
    EXPECT_EQ(report->line_count, 2) << "control and audio cycles";
    odj_free_perf_report(report);
    odj_disable_perf();
    odj_set_sdk_generation(ODJ_SDK_GEN_CURRENT);
}

// A wired mixer with every stage kind: both decks through their prefade EQ (four-pole and pass)
// and filter, faders, crossfader and busses to the outputs, the analog and USB inputs in stereo.
odj_test::soundcard_ptr wired_soundcard() {
    using odj_test::wire;
    return odj_test::make_soundcard([](odj_soundcard_dto_t &dto) {
        for (int n :
             {ODJ_SOUNDCARD_NODE_NAME_ANALOG_OUT_0, ODJ_SOUNDCARD_NODE_NAME_ANALOG_OUT_1,
              ODJ_SOUNDCARD_NODE_NAME_ANALOG_IN_0, ODJ_SOUNDCARD_NODE_NAME_ANALOG_IN_1,
              ODJ_SOUNDCARD_NODE_NAME_USB_IN_0, ODJ_SOUNDCARD_NODE_NAME_USB_IN_1, ODJ_SOUNDCARD_NODE_NAME_MAIN_BUS,
              ODJ_SOUNDCARD_NODE_NAME_CUE_BUS, ODJ_SOUNDCARD_NODE_NAME_RECORD_BUS})
            odj_soundcard_dto_set_stereo_for_node_name(&dto, n, 1);
        const int eq_ids[] = {ODJ_SOUNDCARD_DSP_STAGE_ID_EQ_3_4P, ODJ_SOUNDCARD_DSP_STAGE_ID_EQ_3_1P};
        for (int d = 0; d < 2; ++d) {
            const int base = d == 0 ? ODJ_SOUNDCARD_NODE_NAME_DECK_1_INPUT : ODJ_SOUNDCARD_NODE_NAME_DECK_2_INPUT;
            const int edge = base + 1, prefade = base + 2, postfade = base + 3, cue = base + 4;
            const int side = d == 0 ? ODJ_SOUNDCARD_NODE_NAME_XFADE_A : ODJ_SOUNDCARD_NODE_NAME_XFADE_B;
            wire(dto, edge, prefade);
            wire(dto, prefade, postfade);
            wire(dto, prefade, cue);
            wire(dto, postfade, side);
            wire(dto, side, ODJ_SOUNDCARD_NODE_NAME_MAIN_BUS);
            wire(dto, cue, ODJ_SOUNDCARD_NODE_NAME_CUE_BUS);
            odj_soundcard_dsp_dto_t *chain = odj_soundcard_dto_get_dsp_for_node_name(&dto, prefade);
            chain->stages[0].type = ODJ_SOUNDCARD_DSP_STAGE_TYPE_EQ;
            chain->stages[0].id = eq_ids[d];
            chain->stages[0].knob_0 = chain->stages[0].knob_1 = chain->stages[0].knob_2 = 1.0f;
            chain->stages[0].knob_3 = 0.25f;
            chain->stages[1].type = ODJ_SOUNDCARD_DSP_STAGE_TYPE_FILTER;
            chain->stages[1].id = ODJ_SOUNDCARD_DSP_STAGE_ID_FILT_BI;
            odj_soundcard_dsp_stage_dto_t &curve = odj_soundcard_dto_get_dsp_for_node_name(&dto, side)->stages[0];
            curve.type = ODJ_SOUNDCARD_DSP_STAGE_TYPE_XFADE;
            curve.id = ODJ_SOUNDCARD_DSP_STAGE_ID_XFADE;
            curve.knob_0 = 0.8f;
        }
        wire(dto, ODJ_SOUNDCARD_NODE_NAME_ANALOG_IN_0, ODJ_SOUNDCARD_NODE_NAME_MAIN_BUS);
        wire(dto, ODJ_SOUNDCARD_NODE_NAME_ANALOG_IN_1, ODJ_SOUNDCARD_NODE_NAME_MAIN_BUS);
        wire(dto, ODJ_SOUNDCARD_NODE_NAME_USB_IN_0, ODJ_SOUNDCARD_NODE_NAME_DECK_EXT_INPUT);
        wire(dto, ODJ_SOUNDCARD_NODE_NAME_USB_IN_1, ODJ_SOUNDCARD_NODE_NAME_DECK_EXT_INPUT);
        wire(dto, ODJ_SOUNDCARD_NODE_NAME_DECK_EXT_INPUT, ODJ_SOUNDCARD_NODE_NAME_RECORD_BUS);
        wire(dto, ODJ_SOUNDCARD_NODE_NAME_MAIN_BUS, ODJ_SOUNDCARD_NODE_NAME_ANALOG_OUT_0);
        wire(dto, ODJ_SOUNDCARD_NODE_NAME_MAIN_BUS, ODJ_SOUNDCARD_NODE_NAME_RECORD_BUS);
        wire(dto, ODJ_SOUNDCARD_NODE_NAME_CUE_BUS, ODJ_SOUNDCARD_NODE_NAME_ANALOG_OUT_2);
        wire(dto, ODJ_SOUNDCARD_NODE_NAME_XPORT_1, ODJ_SOUNDCARD_NODE_NAME_ANALOG_OUT_3);
        for (int name : odj_soundcard_dsp_chain_names)
            odj_soundcard_put_dsp_state_for_dto(odj_soundcard_dto_get_dsp_for_node_name(&dto, name));
    });
}

// The earlier generation mixes 400 frames and leaves the rest of each buffer clear.
TEST_F(RealtimeBlocks, MixBlocksNeitherAllocateNorLock) {
    in_both_generations([this] { mix_blocks_neither_allocate_nor_lock(); });
}

void RealtimeBlocks::mix_blocks_neither_allocate_nor_lock() {
    odj_test::soundcard_ptr sc = wired_soundcard();
    ASSERT_TRUE(sc);
    odj_test::ConstantDeck deck_1(ODJ_DECK_STATION_1, 0.5f), deck_2(ODJ_DECK_STATION_2, -0.25f);
    ASSERT_EQ(odj_soundcard_link_deck(sc.get(), &deck_1.deck), ODJ_ERROR_OKAY);
    ASSERT_EQ(odj_soundcard_link_deck(sc.get(), &deck_2.deck), ODJ_ERROR_OKAY);
    // The filters high-pass deck 1 and low-pass deck 2; a gain moves, so its ramp runs.
    auto *pre_1 = odj_soundcard_get_node_for_name(sc.get(), ODJ_SOUNDCARD_NODE_NAME_DECK_1_PREFADE);
    auto *pre_2 = odj_soundcard_get_node_for_name(sc.get(), ODJ_SOUNDCARD_NODE_NAME_DECK_2_PREFADE);
    odj_soundcard_dsp_stage_set_knob(&pre_1->dsp_dto->stages[1], 0, 0.5f);
    odj_soundcard_dsp_stage_set_knob(&pre_2->dsp_dto->stages[1], 0, -0.5f);
    const AllocCounts c = count_calls([&] {
        for (int block = 0; block < 4; ++block) {
            pre_1->dsp_dto->gain = block % 2 ? 1.0f : 0.5f;
            odj_soundcard_mix_block(sc.get(), nullptr, nullptr);
        }
    });
    EXPECT_EQ(deck_1.pulls, 4);
    EXPECT_EQ(c.allocs, 0);
    EXPECT_EQ(c.locks, 0);
    const float *out = odj_pipeline_node_get_data(
        odj_soundcard_get_node_for_name(sc.get(), ODJ_SOUNDCARD_NODE_NAME_ANALOG_OUT_0)->data_pipe);
    const int frames = odj_sdk_audio_block_frames();
    EXPECT_NE(out[2 * (frames - 1)], 0.0f);  // the decks reached the output, to the block's end
    if (frames < kNodeBlock) {
        EXPECT_EQ(out[2 * frames], 0.0f);
    }
}

TEST_F(RealtimeBlocks, LiveWaveformFeedNeitherAllocatesNorLocks) {
    odj_test::soundcard_ptr sc = wired_soundcard();
    ASSERT_TRUE(sc);
    odj_test::ConstantDeck deck(ODJ_DECK_STATION_1, 0.5f);
    ASSERT_EQ(odj_soundcard_link_deck(sc.get(), &deck.deck), ODJ_ERROR_OKAY);
    auto *main_bus = odj_soundcard_get_node_for_name(sc.get(), ODJ_SOUNDCARD_NODE_NAME_MAIN_BUS);
    odj_pipeline_node_t *live = odj_new_live_waveform();  // the mixer node frees it
    ASSERT_NE(live, nullptr);
    main_bus->live_waveform_node.store(live, std::memory_order_release);
    main_bus->live_waveform_is_active = true;
    // 90 blocks go round the ring once.
    const AllocCounts c = count_calls([&] {
        for (int block = 0; block < 90; ++block) odj_soundcard_mix_block(sc.get(), nullptr, nullptr);
    });
    EXPECT_EQ(c.allocs, 0);
    EXPECT_EQ(c.locks, 0);
    EXPECT_EQ(odj_live_waveform_state(live)->source_push_head.load(),
              float(90 * kNodeBlock - ODJ_LIVE_WAVEFORM_RING_SAMPLES));
}

}  // namespace

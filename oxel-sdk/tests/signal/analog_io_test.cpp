#include "oxeldj/signal/pipeline/node/audio/io/odj_io_analog_node.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <fstream>
#include <limits>
#include <thread>

#include "oxeldj/platform/odj_platform.h"
#include "oxeldj/system/odj_generation.h"
#include "oxeldj/system/odj_m7.h"
#include "oxeldj/system/odj_perf.h"
#include "signal/audio_test_support.h"
#include "support/odj_test_root.h"
#include "system/perf_test_support.h"

namespace {

class AnalogIo : public OdjRootTest {
protected:
    void SetUp() override {
        OdjRootTest::SetUp();
        node_.reset(odj_new_io_analog_node());
        ASSERT_TRUE(node_);
        s_ = odj_io_analog_node_state(node_.get());
        ASSERT_NE(s_->shared_audio_state, nullptr);
    }
    void TearDown() override {
        // The constructor's buffer nodes are ours here (no mixer replaced them).
        for (auto *b : {s_->out_1_buffer, s_->out_2_buffer, s_->in_1_buffer, s_->in_2_buffer}) b->deinit(b);
        node_.reset();
        OdjRootTest::TearDown();
    }
    static float *buf(odj_pipeline_node_t *b) { return b->get_data(b); }
    // The window as the M7 sees it: raw bytes at the physical address.
    template <typename T>
    T raw(uint32_t window, size_t byte_offset) {
        auto *base = static_cast<const unsigned char *>(odj_platform_map_window(window, 4096));
        T v;
        std::memcpy(&v, base + byte_offset, sizeof v);
        return v;
    }

    odj_pipeline_node_ptr node_;
    odj_io_analog_node_state_t *s_ = nullptr;
};

TEST_F(AnalogIo, WindowAddressesAndSizes) {
    EXPECT_EQ(ODJ_M7_AUDIO_STATE_WINDOW_ADDR, 0x55A33000u);
    EXPECT_EQ(ODJ_M7_DAC_WINDOW_ADDR, 0x55A34000u);
    EXPECT_EQ(ODJ_M7_ADC_WINDOW_ADDR, 0x55A3C000u);
    EXPECT_EQ(ODJ_M7_AUDIO_STATE_WINDOW_SIZE, 4096u);
    EXPECT_EQ(ODJ_M7_DAC_WINDOW_SIZE, 32768u);
    EXPECT_EQ(ODJ_M7_ADC_WINDOW_SIZE, 32768u);
    EXPECT_EQ(odj_io_analog_poll_period_ns(512), 1451247u);
}

TEST_F(AnalogIo, ConfigureWritesTheCodecSettings) {
    s_->shared_dac_buffer[100].slot[2] = 77;
    EXPECT_EQ(odj_io_analog_configure(node_.get()), ODJ_ERROR_OKAY);
    EXPECT_EQ(raw<int16_t>(ODJ_M7_AUDIO_STATE_WINDOW_ADDR, 2), 512);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(raw<uint8_t>(ODJ_M7_AUDIO_STATE_WINDOW_ADDR, 32 + i), 0) << i;
        EXPECT_EQ(raw<uint8_t>(ODJ_M7_AUDIO_STATE_WINDOW_ADDR, 36 + i), 48) << i;
    }
    EXPECT_EQ(odj_m7_flag(&odj_m7_shared_msg_buffer()->update_audio_cfg_req), 1);
    EXPECT_EQ(s_->shared_dac_buffer[100].slot[2], 0);
}

// The earlier generations ask the M7 for shorter cycles and move that many frames each way; the
// earliest says so when it configures.
TEST_F(AnalogIo, EarlierGenerationsRunShorterCycles) {
    struct Case {
        odj_sdk_generation_t gen;
        int frames;
        const char *printed;
    };
    const Case cases[] = {{ODJ_SDK_GEN_EARLIER, 400, ""}, {ODJ_SDK_GEN_EARLIEST, 256, "odj_io_analog_configure\n"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.frames);
        odj_set_sdk_generation(c.gen);
        testing::internal::CaptureStdout();
        EXPECT_EQ(odj_io_analog_configure(node_.get()), ODJ_ERROR_OKAY);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.printed);
        EXPECT_EQ(raw<int16_t>(ODJ_M7_AUDIO_STATE_WINDOW_ADDR, 2), c.frames);
        for (int frame : {c.frames - 1, c.frames}) {
            buf(s_->out_1_buffer)[2 * frame] = 0.5f;
            buf(s_->in_1_buffer)[2 * frame] = 0.0f;
            s_->shared_dac_buffer[frame].slot[0] = 0;
            s_->shared_adc_buffer[frame].slot[1] = 0x40000000;
        }
        odj_analog_io_push_samples(node_.get());
        odj_analog_io_pull_samples(node_.get());
        odj_set_sdk_generation(ODJ_SDK_GEN_CURRENT);
        EXPECT_EQ(s_->shared_dac_buffer[c.frames - 1].slot[0], 1073741823);
        EXPECT_EQ(s_->shared_dac_buffer[c.frames].slot[0], 0);
        EXPECT_FLOAT_EQ(buf(s_->in_1_buffer)[2 * (c.frames - 1)], 4194304.0f / 8388607.0f);
        EXPECT_EQ(buf(s_->in_1_buffer)[2 * c.frames], 0.0f);
    }
}

// Between polls the current generation sleeps an eighth of its block, the earliest 50 ns and the
// earlier one not at all.
TEST_F(AnalogIo, PollSleepOfEachGeneration) {
    struct Case {
        odj_sdk_generation_t gen;
        uint64_t sleep_ns;
    };
    const Case cases[] = {{ODJ_SDK_GEN_CURRENT, 1451247}, {ODJ_SDK_GEN_EARLIER, 0}, {ODJ_SDK_GEN_EARLIEST, 50}};
    for (const Case &c : cases) {
        odj_set_sdk_generation(c.gen);
        EXPECT_EQ(odj_io_analog_poll_sleep_ns(512), c.sleep_ns) << int(c.gen);
    }
    odj_set_sdk_generation(ODJ_SDK_GEN_CURRENT);
}

TEST_F(AnalogIo, PushConvertsAndSaturatesIntoTheDacSlots) {
    struct Case {
        float in;
        int32_t slot;
    };
    const Case cases[] = {{1.0f, 2147483647},
                          {2.0f, 2147483647},
                          {-1.0f, -2147483647},
                          {-2.0f, INT32_MIN},
                          {0.5f, 1073741823},
                          {0.0f, 0},
                          {std::numeric_limits<float>::quiet_NaN(), 0}};
    for (const Case &c : cases) {
        // Frame 7 of each output channel carries the case; the slot order is pinned by bytes.
        buf(s_->out_1_buffer)[14] = c.in;
        buf(s_->out_1_buffer)[15] = -0.25f;
        buf(s_->out_2_buffer)[14] = 0.125f;
        buf(s_->out_2_buffer)[15] = c.in;
        odj_analog_io_push_samples(node_.get());
        const size_t frame = 7 * 16;
        EXPECT_EQ(raw<int32_t>(ODJ_M7_DAC_WINDOW_ADDR, frame + 0), c.slot) << c.in;
        EXPECT_EQ(raw<int32_t>(ODJ_M7_DAC_WINDOW_ADDR, frame + 4), -536870911) << c.in;
        EXPECT_EQ(raw<int32_t>(ODJ_M7_DAC_WINDOW_ADDR, frame + 8), 268435455) << c.in;
        EXPECT_EQ(raw<int32_t>(ODJ_M7_DAC_WINDOW_ADDR, frame + 12), c.slot) << c.in;
    }
}

TEST_F(AnalogIo, PullReadsTheUpper24BitsOfSlotsOneToFour) {
    struct Case {
        int32_t slot;
        float value;
    };
    const Case cases[] = {{0x7FFFFF00, 1.0f},
                          {int32_t(0x80000000u), -8388608.0f / 8388607.0f},
                          {0x000001FF, 1.0f / 8388607.0f},
                          {0, 0.0f}};
    for (const Case &c : cases) {
        odj_m7_adc_frame_t &f = s_->shared_adc_buffer[511];
        f = {};
        f.slot[0] = f.slot[5] = f.slot[6] = f.slot[7] = 0x12345600;  // unused slots
        f.slot[1] = c.slot;
        f.slot[2] = 0x40000000;
        f.slot[3] = -0x40000000;
        f.slot[4] = c.slot;
        odj_analog_io_pull_samples(node_.get());
        EXPECT_EQ(buf(s_->in_1_buffer)[1022], c.value) << c.slot;
        EXPECT_FLOAT_EQ(buf(s_->in_1_buffer)[1023], 4194304.0f / 8388607.0f);
        EXPECT_FLOAT_EQ(buf(s_->in_2_buffer)[1022], -4194304.0f / 8388607.0f);
        EXPECT_EQ(buf(s_->in_2_buffer)[1023], c.value) << c.slot;
    }
    // Slot 1 of frame 511 lies 32 x 511 + 4 bytes into the window.
    s_->shared_adc_buffer[511].slot[1] = 0x00000100;
    auto *adc = static_cast<unsigned char *>(odj_platform_map_window(ODJ_M7_ADC_WINDOW_ADDR, 32768));
    int32_t at;
    std::memcpy(&at, adc + 32 * 511 + 4, 4);
    EXPECT_EQ(at, 0x100);
}

std::atomic<int> g_cycles{0};
void count_cycle(odj_pipeline_node_t *) { g_cycles.fetch_add(1); }

TEST_F(AnalogIo, OneReadyFlagGivesOneCycle) {
    g_cycles = 0;
    odj_io_analog_set_update_cb(node_.get(), count_cycle);
    odj_shared_audio_state_t *a = s_->shared_audio_state;
    a->audio_watchdog = 9;
    EXPECT_FALSE(odj_io_analog_cycle_step(node_.get()));  // nothing due yet
    odj_shared_audio_raise_cycle_ready(a);
    EXPECT_EQ(a->miss_count, 1u);
    EXPECT_TRUE(odj_io_analog_cycle_step(node_.get()));
    EXPECT_FALSE(odj_io_analog_cycle_step(node_.get()));
    EXPECT_EQ(g_cycles, 1);
    EXPECT_EQ(a->cycle_ready, 0);
    EXPECT_EQ(a->miss_count, 0u);
    EXPECT_EQ(a->audio_watchdog, 0);
    EXPECT_EQ(a->cycle_count, 1u);

    // Without a callback the cycle is still acknowledged.
    odj_io_analog_set_update_cb(node_.get(), nullptr);
    odj_shared_audio_raise_cycle_ready(a);
    EXPECT_TRUE(odj_io_analog_cycle_step(node_.get()));
    EXPECT_EQ(g_cycles, 1);
    EXPECT_EQ(a->cycle_ready, 0);
}

// The earliest generation times each cycle's callback under the audio-buffer thread's tag while
// timing is on; the current one never does.
TEST_F(AnalogIo, EarliestGenerationTimesEachCycleWhileTimingIsOn) {
    struct Case {
        odj_sdk_generation_t gen;
        bool enabled;
        bool timed;
    };
    const Case cases[] = {
        {ODJ_SDK_GEN_EARLIEST, true, true}, {ODJ_SDK_GEN_EARLIEST, false, false}, {ODJ_SDK_GEN_CURRENT, true, false}};
    odj_io_analog_set_update_cb(node_.get(), count_cycle);
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.gen) << (c.enabled ? " on" : " off"));
        odj_set_sdk_generation(c.gen);
        odj_perf_init(8);
        c.enabled ? odj_enable_perf() : odj_disable_perf();
        testing::internal::CaptureStdout();  // every tag taken prints "new tag"
        for (int k = 0; k < 3; ++k) {
            odj_shared_audio_raise_cycle_ready(s_->shared_audio_state);
            ASSERT_TRUE(odj_io_analog_cycle_step(node_.get()));
        }
        testing::internal::GetCapturedStdout();
        odj_test_expect_timed_cycles(ODJ_PERF_TAG_AUDIO_BUF_CYCLE, c.timed, 3);
    }
    odj_disable_perf();
    odj_set_sdk_generation(ODJ_SDK_GEN_CURRENT);
}

// The current generation's thread sleeps between polls, the earliest's hardly at all.
TEST_F(AnalogIo, CycleThreadRunsEachRaisedCycleAndEndsOnStop) {
    for (const odj_sdk_generation_t gen : {ODJ_SDK_GEN_CURRENT, ODJ_SDK_GEN_EARLIEST}) {
        SCOPED_TRACE(int(gen));
        odj_set_sdk_generation(gen);
        g_cycles = 0;
        testing::internal::CaptureStdout();
        ASSERT_EQ(odj_io_analog_configure(node_.get()), ODJ_ERROR_OKAY);
        testing::internal::GetCapturedStdout();
        odj_io_analog_set_update_cb(node_.get(), count_cycle);
        s_->running = 1;
        std::thread cycle(odj_io_analog_cycle_main, node_.get());
        for (int n = 1; n <= 3; ++n) {
            odj_shared_audio_raise_cycle_ready(s_->shared_audio_state);
            for (int spin = 0; g_cycles.load() < n && spin < 60'000; ++spin) odj_sleep_ns(1000000);
            EXPECT_EQ(g_cycles.load(), n);
        }
        odj_io_analog_stop(node_.get());
        cycle.join();  // returns once the thread has seen the stop
        EXPECT_EQ(odj_m7_flag(&odj_m7_shared_msg_buffer()->deactivate_audio_req), 1);
        EXPECT_EQ(g_cycles.load(), 3);
    }
    odj_set_sdk_generation(ODJ_SDK_GEN_CURRENT);
}

TEST_F(AnalogIo, RunRaisesTheStartRequestAndServesTheSimulatorsCycles) {
    g_cycles = 0;
    ASSERT_EQ(odj_io_analog_configure(node_.get()), ODJ_ERROR_OKAY);
    odj_io_analog_set_update_cb(node_.get(), count_cycle);
    ASSERT_EQ(odj_io_analog_run(node_.get()), ODJ_ERROR_OKAY);
    EXPECT_EQ(odj_m7_flag(&odj_m7_shared_msg_buffer()->activate_audio_req), 1);
    odj_shared_audio_raise_cycle_ready(s_->shared_audio_state);
    // Bounded only against a hang: a loaded machine may take its time to run the thread.
    for (int spin = 0; g_cycles.load() < 1 && spin < 60'000; ++spin) odj_sleep_ns(1000000);
    EXPECT_EQ(g_cycles.load(), 1);
    odj_io_analog_stop(node_.get());
    // The launched thread is not ours to join; it ends at its next poll, whenever a loaded machine
    // gets to it, and saying so is its last touch of the node. Until then the node, its buffers and
    // the windows it polls stay: the tests after this one in the same process reset the windows.
    while (!odj_io_analog_wait_stopped(node_.get(), 1000)) {
    }
    EXPECT_EQ(s_->thread_alive.load(), false);
}

class AnalogIoUnmapped : public OdjRootTest {};

TEST_F(AnalogIoUnmapped, StartFailsCleanlyWhenAWindowCannotBeMapped) {
    // A plain file where the window folder belongs: no window can be mapped.
    write_file("/dev/m7", "not a folder");
    odj_pipeline_node_ptr node(odj_new_io_analog_node());
    ASSERT_TRUE(node);
    auto *s = odj_io_analog_node_state(node.get());
    EXPECT_EQ(s->shared_audio_state, nullptr);
    EXPECT_EQ(odj_io_analog_configure(node.get()), ODJ_ERROR_SYS_ERROR);
    EXPECT_EQ(odj_io_analog_run(node.get()), ODJ_ERROR_SYS_ERROR);
    EXPECT_EQ(s->running, 0);
    odj_analog_io_push_samples(node.get());
    odj_analog_io_pull_samples(node.get());
    odj_io_analog_silence(node.get());
    EXPECT_FALSE(odj_io_analog_cycle_step(node.get()));
    odj_io_analog_stop(node.get());
    for (auto *b : {s->out_1_buffer, s->out_2_buffer, s->in_1_buffer, s->in_2_buffer}) b->deinit(b);
}

}  // namespace

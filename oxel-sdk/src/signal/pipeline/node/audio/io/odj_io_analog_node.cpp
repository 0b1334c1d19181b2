/*
 * Exchanges audio blocks with the M7 through shared memory windows, scaling floats to DAC slots
 * and ADC slots back to floats. Configuring writes the block length and DAC settings; running
 * launches the cycle thread and then asks the M7 to start. That thread polls cycle_ready and calls
 * the node's update callback once for each cycle it finds. Two flags govern its life: running
 * tells it to leave, and thread_alive tells others that it has left, which a new run waits for.
 */
#include "oxeldj/signal/pipeline/node/audio/io/odj_io_analog_node.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <thread>

#include "oxeldj/platform/odj_platform.h"
#include "oxeldj/signal/pipeline/odj_pipeline_test_hooks.h"
#include "oxeldj/system/odj_generation_profile.h"
#include "oxeldj/system/odj_m7.h"
#include "oxeldj/system/odj_perf.h"
#include "oxeldj/system/odj_rt_print.h"
#include "oxeldj/system/odj_thread.h"

namespace {

constexpr int kFrames = ODJ_M7_AUDIO_BLOCK_FRAMES;
// A double, because a float would round this value up to 2147483648.
constexpr double kDacScale = 2147483647.0;
constexpr float kAdcScale = 8388607.0f;
constexpr uint8_t kDacVolume = 48;

// All three windows count as one: if a single mapping failed, the functions that touch shared
// memory do nothing or report an error.
bool mapped(const odj_io_analog_node_state_t *s) {
    return s && s->shared_audio_state && s->shared_dac_buffer && s->shared_adc_buffer;
}

// The node's own get_data takes precedence over the buffer in its state. The result can be null,
// which callers check.
float *buffer_of(odj_pipeline_node_t *buf) {
    if (!buf) return nullptr;
    if (buf->get_data) return buf->get_data(buf);
    auto *bs = static_cast<odj_audio_buffer_node_state_t *>(buf->state);
    return bs ? bs->buffer : nullptr;
}

// Saturating conversion; NaN (a broken upstream node) plays as silence.
int32_t dac_slot(float x) {
    // 0.5 becomes 1073741823.5 and is cut to 1073741823; 1.0 gives exactly 2147483647. The checks
    // below come before the cast, since converting NaN or an out-of-range double to an integer is
    // undefined.
    const double v = std::trunc(double(x) * kDacScale);
    if (!(v == v)) return 0;
    if (v >= 2147483647.0) return INT32_MAX;
    if (v <= -2147483648.0) return INT32_MIN;
    return int32_t(v);
}

// The sample sits in the upper 24 bits, and the shift keeps its sign. A slot of 0x7FFFFF00 gives
// 8388607 and so 1.0; the lowest slot value lands slightly below -1.0.
float adc_sample(int32_t slot) { return float(slot >> 8) / kAdcScale; }

constexpr int kRunWaitMs = 1000;
// Between two looks at a cycle thread that is to leave.
constexpr uint64_t kStopLookNs = 200'000;
constexpr uint64_t kSpinBelowNs = 1000;

}  // namespace

odj_pipeline_node_t *odj_new_io_analog_node() {
    // The state keeps nothing to release: the mappings stay for the process's life, and the buffer
    // slots may hold the mixer's nodes by then, which the mixer frees.
    odj_pipeline_node_t *node = odj_new_pipeline_node_with_state<odj_io_analog_node_state_t>();
    if (!node) return nullptr;
    odj_io_analog_node_state_t *s = odj_io_analog_node_state(node);
    s->shared_audio_state = static_cast<odj_shared_audio_state_t *>(
        odj_platform_map_window(ODJ_M7_AUDIO_STATE_WINDOW_ADDR, ODJ_M7_AUDIO_STATE_WINDOW_SIZE));
    s->shared_dac_buffer =
        static_cast<odj_m7_dac_frame_t *>(odj_platform_map_window(ODJ_M7_DAC_WINDOW_ADDR, ODJ_M7_DAC_WINDOW_SIZE));
    s->shared_adc_buffer =
        static_cast<odj_m7_adc_frame_t *>(odj_platform_map_window(ODJ_M7_ADC_WINDOW_ADDR, ODJ_M7_ADC_WINDOW_SIZE));
    // A failed mapping does not fail the creation: the node is still returned, and configuring or
    // running it then answers with ODJ_ERROR_SYS_ERROR.
    if (!mapped(s)) std::printf("analog audio windows could not be mapped\n");
    s->out_1_buffer = odj_new_audio_buffer_node(kFrames, ODJ_AUDIO_BUFFER_STEREO);
    s->out_2_buffer = odj_new_audio_buffer_node(kFrames, ODJ_AUDIO_BUFFER_STEREO);
    s->in_1_buffer = odj_new_audio_buffer_node(kFrames, ODJ_AUDIO_BUFFER_STEREO);
    s->in_2_buffer = odj_new_audio_buffer_node(kFrames, ODJ_AUDIO_BUFFER_STEREO);
    return node;
}

odj_error_type_t odj_io_analog_configure(odj_pipeline_node_t *node) {
    if (odj_generation_profile().trace.analog_configure) std::printf("odj_io_analog_configure\n");
    odj_io_analog_node_state_t *s = odj_io_analog_node_state(node);
    if (!mapped(s)) return ODJ_ERROR_SYS_ERROR;
    odj_shared_audio_state_t *a = s->shared_audio_state;
    a->buffer_len = int16_t(odj_sdk_audio_block_frames());
    for (uint8_t *b :
         {&a->dac_cfg_gain_boost_0, &a->dac_cfg_gain_boost_1, &a->dac_cfg_gain_boost_2, &a->dac_cfg_gain_boost_3})
        *b = 0;
    for (uint8_t *v : {&a->dac_cfg_volume_0, &a->dac_cfg_volume_1, &a->dac_cfg_volume_2, &a->dac_cfg_volume_3})
        *v = kDacVolume;
    // Raised after the settings are written, so that the M7 does not act on the old ones.
    if (odj_shared_msg_buffer_t *msg = odj_m7_shared_msg_buffer()) odj_m7_raise(&msg->update_audio_cfg_req);
    odj_io_analog_silence(node);
    return ODJ_ERROR_OKAY;
}

odj_error_type_t odj_io_analog_run(odj_pipeline_node_t *node) {
    odj_io_analog_node_state_t *s = odj_io_analog_node_state(node);
    if (!mapped(s)) return ODJ_ERROR_SYS_ERROR;
    // A thread from an earlier run must be gone before running goes back to 1. Otherwise it would
    // see the 1, carry on, and poll the same flag beside the new thread.
    if (!odj_io_analog_wait_stopped(node, kRunWaitMs)) return ODJ_ERROR_SYS_ERROR;
    s->running.store(1, std::memory_order_release);
    // The thread first, then the request: the M7 starts its cycles at once, and the first of them
    // must find the thread polling.
    if (odj_io_analog_thread_launcher_t launch =
            odj_pipeline_test_hooks().analog_thread_launcher.load(std::memory_order_acquire)) {
        // Set before the launch because the thread clears it when it leaves. Set afterwards, it
        // could overwrite the clearing by a thread that left quickly, and each later wait would
        // time out.
        s->thread_alive.store(true, std::memory_order_release);
        if (launch(odj_io_analog_cycle_main, node) != 0) {
            // No thread exists to clear the flag, so it is undone here; left set, the next run
            // would wait its full second and fail.
            s->thread_alive.store(false, std::memory_order_release);
            s->running.store(0, std::memory_order_release);
            return ODJ_ERROR_SYS_ERROR;
        }
    }
    if (odj_shared_msg_buffer_t *msg = odj_m7_shared_msg_buffer()) odj_m7_raise(&msg->activate_audio_req);
    return ODJ_ERROR_OKAY;
}

// Signals without waiting. The thread may still be inside the callback on return, so a caller that
// needs it gone follows with odj_io_analog_wait_stopped.
void odj_io_analog_stop(odj_pipeline_node_t *node) {
    odj_io_analog_node_state_t *s = odj_io_analog_node_state(node);
    if (!s) return;
    s->running.store(0, std::memory_order_release);
    if (odj_shared_msg_buffer_t *msg = odj_m7_shared_msg_buffer()) odj_m7_raise(&msg->deactivate_audio_req);
}

bool odj_io_analog_wait_stopped(odj_pipeline_node_t *node, int timeout_ms) {
    odj_io_analog_node_state_t *s = odj_io_analog_node_state(node);
    if (!s) return true;
    // Wall time: this waits for another thread to leave, not for the program's own time to pass.
    // In a lockstep run the cycle thread sleeps on the program's clock, which moves only while this
    // thread sleeps on it too: there the looks are the program's time.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    const bool lockstep = odj_platform_in_lockstep();
    while (s->thread_alive.load(std::memory_order_acquire)) {
        // A timeout of 0 makes this a single look. On false the thread is still alive and still
        // uses the node.
        if (std::chrono::steady_clock::now() >= until) return false;
        if (lockstep)
            odj_sleep_ns(kStopLookNs);
        else
            std::this_thread::sleep_for(std::chrono::nanoseconds(kStopLookNs));
    }
    return true;
}

void odj_io_analog_silence(odj_pipeline_node_t *node) {
    odj_io_analog_node_state_t *s = odj_io_analog_node_state(node);
    if (mapped(s)) std::memset(s->shared_dac_buffer, 0, sizeof(odj_m7_dac_frame_t) * kFrames);
}

void odj_analog_io_push_samples(odj_pipeline_node_t *node) {
    odj_io_analog_node_state_t *s = odj_io_analog_node_state(node);
    if (!mapped(s)) return;
    const float *o1 = buffer_of(s->out_1_buffer);
    const float *o2 = buffer_of(s->out_2_buffer);
    // Both outputs are needed: if either has no buffer, the window keeps the block it had.
    if (!o1 || !o2) return;
    const int frames = odj_sdk_audio_block_frames();
    for (int i = 0; i < frames; ++i) {
        int32_t *slot = s->shared_dac_buffer[i].slot;
        // The buffers are interleaved, with left at even and right at odd indices; frame 3 is read
        // from 6 and 7.
        slot[ODJ_M7_DAC_SLOT_OUT_1_LEFT] = dac_slot(o1[2 * i]);
        slot[ODJ_M7_DAC_SLOT_OUT_1_RIGHT] = dac_slot(o1[2 * i + 1]);
        slot[ODJ_M7_DAC_SLOT_OUT_2_LEFT] = dac_slot(o2[2 * i]);
        slot[ODJ_M7_DAC_SLOT_OUT_2_RIGHT] = dac_slot(o2[2 * i + 1]);
    }
}

void odj_analog_io_pull_samples(odj_pipeline_node_t *node) {
    odj_io_analog_node_state_t *s = odj_io_analog_node_state(node);
    if (!mapped(s)) return;
    float *i1 = buffer_of(s->in_1_buffer);
    float *i2 = buffer_of(s->in_2_buffer);
    if (!i1 || !i2) return;
    const int frames = odj_sdk_audio_block_frames();
    for (int i = 0; i < frames; ++i) {
        const int32_t *slot = s->shared_adc_buffer[i].slot;
        i1[2 * i] = adc_sample(slot[ODJ_M7_ADC_SLOT_IN_1_LEFT]);
        i1[2 * i + 1] = adc_sample(slot[ODJ_M7_ADC_SLOT_IN_1_RIGHT]);
        i2[2 * i] = adc_sample(slot[ODJ_M7_ADC_SLOT_IN_2_LEFT]);
        i2[2 * i + 1] = adc_sample(slot[ODJ_M7_ADC_SLOT_IN_2_RIGHT]);
    }
}

void odj_io_analog_set_update_cb(odj_pipeline_node_t *node, void (*cb)(odj_pipeline_node_t *)) {
    // The field is a plain pointer that the cycle thread reads while others change it, hence the
    // atomic_ref. Null is allowed and makes cycles pass without a callback. A cycle already under
    // way may still be running the old callback after this returns.
    if (node) std::atomic_ref(node->update_cb).store(cb, std::memory_order_release);
}

bool odj_io_analog_replace_update_cb(odj_pipeline_node_t *node, void (*expected)(odj_pipeline_node_t *),
                                     void (*cb)(odj_pipeline_node_t *)) {
    // Swaps only while the expected callback is still installed, so a caller cannot remove one
    // that somebody else has set since. False means nothing changed.
    return node && std::atomic_ref(node->update_cb).compare_exchange_strong(expected, cb, std::memory_order_acq_rel);
}

bool odj_io_analog_cycle_step(odj_pipeline_node_t *node) {
    odj_io_analog_node_state_t *s = odj_io_analog_node_state(node);
    if (!mapped(s)) return false;
    odj_shared_audio_state_t *a = s->shared_audio_state;
    if (!odj_shared_ref(a->cycle_ready).load(std::memory_order_acquire)) return false;
    // Cleared before the callback runs: a cycle signalled during the callback raises the flag
    // again and is found by the next poll. Clearing it afterwards would lose that cycle.
    odj_shared_ref(a->cycle_ready).store(0, std::memory_order_relaxed);
    // An atomic subtraction takes off this one cycle and keeps whatever else the count holds,
    // which storing zero would not.
    odj_shared_ref(a->miss_count).fetch_sub(1, std::memory_order_relaxed);
    odj_shared_ref(a->audio_watchdog).store(0, std::memory_order_relaxed);
    if (auto cb = std::atomic_ref(node->update_cb).load(std::memory_order_acquire)) {
        // The earliest generation's performance panel shows how long the mixer's cycles take.
        odj_perf_tag_t *tag = odj_generation_profile().perf.mixer_cycle_timed && odj_perf_enabled()
                                  ? odj_perf_cycle_begin(ODJ_SYSTEM_THREAD_AUDIO_BUF, ODJ_PERF_TAG_AUDIO_BUF_CYCLE)
                                  : nullptr;
        cb(node);
        odj_perf_cycle_end(tag);
    }
    odj_platform_note_audio_cycle();
    return true;
}

uint64_t odj_io_analog_poll_period_ns(int buffer_len) {
    // A block length the M7 side has not set (or garbled) polls at the rate of a normal block
    // rather than spinning.
    if (buffer_len <= 0) buffer_len = kFrames;
    const float block_ns = float(buffer_len) / 44100.0f * 1e9f;
    // An eighth of a block: 64 frames last 1451247 ns, which gives a poll every 181405 ns.
    return uint64_t(double(uint64_t(block_ns)) * 0.125);
}

uint64_t odj_io_analog_poll_sleep_ns(int buffer_len) {
    const uint64_t sleep = odj_generation_profile().signal.analog_poll_sleep_ns;
    // The profile's value is used as it is, even 0, unless it is the marker that asks for a period
    // computed from the block length.
    return sleep == ODJ_IO_ANALOG_POLL_SLEEP_ONE_PERIOD ? odj_io_analog_poll_period_ns(buffer_len) : sleep;
}

void *odj_io_analog_cycle_main(void *arg) {
    auto *node = static_cast<odj_pipeline_node_t *>(arg);
    odj_io_analog_node_state_t *s = odj_io_analog_node_state(node);
    odj_sched_set_current(ODJ_SCHED_FIFO, -1, 1, "audio buffer cycle");
    if (!mapped(s)) {
        // Needed on this early way out too, or a waiter would sit through its whole timeout.
        s->thread_alive.store(false, std::memory_order_release);
        return nullptr;
    }
    // Read once, so a block length configured later affects the pause of the next thread, not of
    // this one.
    const int16_t len = odj_shared_ref(s->shared_audio_state->buffer_len).load(std::memory_order_relaxed);
    const uint64_t pause = odj_io_analog_poll_sleep_ns(len);
    // A pause far below a block is a spin in effect (the earlier generation's cycle starts as soon as
    // the flag is up): the platform may stretch it, as the PC's stand-in does to keep a core free.
    const bool spins = pause < kSpinBelowNs;
    for (;;) {
        // The step comes before the look at running, so the callback can run once more after a
        // stop if a cycle is pending.
        odj_io_analog_cycle_step(node);
        if (!s->running.load(std::memory_order_acquire)) break;
        if (pause) odj_sleep_ns(pause);
        if (spins) odj_platform_poll_pause();
    }
    // The last access to the state: a waiter that sees false may go on to release the node at
    // once.
    s->thread_alive.store(false, std::memory_order_release);
    return nullptr;
}

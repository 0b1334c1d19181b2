// Analog I/O node: the console's codec belongs to the M7, and the Linux side exchanges one block of
// 512 frames per cycle with it through the audio state, DAC and ADC windows. The node maps the
// windows, configures the codec, runs the analog audio cycle thread (which waits for the M7's
// cycle-ready flag and calls the mixer's callback stored in update_cb) and converts between the
// windows' 32-bit slots and the mixer's float buffer nodes.
#pragma once

#include <atomic>
#include <cstdint>

#include "oxeldj/platform/odj_m7_map.h"
#include "oxeldj/signal/pipeline/odj_pipeline_node.h"
#include "oxeldj/system/odj_error.h"
#include "oxeldj/system/odj_generation_profile.h"

typedef struct {
    odj_shared_audio_state_t *shared_audio_state;  // the three mappings (nullptr when unmapped)
    odj_m7_dac_frame_t *shared_dac_buffer;
    odj_m7_adc_frame_t *shared_adc_buffer;
    // Stereo buffer nodes of 512 frames made by the constructor; the mixer's start-up replaces
    // them with its own Analog Out 1, Analog Out 3, Analog In 1 and Analog In 3 data pipes.
    odj_pipeline_node_t *out_1_buffer;
    odj_pipeline_node_t *out_2_buffer;
    odj_pipeline_node_t *in_1_buffer;
    odj_pipeline_node_t *in_2_buffer;
    std::atomic<uint8_t> running;  // cleared by stop; the cycle thread ends after its next poll
    // Raised by run before the cycle thread starts, lowered by the thread as its last act: a new
    // run waits for the old thread to end, so two threads never run the mixer's cycle at once.
    std::atomic<bool> thread_alive;
} odj_io_analog_node_state_t;

// Maps the three windows and makes the four buffer nodes. A window that cannot be mapped leaves
// its pointer null: configure and run then fail and push, pull and silence do nothing.
// nullptr only when out of memory.
odj_pipeline_node_t *odj_new_io_analog_node();

// buffer_len of the generation's block (odj_sdk_audio_block_frames: 512, the earlier 400, the
// earliest 256), gain boosts 0, volumes 48, the configuration request raised, the DAC window's
// block zeroed. ODJ_ERROR_SYS_ERROR when the windows are not mapped. The earliest generation
// prints "odj_io_analog_configure" first.
odj_error_type_t odj_io_analog_configure(odj_pipeline_node_t *node);
// Starts the analog audio cycle thread, once the thread of an earlier run has ended, and then
// raises the audio start request. ODJ_ERROR_SYS_ERROR (and nothing started) when the windows are not
// mapped, the earlier thread does not end within a second, or the thread cannot be started.
odj_error_type_t odj_io_analog_run(odj_pipeline_node_t *node);
// running cleared (the thread ends within one poll period) and the audio stop request raised.
void odj_io_analog_stop(odj_pipeline_node_t *node);
// Waits (at most `timeout_ms` of wall time) until the cycle thread of the last run has ended; true
// when none runs.
bool odj_io_analog_wait_stopped(odj_pipeline_node_t *node, int timeout_ms);
// Zeroes the DAC window's block.
void odj_io_analog_silence(odj_pipeline_node_t *node);

// Push and pull move the generation's block (odj_sdk_audio_block_frames).
// Output 1 and 2 (left, right) into the DAC slots: each float times 2147483647, computed in double,
// truncated toward zero and saturated at the 32-bit limits.
void odj_analog_io_push_samples(odj_pipeline_node_t *node);
// ADC slots 1-4 into input 1 and 2 (left, right): the 24-bit sample in the slot's upper bits
// divided by 8388607.
void odj_analog_io_pull_samples(odj_pipeline_node_t *node);

// The mixer's cycle callback; the cycle thread reads it afresh every cycle, so it may be swapped
// while audio runs.
void odj_io_analog_set_update_cb(odj_pipeline_node_t *node, void (*cb)(odj_pipeline_node_t *));
// Sets the callback to `cb` only while it is still `expected`; false (nothing changed) when another
// thread has set it meanwhile.
bool odj_io_analog_replace_update_cb(odj_pipeline_node_t *node, void (*expected)(odj_pipeline_node_t *),
                                     void (*cb)(odj_pipeline_node_t *));

// One poll of the cycle thread: when the M7 has raised cycle_ready, clear it, count the cycle
// off miss_count, clear the watchdog and run update_cb once (the earliest generation, while timing
// is on, in a performance tag of the audio-buffer thread). True when a cycle ran.
bool odj_io_analog_cycle_step(odj_pipeline_node_t *node);
// The poll period: one eighth of a block, trunc(trunc(buffer_len / 44100 x 1e9 in single
// precision) x 0.125) ns; 1451247 ns for 512 frames.
uint64_t odj_io_analog_poll_period_ns(int buffer_len);
// What the cycle thread sleeps between polls: one poll period; the earliest generation's thread
// sleeps ODJ_IO_ANALOG_EARLIEST_POLL_SLEEP_NS, the earlier one's not at all (0): the profile's sleep.
uint64_t odj_io_analog_poll_sleep_ns(int buffer_len);
// The cycle thread's body: steps, and sleeps odj_io_analog_poll_sleep_ns between steps, until
// running is cleared (a sleep short enough to be a spin is stretched by odj_platform_poll_pause).
// Sets its own scheduling first (SCHED_FIFO, highest priority, CPU 1).
void *odj_io_analog_cycle_main(void *node);

// The node's state (nullptr for a null node).
inline odj_io_analog_node_state_t *odj_io_analog_node_state(odj_pipeline_node_t *node) {
    return node ? static_cast<odj_io_analog_node_state_t *>(node->state) : nullptr;
}

// How run starts the cycle thread (odj_thread_launch_audio_buf_cycle unless a test replaces it:
// odj_pipeline_test_hooks.h).
typedef int (*odj_io_analog_thread_launcher_t)(void *(*fn)(void *), void *arg);

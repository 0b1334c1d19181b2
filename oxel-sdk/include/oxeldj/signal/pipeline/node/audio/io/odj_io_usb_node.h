// USB I/O node: the input of a USB audio interface as an extra mixer port. The mixer's USB admin
// thread discovers the device and sets up the capture (discover); the audio cycle starts streaming
// once the node is READY (start) and converts one block of the capture per cycle into the input
// buffer node (pull). The capture arrives from an asynchronous handler, one period at a time;
// periods are assembled into whole 512-frame blocks and handed to the audio cycle through a
// lock-free triple buffer, so the input lags by one block. USB playback is declared but never
// enabled: the output buffer node exists and the push does nothing.
#pragma once

#include <atomic>
#include <cstdint>

#include "oxeldj/signal/pipeline/node/audio/io/odj_usb_capture_source.h"
#include "oxeldj/signal/pipeline/odj_pipeline_node.h"
#include "oxeldj/system/odj_error.h"
#include "oxeldj/system/usb/odj_usb_device.h"

typedef enum {
    ODJ_IO_USB_NODE_PHASE_UNKNOWN = 0,
    ODJ_IO_USB_NODE_PHASE_INIT = 1,
    ODJ_IO_USB_NODE_PHASE_READY = 2,
    ODJ_IO_USB_NODE_PHASE_RUNNING = 3,
    ODJ_IO_USB_NODE_PHASE_TEARDOWN = 4,
    ODJ_IO_USB_NODE_PHASE_DONE = 5,
} odj_io_usb_node_phase_t;

// Frames the node hands to the mixer per cycle.
inline constexpr uint32_t ODJ_IO_USB_BLOCK_FRAMES = 512;

typedef struct {
    // Written by the admin thread (discover) and the audio thread (start), read by both.
    std::atomic<odj_io_usb_node_phase_t> phase;
    // Stereo buffer nodes of 1024 frames; the mixer's start-up puts its USB Out 1 and USB In 1 data
    // pipes here.
    odj_pipeline_node_t *soundcard_out_buffer;
    odj_pipeline_node_t *soundcard_in_buffer;
    // The two buffer nodes the node made, which deinit frees: the slots above may hold the
    // mixer's nodes by then, and the mixer frees those.
    odj_pipeline_node_t *own_out_buffer;
    odj_pipeline_node_t *own_in_buffer;
    uint8_t needs_out_samples;         // not used
    uint8_t has_in_samples;            // not used
    void (*pcm_callback)(void *node);  // the period handler
    uint32_t buffer_len;               // frames
    uint32_t period_len;               // frames
    uint32_t write_counter;            // not used
    uint32_t period_count;
    uint32_t cur_period;  // not used
    // Capture. pcm_in_handle and the format fields are set by discover before the phase becomes
    // READY (release) and only read after it.
    std::atomic<uint8_t> capture_available;
    odj_usb_capture_source_ptr pcm_in_handle;
    uint32_t capture_rate;  // not used
    int capture_fmt;        // 2 (signed 16-bit little endian) once set
    uint32_t capture_chan_count;
    // The block the handler fills (its own), the block the audio thread converts (its own), and the
    // completed block between them, exchanged atomically with a "new" mark.
    int16_t *capture_buf;
    int16_t *capture_buf_0;
    int16_t *capture_buf_1;
    int16_t *capture_buf_2;
    uint32_t capture_fill;                 // frames of capture_buf filled (the handler's own)
    std::atomic<uintptr_t> capture_ready;  // the completed block, | 1 while the audio thread has not taken it
    int16_t *capture_front;                // the audio thread's own
    uint32_t capture_buf_index;            // not used
    // Playback: never enabled.
    uint8_t playback_available;
    void *pcm_out_handle;
    uint32_t playback_rate;
    int playback_fmt;
    uint32_t playback_chan_count;
    int32_t *playback_buf;
    int32_t *playback_buf_0;
    int32_t *playback_buf_1;
    uint32_t playback_buf_index;
} odj_io_usb_node_state_t;

// The node with its two 1024-frame buffer nodes, phase INIT. nullptr when out of memory.
odj_pipeline_node_t *odj_new_io_usb_node();

odj_error_type_t odj_io_usb_configure(odj_pipeline_node_t *node);  // OKAY
void odj_usb_io_push_samples(odj_pipeline_node_t *node);           // does nothing
void odj_io_usb_alsa_bringup(odj_pipeline_node_t *node);           // does nothing
void odj_io_usb_alsa_teardown(odj_pipeline_node_t *node);          // does nothing

// The admin thread: sets up the capture of `device` (nothing without an audio input); phase READY.
void odj_io_usb_discover_hwparams(odj_pipeline_node_t *node, const odj_usb_device_t *device);
// The audio cycle, once, when the node is READY: phase RUNNING, the buffers, and the first read.
// Bounded: an overrun is retried a few times, any other failure (or no period in time) leaves the
// capture off, so an unplugged interface never holds the audio thread.
void odj_io_usb_alsa_start(odj_pipeline_node_t *node);
// The asynchronous period handler: reads one period into the block being assembled.
void odj_io_usb_period_handler(void *node);
// The audio cycle, once per block: the last completed block into the input buffer node, 16-bit
// samples / 32767, a mono capture into both channels; silence when no new block has come. No lock,
// no allocation. OKAY (also for a null node, state or buffer).
odj_error_type_t odj_usb_io_pull_samples(odj_pipeline_node_t *node);

inline odj_io_usb_node_state_t *odj_io_usb_node_state(odj_pipeline_node_t *node) {
    return node ? static_cast<odj_io_usb_node_state_t *>(node->state) : nullptr;
}

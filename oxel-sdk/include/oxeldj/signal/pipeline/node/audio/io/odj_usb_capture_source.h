// Where the USB I/O node's capture comes from: the few ALSA PCM calls it makes, behind one narrow
// interface, so that tests can stand in for a USB audio interface. The real source wraps libasound
// and is built for both targets; a fake scripts what a device accepts and what it delivers.
#pragma once

#include <memory>

// Every call returns 0 (or, for read, the frames read) on success and a negative errno on failure,
// as ALSA does.
class odj_usb_capture_source {
public:
    virtual ~odj_usb_capture_source() = default;

    // Opens the PCM `name` (for example "plughw:1,0") for capture, blocking mode.
    virtual int open(const char *name) = 0;
    // The hardware parameters, in the order the node sets them; apply_hw_params installs them.
    virtual int hw_params_any() = 0;
    virtual int set_access_rw_interleaved() = 0;
    virtual int set_format_s16_le() = 0;
    virtual int set_channels(unsigned channels) = 0;
    virtual int set_rate_exact(unsigned rate) = 0;
    virtual int set_buffer_size(unsigned long frames) = 0;
    virtual int set_period_size(unsigned long frames, int dir) = 0;
    virtual int apply_hw_params() = 0;
    // Calls handler(ctx) once per captured period, asynchronously to every thread of the node.
    virtual int add_period_handler(void (*handler)(void *ctx), void *ctx) = 0;
    // Prepares the stream and starts it (a capture stream delivers periods only once started).
    virtual int prepare() = 0;
    // Waits at most timeout_ms for a period to read: 1 ready, 0 timed out, negative on error.
    virtual int wait_ready(int timeout_ms) = 0;
    // Reads `frames` interleaved 16-bit frames: the frames read, -EPIPE on an overrun, or an error
    // (-ENODEV once the device is unplugged).
    virtual long read(void *buf, unsigned long frames) = 0;
    // ALSA's text for an error code.
    virtual const char *error_text(int err) = 0;
    virtual void close() = 0;
};

using odj_usb_capture_source_ptr = std::unique_ptr<odj_usb_capture_source>;

// The real source over libasound.
odj_usb_capture_source_ptr odj_new_alsa_capture_source();

// What the node opens: tests install a factory of fakes (odj_pipeline_test_hooks.h; null: the real
// source).
using odj_usb_capture_source_factory_t = odj_usb_capture_source_ptr (*)();
odj_usb_capture_source_ptr odj_usb_new_capture_source();

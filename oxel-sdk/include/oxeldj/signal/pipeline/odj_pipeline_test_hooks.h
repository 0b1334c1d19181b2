// What tests put in place of the pipeline area's threads and devices. Programs leave these alone;
// odj_pipeline_reset_for_test puts the defaults back.
#pragma once

#include <atomic>

#include "oxeldj/signal/pipeline/node/audio/io/odj_io_analog_node.h"
#include "oxeldj/signal/pipeline/node/audio/io/odj_usb_capture_source.h"
#include "oxeldj/signal/pipeline/node/audio/odj_audio_record_node.h"
#include "oxeldj/system/odj_thread.h"

// Each field is set by a test while none of the area's threads runs, and read by the area.
struct odj_pipeline_test_hooks_t {
    // How the record node's processing thread starts; null starts none (a test steps it with
    // odj_audio_record_thread_step). A launcher returns 0 when the thread runs.
    std::atomic<odj_audio_record_thread_launcher_t> record_thread_launcher{odj_thread_launch_record_cycle};
    // How the analog I/O node's run starts its cycle thread; null starts none (a test runs the
    // cycles with odj_io_analog_cycle_step).
    std::atomic<odj_io_analog_thread_launcher_t> analog_thread_launcher{odj_thread_launch_audio_buf_cycle};
    // What the USB I/O node opens: a factory of fakes; null: the real source over libasound.
    std::atomic<odj_usb_capture_source_factory_t> usb_capture_source_factory{nullptr};
};

odj_pipeline_test_hooks_t &odj_pipeline_test_hooks();

// Puts the area's state and these hooks back to their start-up values; only between tests, while
// none of the area's threads runs.
void odj_pipeline_reset_for_test();

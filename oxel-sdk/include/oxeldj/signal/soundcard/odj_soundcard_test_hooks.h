// What tests put in place of the mixer's admin thread and of where its control events go. Programs
// leave these alone; odj_soundcard_reset_for_test puts the defaults back.
#pragma once

#include <atomic>

#include "oxeldj/signal/soundcard/odj_soundcard.h"
#include "oxeldj/signal/soundcard/odj_soundcard_lifecycle.h"
#include "oxeldj/system/odj_thread.h"

// Each field is set by a test while none of the area's threads runs, and read by the area.
struct odj_soundcard_test_hooks_t {
    // Where the mixer-wide control events go while the mixer is RUNNING.
    std::atomic<odj_soundcard_deck_event_sink_t> deck_event_sink{odj_soundcard_handle_deck_event};
    // How start-up starts the USB admin thread; null starts none.
    std::atomic<odj_soundcard_thread_launcher_t> admin_launcher{odj_thread_launch_usb_audio_admin_cycle};
};

odj_soundcard_test_hooks_t &odj_soundcard_test_hooks();

// What tests put in place of the USB area's threads and of its ALSA enumeration. Programs leave
// these alone; odj_usb_reset_for_test puts the defaults back.
#pragma once

#include <atomic>

#include "oxeldj/system/usb/odj_usb.h"
#include "oxeldj/system/usb/odj_usb_device.h"
#include "oxeldj/system/usb/odj_usb_driver.h"

// Each field is set by a test while none of the area's threads runs, and read by the area.
struct odj_usb_test_hooks_t {
    // How the manager's thread starts (odj_usb_launch_state_thread); null starts none.
    std::atomic<odj_usb_thread_launcher_t> thread_launcher{odj_usb_state_thread_start};
    // How a serial shell's thread starts (odj_usb_shell_launch); null starts none.
    std::atomic<odj_usb_shell_launcher_t> shell_launcher{odj_usb_shell_start_detached};
    // The scan's ALSA enumeration; null: the real one (odj_usb_alsa_enumerate).
    std::atomic<odj_usb_alsa_enumerator_t> alsa_enumerator{nullptr};
};

odj_usb_test_hooks_t &odj_usb_test_hooks();

// The attached-device lists made and not yet freed (published, held, or waiting for the next
// rebuild to be freed).
int odj_usb_kept_list_count();

// The earlier generation's drives for the file browser's device menu: the attached mass-storage
// devices with their mount paths, rebuilt from the kernel's device list at each look, and a change
// seen whenever that list's length changes while the USB service keeps the port a host.
// UI thread only.
#pragma once

#include "oxeldj/ui/screen/odj_usb_screen_sources.h"

namespace odj_gen2 {

// The attached drives now, newest first (the port's attached list, rebuilt).
const odj_usb_device_t *odj_browser_gen2_drives();
// True when the port is a host and its device list changed since the last look.
bool odj_browser_gen2_take_drives_update();

// Puts these two in the file browser's place for the USB manager.
void odj_browser_drive_source_register();

}  // namespace odj_gen2

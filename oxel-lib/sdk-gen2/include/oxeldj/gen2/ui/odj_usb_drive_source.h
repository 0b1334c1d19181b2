// The earlier generation's port for the USB drive view. The USB service outside the program owns
// the port, so the view follows the status the service publishes, through a reader of its own: the
// drive is offered once the service reports gadget mode with mass storage and a finished switch,
// and an error once it reports a failed one. Whether a computer is plugged in comes from the port
// partner poll, which runs while a drive view is open. The view asks for device mode through the
// request file; its exit first flushes the drive's backing file and stops the poll.
// UI thread only.
#pragma once

#include "oxeldj/ui/screen/odj_usb_screen_sources.h"

namespace odj_gen2 {

inline constexpr const char *ODJ_USB_MSD_LUN_FILE =
    "/sys/kernel/config/usb_gadget/g1/functions/mass_storage.0/lun.0/file";

// A drive view opened: a reader of the status from now on, and the partner poll started.
void odj_usb_drive_source_open();
// The drive view is gone: the partner poll stopped.
void odj_usb_drive_source_close();
// Where the port stands by the status the service published last.
odj_usb_drive_port_state_t odj_usb_drive_source_state();
// Gadget mode with the serial shell alone; false when the request file cannot be written.
bool odj_usb_drive_source_request_device_mode();
// The drive view's exit in this generation: says so, flushes the mass-storage function's backing
// file attribute and stops the partner poll.
void _handle_exit();

// Puts this port in the drive view's place for the USB manager.
void odj_usb_drive_source_register();

}  // namespace odj_gen2

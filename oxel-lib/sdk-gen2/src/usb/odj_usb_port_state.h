// The port poll's and the attached list's process state, as the front end's test reset reaches it.
#pragma once

namespace odj_gen2 {

// The name the poll thread carries (tests count the threads that bear it).
inline constexpr const char *ODJ_USB_PARTNER_POLL_THREAD_NAME = "usb-partner";

// Tests: stops and joins the poll thread, clears its flags, frees the attached records, forgets the
// host list's line count and closes the device database.
void odj_usb_port_reset_for_test();

}  // namespace odj_gen2

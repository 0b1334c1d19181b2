// The status board's own reset, for the front end's test reset.
#pragma once

namespace odj_gen2 {

// Frees the board; odj_usb_status is null again. Only while nothing reads or publishes.
void odj_usb_status_reset_for_test();

}  // namespace odj_gen2

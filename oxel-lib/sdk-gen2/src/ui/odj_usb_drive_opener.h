// Opens the SDK's USB drive view from this generation's pages. Kept apart because the drive view's
// header brings the USB manager's types, which name their modes like this generation's with other
// numbers: no file of these pages sees both.
#pragma once

#include "oxeldj/ui/toolkit/odj_view.h"

namespace odj_gen2 {

// Pushes a new USB drive view on `parent` (animated); false when it cannot be made.
bool odj_usb_push_drive_view(odj_view_t *parent);

}  // namespace odj_gen2

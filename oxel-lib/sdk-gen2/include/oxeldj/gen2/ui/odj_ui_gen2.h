// The earlier generation's sources for the UI's screens that follow the USB port: the file
// browser's drives and the USB drive view's port. Main thread, before the UI starts.
#pragma once

namespace odj_gen2 {

void odj_ui_gen2_register();

}  // namespace odj_gen2

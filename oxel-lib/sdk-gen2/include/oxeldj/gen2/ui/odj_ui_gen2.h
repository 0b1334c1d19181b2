// The earlier generation's part of the UI: the sources of the screens that follow the USB port
// (the file browser's drives, the USB drive view's port) and the settings panel's rows. Main
// thread, before the UI starts.
#pragma once

namespace odj_gen2 {

void odj_ui_gen2_register();

}  // namespace odj_gen2

// What the tests see of the front end's watcher.
#pragma once

namespace odj_gen2 {

// The name the watcher thread carries (tests count the threads that bear it).
inline constexpr const char *ODJ_USB_FRONTEND_WATCHER_THREAD_NAME = "usb-frontend";

}  // namespace odj_gen2

/*
 * Passes the screen capture straight on to the SDK's own function.
 */
#include "oxeldj/gen1/ui/odj_screen_cap.h"

#include "oxeldj/ui/odj_screencap.h"

namespace odj_gen1 {

void odj_write_screen_cap() { odj_save_uuid_screencap(); }

}  // namespace odj_gen1

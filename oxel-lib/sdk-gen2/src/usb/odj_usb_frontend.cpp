// The front end's start-up and its watcher: the status file is read at start-up and again after
// every rewrite, each time published whole on the status board.
#include "oxeldj/gen2/usb/odj_usb_frontend.h"

#include "usb/odj_usb_port_state.h"
#include "usb/odj_usb_status_board.h"

namespace odj_gen2 {

void odj_usb_gen2_reset_for_test() {
    odj_usb_port_reset_for_test();
    odj_usb_status_reset_for_test();
}

}  // namespace odj_gen2

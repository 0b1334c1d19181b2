// The launcher's maintenance menu, the first menu of its menu stack: the way into the installed
// applications, the USB port put straight into gadget mode, the stored USB status and the
// databases started over, the hardware test tool and a reboot. UI thread only.
#pragma once

#include "oxeldj/system/usb/odj_usb.h"
#include "oxeldj/ui/toolkit/odj_view.h"

// The root menu, its entries built at its first draw.
odj_view_t *new_root_menu();

// The USB record of the launcher's own gadget entries, or null before one of them was chosen. It
// is never published as the process's record: no manager thread runs here to take a request.
const odj_usb_state_t *config_gadget_usb_record();

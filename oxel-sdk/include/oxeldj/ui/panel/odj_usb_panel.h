// The USB panel: the panel deck's fourth panel. It shows the USB port's mode, switches it between
// host and gadget, lists the devices attached in host mode, shows the gadget's functions with drive
// mode and a way to turn the port off, and reports a failed switch with a way back to offline.
// Every change is a request to the USB manager, carried out on its thread; the panel follows the
// manager's shared record, which it reads with atomic loads and writes only through
// odj_usb_request_mode and by clearing the update flags it consumes. UI thread only.
#pragma once

#include "oxeldj/system/usb/odj_usb_device.h"
#include "oxeldj/ui/panel/odj_ui_panel.h"

typedef struct {
    odj_panel_page_state_t page;
    bool mode_switch_running;           // a switch was asked for and is not over yet
    odj_view_t *usb_drive_mode_dialog;  // the drive view while it is open
    int host_poll_counter;              // frames until the next look for new host devices
    // The attached-device list the device rows point into, held until they go.
    const odj_usb_attached_devices_t *shown_devices;
} odj_usb_panel_state_t;

// The panel: a modal view with the settings panels' control map, a menu headed "Settings" whose
// back action retracts the deck, and the title overlay "USB". NULL when it cannot be made.
odj_view_t *odj_new_usb_panel();
// The panel's state, or NULL for another view.
odj_usb_panel_state_t *odj_usb_panel_state(odj_view_t *panel);

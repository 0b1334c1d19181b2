// The earlier generation's "USB Status" page: the USB port as the outside service reports it, in
// one of its layouts (device, host, offline, reboot required), with toggles for the gadget's
// functions and the mode switches, some of which restart the console. UI thread only.
//
// The page keeps a copy of the status of its own, taken through a reader of its own: it learns of
// every rewrite of the status file however many other readers there are, and a toggle changes only
// its copy, never the shared status. A request the service could not be handed (the request file
// not writable) puts the copy back and leaves the page as it was.
//
// The page is pushed on a view (its parent): the settings panel, or the root view when the device
// settings menu opens it. It closes itself on that view and shows its dialogs there.
#pragma once

#include <cstdint>

#include "oxeldj/gen2/usb/odj_usb_frontend.h"
#include "oxeldj/ui/panel/odj_ui_panel.h"

namespace odj_gen2 {

// The layouts, each with a draw of its own.
typedef enum {
    ODJ_USB_STATUS_VIEW_DEVICE = 0,
    ODJ_USB_STATUS_VIEW_DEVICE_PROCESSING = 1,
    ODJ_USB_STATUS_VIEW_DEVICE_ERROR = 2,
    ODJ_USB_STATUS_VIEW_HOST = 3,
    ODJ_USB_STATUS_VIEW_OFFLINE = 4,
    ODJ_USB_STATUS_VIEW_REBOOT = 5,
} odj_usb_status_view_layout_t;

typedef struct {
    // The common page fields: page.menu is the page's menu and page.needs_layout_update its layout
    // flag. The settings panel closes every page it pushed through these fields.
    odj_panel_page_state_t page;
    odj_view_fn handle_usb_status_exit;  // not used
    bool has_partner;                    // a USB-C partner at the last look
    bool has_partner_update;             // the partner came or went since the last layout
    int32_t devices_line_count;          // lines of the host's device list at the last count
    int32_t frame_counter;               // frames since the last partner look or line count
    odj_usb_status_reader_t reader;      // the rewrites of the status this page has taken
    odj_usb_status_t status;             // the page's own copy of the status
    odj_view_t *parent;                  // the view the page was pushed on
} odj_usb_status_view_state_t;

// Prints "odj_new_usb_status_view"; the page for the settings panel, its first layout chosen by
// the status: reboot when a reboot is required, else device for GADGET, host for HOST, offline for
// any other mode. NULL when out of memory.
odj_view_t *odj_new_usb_status_view();
// The same page for another parent view (the root view).
odj_view_t *odj_new_usb_status_view_on(odj_view_t *parent);
// The page's state, or NULL for another view.
odj_usb_status_view_state_t *odj_usb_status_view_state(odj_view_t *view);
// The layout the page draws now.
odj_usb_status_view_layout_t odj_usb_status_view_layout(odj_view_t *view);

}  // namespace odj_gen2

// USB drive view: the "Transfer Mode" dialog shown while the music storage is offered to a computer
// as a USB drive. Its owner asks the USB manager for gadget mode with mass storage and pushes it;
// the view follows the switch, shows whether a computer is connected, offers "Exit", switches the
// port back to a plain device when the performer exits or the computer ejects the drive, and
// closes itself and calls its owner back once the port has left mass storage. It only reads the
// manager's shared record and, when the switch is idle, posts a request; or, where a generation
// registered a port of its own (odj_usb_screen_sources.h), follows and asks that. UI thread only.
#pragma once

#include <cstdint>

#include "oxeldj/system/usb/odj_usb.h"
#include "oxeldj/ui/screen/odj_usb_screen_sources.h"
#include "oxeldj/ui/toolkit/odj_view.h"

typedef enum {
    ODJ_USB_DRIVE_VIEW_MODE_ENABLE = 0,   // waiting for the switch to drive mode
    ODJ_USB_DRIVE_VIEW_MODE_DISABLE = 1,  // switching back to device mode
    ODJ_USB_DRIVE_VIEW_MODE_ACTIVE = 2,   // the drive is offered
    ODJ_USB_DRIVE_VIEW_MODE_ERROR = 3,
    ODJ_USB_DRIVE_VIEW_MODE_EXIT = 4,  // closes on the next draw
    ODJ_USB_DRIVE_VIEW_MODE_DONE = 5,
} odj_usb_drive_view_mode_t;

typedef void (*odj_usb_drive_view_exit_fn)(void);

typedef struct {
    odj_view_t *menu_view;
    odj_usb_drive_view_mode_t mode;
    bool needs_layout_update;
    odj_usb_gadget_config_t prev_config;  // the gadget at construction, with `shell`; for the owner
    int32_t sync_counter;                 // unused
    odj_view_t *parent_view;
    odj_usb_drive_view_exit_fn exit_cb;  // called once, when the view closes; may be NULL
    // A device-mode request waiting for the switch to be idle; the view leaves DISABLE only once
    // it has been posted and carried out.
    bool has_pending_request;
    // The port a generation registered when the view was made, followed in place of the USB
    // manager's record for the view's life; null: the manager's.
    const odj_usb_drive_port_t *port;
} odj_usb_drive_view_state_t;

// The dialog at (15, 66), below the display until its show animation brings it up, in ENABLE with
// its layout due; the owner pushes it on `parent`. NULL when it cannot be made.
odj_view_t *odj_new_usb_drive_view(odj_view_t *parent, odj_usb_drive_view_exit_fn exit_cb);
// The drive view's state, or NULL for another view.
odj_usb_drive_view_state_t *odj_usb_drive_view_state(odj_view_t *view);
// The state the exit button acts on: the last drive view made, NULL once it is freed.
odj_usb_drive_view_state_t *odj_usb_drive_view_current_state();

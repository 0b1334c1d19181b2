// Where the screens that follow the USB port learn about it, when a generation puts something else
// in place of the USB manager: the file browser's device menu (its drives and whether their list
// changed) and the USB drive view (whether the drive is offered, whether a computer is plugged in,
// how device mode is asked for). A generation registers a record of functions once at start; a
// screen made from then on keeps the record for its life. Nothing registered: both read the USB
// manager's record as they always have.
//
// This header names none of the manager's USB types, so a generation with USB types of its own
// may include it.
//
// Threads: registered on the main thread before the UI starts; every function runs on the UI
// thread.
#pragma once

#include "oxeldj/system/usb/odj_usb_device.h"

// ---- the file browser's device menu -------------------------------------------------------------
typedef struct {
    // The attached devices now, newest first (the source's own list, which stays valid until the
    // next call); null for none. The menu shows those that are mounted drives.
    const odj_usb_device_t *(*devices)(void);
    // True once after the list changed (the change is taken).
    bool (*take_update)(void);
} odj_browser_drive_source_t;

// Registers `source` (static storage; null: the USB manager again).
void odj_browser_set_drive_source(const odj_browser_drive_source_t *source);
// The registered source, or null.
const odj_browser_drive_source_t *odj_browser_drive_source();

// ---- the USB drive view's port ------------------------------------------------------------------
// Where the port stands, as the drive view needs it.
typedef enum {
    ODJ_USB_DRIVE_PORT_SWITCHING = 0,  // a switch is under way: wait
    ODJ_USB_DRIVE_PORT_DRIVE = 1,      // the music storage is offered as a drive
    ODJ_USB_DRIVE_PORT_NO_DRIVE = 2,   // the port is settled and offers no drive
    ODJ_USB_DRIVE_PORT_ERROR = 3,      // the last switch failed
} odj_usb_drive_port_state_t;

typedef struct {
    // A drive view was made: the source starts following the port (it may start threads).
    void (*open)(void);
    // The drive view is gone: the source stops what open started.
    void (*close)(void);
    odj_usb_drive_port_state_t (*state)(void);
    // Whether a computer is plugged into the port.
    bool (*has_partner)(void);
    // True once after the computer came or went (the change is taken).
    bool (*take_partner_update)(void);
    // Asks for a plain device (gadget mode with the serial shell alone); false when the request
    // could not be made at all.
    bool (*request_device_mode)(void);
    // The exit button's own steps, before the view switches the port back.
    void (*exit)(void);
} odj_usb_drive_port_t;

// Registers `port` (static storage; null: the USB manager again).
void odj_usb_drive_view_set_port(const odj_usb_drive_port_t *port);
// The registered port, or null.
const odj_usb_drive_port_t *odj_usb_drive_view_port();

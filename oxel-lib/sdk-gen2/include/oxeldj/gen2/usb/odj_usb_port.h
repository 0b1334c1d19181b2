// The earlier generation's look at the USB port from the program's side while the outside service
// owns it: whether a USB-C port partner (a computer) is plugged in, polled once a second on a
// thread of its own; whether the host's device list changed; and the attached devices, parsed from
// the kernel's device list by the USB manager's parser, matched to this generation's device
// database and, for a drive, given its mount path. Partner and line count read /sys/class/typec and
// the debugfs list directly: nothing here forks a shell on the UI thread.
#pragma once

#include "oxeldj/system/odj_error.h"
#include "oxeldj/system/usb/odj_usb_device.h"
#include "oxeldj/system/usb/odj_usb_driver.h"

namespace odj_gen2 {

// The type-C class folder and the kernel's device list are the USB driver's ODJ_USB_TYPEC_DIR and
// ODJ_USB_DEVICES_FILE; the partner check is its odj_usb_port_has_partner().
inline constexpr const char *ODJ_USB_GEN2_DEVICE_DB_PATH = "/etc/oxel_data/device.db";

// Device kinds the attached list can be asked for.
typedef enum {
    ODJ_USB_TYPE_ANY = 0,
    ODJ_USB_TYPE_AUDIO = 1,
    ODJ_USB_TYPE_HID = 2,
    ODJ_USB_TYPE_MSD = 4,
} odj_usb_device_type_t;

// The attached devices, newest first. The records live as long as the process.
typedef struct {
    odj_usb_device_t *devices;
    int count;
} odj_usb_attached_list_t;

// ---- the port partner ---------------------------------------------------------------------------
// Starts the poll thread (a poll already running is asked to stop and is joined first: one poll
// thread at a time); ODJ_ERROR_OKAY.
odj_error_type_t odj_usb_start_port_partner_poll();
// Asks the poll to stop; it ends after its current sleep. ODJ_ERROR_OKAY.
odj_error_type_t odj_usb_stop_port_partner_poll();
// Whether a partner was present at the last poll; false when polling never started.
bool odj_usb_has_port_partner();
// True once after the partner came or went (the update is taken); false when polling never started.
bool odj_usb_has_port_partner_update();
// One poll: looks for a partner now and records a change. The poll thread's body.
void odj_usb_port_partner_poll_step();

// ---- the host's device list ---------------------------------------------------------------------
// Lines of the kernel's device list now; 0, with "couldn't open usb devices", when unreadable.
int odj_usb_count_devices_lines();
// True when that count differs from the one the status keeps, which then becomes the new one.
bool odj_usb_host_has_devices_update();

// Rebuilds the attached list from the kernel's device list, keeping the devices of `kind`.
const odj_usb_attached_list_t *odj_usb_get_attached_devices(odj_usb_device_type_t kind);
// Empties the list (the records stay).
void _odj_usb_clear_attached_devices();
// A new entity id: a random UUID in lower-case hex without hyphens, 32 characters; the caller
// frees it with free().
char *odj_usb_device_get_uuid();
// Fills a drive's mount path: the mount point of a mounted /dev/sda source whose own udev short
// serial (udevadm asked about that source) is the drive's serial; every line udev answers is
// printed. Commands run from argument lists. ODJ_ERROR_SYS_ERROR when findmnt cannot run, or
// udevadm at the first source it cannot run for (the sources after it are not asked).
odj_error_type_t odj_usb_msd_device_set_mount_path(odj_usb_device_t *device);

}  // namespace odj_gen2

#include "oxeldj/gen2/ui/odj_usb_drive_source.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "oxeldj/gen2/usb/odj_usb_frontend.h"
#include "oxeldj/gen2/usb/odj_usb_port.h"
#include "oxeldj/platform/odj_platform.h"
#include "oxeldj/system/odj_unique_fd.h"

namespace odj_gen2 {

namespace usb_drive_source {
namespace {

// UI thread: the status as the open drive view has taken it.
odj_usb_status_reader_t reader{};

bool offers_drive(const odj_usb_status_t &s) { return s.mode == ODJ_USB_MODE_GADGET && s.gadget_config.mass_storage; }

bool switch_failed(const odj_usb_status_t &s) { return s.switch_state >= ODJ_USB_SUBMODE_SWITCH_ERROR; }

const odj_usb_drive_port_t kPort = {
    odj_usb_drive_source_open,
    odj_usb_drive_source_close,
    odj_usb_drive_source_state,
    odj_usb_has_port_partner,
    odj_usb_has_port_partner_update,
    odj_usb_drive_source_request_device_mode,
    _handle_exit,
};

}  // namespace
}  // namespace usb_drive_source

void odj_usb_drive_source_open() {
    usb_drive_source::reader = odj_usb_status_new_reader();
    (void)odj_usb_start_port_partner_poll();
}

void odj_usb_drive_source_close() { (void)odj_usb_stop_port_partner_poll(); }

// A drive is settled only once the switch that made it finished; until the service reports the
// drive gone, a computer may still be writing to it.
odj_usb_drive_port_state_t odj_usb_drive_source_state() {
    const odj_usb_status_t s = odj_usb_status_take(&usb_drive_source::reader);
    if (usb_drive_source::switch_failed(s)) return ODJ_USB_DRIVE_PORT_ERROR;
    if (usb_drive_source::offers_drive(s))
        return s.switch_state == ODJ_USB_SUBMODE_SWITCH_SUCCESS ? ODJ_USB_DRIVE_PORT_DRIVE
                                                                : ODJ_USB_DRIVE_PORT_SWITCHING;
    return s.switch_state == ODJ_USB_SUBMODE_SWITCH_RUNNING ? ODJ_USB_DRIVE_PORT_SWITCHING
                                                            : ODJ_USB_DRIVE_PORT_NO_DRIVE;
}

// The submode is named, not left for the writer to derive: only then does a port already in that
// mode count as done (nothing written, nothing waited for).
bool odj_usb_drive_source_request_device_mode() {
    odj_usb_mode_request_t request{};
    request.mode = ODJ_USB_MODE_GADGET;
    request.gadget_config.shell = true;
    request.submode = odj_usb_submode_for_gadget_config(&request.gadget_config);
    return odj_usb_request_mode_switch(&request) != ODJ_ERROR_BAD_COMMAND;
}

// The computer may have left writes in the drive's cache: syncing the backing file attribute
// pushes them out before the function goes.
void _handle_exit() {
    std::puts("_drive view handle_exit");
    const std::string lun_file = odj_path(ODJ_USB_MSD_LUN_FILE);
    const odj_unique_fd file(::open(lun_file.c_str(), O_RDONLY | O_CLOEXEC));
    if (file.valid()) (void)::fsync(file.get());
    (void)odj_usb_stop_port_partner_poll();
}

void odj_usb_drive_source_register() { odj_usb_drive_view_set_port(&usb_drive_source::kPort); }

}  // namespace odj_gen2

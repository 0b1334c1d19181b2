#include "oxeldj/gen2/ui/odj_browser_drive_source.h"

#include "oxeldj/gen2/usb/odj_usb_frontend.h"
#include "oxeldj/gen2/usb/odj_usb_port.h"

namespace odj_gen2 {

namespace browser_drive_source {
namespace {

const odj_browser_drive_source_t kSource = {odj_browser_gen2_drives, odj_browser_gen2_take_drives_update};

}  // namespace
}  // namespace browser_drive_source

const odj_usb_device_t *odj_browser_gen2_drives() {
    const odj_usb_attached_list_t *list = odj_usb_get_attached_devices(ODJ_USB_TYPE_MSD);
    return list ? list->devices : nullptr;
}

// The line count is kept only while the port is a host: a gadget's list says nothing of drives.
bool odj_browser_gen2_take_drives_update() {
    return odj_usb_status_read().mode == ODJ_USB_MODE_HOST && odj_usb_host_has_devices_update();
}

void odj_browser_drive_source_register() { odj_browser_set_drive_source(&browser_drive_source::kSource); }

}  // namespace odj_gen2

/*
 * Refuses a null parent before making the drive view, so no view is made without a place to go.
 */
#include "ui/odj_usb_drive_opener.h"

#include "oxeldj/ui/screen/odj_usb_drive_view.h"

namespace odj_gen2 {

bool odj_usb_push_drive_view(odj_view_t *parent) {
    if (!parent) return false;
    odj_view_t *drive = odj_new_usb_drive_view(parent, nullptr);
    if (!drive) return false;
    odj_push_subview(parent, drive, true);
    return true;
}

}  // namespace odj_gen2

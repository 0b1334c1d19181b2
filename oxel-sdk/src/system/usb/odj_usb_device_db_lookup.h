// The scan's way into the device database (private to the USB area).
#pragma once

#include "oxeldj/system/usb/odj_usb_device.h"

// The known record of the device with this digest, else a new record with a fresh entity id. The
// module's connection is held for the look-up, so a reset on another thread cannot close it midway.
odj_usb_device_ptr odj_usb_device_record_for_hash(const char *hash, const char *vendor, const char *product_id,
                                                  const char *manufacturer, const char *product, const char *serial,
                                                  const char *name_user);

/*
 * Runs this generation's UI registrations in one call: the two drive sources first, then the
 * settings panel's rows.
 */
#include "oxeldj/gen2/ui/odj_ui_gen2.h"

#include "oxeldj/gen2/ui/odj_browser_drive_source.h"
#include "oxeldj/gen2/ui/odj_settings_panel_rows.h"
#include "oxeldj/gen2/ui/odj_usb_drive_source.h"

namespace odj_gen2 {

void odj_ui_gen2_register() {
    odj_browser_drive_source_register();
    odj_usb_drive_source_register();
    odj_settings_panel_gen2_register();
}

}  // namespace odj_gen2

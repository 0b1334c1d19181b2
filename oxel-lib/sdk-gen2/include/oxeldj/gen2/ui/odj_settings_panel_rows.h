// The earlier generation's rows of the settings panel's root: "UI", "USB", "Software" and
// "Developer". UI thread only.
#pragma once

namespace odj_gen2 {

// Gives the settings panel these rows; before the panel is made.
void odj_settings_panel_gen2_register();

}  // namespace odj_gen2

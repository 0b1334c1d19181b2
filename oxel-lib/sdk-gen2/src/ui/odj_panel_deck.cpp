#include "oxeldj/gen2/ui/odj_panel_deck.h"

#include "oxeldj/ui/panel/odj_recording_panel.h"
#include "oxeldj/ui/panel/odj_settings_panel.h"
#include "oxeldj/ui/panel/odj_soundcard_view.h"
#include "oxeldj/ui/panel/odj_ui_panel.h"
#include "oxeldj/ui/widget/odj_widget.h"

namespace odj_gen2 {

void odj_panel_deck_install() {
    odj_ui_panel_set_builder(ODJ_UI_PANEL_BUILDER_RECORDING, odj_new_recording_panel);
    odj_ui_panel_set_builder(ODJ_UI_PANEL_BUILDER_SOUNDCARD, odj_new_soundcard_view);
    odj_ui_panel_set_builder(ODJ_UI_PANEL_BUILDER_SETTINGS, odj_new_settings_panel);
    odj_ui_panel_install_hooks();
    // With the widgets' hooks come the screen capture's (the view stack saves an armed capture
    // through it) and the mixer's change and clip hooks, which the two meters follow.
    odj_ui_widget_install_hooks();
}

}  // namespace odj_gen2

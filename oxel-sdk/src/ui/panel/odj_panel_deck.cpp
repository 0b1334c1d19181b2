/*
 * Connects the concrete panels to the generic panel code: each builder slot gets the function that
 * makes its panel, then the panel and widget hooks are installed. The functions are handed over as
 * pointers and not called here, so installing the deck does not itself construct a panel.
 */
#include "oxeldj/ui/panel/odj_panel_deck.h"

#include "oxeldj/ui/panel/odj_assist_panel.h"
#include "oxeldj/ui/panel/odj_browser_panel.h"
#include "oxeldj/ui/panel/odj_recording_panel.h"
#include "oxeldj/ui/panel/odj_settings_panel.h"
#include "oxeldj/ui/panel/odj_soundcard_view.h"
#include "oxeldj/ui/panel/odj_ui_panel.h"
#include "oxeldj/ui/panel/odj_usb_panel.h"
#include "oxeldj/ui/widget/odj_widget.h"

void odj_panel_deck_install() {
    odj_ui_panel_set_builder(ODJ_UI_PANEL_BUILDER_RECORDING, odj_new_recording_panel);
    odj_ui_panel_set_builder(ODJ_UI_PANEL_BUILDER_SOUNDCARD, odj_new_soundcard_view);
    odj_ui_panel_set_builder(ODJ_UI_PANEL_BUILDER_BROWSER, odj_new_browser_panel);
    odj_ui_panel_set_builder(ODJ_UI_PANEL_BUILDER_USB, odj_new_usb_panel);
    odj_ui_panel_set_builder(ODJ_UI_PANEL_BUILDER_SETTINGS, odj_new_settings_panel);
    odj_ui_panel_set_builder(ODJ_UI_PANEL_BUILDER_ASSIST, odj_new_assist_panel);
    odj_ui_panel_install_hooks();
    odj_ui_widget_install_hooks();
}

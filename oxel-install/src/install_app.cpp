/*
 * Brings up the UI, the controls and the mixer, puts the install view over the launch screen and
 * then runs the UI one frame at a time. The UI state has to be made before the install view, which
 * is not built without it and which starts the install as it is built. The quit handler only sets
 * a flag while the install runs; the view's draw step acts on it later.
 */
#include "install_app.h"

#include <cstdio>

#include "install_ui_state.h"
#include "install_view.h"
#include "oxeldj/signal/soundcard/odj_soundcard_lifecycle.h"
#include "oxeldj/ui/asset/odj_ui_assets.h"
#include "oxeldj/ui/odj_ui.h"
#include "oxeldj/ui/panel/odj_panel_deck.h"
#include "oxeldj/ui/toolkit/odj_launch_view.h"
#include "oxeldj/ui/toolkit/odj_view_stack.h"

namespace install_app {
namespace {

constexpr int kQuitSlot = 0;
constexpr uint64_t kFrameNanos = 8'000'000;

void say(const char *line) {
    std::fputs(line, stdout);
    std::fflush(stdout);
}

}  // namespace
}  // namespace install_app

void install_quit_handler(odj_control_event_t *) {
    install_app::say("out button long press\n");
    install_app::say("quiting oxel-config\n");
    if (ui_state && ui_state->phase == UI_PHASE_IN_PROGRESS) {
        // Cutting the install between two files would leave the application half replaced.
        install_app::say("quitting once the install has finished\n");
        ui_state->quit_when_finished = true;
        return;
    }
    install_quit();
}

void install_app_start() {
    // The UI start-up builds the panel deck and the widgets from what is installed here.
    odj_panel_deck_install();
    odj_ui_init();
    (void)odj_controls_init();
    // A mixer that fails to start is reported, and the install goes ahead without it.
    if (odj_soundcard_init(nullptr) != ODJ_ERROR_OKAY) install_app::say("the mixer did not start\n");

    install_app::say("\n\n START OXEL-CONFIG \n\n");
    install_new_ui_state();
    (void)odj_push_launch_view(ODJ_UI_ASSET_DOT_BG, {0, 0});
    if (odj_view_t *view = new_install_view()) odj_push_subview(odj_root_view(), view, true);
    (void)odj_register_special_control_handler(install_app::kQuitSlot, ODJ_UI_CONTROL_OUT_PRESS_2,
                                               install_quit_handler);
}

uint64_t install_app_frame() {
    odj_ui_update();
    return install_app::kFrameNanos;
}

#include "config_app.h"

#include <cstdio>

#include "config_root_menu.h"
#include "config_ui_state.h"
#include "oxeldj/controls/odj_control_map.h"
#include "oxeldj/platform/odj_platform.h"
#include "oxeldj/signal/soundcard/odj_soundcard_lifecycle.h"
#include "oxeldj/system/installer/odj_installer.h"
#include "oxeldj/system/odj_log.h"
#include "oxeldj/system/odj_settings.h"
#include "oxeldj/ui/asset/odj_ui_assets.h"
#include "oxeldj/ui/menu/odj_menu_stack.h"
#include "oxeldj/ui/odj_screencap.h"
#include "oxeldj/ui/odj_ui.h"
#include "oxeldj/ui/panel/odj_panel_deck.h"
#include "oxeldj/ui/toolkit/odj_launch_view.h"
#include "oxeldj/ui/toolkit/odj_view_stack.h"

namespace config_app {
namespace {

// The special handlers' slots.
constexpr int kScreenshotSlot = 0;
constexpr int kQuitSlot = 1;
constexpr odj_point_t kAppSpriteAt{7, 8};

void say(const char *line) {
    std::fputs(line, stdout);
    std::fflush(stdout);
}

}  // namespace
}  // namespace config_app

void config_screenshot_handler(odj_control_event_t *) {
    config_app::say("out button shift release\n");
    odj_capture_screen();
}

void config_quit_handler(odj_control_event_t *) {
    config_app::say("out button shift long press\n");
    config_app::say("quiting oxel-config\n");
    odj_soundcard_finish_take_before_exit();
    odj_ui_deinit();
    odj_exit(0);
}

void config_app_show() {
    using namespace config_app;
    say("\n\n START OXEL-CONFIG \n\n");
    ui_state_t *state = config_new_ui_state();

    (void)odj_push_launch_view(ODJ_UI_ADDET_APP_CFG, kAppSpriteAt);
    // No retract callback: the launcher has nothing beneath its menus to hand the controls to.
    state->menu_stack = odj_new_menu_stack(odj_screen_rect(), nullptr, nullptr);
    if (state->menu_stack) {
        odj_push_subview(odj_root_view(), state->menu_stack, false);
        if (odj_view_t *root = new_root_menu()) odj_push_subview(state->menu_stack, root, true);
    }

    (void)odj_register_special_control_handler(kScreenshotSlot, ODJ_UI_CONTROL_OUT_RELEASE_1,
                                               config_screenshot_handler);
    (void)odj_register_special_control_handler(kQuitSlot, ODJ_UI_CONTROL_OUT_PRESS_3, config_quit_handler);
}

void config_app_start() {
    // The console comes back here after every install, and every application falls back on this
    // one: an install a power loss cut short is undone before anything lists or starts applications.
    if (!odj_installer_finish_interrupted_commits()) config_app::say("an install cut short is left unfinished\n");
    if (odj_settings_init() != ODJ_ERROR_OKAY) config_app::say("settings database unusable: defaults in use\n");
    odj_log_init();
    // The UI start-up builds the panel deck and the widgets from what is installed here.
    odj_panel_deck_install();
    odj_ui_init();
    (void)odj_controls_init();
    if (odj_soundcard_init(nullptr) != ODJ_ERROR_OKAY) config_app::say("the mixer did not start\n");
    config_app_show();
}

uint64_t config_app_frame() {
    odj_ui_update();
    return CONFIG_APP_FRAME_NS;
}

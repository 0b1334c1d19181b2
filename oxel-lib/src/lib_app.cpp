#include "lib_app.h"

#include <cstdio>

#include "app/lib_ui_state.h"
#include "editors/lib_song_edit.h"
#include "library/lib_menus.h"
#include "oxeldj/gen2/odj_gen2.h"
#include "oxeldj/gen2/ui/odj_panel_deck.h"
#include "oxeldj/gen2/usb/odj_usb_frontend.h"
#include "oxeldj/library/odj_library_db.h"
#include "oxeldj/library/odj_library_library.h"
#include "oxeldj/platform/odj_platform.h"
#include "oxeldj/signal/deck/odj_deck_manager.h"
#include "oxeldj/signal/soundcard/odj_soundcard_lifecycle.h"
#include "oxeldj/system/odj_settings.h"
#include "oxeldj/system/registry/odj_registry.h"
#include "oxeldj/ui/asset/odj_ui_assets.h"
#include "oxeldj/ui/menu/odj_menu_stack.h"
#include "oxeldj/ui/odj_debug.h"
#include "oxeldj/ui/odj_screencap.h"
#include "oxeldj/ui/odj_ui.h"
#include "oxeldj/ui/toolkit/odj_asset_view.h"
#include "oxeldj/ui/toolkit/odj_view_stack.h"

namespace lib_app {
namespace {

// The special handlers' slots.
constexpr int kScreenshotSlot = 0;
constexpr int kQuitSlot = 1;
constexpr odj_point_t kAppIconAt{7, 8};

void say(const char *line) {
    std::fputs(line, stdout);
    std::fflush(stdout);
}

void launch(const char *target, const char *fallback) {
    if (const odj_launch_req_t *req = odj_registry_create_launch_req(target, fallback))
        odj_registry_commit_launch_req(req);
    odj_soundcard_finish_take_before_exit();
    odj_exit(0);
}

}  // namespace
}  // namespace lib_app

// The library database is this generation's, whose open makes nothing: a first run (or a console
// whose library was removed) finds none, and the start-up makes it, so that the performer finds an
// empty library to import into rather than a manager with nothing to manage. The reset makes the
// folder, the tables and "Library 0". Should that fail too, the menus still run: "Edit Libraries"
// then says the library is missing, and the settings and the other programs stay reachable.
void lib_app_open_library() {
    using namespace lib_app;
    odj_health_status_t opened = odj_library_open_db();
    if (opened == ODJ_HEALTH_STATUS_MISSING_LIBRARY_DB) {
        say("no library yet, creating new\n");
        odj_library_reset_db();
        opened = odj_library_health();
    }
    if (opened > ODJ_HEALTH_STATUS_OKAY) {
        std::printf("Failed to load library DB: %d\n", int(opened));
        if (ui_state) ui_state->library_error = true;
    }
    // Without a connection there is nowhere to make one.
    if (odj_library_db() && odj_library_count_libraries() <= 0) {
        say("found no libraries, creating new\n");
        (void)odj_library_new();  // a failure has printed its line; the menus then find nothing
    }
}

void _handle_out_shift_release(odj_control_event_t *) {
    lib_app::say("out button shift release\n");
    odj_capture_screen();
}

void _handle_out_shift_long_press(odj_control_event_t *) {
    lib_app::say("out button shift long press\n");
    odj_soundcard_finish_take_before_exit();
    odj_ui_deinit();
    odj_exit(0);
}

void _launch_dj(odj_view_t *, odj_view_t *) {
    lib_app::say("launch dj\n");
    lib_app::launch("oxel-dj", "oxel-config");
}

void _launch_config(odj_view_t *, odj_view_t *) {
    lib_app::say("launch config\n");
    lib_app::launch("oxel-config", "oxel-config");
}

odj_view_t *add_launch_view() {
    using namespace lib_app;
    odj_view_t *splash = odj_new_view(odj_screen_rect());
    if (!splash) return nullptr;
    // Black under its sprites, whatever was drawn before.
    if (odj_view_t *black = odj_new_asset_view_in(ODJ_UI_ASSET_BLACK, *odj_screen_rect()))
        odj_add_subview(splash, black);
    if (odj_view_t *dots = odj_new_asset_view(odj_ui_assets[ODJ_UI_ASSET_DOT_BG], nullptr))
        odj_add_subview(splash, dots);
    if (odj_view_t *icon = odj_new_asset_view_at(odj_ui_assets[ODJ_UI_ADDET_APP_LIB], nullptr, kAppIconAt))
        odj_add_subview(splash, icon);
    // Pushed, not only added: the root view draws what is pushed, from the bottom of its stack up.
    odj_push_subview(odj_root_view(), splash, false);
    return splash;
}

void lib_app_start() {
    using namespace lib_app;
    // The generation first: every store, panel and screen made from here on is the earlier one's.
    odj_gen2::odj_gen2_install();
    odj_gen2::odj_panel_deck_install();
    if (odj_settings_init() != ODJ_ERROR_OKAY) say("settings database unusable: defaults in use\n");
    odj_ui_init();
    odj_deck_manager_init();
    (void)odj_controls_init();
    if (odj_soundcard_init(nullptr) != ODJ_ERROR_OKAY) say("the mixer did not start\n");
    odj_debug_init();
    if (odj_gen2::odj_usb_init_frontend() != ODJ_ERROR_OKAY) say("no USB status to follow\n");
    say("\n\n LIB START \n\n");

    ui_state_t *state = lib_new_ui_state();
    lib_set_song_edit_view_maker(new_song_edit_view);
    state->library_error = false;
    (void)add_launch_view();
    state->menu_stack = odj_new_menu_stack(odj_screen_rect(), nullptr, nullptr);
    if (state->menu_stack) {
        odj_push_subview(odj_root_view(), state->menu_stack, false);
        if (odj_view_t *root = new_root_menu()) odj_push_subview(state->menu_stack, root, true);
    }
    (void)odj_register_special_control_handler(kScreenshotSlot, ODJ_UI_CONTROL_OUT_RELEASE_1,
                                               _handle_out_shift_release);
    (void)odj_register_special_control_handler(kQuitSlot, ODJ_UI_CONTROL_OUT_PRESS_3, _handle_out_shift_long_press);
    lib_app_open_library();
}

uint64_t lib_app_frame() {
    odj_ui_update();
    return LIB_APP_FRAME_NS;
}

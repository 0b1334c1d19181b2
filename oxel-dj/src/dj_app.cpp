/*
 * Brings the services up in a fixed order, puts the playback view and the menu stack on the root
 * layer, opens the library, and then runs one UI frame per call. The UI state is made before the
 * views, as dj_ui() is null until then. The menu stack carries that state as its retract data, so
 * retracting it can restore the active control map.
 */
#include "dj_app.h"

#include <cstdio>

#include "app/dj_ui_state.h"
#include "library/dj_root_menu.h"
#include "oxeldj/controls/odj_control_map.h"
#include "oxeldj/library/odj_library_db.h"
#include "oxeldj/library/odj_library_library.h"
#include "oxeldj/platform/odj_platform.h"
#include "oxeldj/signal/soundcard/odj_soundcard_lifecycle.h"
#include "oxeldj/system/odj_log.h"
#include "oxeldj/system/odj_settings.h"
#include "oxeldj/system/usb/odj_usb.h"
#include "oxeldj/ui/menu/odj_menu_stack.h"
#include "oxeldj/ui/odj_debug.h"
#include "oxeldj/ui/odj_screencap.h"
#include "oxeldj/ui/odj_ui.h"
#include "oxeldj/ui/panel/odj_panel_deck.h"
#include "oxeldj/ui/toolkit/odj_view_stack.h"
#include "playback/dj_playback_handlers.h"
#include "playback/dj_playback_view.h"

namespace {

// The special handlers' slots.
constexpr int kScreenshotSlot = 0;
constexpr int kQuitSlot = 1;

void say(const char *line) {
    std::fputs(line, stdout);
    std::fflush(stdout);
}

// A screen that could not be made (out of memory) is left out rather than pushed as nothing.
void push_on(odj_view_t *parent, odj_view_t *view, bool animated) {
    if (view) odj_push_subview(parent, view, animated);
}

}  // namespace

void dj_menu_stack_retract(void *retract_data) {
    auto *state = static_cast<dj_ui_state_t *>(retract_data);
    if (!state) return;
    (void)odj_activate_control_map(state->active_map);
    // The handler is picked for the map just activated, so the two stay in step; without a
    // playback view only the map changes.
    if (state->playback_view)
        state->playback_view->handle_control_event = playback_control_handler_for_map(state->active_map);
}

void dj_screenshot_handler(odj_control_event_t *) { odj_capture_screen(); }

void dj_quit_handler(odj_control_event_t *) {
    say("quiting oxel-config\n");
    // The take is finished first, while the UI is still up, since odj_exit() ends the program.
    odj_soundcard_finish_take_before_exit();
    odj_ui_deinit();
    odj_exit(0);
}

void dj_app_start() {
    if (odj_settings_init() != ODJ_ERROR_OKAY) say("settings database unusable: defaults in use\n");
    odj_log_init();
    // The UI start-up builds the panel deck and the widgets from what is installed here.
    odj_panel_deck_install();
    odj_ui_init();
    (void)odj_controls_init();
    if (odj_soundcard_init(nullptr) != ODJ_ERROR_OKAY) say("the mixer did not start\n");
    odj_debug_init();
    (void)odj_usb_init();

    say("\n\n DJ START \n");
    dj_ui_state_t *state = dj_new_ui_state();

    push_on(odj_root_view(), new_playback_view(), false);
    state->menu_stack = odj_new_menu_stack(odj_screen_rect(), dj_menu_stack_retract, state);
    push_on(odj_root_view(), state->menu_stack, false);
    // The root menu goes on the menu stack and not on the root layer, so without a stack it isn't
    // made at all.
    if (state->menu_stack) push_on(state->menu_stack, new_root_menu(), true);

    const int db = int(odj_library_open_db());
    // Both 0 and 1 count as opened. Another code, say 5, is printed and start-up carries on
    // without stopping.
    if (db != 0 && db != 1) {
        std::printf("Failed to load library DB: %d\n", db);
        std::fflush(stdout);
        state->library_db_failed = true;
    }

    (void)odj_register_special_control_handler(kScreenshotSlot, ODJ_UI_CONTROL_OUT_RELEASE_1, dj_screenshot_handler);
    (void)odj_register_special_control_handler(kQuitSlot, ODJ_UI_CONTROL_OUT_PRESS_3, dj_quit_handler);

    odj_library_config_put_current_library_id(state->library_id);
}

uint64_t dj_app_frame() {
    odj_ui_update();
    return odj_ui_get_frame_nanos();
}

// The shell's two screens: the launch view, which ends the program on OUT, and the text input
// over it.
#include <SDL2/SDL_render.h>

#include <cstdio>

#include "oxeldj/platform/odj_platform.h"
#include "oxeldj/signal/soundcard/odj_soundcard_lifecycle.h"
#include "oxeldj/ui/asset/odj_ui_assets.h"
#include "oxeldj/ui/font/odj_font.h"
#include "oxeldj/ui/menu/odj_text_input_view.h"
#include "oxeldj/ui/odj_ui.h"
#include "oxeldj/ui/toolkit/odj_asset_view.h"
#include "oxeldj/ui/toolkit/odj_label_view.h"
#include "oxeldj/ui/toolkit/odj_view_stack.h"
#include "sdk_test_app.h"

namespace {

constexpr uint32_t kSdkTestWhite = 0xFFFFFFFF;

// Blacks out only the part of the view the clip lets through. SDL_RenderFillRect paints with the
// renderer's current draw colour, so the colour must be set first.
void launch_view_draw(odj_view_t *, odj_view_clip_t *clip) {
    const SDL_Rect visible{int(clip->dst.x), int(clip->dst.y), int(clip->dst.w), int(clip->dst.h)};
    SDL_SetRenderDrawColor(odj_renderer(), 0, 0, 0, 0xFF);
    SDL_RenderFillRect(odj_renderer(), &visible);
}

// Events other than the OUT press return untouched and unblocked. OUT runs the whole shutdown in
// order.
void launch_view_control(odj_view_t *, odj_control_event_t *event) {
    if (event->id != ODJ_UI_CONTROL_OUT_PRESS_0) return;
    std::fputs("quiting oxel-sdk-test\n", stdout);
    std::fflush(stdout);
    // The running take must be finished while the program is still up, so this precedes taking the
    // UI down and the exit with status 0.
    odj_soundcard_finish_take_before_exit();
    odj_ui_deinit();
    odj_exit(0);
}

// Ignores both the action and the text, so however the input ends, nothing typed is kept.
void tests_view_done(odj_text_input_view_action_t, const char *) {}

// Places `part` at (x, y) inside `parent`; a part that could not be made is left out.
void sdk_test_add_at(odj_view_t *parent, odj_view_t *part, float x, float y) {
    if (!part) return;
    part->frame.x = x;
    part->frame.y = y;
    odj_add_subview(parent, part);
}

}  // namespace

odj_view_t *add_launch_view() {
    odj_view_t *view = odj_new_view(odj_screen_rect());
    if (!view) return nullptr;
    view->draw = launch_view_draw;
    view->handle_control_event = launch_view_control;
    // The dots go in before the label and so come first in the view's subview list.
    sdk_test_add_at(view, odj_new_asset_view(odj_ui_assets[ODJ_UI_ASSET_DOT_BG], nullptr), 0, 0);
    sdk_test_add_at(view, odj_new_label_view("dj", ODJ_FONT_12, ODJ_JUSTIFY_LEFT, kSdkTestWhite), 60, 22);
    // Attached last, once its parts are in place.
    odj_add_subview(odj_root_view(), view);
    return view;
}

void add_tests_view() {
    odj_view_t *input = odj_new_text_input_view(tests_view_done, "TEST");
    if (input) odj_push_subview(odj_root_view(), input, true);
}

void odj_init_tests() {}

// ui-demo: a screen of the toolkit's basic views (labels in each face, sprites, knob bars, cue and
// bar flags, a vertical label, a highlighted row) inside a modal that slides up at start. The jog
// encoder moves the trim bar and TONE 1 the filter bar. Runs until it is ended (SIGTERM or
// SIGINT), or for as many frames as its first argument says.
#include <algorithm>

#include "demo_frame_loop.h"
#include "oxeldj/controls/odj_controls.h"
#include "oxeldj/platform/odj_platform.h"
#include "oxeldj/system/odj_refresh.h"
#include "oxeldj/ui/odj_ui.h"
#include "oxeldj/ui/toolkit/odj_asset_view.h"
#include "oxeldj/ui/toolkit/odj_flag_view.h"
#include "oxeldj/ui/toolkit/odj_knob_view.h"
#include "oxeldj/ui/toolkit/odj_label_view.h"
#include "oxeldj/ui/toolkit/odj_modal_view.h"
#include "oxeldj/ui/toolkit/odj_view_stack.h"

namespace {

constexpr uint32_t kWhite = 0xFFFFFFFF;
constexpr uint32_t kBlack = 0xFF000000;

struct demo_state {
    odj_view_t *trim;
    odj_view_t *filter;
    double trim_val = 0.7;
    double filter_val = 0.0;
} demo;

odj_view_t *label_at(const char *text, odj_font_t font, uint32_t colour, float x, float y) {
    odj_view_t *v = odj_new_label_view(text, font, ODJ_JUSTIFY_LEFT, colour);
    v->frame.x = x;
    v->frame.y = y;
    return v;
}

odj_view_t *sprite_at(odj_ui_asset_t id, float x, float y) {
    return odj_new_asset_view_at(odj_ui_assets[id], nullptr, {x, y});
}

void handle_event(odj_view_t *, odj_control_event_t *event) {
    if (event->blocked) return;
    if (event->id >= ODJ_UI_CONTROL_JOG_ADJUST_0 && event->id <= ODJ_UI_CONTROL_JOG_ADJUST_7) {
        demo.trim_val = std::clamp(demo.trim_val + 0.05 * event->i_val, 0.0, 1.0);
        odj_knob_view_set_val(demo.trim, demo.trim_val);
        event->blocked = true;
    } else if (event->id >= ODJ_UI_CONTROL_TONE_1_ADJUST_0 && event->id <= ODJ_UI_CONTROL_TONE_1_ADJUST_2) {
        demo.filter_val = std::clamp(demo.filter_val + 0.05 * event->i_val, -1.0, 1.0);
        odj_knob_view_set_val(demo.filter, demo.filter_val);
        event->blocked = true;
    }
}

odj_view_t *build_screen() {
    odj_view_t *screen = odj_new_view(odj_screen_rect());
    screen->handle_control_event = handle_event;
    auto add = [screen](odj_view_t *v) { odj_add_subview(screen, v); };

    // Title bar.
    add(sprite_at(ODJ_UI_ASSET_OXEL, 1, 0));
    add(label_at("BASIC VIEWS", ODJ_FONT_6_CAPS, kWhite, 20, 1));
    add(sprite_at(ODJ_UI_ASSET_BATT_SM, 116, 2));
    add(sprite_at(ODJ_UI_ASSET_NAR_H_DIV, 0, 10));

    // Text in the faces.
    add(label_at("Label six", ODJ_FONT_6, kWhite, 2, 12));
    add(label_at("Lo-res nine", ODJ_FONT_9, kWhite, 58, 12));

    // Sprites.
    float x = 2;
    for (odj_ui_asset_t id : {ODJ_UI_ASSET_FOLDER, ODJ_UI_ASSET_USB, ODJ_UI_ASSET_TOGGLE_ON, ODJ_UI_ASSET_TOGGLE_OFF,
                              ODJ_UI_ASSET_CHECKMARK, ODJ_UI_ASSET_ALERT, ODJ_UI_ASSET_LIBRARY, ODJ_UI_ASSET_SNOOZE}) {
        add(sprite_at(id, x, 22));
        x += float(odj_ui_assets[id].w) + 4;
    }

    // Knob bars with their names.
    const odj_rect_t trim_frame{2, 35, 48, 5}, filter_frame{2, 44, 48, 5};
    demo.trim = odj_new_knob_view(ODJ_KNOB_TYPE_DET_UNITY, &trim_frame);
    demo.filter = odj_new_knob_view(ODJ_KNOB_TYPE_FILT_BI, &filter_frame);
    odj_knob_view_set_val(demo.trim, demo.trim_val);
    odj_knob_view_set_val(demo.filter, demo.filter_val);
    add(demo.trim);
    add(demo.filter);
    add(label_at("TRIM", ODJ_FONT_6_CAPS, kWhite, 53, 35));
    add(label_at("FILT", ODJ_FONT_6_CAPS, kWhite, 53, 44));

    // Flags over a waveform: a cue point and a bar number.
    odj_view_t *cue = odj_new_flag_view(ODJ_FLAG_TYPE_CUE_NORM, "CUE 1");
    cue->frame.x = 76;
    cue->frame.y = 33;
    add(cue);
    odj_view_t *bar = odj_new_flag_view(ODJ_FLAG_TYPE_BAR, "17");
    bar->frame.x = 104;
    bar->frame.y = 44;
    bar->frame.w = 20;  // a bar flag keeps its text's width; its owner gives it room for the tab
    add(bar);

    odj_view_t *vert = odj_new_label_vert_view("VERT", ODJ_FONT_6_CAPS, ODJ_JUSTIFY_LEFT, kWhite);
    vert->frame.x = 120;
    vert->frame.y = 20;
    add(vert);

    // A highlighted row: the bar with dark text on it.
    add(sprite_at(ODJ_UI_ASSET_HILITE_9_L, 0, 55));
    add(sprite_at(ODJ_UI_ASSET_HILITE_9_R, 127, 55));
    add(label_at("Highlighted row", ODJ_FONT_6, kBlack, 3, 56));
    return screen;
}

}  // namespace

int main(int argc, char **argv) {
    demo_frame_loop loop(argc, argv);

    odj_ui_set_refresh_hz(30);
    odj_ui_init();
    odj_controls_init();

    odj_view_t *modal = odj_new_modal_view(odj_modal_rect());
    modal->map = ODJ_CONTROL_MAP_LOG;  // jog and the three tone encoders turn
    odj_add_subview(modal, build_screen());
    odj_push_subview(odj_root_view(), modal, true);

    loop.run();
    return 0;
}

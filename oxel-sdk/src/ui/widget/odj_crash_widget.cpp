#include "oxeldj/ui/widget/odj_crash_widget.h"

#include <initializer_list>

#include "oxeldj/system/odj_settings.h"
#include "oxeldj/ui/toolkit/odj_asset_view.h"
#include "oxeldj/ui/widget/odj_widget_kit.h"

namespace {

odj_crash_widget_state_t *crash_of(odj_view_t *widget) { return odj_view_state_of<odj_crash_widget_state_t>(widget); }

}  // namespace

odj_view_t *odj_new_crash_widget() {
    odj_view_ptr widget(odj_new_widget<odj_crash_widget_state_t>({10, 66, 108, 38}, ODJ_ANIM_CRASH_WIDGET_SHOW,
                                                                 ODJ_ANIM_CRASH_WIDGET_HIDE));
    if (!widget) return nullptr;
    odj_view_t *container = crash_of(widget.get())->container;
    container->draw = odj_view_draw_black;
    // A hatched frame around a black box with the skull in its corner. The parts that were made
    // join the container at once, so that a widget that cannot be completed goes with all of them.
    bool whole = true;
    for (odj_view_t *part : {odj_new_asset_view_in(ODJ_UI_ASSET_SM_HATCH_TEX, {1, 1, 107, 15}),
                             odj_new_asset_view_in(ODJ_UI_ASSET_BLACK, {3, 3, 103, 11}),
                             odj_new_asset_view_at(odj_ui_assets[ODJ_UI_ASSET_SKULL_ALERT], nullptr, {4, 4})}) {
        if (part)
            odj_add_subview(container, part);
        else
            whole = false;
    }
    if (!whole) return nullptr;
    return widget.release();
}

void odj_crash_widget_toggle(odj_view_t *widget) {
    // Dismissed: the next start-up has no crash to report.
    if (!odj_widget_toggle(crash_of(widget))) odj_setting_set_crash_flag(false);
}

bool odj_crash_widget_shown(odj_view_t *widget) { return crash_of(widget)->deployed; }

/*
 * Shows the battery charge as a small glyph with a white strip laid over its gauge. The strip
 * starts with no width, so the gauge looks full until the first valid reading, and each draw then
 * sizes it from the shared battery state.
 */
#include "oxeldj/ui/menu/odj_battery_icon_view.h"

#include "oxeldj/system/odj_battery.h"
#include "oxeldj/ui/toolkit/odj_asset_view.h"
#include "oxeldj/ui/toolkit/odj_view_kind.h"

namespace {

// The white strip covers the empty part of the glyph's 6-pixel gauge.
void draw_battery_icon(odj_view_t *view, odj_view_clip_t *) {
    const odj_battery_state_t *battery = odj_battery_state();
    // The acquire load comes first so that the charge read after it is at least as new as the
    // flag.
    if (!battery->valid.load(std::memory_order_acquire)) return;
    const double charge = battery->charge_pct.load(std::memory_order_relaxed);
    // The charge is a fraction, not a percentage: 0.25 gives a strip 4.5 wide, 1.0 none.
    odj_view_state_of<odj_battery_icon_state_t>(view)->bar->frame.w = float((1.0 - charge) * 6.0);
}

}  // namespace

odj_view_t *odj_new_battery_icon_view(odj_battery_icon_type_t) {
    const odj_rect_t frame{0, 0, 10, 5};
    odj_view_t *view = odj_new_view_with_state<odj_battery_icon_state_t>(&frame);
    if (!view) return nullptr;
    auto *s = odj_view_state_of<odj_battery_icon_state_t>(view);
    s->bg = odj_new_asset_view(odj_ui_assets[ODJ_UI_ASSET_BATT_SM], nullptr);
    s->bar = odj_new_asset_view_at(odj_ui_assets[ODJ_UI_ASSET_WHITE], nullptr, {3, 1});
    if (!odj_view_adopt_parts(view, {s->bg, s->bar})) return nullptr;
    s->bar->frame.w = 0;
    s->bar->frame.h = 3;
    view->draw = draw_battery_icon;
    return view;
}

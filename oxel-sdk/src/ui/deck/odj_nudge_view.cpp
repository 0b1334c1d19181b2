#include "oxeldj/ui/deck/odj_nudge_view.h"

#include <cmath>

#include "oxeldj/signal/deck/odj_dj_deck_platter.h"
#include "oxeldj/ui/toolkit/odj_asset_view.h"
#include "oxeldj/ui/toolkit/odj_view_kind.h"

namespace {

// Off screen: no nudge to show.
constexpr float kParked = -20;
// The arrow of the other direction, just off screen.
constexpr float kAside = -10;
// A nudge weaker than this is not shown.
constexpr double kThreshold = 5.0;
// Columns from the centre per unit of nudge rate.
constexpr double kReach = 0.1;
// The left arrow stands this much further left than the right one would, so both point away from
// the same centre.
constexpr double kLeftShift = 5.0;

odj_nudge_state_t *nudge_of(odj_view_t *view) { return odj_view_state_of<odj_nudge_state_t>(view); }

odj_view_t *arrow(odj_ui_asset_t id) {
    odj_view_t *v = odj_new_noclip_asset_view(odj_ui_assets[id], nullptr);
    if (v) v->frame.x = kParked;
    return v;
}

void draw_nudge(odj_view_t *view, odj_view_clip_t *) {
    odj_nudge_state_t *s = nudge_of(view);
    const double rate = odj_dj_deck_platter_tempo_nudge_rate(s->deck);
    double left = kParked, right = kParked;
    if (std::fabs(rate) >= kThreshold) {  // NaN stays parked
        const double r = rate * kReach, centre = view->frame.w / 2;
        if (r > 0) {
            right = r + centre;
            left = kAside;
        } else {
            left = r + centre - kLeftShift;
            right = kAside;
        }
    }
    s->arrow_l->frame.x = float(left);
    s->arrow_r->frame.x = float(right);
}

}  // namespace

odj_view_t *odj_new_nudge_view(struct odj_deck *deck) {
    static const odj_rect_t frame{0, 0, 128, 5};
    odj_view_t *view = odj_new_view_with_state<odj_nudge_state_t>(&frame);
    if (!view) return nullptr;
    view->type = ODJ_VIEW_NUDGE;
    odj_nudge_state_t *s = nudge_of(view);
    s->deck = deck;
    s->arrow_l = arrow(ODJ_UI_ASSET_DJ_NUDGE_ARROW_L);
    s->arrow_r = arrow(ODJ_UI_ASSET_DJ_NUDGE_ARROW_R);
    if (!odj_view_adopt_parts(view, {s->arrow_l, s->arrow_r})) return nullptr;
    view->draw = draw_nudge;
    return view;
}

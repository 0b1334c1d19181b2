#include "oxeldj/ui/panel/odj_ui_panel.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <span>

#include "oxeldj/system/odj_generation.h"
#include "oxeldj/ui/asset/odj_ui_assets.h"
#include "oxeldj/ui/menu/odj_menu_view.h"
#include "oxeldj/ui/odj_ui.h"
#include "oxeldj/ui/panel/odj_settings_panel.h"
#include "oxeldj/ui/panel/odj_soundcard_options.h"
#include "oxeldj/ui/toolkit/odj_asset_view.h"
#include "oxeldj/ui/toolkit/odj_label_view.h"
#include "oxeldj/ui/toolkit/odj_ui_colours.h"
#include "oxeldj/ui/toolkit/odj_view_kind.h"
#include "oxeldj/ui/toolkit/odj_view_stack.h"
#include "ui/panel/odj_panel_state.h"

namespace {

using panel_member = odj_view_t *odj_panel_state_t::*;

odj_panel_area_state_t &deck() { return odj_panel_area_state(); }

// Start-up builds the panels in this order; the mixer panel, added last, is the layer's top
// subview, so the pages the mixer editor pushes land right above it.
struct build_step {
    odj_panel_builder_slot_t slot;
    panel_member member;
};
constexpr build_step kBuildOrder[] = {
    {ODJ_UI_PANEL_BUILDER_ASSIST, &odj_panel_state_t::assist_panel},
    {ODJ_UI_PANEL_BUILDER_BROWSER, &odj_panel_state_t::browser_panel},
    {ODJ_UI_PANEL_BUILDER_RECORDING, &odj_panel_state_t::recording_panel},
    {ODJ_UI_PANEL_BUILDER_SETTINGS, &odj_panel_state_t::settings_panel},
    {ODJ_UI_PANEL_BUILDER_USB, &odj_panel_state_t::usb_panel},
    {ODJ_UI_PANEL_BUILDER_SOUNDCARD, &odj_panel_state_t::soundcard_panel},
};
static_assert(std::size(kBuildOrder) == ODJ_UI_PANEL_BUILDER_COUNT);
static_assert(kBuildOrder[std::size(kBuildOrder) - 1].slot == ODJ_UI_PANEL_BUILDER_SOUNDCARD);

// The rotation, in scroll-index order. The earlier generation has no browser or USB panel.
struct rotation_slot {
    odj_panel_name_t name;
    panel_member member;
};
constexpr rotation_slot kRotation[] = {
    {ODJ_UI_PANEL_RECORDING, &odj_panel_state_t::recording_panel},
    {ODJ_UI_PANEL_SOUNDCARD, &odj_panel_state_t::soundcard_panel},
    {ODJ_UI_PANEL_BROWSER, &odj_panel_state_t::browser_panel},
    {ODJ_UI_PANEL_USB, &odj_panel_state_t::usb_panel},
    {ODJ_UI_PANEL_SETTINGS, &odj_panel_state_t::settings_panel},
};
constexpr rotation_slot kEarlierRotation[] = {
    {ODJ_UI_PANEL_RECORDING, &odj_panel_state_t::recording_panel},
    {ODJ_UI_PANEL_SOUNDCARD, &odj_panel_state_t::soundcard_panel},
    {ODJ_UI_PANEL_SETTINGS, &odj_panel_state_t::settings_panel},
};
static_assert(std::size(kRotation) == ODJ_UI_PANEL_COUNT);
static_assert(kRotation[ODJ_UI_PANEL_SOUNDCARD].name == ODJ_UI_PANEL_SOUNDCARD &&
              kEarlierRotation[ODJ_UI_PANEL_SOUNDCARD].name == ODJ_UI_PANEL_SOUNDCARD);

std::span<const rotation_slot> rotation() {
    if (odj_sdk_generation() == ODJ_SDK_GEN_EARLIER) return kEarlierRotation;
    return kRotation;
}

// The earlier generation's scroll encoder moves the index by this much a step.
constexpr double kScrollStep = 0.11;
constexpr int kTitleMsec = 400;

// Title overlay geometry: centred on the display, boxed with a 4-pixel black margin.
constexpr odj_rect_t kOverlayFrame{0, 7, 128, 64};
constexpr float kOverlayTitleY = 22;
constexpr float kOverlayCentreX = 64;
constexpr float kOverlayBoxMargin = 4;
constexpr float kOverlayParkedX = 129;  // just off the right edge

int rounded(double index) { return int(std::lround(index)); }

odj_view_t *panel_at(const odj_panel_state_t *s, int index) {
    const auto rot = rotation();
    if (index < 0 || index >= int(rot.size())) return nullptr;
    return s->*(rot[index].member);
}

// Every panel's state begins with the common page fields.
odj_panel_page_state_t *page_of(odj_view_t *panel) {
    return panel ? static_cast<odj_panel_page_state_t *>(panel->state) : nullptr;
}

void run_anim(odj_view_t *view, odj_anim_t *anim, odj_anim_type_t type) {
    odj_set_anim(anim, type);
    odj_anim_init(anim, view);
    view->anim = anim;
}

void activate_map_of(const odj_view_t *panel) {
    if (panel->map != ODJ_CONTROL_MAP_NONE) (void)odj_activate_control_map(panel->map);
}

// A panel that comes into view shows its title for a while; the browser lists its storage anew,
// since a drive may have come or gone while it was away.
void show_title(odj_view_t *panel, odj_panel_name_t name) {
    odj_panel_page_state_t *page = page_of(panel);
    if (!page) return;
    page->overlay_counter = odj_ui_msec_to_frames(kTitleMsec);
    if (name == ODJ_UI_PANEL_BROWSER) page->needs_layout_update = true;
}

void deploy(odj_panel_state_t *s) {
    odj_view_t *panel = s->current_panel;
    if (!panel) return;  // nothing to show: the controls stay where they are
    s->deployed = true;
    s->exit_map = odj_active_control_map();
    activate_map_of(panel);
    run_anim(panel, &panel->in_anim, ODJ_ANIM_PANEL_DEPLOY);
    show_title(panel, s->current_panel_name);
}

void retract(odj_panel_state_t *s) {
    s->deployed = false;
    (void)odj_activate_control_map(s->exit_map);
    if (odj_view_t *panel = s->current_panel) run_anim(panel, &panel->out_anim, ODJ_ANIM_PANEL_RETRACT);
}

// Makes the panel at rotation index `to` current, sliding the old one out on the side it goes.
// While the deck is in, the choice is only remembered: nothing slides onto the screen below, which
// keeps its controls (the deploy that shows the panel takes them, and gives that screen's map back
// when it retracts).
void switch_to(odj_panel_state_t *s, int to, int dir) {
    odj_view_t *out = s->current_panel;
    odj_view_t *in = panel_at(s, to);
    const odj_panel_name_t name = rotation()[to].name;
    s->current_panel = in;
    s->current_panel_name = name;
    if (!s->deployed) return;
    if (out) run_anim(out, &out->out_anim, dir > 0 ? ODJ_ANIM_PANEL_OUT_NEXT : ODJ_ANIM_PANEL_OUT_PREV);
    show_title(in, name);
    run_anim(in, &in->in_anim, dir > 0 ? ODJ_ANIM_PANEL_IN_NEXT : ODJ_ANIM_PANEL_IN_PREV);
    activate_map_of(in);
}

// The first rotation index from `from` on, in the direction `dir`, whose slot has a panel; -1 when
// none has. An application that has no panel for a slot must not land its user on nothing.
int next_filled(const odj_panel_state_t *s, int from, int dir) {
    for (int i = from; i >= 0 && i < int(rotation().size()); i += dir)
        if (panel_at(s, i)) return i;
    return -1;
}

// Next (dir 1) and previous (dir -1): one panel along, no wrap-around.
void step(odj_panel_state_t *s, int dir) {
    const int from = rounded(s->panel_scroll_index);
    const int to = next_filled(s, from + dir, dir);
    if (to < 0) return;
    // The fraction the earlier generation's scroll left stays with the index.
    s->panel_scroll_index += double(to - from);
    switch_to(s, to, dir);
}

// The earlier generation's scroll encoder: the index moves by a fraction a step, and the panels
// switch when its rounded value reaches another panel.
void scroll(odj_panel_state_t *s, int32_t steps) {
    const double last = double(rotation().size() - 1);
    const double index = std::clamp(s->panel_scroll_index + steps * kScrollStep, 0.0, last);
    const int from = rounded(s->panel_scroll_index), reached = rounded(index);
    if (reached == from) {
        s->panel_scroll_index = index;
        return;
    }
    const int dir = reached > from ? 1 : -1;
    const int to = next_filled(s, reached, dir);
    if (to < 0) return;
    s->panel_scroll_index = to == reached ? index : double(to);
    switch_to(s, to, dir);
}

// While the mixer panel is current, its editor's pages (option pages, link menus, dialogs) sit on
// the panel layer above it: the frontmost of them that is not on its way out takes the event, else
// the mixer panel itself. The panels below it are never reached.
odj_view_t *mixer_event_target(odj_view_t *layer, odj_view_t *mixer) {
    for (odj_view_t *v = odj_view_stack_top_subview_of(layer); v && v != mixer; v = v->prev)
        if (!v->is_deleting && !odj_view_is_leaving(v)) return v;
    return mixer;
}

void route_to_panel(odj_panel_state_t *s, odj_view_t *layer, odj_control_event_t *event) {
    odj_view_t *target = s->current_panel_name == ODJ_UI_PANEL_SOUNDCARD ? mixer_event_target(layer, s->current_panel)
                                                                         : s->current_panel;
    if (target) odj_view_handle_control_event(target, event);
    event->blocked = true;
}

}  // namespace

namespace panel_deck {

// A menu row's way to one panel: shows it (made current, then deployed), or puts the deck away when
// that panel is the one out.
void toggle_named(odj_panel_name_t name) {
    odj_panel_state_t *s = deck().deck;
    if (!s) return;
    if (s->deployed && s->current_panel_name == name) {
        retract(s);
        return;
    }
    const auto rot = rotation();
    int to = -1;
    for (int i = 0; i < int(rot.size()); ++i)
        if (rot[i].name == name && panel_at(s, i)) to = i;
    if (to < 0) return;
    const int from = rounded(s->panel_scroll_index);
    if (to != from) {
        s->panel_scroll_index = double(to);
        switch_to(s, to, to > from ? 1 : -1);
    }
    if (!s->deployed) deploy(s);
}

}  // namespace panel_deck

void odj_ui_panel_set_builder(odj_panel_builder_slot_t slot, odj_panel_builder_fn builder) {
    if (int(slot) < 0 || slot >= ODJ_UI_PANEL_BUILDER_COUNT) return;
    deck().builders[slot] = builder;
}

void odj_ui_panel_install_hooks() {
    odj_ui_set_panel_init_hook(odj_ui_panel_init);
    odj_soundcard_meter_set_open_options(odj_soundcard_options_open);
}

void odj_ui_panel_init() {
    odj_view_t *layer = odj_panel_view();
    if (!layer) return;
    auto *s = static_cast<odj_panel_state_t *>(std::calloc(1, sizeof(odj_panel_state_t)));
    if (!s) return;
    odj_view_deinit_state(layer);
    layer->state = s;
    layer->deinit_state = odj_view_free_state;
    layer->handle_control_event = odj_ui_panel_handle_control;
    deck().deck = s;

    for (const build_step &b : kBuildOrder) {
        const odj_panel_builder_fn build = deck().builders[b.slot];
        odj_view_t *panel = build ? build() : nullptr;
        if (panel) odj_add_subview(layer, panel);
        s->*(b.member) = panel;
    }
    s->current_panel_name = ODJ_UI_PANEL_SOUNDCARD;
    s->current_panel = s->soundcard_panel;
    s->panel_scroll_index = double(ODJ_UI_PANEL_SOUNDCARD);
    s->deployed = false;
}

odj_panel_state_t *odj_ui_panel_state() { return deck().deck; }

void odj_ui_panel_toggle() {
    odj_panel_state_t *s = deck().deck;
    if (!s) return;
    if (s->deployed)
        retract(s);
    else
        deploy(s);
}

void odj_ui_panel_handle_control(odj_view_t *layer, odj_control_event_t *event) {
    odj_panel_state_t *s = deck().deck;
    if (!s || !event || event->blocked) return;
    switch (event->id) {
    case ODJ_UI_CONTROL_TOGGLE_PANEL:
    case ODJ_UI_CONTROL_TOGGLE_ASSIST_PANEL:
    case ODJ_UI_CONTROL_TOGGLE_RECORDING_PANEL:
    case ODJ_UI_CONTROL_TOGGLE_SOUNDCARD_PANEL:
        odj_ui_panel_toggle();
        event->blocked = true;
        return;
    // Stepping leaves the event to the views below, deployed or not.
    case ODJ_UI_CONTROL_NEXT_PANEL: step(s, 1); return;
    case ODJ_UI_CONTROL_PREV_PANEL: step(s, -1); return;
    case ODJ_UI_CONTROL_SCROLL_PANEL:
        if (odj_sdk_generation() != ODJ_SDK_GEN_EARLIER) break;
        if (s->deployed) {
            scroll(s, event->i_val);
            event->blocked = true;
        }
        return;
    default: break;
    }
    if (s->deployed) route_to_panel(s, layer, event);
}

void odj_ui_panel_toggle_assist() {}
void odj_ui_panel_toggle_debug() {}
void odj_ui_panel_toggle_settings() {}
void odj_ui_panel_toggle_recording() { panel_deck::toggle_named(ODJ_UI_PANEL_RECORDING); }
void odj_ui_panel_toggle_soundcard() { panel_deck::toggle_named(ODJ_UI_PANEL_SOUNDCARD); }
void odj_ui_panel_scroll_next() {}
void odj_ui_panel_scroll_prev() {}

odj_view_t *odj_ui_panel_new_page_menu(const char *title, odj_menu_view_header_back_style_t back_style,
                                       odj_view_fn handle_back) {
    constexpr odj_rect_t kPageMenuFrame{0, 0, 128, 64};
    odj_view_ptr menu(odj_new_menu_view(ODJ_VERTICAL, &kPageMenuFrame));
    odj_view_t *header = odj_new_menu_header(title, " ", ODJ_MENU_HEADER_STYLE_NORMAL, back_style);
    if (!menu || !header) {
        if (header) odj_free_view(header);
        return nullptr;
    }
    menu->frame.y = 0;  // it rides on the page, which slides in
    odj_menu_header_state(header)->handle_back = handle_back;
    odj_menu_view_add_header(menu.get(), header);
    return menu.release();
}

odj_view_t *odj_ui_panel_new_overlay(const char *title) {
    odj_view_t *overlay = odj_new_view(&kOverlayFrame);
    if (!overlay) return nullptr;
    overlay->type = ODJ_VIEW_OVERLAY;
    odj_view_t *background = odj_new_asset_view(odj_ui_assets[ODJ_UI_ASSET_MENU_BG], nullptr);
    odj_view_t *label = odj_new_label_view(title, ODJ_FONT_12_CAPS, ODJ_JUSTIFY_LEFT, kWhite);
    odj_view_t *box = nullptr;
    if (label) {
        label->frame.x = kOverlayCentreX - label->frame.w / 2;
        label->frame.y = kOverlayTitleY;
        const float m = kOverlayBoxMargin;
        box = odj_new_asset_view_in(ODJ_UI_ASSET_BLACK, {label->frame.x - m, label->frame.y - m, label->frame.w + 2 * m,
                                                         label->frame.h + 2 * m});
    }
    return odj_view_adopt_parts(overlay, {background, box, label}) ? overlay : nullptr;
}

void odj_ui_panel_draw_page(odj_view_t *page, odj_panel_page_state_t *state) {
    if (page) odj_view_fill_black(&page->subview_clip);
    if (!state || !state->overlay) return;
    if (state->overlay_counter > 0) {
        state->overlay->frame.x = 0;
        --state->overlay_counter;
    } else {
        state->overlay->frame.x = kOverlayParkedX;
    }
}

void odj_ui_panel_forward_to_page(odj_panel_page_state_t *state, odj_control_event_t *event) {
    if (!state || !event || event->blocked) return;
    odj_view_t *target = state->event_target ? state->event_target : state->menu;
    if (target && !target->is_deleting) odj_view_handle_control_event(target, event);
    event->blocked = true;
}

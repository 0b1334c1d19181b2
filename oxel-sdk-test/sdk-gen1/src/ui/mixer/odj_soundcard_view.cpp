/*
 * Shows the soundcard as a horizontal menu of meters, with buttons for new busses and presets at
 * its right end. The constructor only sets up the view, menu and header; the first draw fills the
 * menu, and later draws rebuild it when needs_layout_update is set. Meters and option pages raise
 * that flag through odj_soundcard_view_refresh, with the view's state pointer as the key. Button
 * and back handlers are not given the mixer view, so they search the root layer for it. Going back
 * stores the working preset before the view is popped.
 */
#include "oxeldj/gen1/ui/odj_soundcard_view.h"

#include <algorithm>
#include <cstdio>

#include "oxeldj/signal/soundcard/odj_soundcard_lifecycle.h"
#include "oxeldj/ui/asset/odj_ui_assets.h"
#include "oxeldj/ui/menu/odj_menu_header_view.h"
#include "oxeldj/ui/menu/odj_menu_item_view.h"
#include "oxeldj/ui/menu/odj_menu_view.h"
#include "oxeldj/ui/odj_ui.h"
#include "oxeldj/ui/panel/odj_soundcard_options.h"
#include "oxeldj/ui/panel/odj_soundcard_view.h"
#include "oxeldj/ui/toolkit/odj_asset_view.h"
#include "oxeldj/ui/toolkit/odj_modal_view.h"
#include "oxeldj/ui/toolkit/odj_view_kind.h"
#include "oxeldj/ui/toolkit/odj_view_stack.h"

// The mixer's node names, as the SDK's mixer numbers them (this generation's preset record has
// names of its own, which the names inside namespace odj_gen1 would find).
namespace {

// Two neighbouring ports. The left node alone decides whether the pair is shown as one meter, and
// that meter is made under the left name.
struct g1mix_pair_t {
    ::odj_soundcard_node_name_t left, right;
};
constexpr g1mix_pair_t kG1mixOutputPairs[] = {
    {ODJ_SOUNDCARD_NODE_NAME_ANALOG_OUT_0, ODJ_SOUNDCARD_NODE_NAME_ANALOG_OUT_1},
    {ODJ_SOUNDCARD_NODE_NAME_ANALOG_OUT_2, ODJ_SOUNDCARD_NODE_NAME_ANALOG_OUT_3},
};
constexpr g1mix_pair_t kG1mixInputPairs[] = {
    {ODJ_SOUNDCARD_NODE_NAME_ANALOG_IN_0, ODJ_SOUNDCARD_NODE_NAME_ANALOG_IN_1},
    {ODJ_SOUNDCARD_NODE_NAME_ANALOG_IN_2, ODJ_SOUNDCARD_NODE_NAME_ANALOG_IN_3},
};
// Shown only while something is linked to or from them.
constexpr ::odj_soundcard_node_name_t kG1mixLinkedBusses[] = {
    ODJ_SOUNDCARD_NODE_NAME_AUX_BUS_0, ODJ_SOUNDCARD_NODE_NAME_AUX_BUS_1, ODJ_SOUNDCARD_NODE_NAME_AUX_BUS_2,
    ODJ_SOUNDCARD_NODE_NAME_AUX_BUS_3, ODJ_SOUNDCARD_NODE_NAME_XPORT_0,   ODJ_SOUNDCARD_NODE_NAME_XPORT_1,
    ODJ_SOUNDCARD_NODE_NAME_XPORT_2,   ODJ_SOUNDCARD_NODE_NAME_XPORT_3,   ODJ_SOUNDCARD_NODE_NAME_CV_0,
    ODJ_SOUNDCARD_NODE_NAME_CV_1,      ODJ_SOUNDCARD_NODE_NAME_CV_2,      ODJ_SOUNDCARD_NODE_NAME_CV_3,
};
// Shown whether linked or not, left to right in this order, after the linked busses.
constexpr ::odj_soundcard_node_name_t kG1mixFixedBusses[] = {
    ODJ_SOUNDCARD_NODE_NAME_MAIN_BUS,
    ODJ_SOUNDCARD_NODE_NAME_CUE_BUS,
    ODJ_SOUNDCARD_NODE_NAME_ANNOT_BUS,
    ODJ_SOUNDCARD_NODE_NAME_RECORD_BUS,
};

}  // namespace

namespace odj_gen1 {
namespace {

using g1mix_state_t = odj_soundcard_view_state_t;

// Geometry: a pair is followed by a 4-pixel gap, a group by an 11-pixel one with its vertical line
// in the middle; the buttons never stand left of x 100.
constexpr float kG1mixPairGap = 4, kG1mixGroupGap = 11, kG1mixGroupLineDx = 5, kG1mixGroupLineY = 2;
// The dx values are added to the x where the group's last pair gap ends, not to the start of the
// group.
constexpr float kG1mixOutDividerY = 39, kG1mixInDividerDx = 1, kG1mixInDividerY = 44;
constexpr float kG1mixButtonsMinX = 100;
constexpr float kG1mixButtonW = 16, kG1mixMidiButtonW = 19, kG1mixButtonH = 5;
// Each button has a fixed row, so one that is left out leaves a hole and the others stay put. The
// add rows are 7 pixels apart, which leaves 2 pixels between buttons 5 high.
constexpr float kG1mixAddBusY = 2, kG1mixAddClkY = 9, kG1mixAddCvY = 16, kG1mixAddMidiY = 23;
constexpr float kG1mixSaveY = 38, kG1mixLoadY = 44;

g1mix_state_t *g1mix_state_of(odj_view_t *view);

// The buttons act on the jog's release and ignore other events, its press included.
bool g1mix_released(const odj_control_event_t *event) { return event->id == ODJ_UI_CONTROL_JOG_RELEASE_0; }

// The mixer view in the root layer's stack that holds `menu`.
odj_view_t *g1mix_view_holding(odj_view_t *menu) {
    odj_view_t *root = odj_root_view();
    for (odj_view_t *v = root ? root->subviews : nullptr; v; v = v->next) {
        const g1mix_state_t *s = g1mix_state_of(v);
        // A view already on its way out is skipped, so a second back while it is leaving finds
        // nothing to store or pop.
        if (s && s->menu == menu && !v->is_deleting) return v;
    }
    return nullptr;
}

// The one mixer view the buttons act for: the root layer's front-most.
g1mix_state_t *g1mix_front_state() {
    odj_view_t *root = odj_root_view();
    // Walks from the top down, the opposite way to g1mix_view_holding, so the view in front wins
    // if there are several.
    for (odj_view_t *v = root ? root->top_subview : nullptr; v; v = v->prev)
        if (g1mix_state_t *s = g1mix_state_of(v); s && !v->is_deleting) return s;
    return nullptr;
}

// ---- the buttons ------------------------------------------------------------------------------------

// A new bus's option page, tied to the view: a change there rebuilds the view.
void g1mix_open_new_bus(odj_soundcard_node_t *(*available)(odj_soundcard_t *)) {
    g1mix_state_t *s = g1mix_front_state();
    odj_soundcard_node_t *bus = s ? available(s->soundcard) : nullptr;
    if (!bus) return;
    odj_soundcard_node_config_context_t *context = odj_soundcard_new_node_config_context(s->soundcard, bus);
    if (!context) return;
    // Set before the page opens, so that the page has the callback from the start. The state
    // pointer is what odj_soundcard_view_refresh compares to find this view again.
    context->main_view_cb = odj_soundcard_view_refresh;
    context->main_view_state = s;
    context->meter_status_counter = 0;
    ::odj_soundcard_options_open(context);
    // The page keeps a reference of its own.
    odj_soundcard_node_config_context_release(context);
}

void g1mix_add_bus(odj_view_t *, odj_control_event_t *event) {
    if (g1mix_released(event)) g1mix_open_new_bus(odj_soundcard_get_available_aux_bus_node);
}
void g1mix_add_clock(odj_view_t *, odj_control_event_t *event) {
    if (g1mix_released(event)) g1mix_open_new_bus(odj_soundcard_get_available_clock_bus_node);
}
void g1mix_add_cv(odj_view_t *, odj_control_event_t *event) {
    if (g1mix_released(event)) g1mix_open_new_bus(odj_soundcard_get_available_cv_bus_node);
}

void g1mix_save(odj_view_t *, odj_control_event_t *event) {
    if (!g1mix_released(event)) return;
    // The name input goes on the root layer, over the mixer. If none could be made, the release
    // does nothing.
    if (odj_view_t *input = odj_soundcard_view_new_name_test_input()) odj_push_subview(odj_root_view(), input, true);
}

// The new item's size is replaced by the button's own before it is placed. If the item can't be
// made, the button is left out and the rest of the layout goes on.
void g1mix_add_button(odj_view_t *menu, odj_ui_asset_t icon, odj_ui_asset_t icon_hi, float x, float y, float w,
                      odj_view_event_fn on_select) {
    odj_view_t *item = odj_new_asset_menu_item(icon, icon_hi, false);
    if (!item) return;
    item->frame.w = w;
    item->frame.h = kG1mixButtonH;
    item->handle_control_event = on_select;
    odj_menu_view_add_item_at(menu, item, x, y);
}

// ---- the layout -------------------------------------------------------------------------------------

float g1mix_add_meter(g1mix_state_t *s, int name, bool mono, float x) {
    // The refresh callback and `s` travel with the meter, so that a change made through it can ask
    // for a new layout.
    odj_view_t *meter =
        odj_soundcard_view_new_node_meter(s->soundcard, name, false, mono, odj_soundcard_view_refresh, s);
    // A width of 0 lets the next meter take this place, so a meter that could not be made leaves
    // no hole.
    if (!meter) return 0;
    const float width = meter->frame.w;
    odj_menu_view_add_item_at(s->menu, meter, x, meter->frame.y);
    return width;
}

// One meter for a pair shown as one, else one per port; then the pair's gap.
float g1mix_add_pair(g1mix_state_t *s, const g1mix_pair_t &pair, bool as_one, float x) {
    // With meters 8 wide, say, a pair shown as one takes 8 + 4 = 12 pixels and a split pair 8 + 8
    // + 4 = 20. The left meter is mono only when the pair is split.
    float w = g1mix_add_meter(s, pair.left, !as_one, x);
    if (!as_one) w += g1mix_add_meter(s, pair.right, true, x + w);
    return w + kG1mixPairGap;
}

// A stereo output is shown as one only if its first input link comes from an audio node. The link
// count is tested before input_links[0] is read, and later links are not looked at.
bool g1mix_output_pair_as_one(const odj_soundcard_node_t *left) {
    return left && left->stereo > 0 && left->input_link_count > 0 &&
           odj_soundcard_node_name_is_audio(left->input_links[0].source_node);
}
// An input has no source to judge by, so its own name must be an audio one.
bool g1mix_input_pair_as_one(const odj_soundcard_node_t *left) {
    return left && left->stereo > 0 && odj_soundcard_node_name_is_audio(left->name);
}
bool g1mix_has_links(const odj_soundcard_node_t *node) {
    return node && (node->input_link_count > 0 || node->output_link_count > 0);
}

void g1mix_add_sprite(odj_view_t *menu, odj_ui_asset_t id, float x, float y) {
    odj_menu_view_add_item_at(menu, odj_new_asset_view(odj_ui_assets[id], nullptr), x, y);
}

// Rebuilds the whole menu from left to right. `x` is the running left edge: each step adds the
// width it used, so the order of the blocks is the order on the screen.
void g1mix_layout(g1mix_state_t *s) {
    // Cleared before the work, so a refresh asked for while the menu is being built is kept for
    // the next draw.
    s->needs_layout_update = false;
    odj_view_t *menu = s->menu;
    odj_menu_view_remove_all_items(menu);
    odj_soundcard_t *sc = s->soundcard;
    // Without a soundcard the menu stays empty, with no buttons either, so the button handlers run
    // only for a view that has one.
    if (!sc) return;
    // The result may be null; the pair and link tests take that as "not as one" and "no links".
    auto node = [&](int name) { return odj_soundcard_get_node_for_name(sc, name); };

    float x = 0;
    for (const g1mix_pair_t &pair : kG1mixOutputPairs)
        x += g1mix_add_pair(s, pair, g1mix_output_pair_as_one(node(pair.left)), x);
    g1mix_add_sprite(menu, ODJ_UI_ASSET_MIXER_OUT_DIV, x, kG1mixOutDividerY);
    g1mix_add_sprite(menu, ODJ_UI_ASSET_MIXER_DIV, x + kG1mixGroupLineDx, kG1mixGroupLineY);
    x += kG1mixGroupGap;

    for (const g1mix_pair_t &pair : kG1mixInputPairs)
        x += g1mix_add_pair(s, pair, g1mix_input_pair_as_one(node(pair.left)), x);
    g1mix_add_sprite(menu, ODJ_UI_ASSET_MIXER_IN_DIV, x + kG1mixInDividerDx, kG1mixInDividerY);
    g1mix_add_sprite(menu, ODJ_UI_ASSET_MIXER_DIV, x + kG1mixGroupLineDx, kG1mixGroupLineY);
    x += kG1mixGroupGap;

    for (int name : kG1mixLinkedBusses)
        if (g1mix_has_links(node(name))) x += g1mix_add_meter(s, name, false, x);
    for (int name : kG1mixFixedBusses) x += g1mix_add_meter(s, name, false, x);

    // Meters that end at x 80 put the buttons at 100; meters that end at 120 put them at 120.
    const float bx = std::max(x, kG1mixButtonsMinX);
    // An add button is there only while the soundcard can take another bus of its kind, which is
    // asked anew at each layout.
    if (odj_soundcard_can_add_aux_bus(sc))
        g1mix_add_button(menu, ODJ_UI_ASSET_MIXER_ADD_BUS, ODJ_UI_ASSET_MIXER_ADD_BUS_HI, bx, kG1mixAddBusY,
                         kG1mixButtonW, g1mix_add_bus);
    if (odj_soundcard_can_add_clock_bus(sc))
        g1mix_add_button(menu, ODJ_UI_ASSET_MIXER_ADD_CLK, ODJ_UI_ASSET_MIXER_ADD_CLK_HI, bx, kG1mixAddClkY,
                         kG1mixButtonW, g1mix_add_clock);
    if (odj_soundcard_can_add_cv_bus(sc))
        g1mix_add_button(menu, ODJ_UI_ASSET_MIXER_ADD_CV, ODJ_UI_ASSET_MIXER_ADD_CV_HI, bx, kG1mixAddCvY, kG1mixButtonW,
                         g1mix_add_cv);
    if (odj_soundcard_can_add_midi_bus(sc))
        g1mix_add_button(menu, ODJ_UI_ASSET_MIXER_ADD_MIDI, ODJ_UI_ASSET_MIXER_ADD_MIDI_HI, bx, kG1mixAddMidiY,
                         kG1mixMidiButtonW, nullptr);
    g1mix_add_button(menu, ODJ_UI_ASSET_MIXER_ADD_SAVE_BTN, ODJ_UI_ASSET_MIXER_ADD_SAVE_BTN_HI, bx, kG1mixSaveY,
                     kG1mixButtonW, g1mix_save);
    g1mix_add_button(menu, ODJ_UI_ASSET_MIXER_ADD_LOAD_BTN, ODJ_UI_ASSET_MIXER_ADD_LOAD_BTN_HI, bx, kG1mixLoadY,
                     kG1mixButtonW, nullptr);
}

// ---- the view ---------------------------------------------------------------------------------------

void g1mix_deinit(odj_view_t *view) { odj_view_free_state(view); }

// The deinit function doubles as the mark of a mixer view: other views on the root layer carry
// state of other types, which must not be cast to this one.
g1mix_state_t *g1mix_state_of(odj_view_t *view) {
    return view && view->deinit_state == g1mix_deinit ? odj_view_state_of<g1mix_state_t>(view) : nullptr;
}

void g1mix_draw(odj_view_t *view, odj_view_clip_t *clip) {
    odj_view_fill_black(clip);
    g1mix_state_t *s = g1mix_state_of(view);
    // The refresh callback only raises the flag and the items are replaced here, so a meter that
    // calls it is not removed by that same call.
    if (s && s->needs_layout_update) g1mix_layout(s);
}

void g1mix_handle_event(odj_view_t *view, odj_control_event_t *event) {
    if (event->blocked) return;
    g1mix_state_t *s = g1mix_state_of(view);
    if (!s || !s->menu) return;
    // The selected meter has the first claim on an event; the menu gets it only if the meter did
    // not take it.
    if (!odj_soundcard_view_route_to_selected_meter(s->menu, event)) odj_view_handle_control_event(s->menu, event);
}

// The performer has read that the mixer was not saved: the dialog goes, and the view under it.
void g1mix_leave_after_alert(odj_view_t *, void *, bool) { odj_pop_n_subviews_of(odj_root_view(), 2, true); }

// Leaving keeps the edits: the working preset is stored.
void g1mix_back(odj_view_t *menu) {
    odj_view_t *view = g1mix_view_holding(menu);
    if (!view) return;
    // On true the view is popped at once. On false it stays, and g1mix_leave_after_alert pops it
    // together with the dialog.
    if (odj_soundcard_view_store_on_close(g1mix_state_of(view)->soundcard, odj_root_view(), g1mix_leave_after_alert))
        odj_pop_subview_of(odj_root_view(), true);
}

}  // namespace

odj_view_t *odj_new_soundcard_view() {
    // The smart pointer owns the view until release() at the end, so each early return frees it.
    odj_view_ptr view(odj_new_modal_view(odj_screen_rect()));
    if (!view || !odj_view_replace_state<g1mix_state_t>(view.get())) return nullptr;
    // Must come before the g1mix_state_of call below, which returns null for a view without this
    // mark.
    view->deinit_state = g1mix_deinit;
    view->map = ODJ_CONTROL_MAP_SOUNDCARD_PANEL;
    view->draw = g1mix_draw;
    view->handle_control_event = g1mix_handle_event;
    g1mix_state_t *s = g1mix_state_of(view.get());
    // Read once: the view keeps this soundcard for its whole life, even if the shared pointer
    // changes later.
    s->soundcard = odj_soundcard().load(std::memory_order_acquire);
    s->needs_layout_update = true;

    const odj_rect_t menu_frame{0, 0, 128, 64};
    s->menu = odj_new_menu_view(ODJ_HORIZONTAL, &menu_frame);
    if (!s->menu) return nullptr;
    odj_add_subview(view.get(), s->menu);
    s->menu->frame.y = 0;  // it rides on the view, which brings it in
    odj_view_t *header =
        odj_new_menu_header("I/O Mix", " ", ODJ_MENU_HEADER_STYLE_NORMAL, ODJ_MENU_HEADER_BACK_STYLE_NONE);
    if (!header) return nullptr;
    odj_menu_header_state(header)->handle_back = g1mix_back;
    odj_menu_view_add_header(s->menu, header);
    return view.release();
}

odj_soundcard_view_state_t *odj_soundcard_view_state(odj_view_t *view) { return g1mix_state_of(view); }

void odj_soundcard_view_refresh(odj_soundcard_node_config_context_t *context) {
    // The null test on the key matters: g1mix_state_of gives null for other kinds of view, and a
    // null key would match them and be written through.
    if (!context || !context->main_view_state) return;
    // Only a view still on the root layer: a page may outlive the view that opened it.
    odj_view_t *root = odj_root_view();
    for (odj_view_t *v = root ? root->subviews : nullptr; v; v = v->next)
        if (g1mix_state_t *s = g1mix_state_of(v); s == context->main_view_state) s->needs_layout_update = true;
}

}  // namespace odj_gen1

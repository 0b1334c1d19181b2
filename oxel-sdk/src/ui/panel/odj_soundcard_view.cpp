// The mixer panel: the strip of meters, the buttons beside them and the panel's own controls.
#include "oxeldj/ui/panel/odj_soundcard_view.h"

#include <array>
#include <cstdio>

#include "oxeldj/signal/soundcard/odj_soundcard_lifecycle.h"
#include "oxeldj/signal/soundcard/odj_soundcard_numbering.h"
#include "oxeldj/system/odj_generation_profile.h"
#include "oxeldj/ui/asset/odj_ui_assets.h"
#include "oxeldj/ui/menu/odj_menu_header_view.h"
#include "oxeldj/ui/menu/odj_menu_item_view.h"
#include "oxeldj/ui/menu/odj_menu_view.h"
#include "oxeldj/ui/menu/odj_text_input_view.h"
#include "oxeldj/ui/odj_ui.h"
#include "oxeldj/ui/panel/odj_soundcard_options.h"
#include "oxeldj/ui/toolkit/odj_asset_view.h"
#include "oxeldj/ui/toolkit/odj_modal_view.h"
#include "oxeldj/ui/toolkit/odj_view_kind.h"
#include "oxeldj/ui/toolkit/odj_view_stack.h"
#include "ui/panel/odj_panel_state.h"

namespace {

using soundcard_panel_state_t = odj_soundcard_panel_state_t;

// The strip, left to right.
constexpr std::array kStripDeckMeters = {
    ODJ_SOUNDCARD_NODE_NAME_DECK_1_PREFADE,
    ODJ_SOUNDCARD_NODE_NAME_DECK_EXT_PREFADE,
    ODJ_SOUNDCARD_NODE_NAME_DECK_2_PREFADE,
};
// Shown only while something is linked to or from them.
constexpr std::array kStripLinkedMeters = {
    ODJ_SOUNDCARD_NODE_NAME_AUX_BUS_0, ODJ_SOUNDCARD_NODE_NAME_AUX_BUS_1, ODJ_SOUNDCARD_NODE_NAME_AUX_BUS_2,
    ODJ_SOUNDCARD_NODE_NAME_AUX_BUS_3, ODJ_SOUNDCARD_NODE_NAME_CV_0,      ODJ_SOUNDCARD_NODE_NAME_CV_1,
    ODJ_SOUNDCARD_NODE_NAME_CV_2,      ODJ_SOUNDCARD_NODE_NAME_CV_3,
};
constexpr std::array kStripFixedMeters = {
    ODJ_SOUNDCARD_NODE_NAME_MAIN_BUS,   ODJ_SOUNDCARD_NODE_NAME_CUE_BUS, ODJ_SOUNDCARD_NODE_NAME_ANNOT_BUS,
    ODJ_SOUNDCARD_NODE_NAME_RECORD_BUS, ODJ_SOUNDCARD_NODE_NAME_XPORT_1,  // Clock Out
};

// A port pair: one meter for the pair while it is stereo, else one for each port.
struct strip_port_pair {
    odj_soundcard_node_name_t left, right;
};
constexpr std::array kStripOutputPairs = {
    strip_port_pair{ODJ_SOUNDCARD_NODE_NAME_ANALOG_OUT_2, ODJ_SOUNDCARD_NODE_NAME_ANALOG_OUT_3},
    strip_port_pair{ODJ_SOUNDCARD_NODE_NAME_ANALOG_OUT_0, ODJ_SOUNDCARD_NODE_NAME_ANALOG_OUT_1},
    strip_port_pair{ODJ_SOUNDCARD_NODE_NAME_USB_OUT_0, ODJ_SOUNDCARD_NODE_NAME_USB_OUT_1},
};
constexpr std::array kStripInputPairs = {
    strip_port_pair{ODJ_SOUNDCARD_NODE_NAME_ANALOG_IN_0, ODJ_SOUNDCARD_NODE_NAME_ANALOG_IN_1},
    strip_port_pair{ODJ_SOUNDCARD_NODE_NAME_ANALOG_IN_2, ODJ_SOUNDCARD_NODE_NAME_ANALOG_IN_3},
    strip_port_pair{ODJ_SOUNDCARD_NODE_NAME_USB_IN_0, ODJ_SOUNDCARD_NODE_NAME_USB_IN_1},
};

// Geometry of the strip: every meter stands at y 2, 55 high.
constexpr float kStripMeterY = 2, kStripMeterH = 55;
constexpr float kStripSpacerSize = 3;
constexpr float kStripFirstDeckX = 4;
constexpr float kStripDividerY = 5;
constexpr float kStripDeckDividerGap = 3, kStripAfterDeckDivider = 8;  // from the deck meters, then to the busses
constexpr float kStripBusDividerGap = 21, kStripAfterBusDivider = 28;  // from the busses (beyond the add button)
constexpr float kStripButtonW = 16, kStripButtonH = 5;
constexpr float kStripAddBusY = 2, kStripAddMidiY = 23, kStripSaveY = 2, kStripLoadY = 8;

// The one panel: the meters' contexts name it, and a context outliving it finds it gone.
soundcard_panel_state_t *&g_soundcard_panel = odj_panel_area_state().soundcard_panel;

soundcard_panel_state_t *soundcard_panel_of(odj_view_t *view) {
    return odj_view_state_of<soundcard_panel_state_t>(view);
}

odj_soundcard_t *strip_mixer() { return odj_soundcard().load(std::memory_order_acquire); }

bool strip_released(const odj_control_event_t *event) { return event->id == ODJ_UI_CONTROL_JOG_RELEASE_0; }

// The menu places a part with a zero coordinate after the others; every part here has its own.
void strip_add_at(odj_view_t *menu, odj_view_t *part, float x, float y) {
    if (!part) return;
    part->frame.x = x;
    part->frame.y = y;
    odj_menu_view_add_item(menu, part);
}

void strip_add_divider(odj_view_t *menu, float x) {
    strip_add_at(menu, odj_new_asset_view(odj_ui_assets[ODJ_UI_ASSET_MIXER_DIV], nullptr), x, kStripDividerY);
}

odj_view_t *strip_add_button(odj_view_t *menu, odj_ui_asset_t icon, odj_ui_asset_t icon_hi, float x, float y,
                             odj_view_event_fn on_select) {
    odj_view_t *item = odj_new_asset_menu_item(icon, icon_hi, false);
    if (!item) return nullptr;
    item->frame.w = kStripButtonW;
    item->frame.h = kStripButtonH;
    item->handle_control_event = on_select;
    strip_add_at(menu, item, x, y);
    return item;
}

// An empty strip whose selection rests on a black 3 x 3 item, so that no meter is lit before the
// jog reaches it (and a strip being torn down for a load holds nothing else).
void begin_strip(odj_view_t *menu) {
    odj_menu_view_remove_all_subviews(menu);
    odj_view_t *spacer = odj_new_asset_menu_item(ODJ_UI_ASSET_BLACK, ODJ_UI_ASSET_BLACK, false);
    if (!spacer) return;
    spacer->frame.w = spacer->frame.h = kStripSpacerSize;
    strip_add_at(menu, spacer, 0, 0);
}

bool strip_has_links(const odj_soundcard_node_t *node) {
    return node && (node->input_link_count > 0 || node->output_link_count > 0);
}

// An output pair shows one meter while it is stereo and carries audio (or nothing yet): a clock or
// CV signal on a stereo pair is shown port by port.
bool shows_output_pair(const odj_soundcard_node_t *left) {
    if (!left || !left->stereo) return false;
    return left->input_link_count == 0 || odj_soundcard_node_name_is_audio(left->input_links[0].source_node);
}

bool shows_input_pair(const odj_soundcard_node_t *left) {
    return left && left->stereo && odj_soundcard_node_name_is_audio(left->name);
}

float strip_add_pair(odj_view_t *menu, const strip_port_pair &pair, bool as_one, float x) {
    const float first = odj_soundcard_view_add_meter_for_node(menu, pair.left, false, false, x);
    if (as_one) return first;
    return first + odj_soundcard_view_add_meter_for_node(menu, pair.right, false, false, x + first);
}

// ---- the buttons ------------------------------------------------------------------------------------

void open_add_bus(odj_view_t *, odj_control_event_t *event) {
    if (!strip_released(event)) return;
    odj_soundcard_t *soundcard = strip_mixer();
    odj_soundcard_node_t *bus = odj_soundcard_get_available_aux_bus_node(soundcard);
    if (!bus) return;
    odj_soundcard_node_config_context_t *context = odj_soundcard_new_node_config_context(soundcard, bus);
    if (!context) return;
    context->main_view_cb = odj_soundcard_view_mark_for_rebuild;
    context->main_view_state = g_soundcard_panel;
    // The page keeps a reference of its own; the button's goes now.
    if (odj_view_t *page = odj_new_soundcard_options(context)) odj_push_subview(odj_panel_view(), page, true);
    odj_soundcard_node_config_context_release(context);
}

void strip_open_list(bool is_load) {
    if (odj_view_t *list = odj_new_soundcard_list_menu(g_soundcard_panel, is_load))
        odj_push_subview(odj_panel_view(), list, true);
}

// Where the save button does not list the presets, it only tries the keyboard out: the name typed
// is printed and nothing is stored. The keyboard lies on the panel layer, or on the root layer over the earliest
// generation's mixer view.
void _text_input_cb(odj_text_input_view_action_t action, const char *text) {
    if (action == ODJ_TEXT_INPUT_ACTION_OKAY)
        std::printf("name edit exit okay: %s\n", text ? text : "");
    else
        std::puts("name edit exit cancel");
    for (odj_view_t *layer : {odj_panel_view(), odj_root_view()}) {
        if (layer && layer->top_subview && odj_text_input_view_state(layer->top_subview)) {
            odj_pop_subview_of(layer, true);
            return;
        }
    }
}

void open_save_list(odj_view_t *, odj_control_event_t *event) {
    if (!strip_released(event)) return;
    if (odj_generation_profile().mixer_pages.save_lists_presets) {
        strip_open_list(false);
        return;
    }
    if (odj_view_t *input = odj_soundcard_view_new_name_test_input()) odj_push_subview(odj_panel_view(), input, true);
}

void open_load_list(odj_view_t *, odj_control_event_t *event) {
    if (strip_released(event)) strip_open_list(true);
}

// ---- the strip --------------------------------------------------------------------------------------------

void rebuild_strip(odj_view_t *menu) {
    begin_strip(menu);
    odj_soundcard_t *soundcard = strip_mixer();
    auto add = [&](int name, float x) { return odj_soundcard_view_add_meter_for_node(menu, name, false, false, x); };

    float x = kStripFirstDeckX;
    for (int name : kStripDeckMeters) x += add(name, x);
    strip_add_divider(menu, x + kStripDeckDividerGap);
    x += kStripDeckDividerGap + kStripAfterDeckDivider;

    for (int name : kStripLinkedMeters)
        if (strip_has_links(odj_soundcard_get_node_for_name(soundcard, name))) x += add(name, x);
    for (int name : kStripFixedMeters) x += add(name, x);

    if (odj_soundcard_can_add_aux_bus(soundcard))
        strip_add_button(menu, ODJ_UI_ASSET_MIXER_ADD_BUS, ODJ_UI_ASSET_MIXER_ADD_BUS_HI, x, kStripAddBusY,
                         open_add_bus);
    if (odj_soundcard_can_add_midi_bus(soundcard))
        strip_add_button(menu, ODJ_UI_ASSET_MIXER_ADD_MIDI, ODJ_UI_ASSET_MIXER_ADD_MIDI_HI, x, kStripAddMidiY, nullptr);
    strip_add_divider(menu, x + kStripBusDividerGap);
    x += kStripAfterBusDivider;

    for (const strip_port_pair &pair : kStripOutputPairs)
        x += strip_add_pair(menu, pair, shows_output_pair(odj_soundcard_get_node_for_name(soundcard, pair.left)), x);
    for (const strip_port_pair &pair : kStripInputPairs)
        x += strip_add_pair(menu, pair, shows_input_pair(odj_soundcard_get_node_for_name(soundcard, pair.left)), x);

    strip_add_button(menu, ODJ_UI_ASSET_MIXER_ADD_SAVE_BTN, ODJ_UI_ASSET_MIXER_ADD_SAVE_BTN_HI, x, kStripSaveY,
                     open_save_list);
    strip_add_button(menu, ODJ_UI_ASSET_MIXER_ADD_LOAD_BTN, ODJ_UI_ASSET_MIXER_ADD_LOAD_BTN_HI, x, kStripLoadY,
                     open_load_list);
}

// ---- the panel view -------------------------------------------------------------------------------------

void draw_soundcard_panel(odj_view_t *view, odj_view_clip_t *) {
    soundcard_panel_state_t *s = soundcard_panel_of(view);
    odj_ui_panel_draw_page(view, &s->page);
    if (s->needs_layout_teardown) {
        s->needs_layout_teardown = false;
        begin_strip(s->page.menu);
    }
    // A preset being loaded leaves the nodes to the audio thread until it reports running again.
    const odj_soundcard_t *soundcard = strip_mixer();
    if (s->page.needs_layout_update && soundcard && soundcard->state.load() == ODJ_SOUNDCARD_STATE_RUNNING) {
        s->page.needs_layout_update = false;
        rebuild_strip(s->page.menu);
    }
}

// The performer has read that the mixer was not saved: the dialog goes, and the deck with it.
void retract_after_alert(odj_view_t *, void *, bool) {
    odj_pop_subview_of(odj_panel_view(), true);
    odj_ui_panel_toggle();
}

// Events come while the panel is the panel layer's front page.
void handle_soundcard_panel_control(odj_view_t *view, odj_control_event_t *event) {
    if (event->blocked) return;
    odj_view_t *menu = soundcard_panel_of(view)->page.menu;
    if (odj_soundcard_view_route_to_selected_meter(menu, event)) return;
    switch (event->id) {
    case ODJ_UI_CONTROL_NAV_RELEASE_0:
        // Closing with NAV is what keeps the edits: the working preset is stored.
        if (odj_soundcard_view_store_on_close(strip_mixer(), odj_panel_view(), retract_after_alert))
            odj_ui_panel_toggle();
        event->blocked = true;
        return;
    default: odj_view_handle_control_event(menu, event); return;
    }
}

void deinit_soundcard_panel(odj_view_t *view) {
    if (g_soundcard_panel == view->state) g_soundcard_panel = nullptr;
    odj_view_free_state(view);
}

}  // namespace

odj_view_t *odj_new_soundcard_view() {
    // A modal in every way but its record: the panel's takes the place of the modal's, which holds
    // nothing the panel uses.
    odj_view_ptr view(odj_new_modal_view(odj_screen_rect()));
    if (!view || !odj_view_replace_state<soundcard_panel_state_t>(view.get())) return nullptr;
    view->deinit_state = deinit_soundcard_panel;
    view->map = ODJ_CONTROL_MAP_SOUNDCARD_PANEL;
    view->draw = draw_soundcard_panel;
    view->handle_control_event = handle_soundcard_panel_control;
    soundcard_panel_state_t *s = soundcard_panel_of(view.get());
    s->page.needs_layout_update = true;

    const odj_rect_t menu_frame{0, 0, 128, 64};
    odj_view_t *menu = odj_new_menu_view(ODJ_HORIZONTAL, &menu_frame);
    if (!menu) return nullptr;
    odj_add_subview(view.get(), menu);
    menu->frame.y = 0;  // it rides on the panel, which the deck brings in
    const odj_mixer_page_profile_t &profile = odj_generation_profile().mixer_pages;
    odj_view_t *header =
        odj_new_menu_header(profile.panel_title, " ", ODJ_MENU_HEADER_STYLE_NORMAL, ODJ_MENU_HEADER_BACK_STYLE_NONE);
    if (!header) return nullptr;
    odj_menu_view_add_header(menu, header);
    s->page.menu = menu;
    begin_strip(menu);

    if (profile.panel_slide_in_title) {
        s->page.overlay = odj_ui_panel_new_overlay(profile.panel_slide_in_title);
        if (s->page.overlay) odj_add_subview(view.get(), s->page.overlay);
    }
    g_soundcard_panel = s;
    return view.release();
}

odj_soundcard_panel_state_t *odj_soundcard_panel_state() { return g_soundcard_panel; }

bool odj_soundcard_view_store_on_close(odj_soundcard_t *soundcard, odj_view_t *layer, odj_dialog_exit_fn on_answer) {
    if (!soundcard || odj_soundcard_save_temp(soundcard) == ODJ_ERROR_OKAY) return true;
    std::printf("soundcard: working preset not saved\n");
    odj_view_t *dialog = layer ? odj_new_dialog_view(ODJ_DIALOG_VIEW_TYPE_OKAY, "Error", ODJ_SOUNDCARD_VIEW_NOT_SAVED_1,
                                                     ODJ_SOUNDCARD_VIEW_NOT_SAVED_2)
                               : nullptr;
    if (!dialog) return true;
    odj_dialog_view_state(dialog)->handle_dialog_exit = on_answer;
    odj_push_subview(layer, dialog, true);
    return false;
}

odj_view_t *odj_soundcard_view_new_node_meter(odj_soundcard_t *soundcard, int node_name, bool show_detail, bool mono,
                                              odj_soundcard_node_config_cb main_view_cb, void *main_view_state) {
    odj_soundcard_node_t *node = odj_soundcard_get_node_for_name(soundcard, node_name);
    const odj_soundcard_meter_label_t label = odj_meter_label_for_node(node);
    // An output has no level of its own worth showing: its meter is that of what feeds it (nothing
    // linked: the disconnected meter), in the output's width.
    odj_soundcard_node_t *shown = node;
    if (node &&
        (odj_soundcard_node_name_is_analog_output(node_name) || odj_soundcard_node_name_is_usb_output(node_name))) {
        shown = node->input_link_count > 0
                    ? odj_soundcard_get_node_for_name(soundcard, node->input_links[0].source_node)
                    : nullptr;
        mono = !node->stereo;
    }
    odj_view_ptr meter(odj_soundcard_view_new_meter_for_node(shown, label, show_detail, mono));
    if (!meter) return nullptr;
    odj_soundcard_node_config_context_t *context = odj_soundcard_new_node_config_context(soundcard, node);
    if (!context) return nullptr;
    context->main_view_cb = main_view_cb;
    context->main_view_state = main_view_state;
    odj_meter_view_set_config_context(meter.get(), context);
    return meter.release();
}

float odj_soundcard_view_add_meter_for_node(odj_view_t *menu, int node_name, bool show_detail, bool mono, float x) {
    if (!odj_soundcard_node_name_is_present(node_name)) return 0;  // a port the generation lacks
    odj_view_t *meter = odj_soundcard_view_new_node_meter(strip_mixer(), node_name, show_detail, mono,
                                                          odj_soundcard_view_mark_for_rebuild, g_soundcard_panel);
    if (!meter) return 0;
    const float width = meter->frame.w;
    meter->frame = {x, kStripMeterY, width, kStripMeterH};
    odj_menu_view_add_item(menu, meter);
    return width;
}

odj_view_t *odj_soundcard_view_new_name_test_input() { return odj_new_text_input_view(_text_input_cb, "__test__"); }

bool odj_soundcard_view_route_to_selected_meter(odj_view_t *menu, odj_control_event_t *event) {
    switch (event->id) {
    case ODJ_UI_CONTROL_JOG_ADJUST_1:
    case ODJ_UI_CONTROL_TONE_1_ADJUST_0:
    case ODJ_UI_CONTROL_TONE_1_RELEASE_0:
    case ODJ_UI_CONTROL_TONE_2_ADJUST_0: {
        // The selected meter turns these into gain, mute and pan steps of its node.
        const odj_menu_view_state_t *m = odj_menu_view_state(menu);
        if (!m || m->scroll_index < 0) return true;
        if (odj_view_t *item = odj_menu_view_item_at_current_scroll_index(menu))
            odj_view_handle_control_event(item, event);
        return true;
    }
    default: return false;
    }
}

void odj_soundcard_view_mark_for_rebuild(odj_soundcard_node_config_context_t *context) {
    // Only the live panel: a page may outlive a panel made for a test.
    if (context && context->main_view_state && context->main_view_state == g_soundcard_panel)
        g_soundcard_panel->page.needs_layout_update = true;
}

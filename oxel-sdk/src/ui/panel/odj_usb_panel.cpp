#include "oxeldj/ui/panel/odj_usb_panel.h"

#include <algorithm>
#include <atomic>
#include <cstdio>

#include "oxeldj/system/usb/odj_usb.h"
#include "oxeldj/ui/asset/odj_ui_assets.h"
#include "oxeldj/ui/menu/odj_menu_header_view.h"
#include "oxeldj/ui/menu/odj_menu_item_view.h"
#include "oxeldj/ui/menu/odj_menu_view.h"
#include "oxeldj/ui/odj_ui.h"
#include "oxeldj/ui/screen/odj_usb_drive_view.h"
#include "oxeldj/ui/toolkit/odj_asset_view.h"
#include "oxeldj/ui/toolkit/odj_label_view.h"
#include "oxeldj/ui/toolkit/odj_modal_view.h"
#include "oxeldj/ui/toolkit/odj_progress_bar_view.h"
#include "oxeldj/ui/toolkit/odj_ui_colours.h"
#include "oxeldj/ui/toolkit/odj_view_kind.h"
#include "ui/panel/odj_panel_state.h"

namespace usb_panel {
namespace {

constexpr const char *kHeaderTitle = "Settings";
constexpr const char *kOverlayTitle = "USB";

constexpr odj_rect_t kMenuFrame{0, 0, 128, 64};
constexpr float kDisplayCentreX = 64;
constexpr int kHostPollMs = 1000;  // new host devices are looked for about once a second

// The top row: the two mode items either side of the switch sprite, the divider below them.
constexpr float kTopRowY = 5;
constexpr float kModeItemH = 15;
constexpr float kHostX = 6;
constexpr float kSwitchX = 44;
constexpr float kGadgetX = 75;
constexpr float kDividerY = 26;
constexpr float kLgRowPadding = 4;  // a large-title row is its title's width and this much more

constexpr float kMessageY = 39;  // a one-line page body, centred
constexpr float kDeviceGap = 4;
constexpr float kGadgetSectionGap = 5;

// ---- the panel's record -------------------------------------------------------------------------------

// The one panel the drive view's close callback reaches (it is called with no arguments).
odj_usb_panel_state_t *&the_panel() { return odj_panel_area_state().usb_panel; }

odj_usb_panel_state_t *state_of(odj_view_t *panel) { return odj_view_state_of<odj_usb_panel_state_t>(panel); }

// ---- the USB manager's record ----------------------------------------------------------------------

// Null in an application that runs no USB manager: the port then counts as offline and nothing is
// ever asked of it.
odj_usb_state_t *usb() { return odj_usb_state().load(std::memory_order_acquire); }

odj_usb_mode_t mode_of(const odj_usb_state_t *u) { return u ? u->mode_state.mode.load() : ODJ_USB_MODE_OFFLINE; }

// Neither holding a request nor carrying one out: whatever was asked for is over.
bool switch_idle(const odj_usb_state_t *u) {
    return !u->switch_ctx.busy.load(std::memory_order_acquire) &&
           !u->switch_ctx.has_request.load(std::memory_order_acquire);
}

bool is_error_mode(odj_usb_mode_t mode) { return mode >= ODJ_USB_MODE_INIT_ERROR && mode <= ODJ_USB_MODE_SWITCH_ERROR; }

// ---- requests ------------------------------------------------------------------------------------------

// A menu item keeps its panel in data.ptr.
odj_view_t *panel_of(odj_view_t *item) {
    const odj_menu_item_view_state_t *is = odj_menu_item_state(item);
    return is ? static_cast<odj_view_t *>(is->data.ptr) : nullptr;
}

// The switching display, until the manager is idle again.
void show_switching(odj_usb_panel_state_t *s) {
    s->mode_switch_running = true;
    s->page.needs_layout_update = true;
}

// The drive view took the controls with a map of its own. Closing, it reveals the panel's title
// overlay, which has none: the panel takes its map back itself while the deck shows it, or the
// buttons that step between the panels and take the deck in would stay dead.
void drive_view_closed() {
    odj_usb_panel_state_t *s = the_panel();
    if (!s) return;
    s->usb_drive_mode_dialog = nullptr;
    const odj_panel_state_t *deck = odj_ui_panel_state();
    if (deck && deck->deployed && deck->current_panel && state_of(deck->current_panel) == s)
        (void)odj_activate_control_map(deck->current_panel->map);
}

// The mode items: a busy manager refuses the request, and then nothing changes on the panel.
void choose_host(odj_view_t *item, odj_control_event_t *) {
    odj_view_t *panel = panel_of(item);
    odj_usb_state_t *u = usb();
    if (!panel || !u || mode_of(u) == ODJ_USB_MODE_HOST) return;
    odj_usb_mode_state_t request{};
    odj_usb_put_host_mode(&request);
    if (odj_usb_request_mode(u, &request)) show_switching(state_of(panel));
}

void choose_gadget(odj_view_t *item, odj_control_event_t *) {
    odj_view_t *panel = panel_of(item);
    odj_usb_state_t *u = usb();
    if (!panel || !u || mode_of(u) == ODJ_USB_MODE_GADGET) return;
    odj_usb_mode_state_t request{};
    odj_usb_put_empty_gadget_mode(&request);
    request.gadget_config.shell = true;
    if (odj_usb_request_mode(u, &request)) show_switching(state_of(panel));
}

// Drive mode keeps the gadget's other functions and turns only the drive over. A busy manager
// refuses the request; the drive view opens all the same and waits for the switch to be idle.
void choose_drive_mode(odj_view_t *item, odj_control_event_t *) {
    odj_view_t *panel = panel_of(item);
    odj_usb_state_t *u = usb();
    if (!panel || !u) return;
    const odj_usb_gadget_config_t now = u->mode_state.gadget_config;
    odj_usb_mode_state_t request{};
    odj_usb_put_empty_gadget_mode(&request);
    request.gadget_config.shell = true;
    request.gadget_config.uac2 = now.uac2.load();
    request.gadget_config.midi = now.midi.load();
    request.gadget_config.hid = now.hid.load();
    request.gadget_config.mass_storage = !now.mass_storage.load();
    (void)odj_usb_request_mode(u, &request);

    odj_usb_panel_state_t *s = state_of(panel);
    show_switching(s);
    if (odj_view_t *drive = odj_new_usb_drive_view(panel, drive_view_closed)) {
        odj_push_subview(panel, drive, true);
        s->usb_drive_mode_dialog = drive;
    }
}

// "Disable USB" and "Reset to Offline Mode". The switching display shows either way; when the
// request was refused it clears again on the next frame in which the manager is idle.
void choose_offline(odj_view_t *item, odj_control_event_t *) {
    odj_view_t *panel = panel_of(item);
    odj_usb_state_t *u = usb();
    if (!panel || !u) return;
    odj_usb_mode_state_t request{};
    odj_usb_put_offline_mode(&request);
    (void)odj_usb_request_mode(u, &request);
    show_switching(state_of(panel));
}

// ---- the menu --------------------------------------------------------------------------------------------

void add_sprite(odj_view_t *menu, odj_ui_asset_t id, const odj_rect_t &frame) {
    odj_menu_view_add_item(menu, odj_new_asset_view_in(id, frame));
}

void add_divider(odj_view_t *menu) { add_sprite(menu, ODJ_UI_ASSET_MID_H_DIV, {0, kDividerY, kMenuFrame.w, 1}); }

float width_of(const odj_view_t *view) { return view ? view->frame.w : 0; }

void add_centred_message(odj_view_t *menu, const char *text) {
    odj_view_t *label = odj_new_label_view(text, ODJ_FONT_6, ODJ_JUSTIFY_LEFT, kWhite);
    odj_menu_view_add_item_at(menu, label, kDisplayCentreX - width_of(label) / 2, kMessageY);
}

odj_view_t *add_action_item(odj_view_t *panel, odj_view_t *menu, const char *title, odj_menu_item_view_layout_t layout,
                            odj_view_event_fn handler) {
    odj_view_t *item = odj_new_menu_item(title, layout);
    if (!item) return nullptr;
    odj_menu_item_state(item)->data.ptr = panel;
    item->handle_control_event = handler;
    odj_menu_view_add_item(menu, item);
    return item;
}

// The selection rests on an invisible 1 x 1 item, so no row is lit until the jog reaches one.
void add_selection_holder(odj_view_t *menu) {
    odj_view_t *holder = odj_new_asset_menu_item(ODJ_UI_ASSET_BLACK, ODJ_UI_ASSET_BLACK, false);
    if (holder) holder->frame.w = holder->frame.h = 1;
    odj_menu_view_add_item_at(menu, holder, 1, 1);
}

// A mode item; the active mode's has no action and sits in a frame of its size. The row takes its
// width from its title when it is first drawn, so the width is measured now: a title too wide for
// the room right of `x` moves left until it ends at the display's edge.
void add_mode_item(odj_view_t *panel, odj_view_t *menu, const char *title, float x, odj_view_event_fn handler) {
    odj_view_t *item = odj_new_menu_item(title, ODJ_MENU_ITEM_LAYOUT_BASIC_LG);
    if (!item) return;
    const odj_view_ptr title_label(odj_new_label_view(title, ODJ_FONT_12_CAPS, ODJ_JUSTIFY_LEFT, kWhite));
    const float width = width_of(title_label.get()) + kLgRowPadding;
    x = std::min(x, kMenuFrame.w - width);
    if (!handler) add_sprite(menu, ODJ_UI_ASSET_MENU_BG, {x, kTopRowY, width, kModeItemH});
    odj_menu_item_state(item)->data.ptr = panel;
    item->handle_control_event = handler;
    item->frame.h = kModeItemH;
    odj_menu_view_add_item_at(menu, item, x, kTopRowY);
}

void add_top_row(odj_view_t *panel, odj_view_t *menu, odj_usb_mode_t mode, odj_ui_asset_t switch_sprite) {
    add_mode_item(panel, menu, "Host", kHostX, mode == ODJ_USB_MODE_HOST ? nullptr : choose_host);
    const odj_ui_asset_rect_t &sw = odj_ui_assets[switch_sprite];
    add_sprite(menu, switch_sprite, {kSwitchX, kTopRowY, float(sw.w), float(sw.h)});
    add_mode_item(panel, menu, "Gadget", kGadgetX, mode == ODJ_USB_MODE_GADGET ? nullptr : choose_gadget);
    add_divider(menu);
}

void lay_out_switching(odj_view_t *menu) {
    constexpr float kLabelX = 8, kLabelY = 4, kBarGap = 5, kBarEndX = 117, kBarY = 8, kBarH = 10;
    odj_view_t *label = odj_new_label_view("Switching", ODJ_FONT_12_CAPS, ODJ_JUSTIFY_LEFT, kWhite);
    const float bar_x = kLabelX + width_of(label) + kBarGap;
    odj_menu_view_add_item_at(menu, label, kLabelX, kLabelY);
    const odj_rect_t bar{bar_x, kBarY, kBarEndX - bar_x, kBarH};
    odj_menu_view_add_item(menu, odj_new_progress_bar_view(&bar, ODJ_PROGRESS_BAR_VIEW_WAIT));
    add_divider(menu);
}

void lay_out_error(odj_view_t *panel, odj_view_t *menu, const odj_usb_state_t *u) {
    add_top_row(panel, menu, mode_of(u), ODJ_UI_ASSET_SW_LG_OFF);
    char text[96];
    std::snprintf(text, sizeof text, "Error At: %s", odj_usb_mode_switch_err_name(u->switch_ctx.error.load()));
    odj_menu_view_add_item_at(menu, odj_new_label_view(text, ODJ_FONT_6_CAPS, ODJ_JUSTIFY_LEFT, kWhite), 9, 34);
    if (odj_view_t *reset = odj_new_menu_item("Reset to Offline Mode", ODJ_MENU_ITEM_LAYOUT_BASIC_L)) {
        odj_menu_item_state(reset)->data.ptr = panel;
        reset->handle_control_event = choose_offline;
        reset->frame.w = 108;
        odj_menu_view_add_item_at(menu, reset, 8, 45);
    }
}

// The device rows point into the list: the panel holds it until the rows go.
void lay_out_host(odj_view_t *panel, odj_view_t *menu, const odj_usb_state_t *u) {
    add_top_row(panel, menu, ODJ_USB_MODE_HOST, ODJ_UI_ASSET_SW_LG_L);
    const odj_usb_attached_devices_t *attached = odj_usb_hold_attached_devices(u);
    state_of(panel)->shown_devices = attached;
    if (!attached->devices) {
        add_centred_message(menu, "No Attached Devices");
        return;
    }
    std::puts("adding devices");
    for (odj_usb_device_t *device = attached->devices; device; device = device->next) {
        odj_menu_view_add_padding(menu, kDeviceGap);
        odj_menu_view_add_item(menu, odj_new_usb_device_menu_item(device));
    }
}

void add_function_toggle(odj_view_t *menu, const char *title, bool on, float y) {
    odj_view_t *toggle = odj_new_menu_item(title, ODJ_MENU_ITEM_LAYOUT_TOGGLE);
    if (!toggle) return;
    odj_menu_item_state(toggle)->data.b_val = on;
    toggle->frame.y = y;  // 0: after the row above
    odj_menu_view_add_item(menu, toggle);
}

void lay_out_gadget(odj_view_t *panel, odj_view_t *menu, const odj_usb_state_t *u) {
    add_top_row(panel, menu, ODJ_USB_MODE_GADGET, ODJ_UI_ASSET_SW_LG_R);
    const odj_usb_gadget_config_t &functions = u->mode_state.gadget_config;
    add_function_toggle(menu, "Audio", functions.uac2.load(), 34);
    add_function_toggle(menu, "Midi", functions.midi.load(), 0);
    add_function_toggle(menu, "HID", functions.hid.load(), 0);
    odj_menu_view_add_padding(menu, kGadgetSectionGap);
    add_sprite(menu, ODJ_UI_ASSET_WHITE, {0, 0, kMenuFrame.w, 1});
    odj_menu_view_add_padding(menu, kGadgetSectionGap);
    add_action_item(panel, menu, "Drive Mode", ODJ_MENU_ITEM_LAYOUT_BASIC_L, choose_drive_mode);
    add_action_item(panel, menu, "Disable USB", ODJ_MENU_ITEM_LAYOUT_BASIC_L, choose_offline);
}

// The rows that showed the devices are on their way out (never drawn again): their list may go.
void let_go_of_shown_devices(odj_usb_panel_state_t *s) {
    odj_usb_let_go_attached_devices(s->shown_devices);
    s->shown_devices = nullptr;
}

void rebuild(odj_view_t *panel, odj_usb_panel_state_t *s, odj_usb_state_t *u) {
    odj_view_t *menu = s->page.menu;
    odj_menu_view_remove_all_subviews(menu);
    let_go_of_shown_devices(s);
    add_selection_holder(menu);
    if (s->mode_switch_running) {
        lay_out_switching(menu);
        return;
    }
    // The page about to be built shows whatever the manager announced.
    if (u) u->switch_ctx.has_update.exchange(false, std::memory_order_acquire);
    const odj_usb_mode_t mode = mode_of(u);
    if (is_error_mode(mode)) {
        lay_out_error(panel, menu, u);
    } else if (mode == ODJ_USB_MODE_OFFLINE) {
        add_top_row(panel, menu, mode, ODJ_UI_ASSET_SW_LG_OFF);
        add_centred_message(menu, "USB Offline");
    } else if (mode == ODJ_USB_MODE_HOST) {
        lay_out_host(panel, menu, u);
    } else if (mode == ODJ_USB_MODE_GADGET) {
        lay_out_gadget(panel, menu, u);
    }
    // Initialising, switching and checking show nothing until the manager settles.
}

// ---- the panel ------------------------------------------------------------------------------------------

// What the manager did since the last frame: a switch that ended, an announced change, and in host
// mode, about once a second, a changed device list.
void follow_manager(odj_usb_panel_state_t *s, odj_usb_state_t *u) {
    if (s->mode_switch_running && (!u || switch_idle(u))) {
        s->mode_switch_running = false;
        s->page.needs_layout_update = true;
    }
    if (!u) return;
    if (u->switch_ctx.has_update.exchange(false, std::memory_order_acquire)) s->page.needs_layout_update = true;
    if (mode_of(u) != ODJ_USB_MODE_HOST || s->host_poll_counter-- >= 0) return;
    s->host_poll_counter = odj_ui_msec_to_frames(kHostPollMs);
    if (u->host_status.has_usb_panel_update.exchange(false, std::memory_order_acquire)) {
        std::puts("found updated host devices");
        s->page.needs_layout_update = true;
    }
}

void draw_usb_panel(odj_view_t *panel, odj_view_clip_t *) {
    odj_usb_panel_state_t *s = state_of(panel);
    odj_ui_panel_draw_page(panel, &s->page);
    odj_usb_state_t *u = usb();
    follow_manager(s, u);
    if (!s->page.needs_layout_update) return;
    rebuild(panel, s, u);
    s->page.needs_layout_update = false;
}

// While the drive view is open it takes every control; the panel's menu waits beneath it.
void handle_usb_panel(odj_view_t *panel, odj_control_event_t *event) {
    const odj_usb_panel_state_t *s = state_of(panel);
    if (!event->blocked) {
        odj_view_t *target = s->usb_drive_mode_dialog ? s->usb_drive_mode_dialog : s->page.menu;
        if (target && !target->is_deleting) odj_view_handle_control_event(target, event);
    }
    event->blocked = true;
}

// The deck's back action: the panel goes in with the deck.
void retract_deck(odj_view_t *) { odj_ui_panel_toggle(); }

void deinit_usb_panel(odj_view_t *panel) {
    if (the_panel() == state_of(panel)) the_panel() = nullptr;
    let_go_of_shown_devices(state_of(panel));
    odj_view_free_state(panel);
}

odj_view_t *new_panel() {
    odj_view_t *panel = odj_new_modal_view(odj_modal_rect());
    if (!panel) return nullptr;
    if (!odj_view_replace_state<odj_usb_panel_state_t>(panel)) {
        odj_free_view(panel);
        return nullptr;
    }
    panel->deinit_state = deinit_usb_panel;
    panel->map = ODJ_CONTROL_MAP_SETTINGS_PANEL;
    panel->draw = draw_usb_panel;
    panel->handle_control_event = handle_usb_panel;

    odj_view_t *menu = odj_ui_panel_new_page_menu(kHeaderTitle, ODJ_MENU_HEADER_BACK_STYLE_NONE, retract_deck);
    if (!menu) {
        odj_free_view(panel);
        return nullptr;
    }
    odj_view_t *overlay = odj_ui_panel_new_overlay(kOverlayTitle);
    if (!odj_view_adopt_parts(panel, {menu, overlay})) return nullptr;

    odj_usb_panel_state_t *s = state_of(panel);
    s->page.menu = menu;
    s->page.overlay = overlay;
    s->page.needs_layout_update = true;
    the_panel() = s;
    return panel;
}

}  // namespace
}  // namespace usb_panel

odj_view_t *odj_new_usb_panel() { return usb_panel::new_panel(); }

odj_usb_panel_state_t *odj_usb_panel_state(odj_view_t *panel) {
    return panel && panel->draw == usb_panel::draw_usb_panel ? usb_panel::state_of(panel) : nullptr;
}

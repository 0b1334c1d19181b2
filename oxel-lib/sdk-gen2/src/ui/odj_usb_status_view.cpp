#include "oxeldj/gen2/ui/odj_usb_status_view.h"

#include <algorithm>
#include <cstdio>

#include "oxeldj/gen2/usb/odj_usb_port.h"
#include "oxeldj/platform/odj_platform.h"
#include "oxeldj/ui/asset/odj_ui_assets.h"
#include "oxeldj/ui/menu/odj_dialog_view.h"
#include "oxeldj/ui/menu/odj_menu_header_view.h"
#include "oxeldj/ui/menu/odj_menu_item_view.h"
#include "oxeldj/ui/menu/odj_menu_section_view.h"
#include "oxeldj/ui/menu/odj_menu_view.h"
#include "oxeldj/ui/panel/odj_settings_panel.h"
#include "oxeldj/ui/toolkit/odj_asset_view.h"
#include "oxeldj/ui/toolkit/odj_label_view.h"
#include "oxeldj/ui/toolkit/odj_progress_bar_view.h"
#include "oxeldj/ui/toolkit/odj_ui_colours.h"
#include "oxeldj/ui/toolkit/odj_view_kind.h"
#include "oxeldj/ui/toolkit/odj_view_stack.h"
#include "ui/odj_usb_drive_opener.h"

namespace odj_gen2 {
namespace usb_status_view {
namespace {

constexpr float kDisplayW = 128;
constexpr float kHiddenY = 66;  // below the display until the modal show animation brings it up
// The partner is looked for every 82nd frame of the device layout, the host's device list counted
// every 102nd frame of the host layout: both are reads of the kernel's files, kept off most frames.
constexpr int kPartnerPeriod = 82;
constexpr int kHostCountPeriod = 102;

odj_usb_status_view_state_t *state_of(odj_view_t *view) { return odj_view_state_of<odj_usb_status_view_state_t>(view); }

// ---- the parent: where the page closes and shows its dialogs -------------------------------------

// The settings panel pops its pages itself (it forgets the page it pushed); any other parent pops
// its top view.
void pop_top_of(odj_view_t *parent) {
    if (!parent) return;
    if (parent == odj_settings_panel())
        odj_settings_panel_pop_page();
    else
        odj_pop_subview_of(parent, true);
}

void close_page(odj_view_t *view) { pop_top_of(state_of(view)->parent); }

void confirm(odj_view_t *view, const char *body_1, const char *body_2, odj_dialog_exit_fn on_exit) {
    odj_view_t *parent = state_of(view)->parent;
    odj_view_t *dialog =
        parent ? odj_new_dialog_view(ODJ_DIALOG_VIEW_TYPE_OKAY_CANCEL, "Confirm", body_1, body_2) : nullptr;
    if (!dialog) return;
    odj_dialog_view_state_t *ds = odj_dialog_view_state(dialog);
    ds->handle_dialog_exit = on_exit;
    ds->selection_data = view;
    odj_push_subview(parent, dialog, true);
}

// ---- requests -------------------------------------------------------------------------------------

// The gadget functions a page toggles, in the order of the "Services" rows; "Controller" has none.
struct function_row_t {
    const char *title;
    bool odj_usb_gadget_config_t::*flag;  // null: the row has no action
};
constexpr function_row_t kFunctionRows[] = {
    {"Audio (UAC2)", &odj_usb_gadget_config_t::uac2},  {"MIDI", &odj_usb_gadget_config_t::midi},
    {"Drive", &odj_usb_gadget_config_t::mass_storage}, {"Controller", nullptr},
    {"Shell", &odj_usb_gadget_config_t::shell},
};

odj_usb_mode_request_t gadget_request(const odj_usb_gadget_config_t &config) {
    return {ODJ_USB_MODE_GADGET, odj_usb_submode_for_gadget_config(&config), config};
}

// Every request that restarts the console: handed over, the disks synced, the console restarted.
void request_and_restart(const odj_usb_mode_request_t &request) {
    (void)odj_usb_request_mode_switch(&request);  // the restart happens whatever the service makes of it
    odj_sys_sync();
    odj_sys_reboot();
}

void set_draw(odj_view_t *view, odj_view_draw_fn draw);

// ---- layouts ---------------------------------------------------------------------------------------

void add_sprite(odj_view_t *menu, odj_ui_asset_t id, float x, float y) {
    odj_menu_view_add_item_at(menu, odj_new_asset_view_at(odj_ui_assets[id], nullptr, {0, 0}), x, y);
}

void add_sized_sprite(odj_view_t *menu, odj_ui_asset_t id, const odj_rect_t &frame) {
    odj_menu_view_add_item(menu, odj_new_asset_view_in(id, frame));
}

void add_label(odj_view_t *menu, const char *text, odj_font_t font, float x, float y) {
    odj_menu_view_add_item_at(menu, odj_new_label_view(text, font, ODJ_JUSTIFY_LEFT, kWhite), x, y);
}

// A line that would run off the display's right edge at `x` starts early enough to end on it.
void add_fitting_label(odj_view_t *menu, const char *text, odj_font_t font, float x, float y) {
    odj_view_t *label = odj_new_label_view(text, font, ODJ_JUSTIFY_LEFT, kWhite);
    if (label) x = std::max(0.0f, std::min(x, kDisplayW - label->frame.w));
    odj_menu_view_add_item_at(menu, label, x, y);
}

odj_view_t *add_row(odj_view_t *view, odj_view_t *menu, const char *title, odj_view_event_fn action) {
    odj_view_t *item = odj_new_menu_item(title, ODJ_MENU_ITEM_LAYOUT_BASIC_L);
    if (!item) return nullptr;
    odj_menu_item_state(item)->data.ptr = view;
    item->handle_control_event = action;
    odj_menu_view_add_item(menu, item);
    return item;
}

odj_view_t *view_of(odj_view_t *item) {
    const odj_menu_item_view_state_t *is = odj_menu_item_state(item);
    return is ? static_cast<odj_view_t *>(is->data.ptr) : nullptr;
}

// The texts of the menu's header, which the page changes as it goes.
void set_header(odj_view_t *menu, const char *name, const char *title) {
    const odj_menu_view_state_t *ms = odj_menu_view_state(menu);
    if (odj_menu_header_view_state_t *h = ms ? odj_menu_header_state(ms->header_view) : nullptr) {
        std::snprintf(h->name, sizeof h->name, "%s", name);
        std::snprintf(h->title, sizeof h->title, "%s", title);
    }
}

// Every layout starts empty under the header "USB Mode" with its own title.
odj_view_t *begin_layout(odj_view_t *view, const char *title) {
    odj_view_t *menu = state_of(view)->page.menu;
    odj_menu_view_remove_all_subviews(menu);
    set_header(menu, "USB Mode", title);
    return menu;
}

// ---- the actions -----------------------------------------------------------------------------------

void show_switching(odj_view_t *view) {
    odj_view_t *menu = begin_layout(view, "Switching");
    const odj_rect_t bar{11, 8, 96, 6};
    odj_menu_view_add_item(menu, odj_new_progress_bar_view(&bar, ODJ_PROGRESS_BAR_VIEW_WAIT));
    add_fitting_label(menu, "Switching to USB Gadget Mode", ODJ_FONT_6, 9, 18);
    add_fitting_label(menu, odj_usb_submode_name(state_of(view)->status.submode), ODJ_FONT_6, 9, 0);
    state_of(view)->page.needs_layout_update = false;
}

void draw_processing(odj_view_t *view, odj_view_clip_t *clip);

// Toggling a function changes the page's own copy, and the request is built from that copy: a
// request that is not handed over (the file cannot be written, or the service is in that submode
// already, so no answer would come) puts the copy back and the page stays as it is.
void toggle_function(odj_view_t *item, odj_control_event_t *) {
    odj_view_t *view = view_of(item);
    const odj_menu_item_view_state_t *is = odj_menu_item_state(item);
    if (!view || !is || is->data.i_val < 0 || is->data.i_val >= int(std::size(kFunctionRows))) return;
    bool odj_usb_gadget_config_t::*flag = kFunctionRows[is->data.i_val].flag;
    if (!flag) return;
    odj_usb_status_t &copy = state_of(view)->status;
    copy.gadget_config.*flag = !(copy.gadget_config.*flag);
    const odj_usb_mode_request_t request = gadget_request(copy.gadget_config);
    if (odj_usb_request_mode_switch(&request) != ODJ_ERROR_OKAY) {
        copy.gadget_config.*flag = !(copy.gadget_config.*flag);
        return;
    }
    show_switching(view);
    set_draw(view, draw_processing);
}

void open_drive_view(odj_view_t *item, odj_control_event_t *) {
    if (odj_view_t *view = view_of(item)) (void)odj_usb_push_drive_view(state_of(view)->parent);
}

void device_mode_answered(odj_view_t *, void *data, bool okay) {
    auto *view = static_cast<odj_view_t *>(data);
    if (!okay) {
        pop_top_of(state_of(view)->parent);
        return;
    }
    std::puts("_device_exit");
    odj_usb_gadget_config_t config = state_of(view)->status.gadget_config;
    // A gadget with no function at all would leave the console unreachable: the shell comes on.
    if (!config.uac2 && !config.midi && !config.mass_storage && !config.hid && !config.shell) config.shell = true;
    request_and_restart(gadget_request(config));
}

void offline_answered(odj_view_t *, void *data, bool okay) {
    auto *view = static_cast<odj_view_t *>(data);
    if (!okay) {
        pop_top_of(state_of(view)->parent);
        return;
    }
    std::puts("_offline_exit");
    request_and_restart({ODJ_USB_MODE_OFFLINE, ODJ_USB_SUBMODE_OFFLINE, {}});
}

// Host mode is asked for nowhere in this generation: either answer only closes the dialog.
void host_mode_answered(odj_view_t *, void *data, bool) {
    std::puts("_host_exit");
    pop_top_of(state_of(static_cast<odj_view_t *>(data))->parent);
}

void ask_device_mode(odj_view_t *item, odj_control_event_t *) {
    if (odj_view_t *view = view_of(item))
        confirm(view, "Enable USB Device mode", "and restart device?", device_mode_answered);
}
void ask_offline(odj_view_t *item, odj_control_event_t *) {
    if (odj_view_t *view = view_of(item)) confirm(view, "Disable USB system and", "restart device?", offline_answered);
}
void ask_host_mode(odj_view_t *item, odj_control_event_t *) {
    if (odj_view_t *view = view_of(item))
        confirm(view, "Enable USB Host mode", "and restart device?", host_mode_answered);
}

// ---- the layouts -----------------------------------------------------------------------------------

void build_device(odj_view_t *view) {
    odj_usb_status_view_state_t *s = state_of(view);
    odj_view_t *menu = begin_layout(view, "Device");
    if (s->has_partner) {
        add_sprite(menu, ODJ_UI_ASSET_BOX_1, 16, 3);
        add_label(menu, "...", ODJ_FONT_12, 20, 2);
    } else {
        add_sprite(menu, ODJ_UI_ASSET_DOTTED_BOX_1, 16, 3);
    }
    add_sprite(menu, ODJ_UI_ASSET_OXEL, 88, 8);
    add_sized_sprite(menu, ODJ_UI_ASSET_NAR_H_DIV, {37, 12, 50, 1});
    odj_menu_view_add_padding(menu, 12);

    odj_menu_view_add_section(menu, odj_new_menu_section("Services"));
    const odj_usb_gadget_config_t on = odj_usb_read_gadget_functions();
    for (int i = 0; i < int(std::size(kFunctionRows)); ++i) {
        const function_row_t &f = kFunctionRows[i];
        odj_view_t *toggle = odj_new_menu_item(f.title, ODJ_MENU_ITEM_LAYOUT_TOGGLE);
        if (!toggle) continue;
        odj_menu_item_view_state_t *is = odj_menu_item_state(toggle);
        is->data.b_val = f.flag && on.*(f.flag);
        is->data.i_val = i;
        is->data.ptr = view;
        if (f.flag) toggle->handle_control_event = toggle_function;
        odj_menu_view_add_item(menu, toggle);
    }
    odj_menu_view_add_section(menu, odj_new_menu_section("Mode Switch"));
    add_row(view, menu, "Drive Mode", open_drive_view);
    add_row(view, menu, "Host Mode", ask_host_mode);
    add_row(view, menu, "Offline", ask_offline);
}

void build_host(odj_view_t *view) {
    odj_view_t *menu = begin_layout(view, "Host");
    add_sprite(menu, ODJ_UI_ASSET_OXEL, 14, 8);
    add_sized_sprite(menu, ODJ_UI_ASSET_NAR_H_DIV, {31, 12, 53, 1});
    const odj_usb_attached_list_t *attached = odj_usb_get_attached_devices(ODJ_USB_TYPE_ANY);
    const int count = attached ? attached->count : 0;
    if (count <= 0 || !attached->devices) {
        add_sprite(menu, ODJ_UI_ASSET_DOTTED_BOX_1, 86, 3);
        odj_menu_view_add_padding(menu, 8);
    } else {
        add_sprite(menu, ODJ_UI_ASSET_BOX_1, 86, 3);
        char number[16];
        std::snprintf(number, sizeof number, "%d", count);
        add_label(menu, number, ODJ_FONT_12, 93, 2);
        odj_menu_view_add_padding(menu, 8);
        odj_menu_view_add_section(menu, odj_new_menu_section("Attached Devices"));
        for (const odj_usb_device_t *d = attached->devices; d; d = d->next) {
            odj_view_t *row = odj_new_data_menu_item(d->name_user, ODJ_MENU_ITEM_LAYOUT_DATA_R,
                                                     ODJ_MENU_ITEM_DATA_TYPE_CHAR, nullptr, nullptr);
            if (!row) continue;
            odj_menu_item_view_state_t *is = odj_menu_item_state(row);
            std::snprintf(is->data.c_val, sizeof is->data.c_val, "%s%s%s", d->has_audio ? "audio" : " ",
                          d->has_hid ? "controller" : " ", d->has_msd ? "drive" : " ");
            odj_menu_view_add_item(menu, row);
        }
    }
    odj_menu_view_add_section(menu, odj_new_menu_section("Mode Switch"));
    add_row(view, menu, "Device Mode", ask_device_mode);
    add_row(view, menu, "Offline", ask_offline);
}

void build_offline(odj_view_t *view) {
    std::puts("odj_usb_status_view_build_system_offline_layout");
    odj_view_t *menu = begin_layout(view, "Offline");
    add_sprite(menu, ODJ_UI_ASSET_OXEL, 14, 8);
    add_sprite(menu, ODJ_UI_ASSET_USB, 70, 8);
    add_label(menu, "Offline", ODJ_FONT_6, 84, 11);
    add_sprite(menu, ODJ_UI_ASSET_SNOOZE, 77, 5);
    add_sized_sprite(menu, ODJ_UI_ASSET_NAR_H_DIV, {31, 12, 38, 1});
    odj_menu_view_add_padding(menu, 12);
    odj_menu_view_add_section(menu, odj_new_menu_section("Enable"));
    add_row(view, menu, "Host Mode", ask_host_mode);
    add_row(view, menu, "Device Mode", ask_device_mode);
}

const char *requested_mode_text(odj_usb_mode_t mode) {
    switch (mode) {
    case ODJ_USB_MODE_OFFLINE: return "Offline Mode Requested.";
    case ODJ_USB_MODE_GADGET: return "Device Mode Requested.";
    case ODJ_USB_MODE_HOST: return "Host Mode Requested.";
    default: return "Unknown Mode Requested.";
    }
}

void build_reboot(odj_view_t *view) {
    std::puts("odj_usb_status_view_build_system_reboot_layout");
    odj_view_t *menu = begin_layout(view, "Reboot Required");
    add_label(menu, requested_mode_text(state_of(view)->status.mode), ODJ_FONT_6, 16, 5);
    add_sprite(menu, ODJ_UI_ASSET_OXEL_REBOOT, 15, 22);
    add_sized_sprite(menu, ODJ_UI_ASSET_NAR_H_DIV, {34, 28, 20, 1});
    const float bracket_h = float(odj_ui_assets[ODJ_UI_ASSET_TEXT_INPUT_CURSOR].h);
    odj_view_t *lines[] = {odj_new_label_view("Reboot Oxel", ODJ_FONT_6, ODJ_JUSTIFY_LEFT, kWhite),
                           odj_new_label_view("to Activate.", ODJ_FONT_6, ODJ_JUSTIFY_LEFT, kWhite)};
    // The right bracket closes the lines at x 102, or just after the wider one where the font runs
    // wider than that: it never cuts through a word.
    float right = 102;
    for (const odj_view_t *line : lines)
        if (line) right = std::max(right, 60 + line->frame.w + 1);
    add_sized_sprite(menu, ODJ_UI_ASSET_TEXT_INPUT_CURSOR, {56, 18, 2, bracket_h});
    add_sized_sprite(menu, ODJ_UI_ASSET_TEXT_INPUT_CURSOR_R, {right, 18, 2, bracket_h});
    odj_menu_view_add_item_at(menu, lines[0], 60, 20);
    odj_menu_view_add_item_at(menu, lines[1], 60, 28);
}

// ---- the draws -------------------------------------------------------------------------------------

// Takes a rewrite of the status the page has not seen yet into its copy; true when there was one.
bool take_update(odj_usb_status_view_state_t *s) {
    const odj_usb_status_t now = odj_usb_status_take(&s->reader);
    if (!now.has_frontend_update) return false;
    s->status = now;
    return true;
}

void rebuild_when_flagged(odj_view_t *view, void (*build)(odj_view_t *)) {
    odj_usb_status_view_state_t *s = state_of(view);
    if (!s->page.needs_layout_update) return;
    build(view);
    s->page.needs_layout_update = false;
}

void draw_reboot(odj_view_t *view, odj_view_clip_t *clip) {
    odj_view_fill_black(clip);
    (void)take_update(state_of(view));
    rebuild_when_flagged(view, build_reboot);
}

// Any layout gives way to the reboot layout once the service asks for a restart; it is never left.
bool went_to_reboot(odj_view_t *view, odj_view_clip_t *clip) {
    if (!state_of(view)->status.requires_reboot) return false;
    state_of(view)->page.needs_layout_update = true;
    set_draw(view, draw_reboot);
    draw_reboot(view, clip);
    return true;
}

// On the layout's first frame, so a computer plugged in before the page opened shows at once, then
// every kPartnerPeriod frames.
void look_for_partner(odj_usb_status_view_state_t *s) {
    const bool due = s->frame_counter == 0;
    s->frame_counter = (s->frame_counter + 1) % kPartnerPeriod;
    if (!due) return;
    const bool partner = odj_usb_port_has_partner();
    if (partner == s->has_partner) return;
    s->has_partner = partner;
    s->has_partner_update = true;
    s->page.needs_layout_update = true;
}

void draw_device(odj_view_t *view, odj_view_clip_t *clip) {
    odj_view_fill_black(clip);
    odj_usb_status_view_state_t *s = state_of(view);
    if (take_update(s)) s->page.needs_layout_update = true;
    if (went_to_reboot(view, clip)) return;
    look_for_partner(s);
    if (s->page.needs_layout_update) s->has_partner_update = false;
    rebuild_when_flagged(view, build_device);
}

// The device layout once more, with no more looks for the partner: the switch failed.
void draw_device_error(odj_view_t *view, odj_view_clip_t *clip) {
    odj_view_fill_black(clip);
    (void)take_update(state_of(view));
    rebuild_when_flagged(view, build_device);
}

void draw_processing(odj_view_t *view, odj_view_clip_t *clip) {
    odj_view_fill_black(clip);
    odj_usb_status_view_state_t *s = state_of(view);
    if (!take_update(s)) return;
    if (s->status.switch_state == ODJ_USB_SUBMODE_SWITCH_SUCCESS) {
        s->page.needs_layout_update = true;
        set_draw(view, draw_device);
    } else if (s->status.switch_state >= ODJ_USB_SUBMODE_SWITCH_ERROR) {
        s->page.needs_layout_update = true;
        set_draw(view, draw_device_error);
        rebuild_when_flagged(view, build_device);
    }
}

void draw_host(odj_view_t *view, odj_view_clip_t *clip) {
    odj_view_fill_black(clip);
    odj_usb_status_view_state_t *s = state_of(view);
    if (take_update(s)) s->page.needs_layout_update = true;
    if (went_to_reboot(view, clip)) return;
    if (++s->frame_counter >= kHostCountPeriod) {
        s->frame_counter = 0;
        const int lines = odj_usb_count_devices_lines();
        if (lines != s->devices_line_count) {
            s->devices_line_count = lines;
            s->page.needs_layout_update = true;
        }
    }
    rebuild_when_flagged(view, build_host);
}

void draw_offline(odj_view_t *view, odj_view_clip_t *clip) {
    odj_view_fill_black(clip);
    odj_usb_status_view_state_t *s = state_of(view);
    if (take_update(s)) s->page.needs_layout_update = true;
    if (went_to_reboot(view, clip)) return;
    rebuild_when_flagged(view, build_offline);
}

void set_draw(odj_view_t *view, odj_view_draw_fn draw) { view->draw = draw; }

bool is_status_draw(odj_view_draw_fn draw) {
    return draw == draw_device || draw == draw_processing || draw == draw_device_error || draw == draw_host ||
           draw == draw_offline || draw == draw_reboot;
}

// ---- the page --------------------------------------------------------------------------------------

void handle_page(odj_view_t *view, odj_control_event_t *event) {
    std::puts("usb status handle_control");
    if (event->blocked || odj_view_is_leaving(view)) return;
    odj_view_t *menu = state_of(view)->page.menu;
    const odj_menu_view_state_t *m = odj_menu_view_state(menu);
    if (event->id == ODJ_UI_CONTROL_NAV_RELEASE_0 ||
        (event->id == ODJ_UI_CONTROL_JOG_RELEASE_0 && m && m->scroll_index == -1)) {
        std::puts("usb_status_view back_btn");
        close_page(view);
        event->blocked = true;
        return;
    }
    if (menu) odj_view_handle_control_event(menu, event);
}

odj_view_draw_fn first_draw(const odj_usb_status_t &status) {
    if (status.requires_reboot) return draw_reboot;
    if (status.mode == ODJ_USB_MODE_GADGET) return draw_device;
    if (status.mode == ODJ_USB_MODE_HOST) return draw_host;
    return draw_offline;
}

odj_view_t *new_page(odj_view_t *parent) {
    std::puts("odj_new_usb_status_view");
    odj_view_t *view = odj_new_sliding_view_with_state<odj_usb_status_view_state_t>(
        odj_modal_rect(), kHiddenY, ODJ_VIEW_MODAL, ODJ_ANIM_MODAL_SHOW, ODJ_ANIM_MODAL_HIDE);
    if (!view) return nullptr;
    view->map = ODJ_CONTROL_MAP_SETTINGS_PANEL;
    view->handle_control_event = handle_page;
    // The page closes itself through its own handler, so the header's back glyph has no action.
    odj_view_t *menu = odj_ui_panel_new_page_menu("USB Status", ODJ_MENU_HEADER_BACK_STYLE_BACK, nullptr);
    if (!odj_view_adopt_parts(view, {menu})) return nullptr;
    set_header(menu, "USB Status", "");  // no subtitle until the first layout gives it one

    odj_usb_status_view_state_t *s = state_of(view);
    s->page.menu = menu;
    s->page.needs_layout_update = true;
    s->parent = parent;
    s->reader = odj_usb_status_new_reader();
    s->status = odj_usb_status_read();
    view->draw = first_draw(s->status);
    return view;
}

}  // namespace
}  // namespace usb_status_view

odj_view_t *odj_new_usb_status_view() { return usb_status_view::new_page(odj_settings_panel()); }

odj_view_t *odj_new_usb_status_view_on(odj_view_t *parent) { return usb_status_view::new_page(parent); }

odj_usb_status_view_state_t *odj_usb_status_view_state(odj_view_t *view) {
    return view && usb_status_view::is_status_draw(view->draw) ? usb_status_view::state_of(view) : nullptr;
}

odj_usb_status_view_layout_t odj_usb_status_view_layout(odj_view_t *view) {
    using namespace usb_status_view;
    const odj_view_draw_fn d = view ? view->draw : nullptr;
    if (d == draw_processing) return ODJ_USB_STATUS_VIEW_DEVICE_PROCESSING;
    if (d == draw_device_error) return ODJ_USB_STATUS_VIEW_DEVICE_ERROR;
    if (d == draw_host) return ODJ_USB_STATUS_VIEW_HOST;
    if (d == draw_offline) return ODJ_USB_STATUS_VIEW_OFFLINE;
    if (d == draw_reboot) return ODJ_USB_STATUS_VIEW_REBOOT;
    return ODJ_USB_STATUS_VIEW_DEVICE;
}

}  // namespace odj_gen2

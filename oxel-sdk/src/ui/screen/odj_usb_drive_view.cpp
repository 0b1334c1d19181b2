#include "oxeldj/ui/screen/odj_usb_drive_view.h"

#include <atomic>
#include <new>

#include "oxeldj/ui/asset/odj_ui_assets.h"
#include "oxeldj/ui/menu/odj_menu_header_view.h"
#include "oxeldj/ui/menu/odj_menu_item_view.h"
#include "oxeldj/ui/menu/odj_menu_view.h"
#include "oxeldj/ui/odj_ui.h"
#include "oxeldj/ui/toolkit/odj_asset_view.h"
#include "oxeldj/ui/toolkit/odj_label_view.h"
#include "oxeldj/ui/toolkit/odj_progress_bar_view.h"
#include "oxeldj/ui/toolkit/odj_ui_colours.h"
#include "oxeldj/ui/toolkit/odj_view_kind.h"
#include "ui/odj_ui_state.h"

namespace {

using drive_state_t = odj_usb_drive_view_state_t;

constexpr float kDriveHiddenY = 66;  // below the display until the show animation

// The exit button and the back handler reach the view through this; cleared when its view goes.
drive_state_t *&current() { return odj_ui_state().usb_drive_view; }

// ---- the USB manager's record ----------------------------------------------------------------------

odj_usb_state_t *usb() { return odj_usb_state().load(std::memory_order_acquire); }

// Neither carrying out a request nor holding one. A requester holds `busy` from posting until the
// manager is done, so an idle switch after our own post means that post was carried out.
bool switch_idle(const odj_usb_state_t *u) {
    return !u->switch_ctx.busy.load(std::memory_order_acquire) &&
           !u->switch_ctx.has_request.load(std::memory_order_acquire);
}

bool is_error_mode(odj_usb_mode_t mode) { return mode >= ODJ_USB_MODE_INIT_ERROR && mode <= ODJ_USB_MODE_SWITCH_ERROR; }

bool offers_drive(const odj_usb_state_t *u) {
    return u->mode_state.mode == ODJ_USB_MODE_GADGET && u->mode_state.gadget_config.mass_storage;
}

// Gadget mode with the serial consoles alone; false while the switch is busy.
bool request_device_mode(odj_usb_state_t *u) {
    odj_usb_mode_state_t request{};
    odj_usb_put_empty_gadget_mode(&request);
    request.gadget_config.shell = true;
    return odj_usb_request_mode(u, &request);
}

// A switch that is still busy refuses the request; it is posted on a later draw instead, or the
// drive would stay offered with the view waiting for nothing.
void send_pending_request(drive_state_t *s, odj_usb_state_t *u) {
    if (s->has_pending_request && (!u || request_device_mode(u))) s->has_pending_request = false;
}

// ---- layouts ----------------------------------------------------------------------------------------

void add_sprite(odj_view_t *menu, odj_ui_asset_t id, float x, float y) {
    odj_menu_view_add_item_at(menu, odj_new_asset_view(odj_ui_assets[id], nullptr), x, y);
}

void add_divider(odj_view_t *menu, float x, float y, float w) {
    odj_menu_view_add_item_at(menu, odj_new_asset_view_in(ODJ_UI_ASSET_NAR_H_DIV, {0, 0, w, 1}), x, y);
}

void add_label(odj_view_t *menu, const char *text, float x, float y) {
    odj_menu_view_add_item_at(menu, odj_new_label_view(text, ODJ_FONT_6, ODJ_JUSTIFY_LEFT, kWhite), x, y);
}

void handle_exit_button(odj_view_t *item, odj_control_event_t *event);

void add_exit_button(odj_view_t *menu) {
    odj_view_t *item = odj_new_menu_item("Exit", ODJ_MENU_ITEM_LAYOUT_BASIC_R);
    if (!item) return;
    item->frame.w = 17;
    item->handle_control_event = handle_exit_button;
    odj_menu_view_add_item_at(menu, item, 44, 24);
}

// Every layout starts from an empty list whose selection rests on an invisible 1 x 1 item, so no
// button is lit until the jog reaches it.
void begin_layout(odj_view_t *menu) {
    odj_menu_view_remove_all_subviews(menu);
    odj_view_t *holder = odj_new_asset_menu_item(ODJ_UI_ASSET_BLACK, ODJ_UI_ASSET_BLACK, false);
    if (holder) holder->frame.w = holder->frame.h = 1;
    odj_menu_view_add_item_at(menu, holder, 1, 1);
}

void lay_out_switching(odj_view_t *menu, const char *text) {
    const odj_rect_t bar{7, 6, 86, 6};
    odj_menu_view_add_item(menu, odj_new_progress_bar_view(&bar, ODJ_PROGRESS_BAR_VIEW_WAIT));
    add_label(menu, text, 5, 18);
    add_label(menu, "...", 5, 28);
}

// ---- a port a generation registered -------------------------------------------------------------------
// Each call skips an operation the port leaves unset.

odj_usb_drive_port_state_t port_state(const odj_usb_drive_port_t *p) {
    return p->state ? p->state() : ODJ_USB_DRIVE_PORT_SWITCHING;
}

bool port_has_partner(const odj_usb_drive_port_t *p) { return p->has_partner && p->has_partner(); }

bool port_take_partner_update(const odj_usb_drive_port_t *p) {
    return p->take_partner_update && p->take_partner_update();
}

bool port_request_device_mode(const odj_usb_drive_port_t *p) {
    return p->request_device_mode && p->request_device_mode();
}

void port_call(void (*op)(void)) {
    if (op) op();
}

bool has_partner(const drive_state_t *s) {
    if (s->port) return port_has_partner(s->port);
    const odj_usb_state_t *u = usb();
    return u && u->gadget_status.has_port_partner.load(std::memory_order_relaxed);
}

void lay_out_active(const drive_state_t *s, odj_view_t *menu) {
    if (has_partner(s)) {
        add_sprite(menu, ODJ_UI_ASSET_BOX_1, 7, 4);
        add_sprite(menu, ODJ_UI_ASSET_LAPTOP, 8, 6);
    } else {
        add_sprite(menu, ODJ_UI_ASSET_DOTTED_BOX_1, 7, 4);
    }
    add_sprite(menu, ODJ_UI_ASSET_OXEL, 78, 8);
    add_divider(menu, 28, 12, 49);
    add_exit_button(menu);
}

void lay_out_error(odj_view_t *menu) {
    add_sprite(menu, ODJ_UI_ASSET_OXEL, 14, 8);
    add_sprite(menu, ODJ_UI_ASSET_USB, 77, 8);
    add_label(menu, "Error", 91, 9);
    add_sprite(menu, ODJ_UI_ASSET_EXCLAIM_SM, 86, 6);
    add_divider(menu, 31, 12, 43);
    add_exit_button(menu);
}

void lay_out(drive_state_t *s) {
    odj_view_t *menu = s->menu_view;
    begin_layout(menu);
    switch (s->mode) {
    case ODJ_USB_DRIVE_VIEW_MODE_ENABLE: lay_out_switching(menu, "Switching to Drive Mode"); break;
    case ODJ_USB_DRIVE_VIEW_MODE_DISABLE: lay_out_switching(menu, "Switching to Device Mode"); break;
    case ODJ_USB_DRIVE_VIEW_MODE_ACTIVE: lay_out_active(s, menu); break;
    case ODJ_USB_DRIVE_VIEW_MODE_ERROR: lay_out_error(menu); break;
    default: break;
    }
    s->needs_layout_update = false;
}

// ---- modes ------------------------------------------------------------------------------------------

void enter(drive_state_t *s, odj_usb_drive_view_mode_t mode) {
    s->mode = mode;
    s->needs_layout_update = true;
}

// "Exit" or an eject by the computer: back to a plain device, closing once the drive is gone.
void switch_back(drive_state_t *s) {
    enter(s, ODJ_USB_DRIVE_VIEW_MODE_DISABLE);
    s->has_pending_request = true;
    send_pending_request(s, usb());
}

// The way out of an error: the view closes at once. A port in an error mode refuses every switch
// but to offline, so device mode is asked for only from a usable one.
void leave_error(drive_state_t *s) {
    odj_usb_state_t *u = usb();
    if (u && !is_error_mode(u->mode_state.mode)) request_device_mode(u);
    s->mode = ODJ_USB_DRIVE_VIEW_MODE_EXIT;
}

void step_enable(drive_state_t *s, const odj_usb_state_t *u) {
    if (!u) {
        enter(s, ODJ_USB_DRIVE_VIEW_MODE_ERROR);  // no manager to switch the port
        return;
    }
    if (!switch_idle(u)) return;
    const odj_usb_mode_t mode = u->mode_state.mode;
    if (mode == ODJ_USB_MODE_GADGET)
        enter(s, ODJ_USB_DRIVE_VIEW_MODE_ACTIVE);
    else if (mode == ODJ_USB_MODE_CONFIG_ERROR || mode == ODJ_USB_MODE_SWITCH_ERROR)
        enter(s, ODJ_USB_DRIVE_VIEW_MODE_ERROR);
}

// Closing while the port still offers the drive would tell the owner the music storage is its own
// again while a computer may still write to it: the view waits for the request to be carried out.
void step_disable(drive_state_t *s, odj_usb_state_t *u) {
    send_pending_request(s, u);
    if (!u) {
        s->mode = ODJ_USB_DRIVE_VIEW_MODE_EXIT;
        return;
    }
    if (s->has_pending_request || !switch_idle(u)) return;
    // A switch carried out that left the drive offered failed as surely as an error mode.
    if (is_error_mode(u->mode_state.mode) || offers_drive(u))
        enter(s, ODJ_USB_DRIVE_VIEW_MODE_ERROR);
    else
        s->mode = ODJ_USB_DRIVE_VIEW_MODE_EXIT;
}

void step_active(drive_state_t *s, odj_usb_state_t *u) {
    if (!u) return;
    if (u->gadget_status.msd_has_been_unmounted_by_host.load(std::memory_order_relaxed)) {
        switch_back(s);
        return;
    }
    if (u->gadget_status.has_port_partner_update.exchange(false, std::memory_order_relaxed))
        s->needs_layout_update = true;
}

// Off the screen it was pushed on: popped when it is in front with a screen to reveal, else
// taken out directly (a view pushed over it stays).
void close_view(odj_view_t *view, odj_view_t *parent) {
    if (!parent || !odj_subview_exists_in(parent, view)) return;
    if (parent->top_subview == view && view->prev)
        odj_pop_subview_of(parent, true);
    else
        odj_remove_subview_of(parent, view);
}

// Every way out passes here once: EXIT is entered only from DISABLE and ERROR, and left for good.
void step_exit(odj_view_t *view, drive_state_t *s) {
    s->mode = ODJ_USB_DRIVE_VIEW_MODE_DONE;
    close_view(view, s->parent_view);
    if (s->exit_cb) s->exit_cb();
}

// ---- modes, with a registered port ---------------------------------------------------------------------
// The port takes a request at once or never, so nothing waits to be posted: a request it cannot
// make leaves the drive offered, which is an error the performer must see.

void port_switch_back(drive_state_t *s) {
    enter(s, ODJ_USB_DRIVE_VIEW_MODE_DISABLE);
    if (!port_request_device_mode(s->port)) enter(s, ODJ_USB_DRIVE_VIEW_MODE_ERROR);
}

void port_leave_error(drive_state_t *s) {
    if (port_state(s->port) != ODJ_USB_DRIVE_PORT_ERROR) (void)port_request_device_mode(s->port);
    s->mode = ODJ_USB_DRIVE_VIEW_MODE_EXIT;
}

void port_step_enable(drive_state_t *s) {
    const odj_usb_drive_port_state_t state = port_state(s->port);
    if (state == ODJ_USB_DRIVE_PORT_DRIVE)
        enter(s, ODJ_USB_DRIVE_VIEW_MODE_ACTIVE);
    else if (state == ODJ_USB_DRIVE_PORT_ERROR)
        enter(s, ODJ_USB_DRIVE_VIEW_MODE_ERROR);
}

// Until the port reports a settled state without the drive, the computer may still write to it.
void port_step_disable(drive_state_t *s) {
    const odj_usb_drive_port_state_t state = port_state(s->port);
    if (state == ODJ_USB_DRIVE_PORT_ERROR)
        enter(s, ODJ_USB_DRIVE_VIEW_MODE_ERROR);
    else if (state == ODJ_USB_DRIVE_PORT_NO_DRIVE)
        s->mode = ODJ_USB_DRIVE_VIEW_MODE_EXIT;
}

void port_step_active(drive_state_t *s) {
    if (port_take_partner_update(s->port)) s->needs_layout_update = true;
}

void draw_drive_view(odj_view_t *view, odj_view_clip_t *) {
    drive_state_t *s = odj_view_state_of<drive_state_t>(view);
    odj_usb_state_t *u = s->port ? nullptr : usb();
    switch (s->mode) {
    case ODJ_USB_DRIVE_VIEW_MODE_ENABLE: s->port ? port_step_enable(s) : step_enable(s, u); break;
    case ODJ_USB_DRIVE_VIEW_MODE_DISABLE: s->port ? port_step_disable(s) : step_disable(s, u); break;
    case ODJ_USB_DRIVE_VIEW_MODE_ACTIVE: s->port ? port_step_active(s) : step_active(s, u); break;
    case ODJ_USB_DRIVE_VIEW_MODE_EXIT: step_exit(view, s); return;
    default: break;
    }
    // The screen of the mode reached, in the frame that reached it.
    if (s->needs_layout_update) lay_out(s);
}

// ---- input --------------------------------------------------------------------------------------------

void leave(drive_state_t *s) { s->port ? port_leave_error(s) : leave_error(s); }

// With a registered port the exit runs the port's own steps first.
void handle_exit_button(odj_view_t *, odj_control_event_t *) {
    drive_state_t *s = current();
    if (!s) return;
    if (s->mode == ODJ_USB_DRIVE_VIEW_MODE_ACTIVE && s->port) {
        port_call(s->port->exit);
        port_switch_back(s);
    } else if (s->mode == ODJ_USB_DRIVE_VIEW_MODE_ACTIVE) {
        switch_back(s);
    } else if (s->mode == ODJ_USB_DRIVE_VIEW_MODE_ERROR) {
        leave(s);
    }
}

void handle_back(odj_view_t *) {
    if (drive_state_t *s = current(); s && s->mode == ODJ_USB_DRIVE_VIEW_MODE_ERROR) leave(s);
}

// Once it is leaving, the screen below is in front again: its menu answers nothing more.
void handle_drive_view_event(odj_view_t *view, odj_control_event_t *event) {
    if (event->blocked || odj_view_is_leaving(view)) return;
    odj_view_t *menu = view->top_subview;
    if (menu && !menu->is_deleting) odj_view_handle_control_event(menu, event);
}

void deinit_drive_view(odj_view_t *view) {
    auto *s = odj_view_state_of<drive_state_t>(view);
    if (current() == s) current() = nullptr;
    if (s->port) port_call(s->port->close);
    delete s;
    view->state = nullptr;
}

}  // namespace

odj_view_t *odj_new_usb_drive_view(odj_view_t *parent, odj_usb_drive_view_exit_fn exit_cb) {
    const odj_rect_t *size = odj_dialog_rect();
    const odj_rect_t frame{15, kDriveHiddenY, size->w, size->h};
    odj_view_ptr view(odj_new_view(&frame));
    if (!view) return nullptr;
    // The record holds the manager's atomic values, so it is made with new rather than calloc.
    auto *s = new (std::nothrow) drive_state_t{};
    if (!s) return nullptr;
    view->state = s;
    view->deinit_state = deinit_drive_view;
    view->type = ODJ_VIEW_DIALOG;
    view->map = ODJ_CONTROL_MAP_MENU_BASE;
    view->draw = draw_drive_view;
    view->handle_control_event = handle_drive_view_event;
    odj_set_anim(&view->in_anim, ODJ_ANIM_DIALOG_SHOW);
    odj_set_anim(&view->out_anim, ODJ_ANIM_DIALOG_HIDE);

    const odj_rect_t menu_frame{0, 0, size->w, size->h};
    odj_view_t *menu = odj_new_menu_view(ODJ_HORIZONTAL, &menu_frame);
    if (!menu) return nullptr;
    odj_add_subview(view.get(), menu);
    menu->frame.y = 0;  // it rides on the dialog, which brings it in
    odj_view_t *head =
        odj_new_menu_header(" ", "Transfer Mode", ODJ_MENU_HEADER_STYLE_NORMAL, ODJ_MENU_HEADER_BACK_STYLE_NONE);
    if (!head) return nullptr;
    odj_menu_header_state(head)->handle_back = handle_back;
    odj_menu_view_add_header(menu, head);

    s->menu_view = menu;
    s->mode = ODJ_USB_DRIVE_VIEW_MODE_ENABLE;
    s->needs_layout_update = true;
    s->parent_view = parent;
    s->exit_cb = exit_cb;
    if (const odj_usb_state_t *u = usb()) s->prev_config = u->mode_state.gadget_config;
    s->prev_config.shell = true;
    current() = s;
    s->port = odj_usb_drive_view_port();
    if (s->port) port_call(s->port->open);
    return view.release();
}

odj_usb_drive_view_state_t *odj_usb_drive_view_state(odj_view_t *view) {
    return view && view->draw == draw_drive_view ? odj_view_state_of<drive_state_t>(view) : nullptr;
}

odj_usb_drive_view_state_t *odj_usb_drive_view_current_state() { return current(); }

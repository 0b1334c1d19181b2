#include "config_root_menu.h"

#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>

#include "config_apps_menu.h"
#include "config_ui_state.h"
#include "oxeldj/library/odj_library_db.h"
#include "oxeldj/platform/odj_platform.h"
#include "oxeldj/signal/soundcard/odj_soundcard_lifecycle.h"
#include "oxeldj/system/odj_settings.h"
#include "oxeldj/system/registry/odj_registry.h"
#include "oxeldj/system/usb/odj_usb_device.h"
#include "oxeldj/system/usb/odj_usb_driver.h"
#include "oxeldj/ui/menu/odj_dialog_view.h"
#include "oxeldj/ui/menu/odj_menu_header_view.h"
#include "oxeldj/ui/menu/odj_menu_item_view.h"
#include "oxeldj/ui/menu/odj_menu_view.h"

namespace config_root_menu {
namespace {

constexpr odj_rect_t kRootMenuFrame{63, 0, 65, 59};
constexpr int kTopPadding = 2;
constexpr const char *kUsbStatusFile = "/media/internal/.system/usb_status";

void say(const char *line) {
    std::fputs(line, stdout);
    std::fflush(stdout);
}

void push_menu(odj_view_t *menu) {
    if (menu && ui_state && ui_state->menu_stack) odj_push_subview(ui_state->menu_stack, menu, true);
}

void pop_menu_stack() {
    if (ui_state && ui_state->menu_stack) odj_pop_subview_of(ui_state->menu_stack, true);
}

// ---- the gadget entries -------------------------------------------------------------------------------

// Replaced by each gadget entry; nothing else holds it, as no thread of this process reads it.
std::unique_ptr<odj_usb_state_t> &gadget_record() {
    static std::unique_ptr<odj_usb_state_t> record;
    return record;
}

// The port is stood up here, on the UI thread, with a record of the launcher's own: publishing it
// would have the panels post requests that no manager thread is here to take. The gadget stays up
// when the launcher hands the console on.
void stand_up_gadget(bool drive) {
    std::unique_ptr<odj_usb_state_t> &usb = gadget_record();
    usb = std::make_unique<odj_usb_state_t>();
    odj_usb_put_empty_gadget_mode(&usb->switch_ctx.request);
    usb->switch_ctx.request.gadget_config.shell = true;
    usb->switch_ctx.request.gadget_config.mass_storage = drive;
    usb->switch_ctx.has_request.store(true, std::memory_order_release);
    if (odj_usb_standup_gadget_mode(usb.get())) (void)odj_usb_standup_gadget_functions(usb.get());  // logged
}

void enable_shell(odj_view_t *, odj_control_event_t *) { stand_up_gadget(false); }
void enable_drive_mode(odj_view_t *, odj_control_event_t *) { stand_up_gadget(true); }

// ---- the plain entries --------------------------------------------------------------------------------

void manage_apps(odj_view_t *, odj_control_event_t *) { push_menu(new_apps_menu()); }

void clear_usb_status(odj_view_t *, odj_control_event_t *) { ::unlink(odj_path(kUsbStatusFile).c_str()); }

void drop_usb_devices(odj_view_t *, odj_control_event_t *) { odj_usb_reset_devices_db(); }

// Without a record of the test tool no request can be made; the launcher ends all the same, and the
// console's launcher starts it again.
void hmi_test(odj_view_t *, odj_control_event_t *) {
    say("hmi_btn\n");
    if (const odj_launch_req_t *req = odj_registry_create_launch_req("oxel-dev", "oxel-config"))
        odj_registry_commit_launch_req(req);
    odj_soundcard_finish_take_before_exit();
    odj_exit(0);
}

void reboot(odj_view_t *, odj_control_event_t *) {
    odj_sys_sync();
    odj_sys_reboot();
}

// ---- the drops, each asked first ----------------------------------------------------------------------

void drop_library() { odj_library_reset_db(); }

// The running mixer stops before its database goes and starts again on the working preset.
void drop_soundcard() { (void)odj_soundcard_reset_presets(); }  // a failure has printed its lines

// The refresh rate in use stays: only the stored rows start over.
void drop_settings() { odj_drop_settings(); }

struct confirmation_t {
    const char *body;
    void (*on_okay)();
};
constexpr confirmation_t kDropLibrary{"Remove all library data.", drop_library};
constexpr confirmation_t kDropSoundcard{"Remove all soundcard setups.", drop_soundcard};
constexpr confirmation_t kDropSettings{"Reset all device settings.", drop_settings};

void confirmation_answered(odj_view_t *, void *data, bool okay) {
    const auto *c = static_cast<const confirmation_t *>(data);
    if (okay && c) c->on_okay();
    pop_menu_stack();
}

// One press of the jog only asks: what goes is gone for good.
void ask(odj_view_t *item, odj_control_event_t *) {
    const odj_menu_item_view_state_t *is = odj_menu_item_state(item);
    if (!is || !is->data.ptr || !ui_state || !ui_state->menu_stack) return;
    const auto *c = static_cast<const confirmation_t *>(is->data.ptr);
    odj_view_t *dialog = odj_new_dialog_view(ODJ_DIALOG_VIEW_TYPE_OKAY_CANCEL, "Confirm", c->body, "Are you sure?");
    if (!dialog) return;
    odj_dialog_view_state_t *ds = odj_dialog_view_state(dialog);
    ds->handle_dialog_exit = confirmation_answered;
    ds->selection_data = const_cast<confirmation_t *>(c);
    odj_push_subview(ui_state->menu_stack, dialog, true);
}

// ---- the menu -----------------------------------------------------------------------------------------

struct entry_t {
    const char *title;
    odj_view_event_fn action;  // null for the entries that ask first
    const confirmation_t *confirmation = nullptr;
};

constexpr entry_t kEntries[] = {
    {"Manage Apps", manage_apps},
    {"Enable USB Shell", enable_shell},
    {"Enable USB Drive Mode", enable_drive_mode},
    {"Clear USB Status", clear_usb_status},
    {"Drop USB Devices DB", drop_usb_devices},
    {"Drop Soundcard Tables", nullptr, &kDropSoundcard},
    {"Drop Settings Tables", nullptr, &kDropSettings},
    {"Drop Library Tables", nullptr, &kDropLibrary},
    {"HMI Test", hmi_test},
    {"Reboot", reboot},
};

void fill(odj_view_t *menu) {
    odj_menu_view_remove_all_subviews(menu);
    odj_menu_view_add_padding(menu, kTopPadding);
    for (const entry_t &e : kEntries) {
        odj_view_t *item = odj_new_menu_item(e.title, ODJ_MENU_ITEM_LAYOUT_BASIC_L);
        odj_menu_item_view_state_t *is = odj_menu_item_state(item);
        if (!is) continue;
        if (e.confirmation) {
            is->data.ptr = const_cast<confirmation_t *>(e.confirmation);
            item->handle_control_event = ask;
        } else {
            item->handle_control_event = e.action;
        }
        odj_menu_view_add_item(menu, item);
    }
}

void draw(odj_view_t *menu, odj_view_clip_t *clip) {
    odj_menu_view_state_t *s = odj_menu_view_state(menu);
    if (s && s->needs_layout_update) {
        fill(menu);
        s->needs_layout_update = false;
    }
    odj_menu_draw(menu, clip);
}

}  // namespace
}  // namespace config_root_menu

odj_view_t *new_root_menu() {
    using namespace config_root_menu;
    odj_view_t *menu = odj_new_menu_view(ODJ_VERTICAL, &kRootMenuFrame);
    if (!menu) return nullptr;
    menu->map = ODJ_CONTROL_MAP_MENU_DJ_ROOT;
    menu->draw = draw;
    if (odj_view_t *header =
            odj_new_menu_header(" ", " ", ODJ_MENU_HEADER_STYLE_NORMAL, ODJ_MENU_HEADER_BACK_STYLE_NONE))
        odj_menu_view_add_header(menu, header);
    odj_menu_view_state(menu)->needs_layout_update = true;
    return menu;
}

const odj_usb_state_t *config_gadget_usb_record() { return config_root_menu::gadget_record().get(); }

/*
 * Sets up a small full-screen UI on the shared toolkit, runs it a frame at a time, and can present
 * a partition to a computer as a USB drive through configfs. drive_app_start() has to come before
 * the first drive_app_frame(), since it installs the panels, initialises the UI and binds the two
 * OUT handlers that later run from inside a frame's update. The views hang off the toolkit's root
 * view, which the base screen and the drive-mode menu share. The gadget code touches no view: it
 * is a chain of file-system steps under one folder, each reporting to stdout and passing on
 * whether it worked.
 */
#include "drive_app.h"

#include <unistd.h>
#include <cerrno>
#include <cstdio>
#include <string>

#include "oxeldj/controls/odj_control_map.h"
#include "oxeldj/gen2/odj_gen2.h"
#include "oxeldj/gen2/ui/odj_panel_deck.h"
#include "oxeldj/gen2/usb/odj_usb_frontend.h"
#include "oxeldj/gen2/usb/odj_usb_port.h"
#include "oxeldj/platform/odj_platform.h"
#include "oxeldj/system/odj_fs.h"
#include "oxeldj/system/usb/odj_usb_driver.h"
#include "oxeldj/ui/asset/odj_ui_assets.h"
#include "oxeldj/ui/font/odj_font.h"
#include "oxeldj/ui/menu/odj_menu_header_view.h"
#include "oxeldj/ui/menu/odj_menu_view.h"
#include "oxeldj/ui/odj_screencap.h"
#include "oxeldj/ui/odj_ui.h"
#include "oxeldj/ui/toolkit/odj_asset_view.h"
#include "oxeldj/ui/toolkit/odj_label_view.h"
#include "oxeldj/ui/toolkit/odj_modal_view.h"
#include "oxeldj/ui/toolkit/odj_view_stack.h"

namespace drive_app {
namespace {

// The special handlers' slots.
constexpr int kLongPressSlot = 0;
// These slots must differ, as each gesture is registered under its own; the start-up test looks
// the handlers up by the same numbers, 0 and 1.
constexpr int kShiftPressSlot = 1;
constexpr uint32_t kWhite = 0xFFFFFFFF;
constexpr float kMenuModalY = 64;

// Flushed on each call, because stdout is buffered when it goes to a pipe or file and the text
// would otherwise show late.
void say(const char *line) {
    std::fputs(line, stdout);
    std::fflush(stdout);
}

// Places `part` at (x, y) inside `parent`; a part that could not be made is left out.
void add_at(odj_view_t *parent, odj_view_t *part, float x, float y) {
    if (!part) return;
    part->frame.x = x;
    part->frame.y = y;
    odj_add_subview(parent, part);
}

odj_view_t *sprite(odj_ui_asset_t id) { return odj_new_asset_view(odj_ui_assets[id], nullptr); }

// ---- the gadget -----------------------------------------------------------------------------------

const std::string kGadget = ODJ_USB_GADGET_DIR;
// Built from kGadget, so it must stay below it: strings at namespace scope are constructed in the
// order they are written in a file.
const std::string kMsd = kGadget + "/functions/mass_storage.0";
const std::string kConfig = kGadget + "/configs/c.1";

// Each step says how it went, as a shell script run by hand would.
bool make_folder(const std::string &path, const char *name) {
    if (odj_configfs_mkdir(odj_path(path).c_str(), 0755) == 0) return true;
    std::printf("error making %s: %d\n", name, errno);
    return false;
}

// Only a negative count is a failure and stops the caller's chain; the count is printed either
// way.
bool write_attribute(const std::string &path, const char *name, const char *value) {
    const int64_t n = odj_fs_write_buffer(odj_path(path).c_str(), value);
    std::printf("wrote %d bytes to %s\n", int(n), name);
    return n >= 0;
}

// Prints 0 for success, otherwise the errno of the failed symlink. In configfs this link is what
// makes a function part of a configuration.
bool link_function(const std::string &function, const std::string &link, const char *name) {
    const int rc = ::symlink(odj_path(function).c_str(), odj_path(link).c_str());
    std::printf("linked %s: %d\n", name, rc == 0 ? 0 : errno);
    return rc == 0;
}

// The partition this gadget offers a computer as its drive.
constexpr const char *kDriveVolume = "/dev/mmcblk2p3";

// Read-only while the console has the partition mounted: a file system written from two sides at
// once is corrupted. "ro" is set first: the kernel takes it only while no file is open.
bool offer_drive() {
    const bool read_only = odj_usb_volume_mounted(kDriveVolume);
    // The && matters: if setting "ro" fails, the partition is never handed over, so it can't be
    // offered with the wrong access mode. A mounted volume gives "1", an unmounted one "0".
    return write_attribute(kMsd + "/lun.0/ro", "lun.0/ro", read_only ? "1" : "0") &&
           write_attribute(kMsd + "/lun.0/file", "lun.0/file", kDriveVolume);
}

}  // namespace
}  // namespace drive_app

// ---- start-up and frames ----------------------------------------------------------------------------

void drive_long_press_handler(odj_control_event_t *) {
    drive_app::say("out button long press\n");
    drive_app::say("quiting oxel-config\n");
    // The UI is shut down before the exit, as nothing after odj_exit() runs in the program.
    odj_ui_deinit();
    odj_exit(0);
}

void drive_shift_press_handler(odj_control_event_t *) {
    drive_app::say("out button shift press\n");
    odj_capture_screen();
}

odj_view_t *add_base_view() {
    using namespace drive_app;
    odj_view_t *base = odj_new_view(odj_screen_rect());
    if (!base) return nullptr;
    // Added from back to front: the last subview added is the top one, so the label must follow
    // the black box or be covered by it. add_at() replaces the box's 0, 0 origin, so it spans x 53
    // to 82 and y 23 to 39, and the label starts 5 pixels in from its left edge.
    add_at(base, sprite(ODJ_UI_ASSET_DOT_BG), 0, 0);
    add_at(base, odj_new_asset_view_in(ODJ_UI_ASSET_BLACK, {0, 0, 30, 17}), 53, 23);
    add_at(base, odj_new_label_view("drv", ODJ_FONT_12, ODJ_JUSTIFY_LEFT, kWhite), 58, 22);
    odj_add_subview(odj_root_view(), base);
    return base;
}

void drive_app_start() {
    // The generation first: the panels and screens made from here on are the earlier ones.
    odj_gen2::odj_gen2_install();
    odj_gen2::odj_panel_deck_install();
    odj_ui_init();
    (void)odj_controls_init();
    // A failure here is reported and start-up goes on; the screen and the controls are still set
    // up.
    if (odj_gen2::odj_usb_init_frontend() != ODJ_ERROR_OKAY) drive_app::say("no USB status to follow\n");
    drive_app::say("\n\n DRIVE START \n\n");
    (void)add_base_view();
    // The base screen takes no controls of its own; the plain menu map lets the panel deck's
    // toggle through, so the settings panel (and the USB pages on it) can be reached.
    (void)odj_activate_control_map(ODJ_CONTROL_MAP_MENU_BASE);
    (void)odj_register_special_control_handler(drive_app::kLongPressSlot, ODJ_UI_CONTROL_OUT_PRESS_2,
                                               drive_long_press_handler);
    (void)odj_register_special_control_handler(drive_app::kShiftPressSlot, ODJ_UI_CONTROL_OUT_PRESS_1,
                                               drive_shift_press_handler);
}

// The sleep is a constant 11 ms, not shortened by the time the update took, so a caller that
// sleeps it in full runs at most about 90 frames a second.
uint64_t drive_app_frame() {
    odj_ui_update();
    return DRIVE_APP_FRAME_NS;
}

// ---- the drive-mode menu ----------------------------------------------------------------------------

void menu_item_handle_hmi_event(odj_view_t *, odj_control_event_t *) {}

void menu_item_handle_back_btn(odj_view_t *) {}

odj_view_t *add_menu_view() {
    using namespace drive_app;
    odj_view_t *modal = odj_new_modal_view(odj_screen_rect());
    if (!modal) return nullptr;
    // Moves the modal down by 64, the height of the menu's frame, from where the screen rectangle
    // put it.
    modal->frame.y = kMenuModalY;
    const odj_rect_t menu_frame{0, 0, 128, 64};
    odj_view_t *menu = odj_new_menu_view(ODJ_HORIZONTAL, &menu_frame);
    if (!menu) {
        // Nothing owns the modal until it is pushed on the root view, so it has to be freed here.
        odj_free_view(modal);
        return nullptr;
    }
    odj_add_subview(modal, menu);
    // The header is optional: if it can't be made, the menu is still built and shown without it.
    if (odj_view_t *head =
            odj_new_menu_header(" ", "Drive Mode", ODJ_MENU_HEADER_STYLE_NORMAL, ODJ_MENU_HEADER_BACK_STYLE_EXIT)) {
        odj_menu_header_state(head)->handle_back = menu_item_handle_back_btn;
        odj_menu_view_add_header(menu, head);
    }
    // The port is checked once, as the menu is built. With a partner the box at 16, 3 is drawn
    // solid with "..." over it; without one, a dotted box takes the same place.
    if (odj_gen2::odj_usb_has_port_partner()) {
        odj_menu_view_add_item_at(menu, sprite(ODJ_UI_ASSET_BOX_1), 16, 3);
        odj_menu_view_add_item_at(menu, odj_new_label_view("...", ODJ_FONT_12, ODJ_JUSTIFY_LEFT, kWhite), 20, 2);
    } else {
        odj_menu_view_add_item_at(menu, sprite(ODJ_UI_ASSET_DOTTED_BOX_1), 16, 3);
    }
    odj_menu_view_add_item_at(menu, sprite(ODJ_UI_ASSET_OXEL), 88, 8);
    odj_menu_view_add_item_at(menu, odj_new_asset_view_in(ODJ_UI_ASSET_NAR_H_DIV, {0, 0, 50, 1}), 37, 12);
    // Pushed last, so the root view only ever receives a finished menu.
    odj_push_subview(odj_root_view(), modal, true);
    return modal;
}

// ---- the gadget -------------------------------------------------------------------------------------

bool bringup_drive_gadget() {
    using namespace drive_app;
    // The order is the kernel's: making a configfs folder creates the attribute files inside it,
    // so each folder comes before the writes into it, and the function must exist before it is
    // linked. UDC comes last because writing the controller's name there binds the gadget, which
    // needs its configuration complete by then. The && chain stops at the first failure, so a
    // partly built gadget is never bound.
    return make_folder(kGadget, "g1") && write_attribute(kGadget + "/idVendor", "idVendor", ODJ_USB_GADGET_ID_VENDOR) &&
           write_attribute(kGadget + "/idProduct", "idProduct", ODJ_USB_GADGET_ID_PRODUCT) &&
           write_attribute(kGadget + "/bcdDevice", "bcdDevice", "0x0600") &&
           write_attribute(kGadget + "/bcdUSB", "bcdUSB", "0x0200") &&
           make_folder(kGadget + "/strings/0x409", "strings/0x409") &&
           write_attribute(kGadget + "/strings/0x409/serialnumber", "serialnumber", ODJ_USB_GADGET_SERIAL_NUMBER) &&
           write_attribute(kGadget + "/strings/0x409/manufacturer", "manufacturer", ODJ_USB_GADGET_MANUFACTURER) &&
           write_attribute(kGadget + "/strings/0x409/product", "product", ODJ_USB_GADGET_PRODUCT) &&
           make_folder(kMsd, "functions/mass_storage.0") && offer_drive() &&
           make_folder(kConfig + "/strings/0x409", "configs/c.1/strings/0x409") &&
           write_attribute(kConfig + "/strings/0x409/configuration", "configuration", "Config 1: Debug Mode") &&
           write_attribute(kConfig + "/MaxPower", "MaxPower", "500") &&
           link_function(kMsd, kConfig + "/mass_storage.0", "mass_storage.0") &&
           write_attribute(kGadget + "/UDC", "UDC", ODJ_USB_CONTROLLER_NAME);
}

void teardown_drive_gadget() {}

#include "oxeldj/ui/panel/odj_browser_panel.h"

#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "oxeldj/system/odj_fs.h"
#include "oxeldj/system/usb/odj_usb.h"
#include "oxeldj/ui/menu/odj_dialog_view.h"
#include "oxeldj/ui/menu/odj_menu_header_view.h"
#include "oxeldj/ui/menu/odj_menu_view.h"
#include "oxeldj/ui/odj_ui.h"
#include "oxeldj/ui/screen/odj_file_browser_view.h"
#include "oxeldj/ui/screen/odj_log_view.h"
#include "oxeldj/ui/toolkit/odj_modal_view.h"
#include "oxeldj/ui/toolkit/odj_view_kind.h"
#include "ui/screen/odj_browser_rows.h"

namespace browser_panel {
namespace {

constexpr const char *kTitle = "Browser";
constexpr const char *kOverlayTitle = "Files";
constexpr const char *kInternalStorage = "/media/internal";
constexpr const char *kInternalStorageEntry = "/media/internal/";
constexpr const char *kFileSystemRoot = "/";
constexpr const char *kNoFile = " ";

constexpr float kHeaderHeight = 5;
// The device row: "Oxel", "Linux", then the drives, each a step to the right.
constexpr odj_rect_t kFirstDevice{9, 5, 40, 0};
constexpr float kDeviceStep = 50;

struct panel_state_t {
    odj_browser_panel_state_t pub;  // first: the deck sees the common page fields
    odj_usb_mode_t port_mode;       // the port's mode as the device row's last refresh read it
};

void draw_browser_panel(odj_view_t *panel, odj_view_clip_t *clip);

panel_state_t *state_of(odj_view_t *panel) {
    return panel && panel->draw == draw_browser_panel ? odj_view_state_of<panel_state_t>(panel) : nullptr;
}

odj_browser_owner_t owner_of(odj_view_t *panel) { return {panel, odj_browser_panel_item_hmi_delegate}; }

// ---- what may be deleted ---------------------------------------------------------------------------

// What to remove for `path`: the folder that holds it resolved, and its name. "" when `path` may
// not be deleted (or there is no memory to tell). The folder is checked as well as the file:
// removing takes the name in its folder (a link is removed, not what it points to), and a link
// elsewhere that points inside must not let a file outside go.
std::string removable_form(const char *path) noexcept try {
    if (!path) return {};
    const std::string_view whole(path);
    const std::string_view name = odj_browser_base_name_of(whole);
    if (name.empty() || name == "." || name == "..") return {};
    // Files may be deleted from the places a user keeps them in.
    const std::vector<std::string> roots = odj_file_browser_resolved_roots();
    const std::string file = odj_fs_resolved_path(whole);
    const std::string folder = odj_fs_resolved_path(whole.substr(0, whole.size() - name.size()));
    if (file.empty() || folder.empty() || !odj_fs_resolved_within(file, roots, false) ||
        !odj_fs_resolved_within(folder, roots, true))
        return {};
    return folder + "/" + std::string(name);
} catch (const std::bad_alloc &) {
    return {};
}

void delete_file(const char *path) {
    const std::string target = removable_form(path);
    if (target.empty()) {
        std::printf("browser delete refused: %s\n", path);
        return;
    }
    // A removal that fails leaves the file, and says nothing.
    (void)std::remove(target.c_str());
}

// ---- the row actions -------------------------------------------------------------------------------

void dir_enter(odj_view_t *panel, panel_state_t *s, const char *link) {
    s->pub.is_device_menu = false;
    const odj_rect_t frame = odj_browser_pushed_frame(panel);
    if (odj_view_t *listing = odj_new_browser_panel_file_menu_for_path(panel, &frame, link))
        odj_push_subview(s->pub.menu_container, listing, true);
}

// The device row is always at the bottom of the stack, so going back from a listing pops it; a
// listing without one below brings its parent in behind it, and "/media" a new device row, which
// only a port in host mode has drives for.
void dir_back(odj_view_t *panel, panel_state_t *s, const char *link) {
    odj_browser_dir_back(
        panel, {s->pub.menu_container, &s->pub.devices_menu, &s->pub.is_device_menu}, link,
        [&](const odj_rect_t *frame, const char *path) {
            return odj_new_browser_panel_file_menu_for_path(panel, frame, path);
        },
        [&](const odj_rect_t *frame) {
            return s->port_mode == ODJ_USB_MODE_HOST ? odj_new_browser_panel_device_menu(panel, frame) : nullptr;
        });
}

void answer_delete(odj_view_t *, void *selection_data, bool okay) {
    odj_view_t *panel = static_cast<odj_view_t *>(selection_data);
    panel_state_t *s = state_of(panel);
    if (!s) return;
    if (okay) delete_file(s->pub.selected_file_path);
    odj_browser_copy_whole(s->pub.selected_file_path, kNoFile);
    // The listing keeps the row until it is made again.
    odj_pop_subview_of(s->pub.menu_container, true);
}

void ask_delete(odj_view_t *panel, panel_state_t *s, const char *link) {
    if (!odj_browser_copy_whole(s->pub.selected_file_path, link)) return;
    odj_view_t *dialog = odj_new_dialog_view(ODJ_DIALOG_VIEW_TYPE_OKAY_CANCEL, "Confirm", "Delete File?", link);
    odj_dialog_view_state_t *ds = odj_dialog_view_state(dialog);
    if (!ds) return;
    ds->handle_dialog_exit = answer_delete;
    ds->selection_data = panel;
    // The panel's controls stay in force while it asks: the deck can still be taken in.
    dialog->map = panel->map;
    odj_push_subview(s->pub.menu_container, dialog, true);
}

void open_file(panel_state_t *s, const char *link) {
    odj_log_view_type_t type = ODJ_LOG_VIEW_TYPE_CAT;
    if (odj_fs_path_is_logfile(link))
        type = ODJ_LOG_VIEW_TYPE_LOG;
    else if (odj_fs_path_is_image_filename(link) || odj_fs_path_is_audio_filename(link))
        return;
    std::string rooted;
    if (!odj_browser_root_path(link, rooted)) return;
    // The log view opens only a regular file and never waits on one: anything else gives no view.
    if (odj_view_t *view = odj_new_log_view(rooted.c_str(), type, s->pub.menu_container, odj_modal_rect()))
        odj_push_subview(s->pub.menu_container, view, true);
}

// ---- the panel --------------------------------------------------------------------------------------

// Drives plugged in or out while the port is a host: the USB manager flags each change of its list.
void follow_drives(odj_view_t *panel, panel_state_t *s) {
    if (odj_browser_take_drives_update(&odj_usb_host_status_t::has_browser_panel_update))
        odj_browser_panel_refresh_devices_menu(panel, s->pub.devices_menu);
}

void draw_browser_panel(odj_view_t *panel, odj_view_clip_t *) {
    panel_state_t *s = state_of(panel);
    odj_ui_panel_draw_page(panel, &s->pub.page);
    if (s->pub.page.needs_layout_update) {
        odj_browser_panel_refresh_devices_menu(panel, s->pub.devices_menu);
        s->pub.page.needs_layout_update = false;
    }
    follow_drives(panel, s);
}

// Every event goes to the view in front of the stack: the device row, a listing, a dialog or a
// file view. One that is sliding away takes none.
void handle_browser_panel(odj_view_t *panel, odj_control_event_t *event) {
    panel_state_t *s = state_of(panel);
    if (event->blocked || !s || !s->pub.menu_container->top_subview) return;
    if (odj_view_t *front = odj_browser_front_view(s->pub.menu_container)) odj_view_handle_control_event(front, event);
    event->blocked = true;
}

// ---- the panel's functions -------------------------------------------------------------------------

odj_view_t *new_panel() {
    std::string rooted;
    if (!odj_browser_root_path(kInternalStorage, rooted) || access(rooted.c_str(), F_OK) != 0) return nullptr;
    odj_view_t *panel = odj_new_modal_view(odj_modal_rect());
    if (!panel) return nullptr;
    if (!odj_view_replace_state<panel_state_t>(panel)) {
        odj_free_view(panel);
        return nullptr;
    }
    panel->type = ODJ_VIEW_BROWSER;
    panel->map = ODJ_CONTROL_MAP_SETTINGS_PANEL;
    panel->draw = draw_browser_panel;
    panel->handle_control_event = handle_browser_panel;
    odj_browser_panel_state_t *s = &state_of(panel)->pub;
    odj_browser_copy_whole(s->path, kInternalStorage);
    s->read_only = true;
    s->allow_nav = true;
    odj_browser_copy_whole(s->select_dir_title, "test");
    odj_browser_copy_whole(s->selected_file_path, kNoFile);

    const float w = panel->frame.w, h = panel->frame.h;
    odj_view_t *header =
        odj_new_menu_header(kTitle, s->path, ODJ_MENU_HEADER_STYLE_NORMAL, ODJ_MENU_HEADER_BACK_STYLE_NONE);
    if (header) header->frame = {0, 0, w, kHeaderHeight};
    const odj_rect_t container_frame{0, kHeaderHeight, w, h};
    odj_view_t *container = odj_new_view(&container_frame);
    // The header goes above the container: a menu's draw lays its background over the whole screen.
    if (!odj_view_adopt_parts(panel, {container, header, odj_ui_panel_new_overlay(kOverlayTitle)})) return nullptr;
    s->header_view = header;
    s->menu_container = container;
    s->page.overlay = panel->top_subview;

    odj_view_t *devices = odj_new_browser_panel_device_menu(panel, &container_frame);
    if (!devices) {
        odj_free_view(panel);
        return nullptr;
    }
    odj_push_subview(container, devices, false);
    s->devices_menu = devices;
    s->is_device_menu = true;
    return panel;
}

odj_browser_panel_state_t *public_state(odj_view_t *panel) {
    panel_state_t *s = state_of(panel);
    return s ? &s->pub : nullptr;
}

odj_view_t *new_device_menu(odj_view_t *browser, const odj_rect_t *frame) {
    if (!state_of(browser)) return nullptr;
    const odj_rect_t at_origin{0, 0, frame ? frame->w : 0, frame ? frame->h : 0};
    odj_view_t *menu = odj_new_menu_view(ODJ_HORIZONTAL, &at_origin);
    if (!menu) return nullptr;
    menu->map = ODJ_CONTROL_MAP_SETTINGS_PANEL;
    odj_browser_panel_refresh_devices_menu(browser, menu);
    return menu;
}

void refresh_devices_menu(odj_view_t *browser, odj_view_t *menu) {
    panel_state_t *s = state_of(browser);
    if (!s || !odj_menu_view_state(menu)) return;
    // The port's mode in a record of the panel's own: the USB manager's record is written by its
    // thread alone.
    odj_usb_mode_state_t port{};
    odj_usb_update_mode_from_sysfs(&port);
    s->port_mode = port.mode;

    odj_menu_view_remove_all_items(menu);
    const odj_browser_owner_t owner = owner_of(browser);
    odj_rect_t frame = kFirstDevice;
    const auto add_device = [&](const char *title, const char *path, odj_menu_item_view_browser_device_type_t type) {
        odj_browser_add_row(menu, odj_browser_device_row(owner, title, path, type), frame);
        frame.x += kDeviceStep;
    };
    add_device("Oxel", kInternalStorageEntry, ODJ_MENU_ITEM_BROWSER_DEVICE_TYPE_OXEL);
    add_device("Linux", kFileSystemRoot, ODJ_MENU_ITEM_BROWSER_DEVICE_TYPE_LINUX);
    odj_browser_for_each_drive([&](const odj_usb_device_t *drive, int) {
        add_device(drive->name_user, drive->mount_path, ODJ_MENU_ITEM_BROWSER_DEVICE_TYPE_MSD);
    });
}

odj_view_t *new_listing(odj_view_t *browser, const odj_rect_t *frame, const char *path) {
    panel_state_t *s = state_of(browser);
    if (!s || !path) return nullptr;
    odj_view_t *menu = odj_new_menu_view(ODJ_VERTICAL, frame);
    odj_menu_view_state_t *ms = odj_menu_view_state(menu);
    if (!ms) return menu;
    menu->map = ODJ_CONTROL_MAP_SETTINGS_PANEL;
    ms->edit_enabled = true;
    odj_browser_share_header(menu, s->pub.header_view);
    const odj_browser_owner_t owner = owner_of(browser);
    odj_browser_add_back_row(menu, owner, path);
    odj_browser_add_divider(menu);
    const odj_browser_listing_t listing{s->pub.show_hidden, ODJ_MENU_ITEM_LAYOUT_FILE, ODJ_MENU_ITEM_ACTION_FILE_SELECT,
                                        ODJ_MENU_ITEM_OPTIONS_FILE};
    odj_browser_add_entries(menu, owner, listing, path);
    return menu;
}

void act_on_row(odj_view_t *item) {
    const odj_menu_item_view_state_t *is = odj_menu_item_state(item);
    odj_view_t *panel = is ? static_cast<odj_view_t *>(is->data.ptr) : nullptr;
    panel_state_t *s = state_of(panel);
    if (!s) return;
    const char *link = odj_browser_row_link(is);
    switch (is->action) {
    case ODJ_MENU_ITEM_ACTION_DIR_ENTER: dir_enter(panel, s, link); break;
    case ODJ_MENU_ITEM_ACTION_DIR_BACK: dir_back(panel, s, link); break;
    case ODJ_MENU_ITEM_ACTION_DIR_SELECT:
    case ODJ_MENU_ITEM_ACTION_FILE_SELECT: s->pub.is_device_menu = false; break;
    case ODJ_MENU_ITEM_ACTION_FILE_DELETE: ask_delete(panel, s, link); break;
    case ODJ_MENU_ITEM_ACTION_FILE_OPEN: open_file(s, link); break;
    default: break;
    }
}

}  // namespace
}  // namespace browser_panel

odj_view_t *odj_new_browser_panel() { return browser_panel::new_panel(); }

odj_browser_panel_state_t *odj_browser_panel_state(odj_view_t *panel) { return browser_panel::public_state(panel); }

odj_view_t *odj_new_browser_panel_device_menu(odj_view_t *browser, const odj_rect_t *frame) {
    return browser_panel::new_device_menu(browser, frame);
}

void odj_browser_panel_refresh_devices_menu(odj_view_t *browser, odj_view_t *menu) {
    browser_panel::refresh_devices_menu(browser, menu);
}

odj_view_t *odj_new_browser_panel_file_menu_for_path(odj_view_t *browser, const odj_rect_t *frame, const char *path) {
    return browser_panel::new_listing(browser, frame, path);
}

void odj_browser_panel_item_hmi_delegate(odj_view_t *item, odj_control_event_t *) { browser_panel::act_on_row(item); }

bool odj_browser_panel_may_delete(const char *path) { return !browser_panel::removable_form(path).empty(); }

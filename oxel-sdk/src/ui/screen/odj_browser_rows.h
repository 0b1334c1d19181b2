// What the file browser and the browser panel share: rows that lead to a path, the listing of a
// directory, the device rows of the storage and the attached drives, and the way back through the
// stack of menus each keeps in a container. Each owner passes its own view and row handler, so a
// row chosen comes back to the browser it belongs to. Paths are the system's ("/media/..."); only
// the file system calls root them. UI thread only.
#pragma once

#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "oxeldj/system/usb/odj_usb.h"
#include "oxeldj/ui/menu/odj_menu_item_view.h"
#include "oxeldj/ui/toolkit/odj_view.h"

// Where the rows of a browser come back to: the view every row names as its data, and the handler
// the menu runs when a row is chosen.
struct odj_browser_owner_t {
    odj_view_t *view;
    odj_view_event_fn delegate;
};

// How a listing shows its entries. Directories are always DIR rows that enter them.
struct odj_browser_listing_t {
    bool show_hidden;                           // names that begin with a dot ("." and ".." too)
    odj_menu_item_view_layout_t file_layout;    // the layout of a file's row
    odj_menu_item_view_action_t file_action;    // what choosing a file's row does
    odj_menu_item_options_type_t file_options;  // NONE, or the strip a file's row opens in edit mode
};

// Copies `text` into `to` whole; false, with `to` left as it was, when it does not fit: a cut
// path would name another file.
template <size_t N>
bool odj_browser_copy_whole(char (&to)[N], std::string_view text) {
    if (text.size() >= N) return false;
    std::memcpy(to, text.data(), text.size());
    to[text.size()] = '\0';
    return true;
}

// The file system's form of a system path; false when there is no memory to make it.
bool odj_browser_root_path(std::string_view path, std::string &rooted) noexcept;
// The directory above `path`: cut at its last "/"; the file system's root stays "/".
std::string_view odj_browser_parent_of(std::string_view path);
std::string_view odj_browser_base_name_of(std::string_view path);

// A row of the browser leading to `link`, chosen through the owner's delegate; NULL when it cannot
// be made. A path too long for the row's link field is kept whole in the row's owned text.
odj_view_t *odj_browser_path_row(const odj_browser_owner_t &owner, const char *title,
                                 odj_menu_item_view_layout_t layout, odj_menu_item_view_action_t action,
                                 std::string_view link);
// Makes `item` a row of the owner with `action`; returns it.
odj_view_t *odj_browser_bind_row(odj_view_t *item, const odj_browser_owner_t &owner,
                                 odj_menu_item_view_action_t action);
// Where a row leads: its whole path.
const char *odj_browser_row_link(const odj_menu_item_view_state_t *row);
// Places `item` (when made) at `frame` and adds it to the menu.
void odj_browser_add_row(odj_view_t *menu, odj_view_t *item, odj_rect_t frame);

// A listing's "Back" row, leading to the directory above `path`.
void odj_browser_add_back_row(odj_view_t *menu, const odj_browser_owner_t &owner, std::string_view path);
// The divider under a listing's navigation rows, and the gap after it.
void odj_browser_add_divider(odj_view_t *menu);
// The entries of the directory `path` in the order the file system gives them, one row each, and
// the gap that ends a listing; the row's path is "%s/%s" of `path` and the name. A directory that
// cannot be read adds no rows; an entry whose path would not fit PATH_MAX is left out.
void odj_browser_add_entries(odj_view_t *menu, const odj_browser_owner_t &owner, const odj_browser_listing_t &listing,
                             const char *path);
// Every listing answers to its browser's one header, which stays the browser's subview: the menu
// raises its back-glyph requests there without holding it.
void odj_browser_share_header(odj_view_t *menu, odj_view_t *header);

// A device row of the current generation: layout BROWSER_DEVICE, entering `path`.
odj_view_t *odj_browser_device_row(const odj_browser_owner_t &owner, const char *title, const char *path,
                                   odj_menu_item_view_browser_device_type_t type);
// A drive the browsers list: a mass-storage device whose mount point was found. Until then its
// path is "/", which is the whole file system and never a drive.
bool odj_browser_is_drive(const odj_usb_device_t *device);
// Calls `fn(device, index)` for each drive of the list that begins at `devices`, in its order.
template <typename Fn>
void odj_browser_for_each_drive_of(const odj_usb_device_t *devices, Fn &&fn) {
    int index = 0;
    for (const odj_usb_device_t *d = devices; d; d = d->next)
        if (odj_browser_is_drive(d)) fn(d, index++);
}
// Calls `fn(device, index)` for each drive the USB manager lists now, in its order; none without
// a manager. The list is held while `fn` runs: keep no pointer into it after.
template <typename Fn>
void odj_browser_for_each_drive(Fn &&fn) {
    const odj_usb_attached_hold list(odj_usb_state().load(std::memory_order_acquire));
    odj_browser_for_each_drive_of(list->devices, fn);
}

// The view in front of a browser's container. A popped view stays on top while it slides away;
// until it is gone there is none, so nothing acts on what is being left.
odj_view_t *odj_browser_front_view(odj_view_t *container);
// Where a listing entered from a browser goes: under the header, the browser's width.
odj_rect_t odj_browser_pushed_frame(const odj_view_t *browser);

// Back from the front view of `container`: when a view lies below it, the front one slides away
// and the one below shows again; otherwise `make_parent()` makes the view to go back to, which is
// put behind the front one and slid to. Returns the view now shown, or NULL when nothing moved.
template <typename MakeParent>
odj_view_t *odj_browser_go_back(odj_view_t *container, MakeParent &&make_parent) {
    odj_view_t *top = odj_browser_front_view(container);
    if (!top) return nullptr;
    if (odj_view_t *below = top->prev) {
        odj_pop_subview_of(container, true);
        return below;
    }
    odj_view_t *parent = make_parent();
    if (parent) odj_push_subview_behind(container, top, parent, true);
    return parent;
}

// A browser's stack of menus: the container, its device menu and whether that is in front.
struct odj_browser_stack_t {
    odj_view_t *container;
    odj_view_t **devices_menu;
    bool *is_device_menu;
};

// A Back row chosen: back to `link`, the folder above the front listing. A listing with a view
// below it is popped; otherwise its parent is made and brought in behind it: the listing of `link`
// (`make_listing(frame, link)`), or for "/media" a device menu (`make_devices(frame)`, which may
// make none), which becomes the stack's device menu. Afterwards `is_device_menu` says whether the
// device menu is in front.
template <typename MakeListing, typename MakeDevices>
void odj_browser_dir_back(odj_view_t *browser, const odj_browser_stack_t &stack, const char *link,
                          MakeListing &&make_listing, MakeDevices &&make_devices) {
    *stack.is_device_menu = false;
    const bool to_devices = std::string_view(link) == "/media";
    odj_view_t *made_devices = nullptr;
    odj_view_t *shown = odj_browser_go_back(stack.container, [&]() -> odj_view_t * {
        const odj_rect_t frame = odj_browser_pushed_frame(browser);
        if (!to_devices) {
            std::printf("browser dir_back: %s\n", link);
            return make_listing(&frame, link);
        }
        return made_devices = make_devices(&frame);
    });
    if (made_devices) *stack.devices_menu = made_devices;
    *stack.is_device_menu = shown && shown == *stack.devices_menu;
}

// Whether the USB manager, its port a host, has flagged a change of its device list for the
// consumer whose flag `update` is; the flag is taken (cleared) when it has. False without a
// manager. The UI writes nothing else of the manager's record.
bool odj_browser_take_drives_update(std::atomic<bool> odj_usb_host_status_t::*update);

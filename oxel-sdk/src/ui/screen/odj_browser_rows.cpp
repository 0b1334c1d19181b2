/*
 * Builds the rows and listings that a browser's menus are filled with, and answers questions about
 * paths, drives and the view in front. A listing reads a directory, makes one row per entry
 * through the path-row builder, binds it to the owner's view and delegate, and hands it to the
 * menu. System paths go into the rows; the rooted form is made just for the file system calls. No
 * state is kept here: it lives in the views passed in and in the USB manager's record.
 */
#include "ui/screen/odj_browser_rows.h"

#include <dirent.h>

#include <climits>
#include <cstdio>
#include <memory>
#include <new>

#include "oxeldj/platform/odj_platform.h"
#include "oxeldj/ui/asset/odj_ui_assets.h"
#include "oxeldj/ui/menu/odj_menu_header_view.h"
#include "oxeldj/ui/menu/odj_menu_view.h"
#include "oxeldj/ui/screen/odj_file_browser_view.h"
#include "oxeldj/ui/toolkit/odj_asset_view.h"
#include "oxeldj/ui/toolkit/odj_view_kind.h"

namespace browser_rows {
namespace {

constexpr odj_rect_t kBackRow{1, 1, 14, 0};
constexpr int32_t kGap = 2;
constexpr float kPushedY = 10;

// unique_ptr skips its deleter for a null pointer, so a failed opendir never reaches closedir.
struct dir_closer {
    void operator()(DIR *dir) const { closedir(dir); }
};

void add_dir_entries(odj_view_t *menu, const odj_browser_owner_t &owner, const odj_browser_listing_t &listing,
                     const char *path) {
    std::string rooted;
    if (!odj_browser_root_path(path, rooted)) return;
    std::unique_ptr<DIR, dir_closer> dir(opendir(rooted.c_str()));
    if (!dir) return;
    char full[PATH_MAX];
    std::string rooted_entry;
    while (const dirent *entry = readdir(dir.get())) {
        if (entry->d_name[0] == '.' && !listing.show_hidden) continue;
        const int n = std::snprintf(full, sizeof full, "%s/%s", path, entry->d_name);
        // snprintf returns the length the whole path needs, without its terminator. With a
        // 4096-byte buffer, 4095 fits and 4096 has already lost its last character, hence >= and
        // not >.
        if (n < 0 || size_t(n) >= sizeof full) continue;
        // Only an entry of unknown type needs its rooted path, for lstat.
        if (entry->d_type == DT_UNKNOWN && !odj_browser_root_path(full, rooted_entry)) continue;
        if (odj_file_browser_entry_is_dir(entry->d_type, rooted_entry.c_str())) {
            odj_browser_add_row(menu,
                                odj_browser_path_row(owner, entry->d_name, ODJ_MENU_ITEM_LAYOUT_DIR,
                                                     ODJ_MENU_ITEM_ACTION_DIR_ENTER, full),
                                {});
            continue;
        }
        odj_view_t *row = odj_browser_path_row(owner, entry->d_name, listing.file_layout, listing.file_action, full);
        // Directories have already gone to the next entry, so the edit strip is set on file rows
        // alone.
        if (odj_menu_item_view_state_t *is = odj_menu_item_state(row);
            is && listing.file_options != ODJ_MENU_ITEM_OPTIONS_NONE) {
            is->edit_enabled = true;
            is->edit_options_type = listing.file_options;
        }
        odj_browser_add_row(menu, row, {});
    }
}

}  // namespace
}  // namespace browser_rows

// Only a failed allocation becomes false; any other exception would meet noexcept and end the
// program.
bool odj_browser_root_path(std::string_view path, std::string &rooted) noexcept {
    try {
        rooted = odj_path(path);
        return true;
    } catch (const std::bad_alloc &) {
        return false;
    }
}

// "/media/usb0/music" gives "/media/usb0", "/media" gives "/", and a name without a slash gives
// itself. Apart from the literal "/", the result points into the caller's characters and must not
// outlive them.
std::string_view odj_browser_parent_of(std::string_view path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string_view::npos) return path;
    return slash == 0 ? std::string_view("/") : path.substr(0, slash);
}

// "/media/usb0" gives "usb0"; a path ending in a slash gives an empty name. The result views the
// caller's characters.
std::string_view odj_browser_base_name_of(std::string_view path) {
    const size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

odj_view_t *odj_browser_bind_row(odj_view_t *item, const odj_browser_owner_t &owner,
                                 odj_menu_item_view_action_t action) {
    odj_menu_item_view_state_t *is = odj_menu_item_state(item);
    if (!is) return item;
    is->action = action;
    is->data.ptr = owner.view;
    item->handle_control_event = owner.delegate;
    return item;
}

// Every row would be far larger if its link field held any path, so a long one goes to the row's
// owned text instead, never cut into one naming another file.
odj_view_t *odj_browser_path_row(const odj_browser_owner_t &owner, const char *title,
                                 odj_menu_item_view_layout_t layout, odj_menu_item_view_action_t action,
                                 std::string_view link) {
    // Held here until release(), so the early returns below free the half-made row.
    odj_view_ptr item(odj_new_menu_item(title, layout));
    odj_menu_item_view_state_t *is = odj_menu_item_state(item.get());
    if (!is) return nullptr;
    if (!odj_browser_copy_whole(is->link, link)) {
        // The view need not end in a terminator, so the copy is bounded by its size.
        char *whole = strndup(link.data(), link.size());
        if (!whole) return nullptr;
        is->owned_ptr = whole;
    }
    return odj_browser_bind_row(item.release(), owner, action);
}

// The owned text is asked first, because a row that has it never had its link field written. The
// pointer is the row's own: use it only while the row lives.
const char *odj_browser_row_link(const odj_menu_item_view_state_t *row) {
    return row->owned_ptr ? static_cast<const char *>(row->owned_ptr) : row->link;
}

void odj_browser_add_row(odj_view_t *menu, odj_view_t *item, odj_rect_t frame) {
    if (!item) return;
    // Replaces the whole frame, including any size the item was made with.
    item->frame = frame;
    odj_menu_view_add_item(menu, item);
}

// For "/media/usb0" the row links to "/media", which odj_browser_dir_back answers with the device
// menu.
void odj_browser_add_back_row(odj_view_t *menu, const odj_browser_owner_t &owner, std::string_view path) {
    odj_browser_add_row(menu,
                        odj_browser_path_row(owner, "Back", ODJ_MENU_ITEM_LAYOUT_DIR_UP, ODJ_MENU_ITEM_ACTION_DIR_BACK,
                                             odj_browser_parent_of(path)),
                        browser_rows::kBackRow);
}

void odj_browser_add_divider(odj_view_t *menu) {
    if (odj_view_t *divider = odj_new_asset_view(odj_ui_assets[ODJ_UI_ASSET_MID_H_DIV], nullptr))
        odj_menu_view_add_item(menu, divider);
    odj_menu_view_add_padding(menu, browser_rows::kGap);
}

void odj_browser_add_entries(odj_view_t *menu, const odj_browser_owner_t &owner, const odj_browser_listing_t &listing,
                             const char *path) {
    // An unreadable directory returns early in there, yet the closing gap is still added.
    browser_rows::add_dir_entries(menu, owner, listing, path);
    odj_menu_view_add_padding(menu, browser_rows::kGap);
}

void odj_browser_share_header(odj_view_t *menu, odj_view_t *header) {
    odj_menu_view_state_t *ms = odj_menu_view_state(menu);
    const odj_menu_header_view_state_t *h = odj_menu_header_state(header);
    if (!ms || !h) return;
    ms->header_view = header;
    // Copied once, so the header's value must be set before the listing is given it.
    ms->has_back = h->has_back;
}

odj_view_t *odj_browser_device_row(const odj_browser_owner_t &owner, const char *title, const char *path,
                                   odj_menu_item_view_browser_device_type_t type) {
    odj_view_t *item = odj_new_browser_device_menu_item(title, path, type);
    odj_menu_item_view_state_t *is = odj_menu_item_state(item);
    if (!is) return item;
    is->handles_hmi = true;
    return odj_browser_bind_row(item, owner, ODJ_MENU_ITEM_ACTION_DIR_ENTER);
}

// The path is compared only once it is marked valid, and by its characters, not its address.
bool odj_browser_is_drive(const odj_usb_device_t *device) {
    return device->has_msd && device->mount_path_valid && std::string_view(device->mount_path) != "/";
}

// While the top view is leaving this is NULL, so a second Back during the slide makes
// odj_browser_go_back do nothing.
odj_view_t *odj_browser_front_view(odj_view_t *container) {
    odj_view_t *top = container ? container->top_subview : nullptr;
    return top && !top->is_deleting && !odj_view_is_leaving(top) ? top : nullptr;
}

// The height loses what the top gains, which keeps the bottom edge in place: a 128 x 64 browser
// gives {0, 10, 128, 54}.
odj_rect_t odj_browser_pushed_frame(const odj_view_t *browser) {
    return {0, browser_rows::kPushedY, browser->frame.w, browser->frame.h - browser_rows::kPushedY};
}

bool odj_browser_take_drives_update(std::atomic<bool> odj_usb_host_status_t::*update) {
    odj_usb_state_t *usb = odj_usb_state().load(std::memory_order_acquire);
    // Returning before the exchange leaves a raised flag standing, to be taken once the port is a
    // host.
    if (!usb || usb->mode_state.mode != ODJ_USB_MODE_HOST) return false;
    // Reading and clearing in one step means a change flagged meanwhile is not wiped unseen.
    return (usb->host_status.*update).exchange(false, std::memory_order_acq_rel);
}

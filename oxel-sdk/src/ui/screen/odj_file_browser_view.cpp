#include "oxeldj/ui/screen/odj_file_browser_view.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <string_view>

#include "oxeldj/platform/odj_platform.h"
#include "oxeldj/system/odj_generation.h"
#include "oxeldj/system/usb/odj_usb.h"
#include "oxeldj/ui/asset/odj_ui_assets.h"
#include "oxeldj/ui/menu/odj_menu_header_view.h"
#include "oxeldj/ui/menu/odj_menu_view.h"
#include "oxeldj/ui/odj_ui.h"
#include "oxeldj/ui/toolkit/odj_asset_view.h"
#include "ui/toolkit/odj_view_kind.h"

namespace {

using browser_state_t = odj_file_browser_view_state_t;

constexpr float kBrowserWidth = 128;
constexpr float kBrowserHiddenY = 65;  // below the display until the show animation
constexpr float kHeaderHeight = 5;
constexpr float kPushedMenuY = 10;
constexpr std::string_view kMediaDir = "/media";
constexpr const char *kInternalStorage = "/media/internal/";

// Copies `text` into `to` whole; false, with `to` left as it was, when it does not fit: a cut
// path would name another file.
template <size_t N>
bool copy_whole(char (&to)[N], std::string_view text) {
    if (text.size() >= N) return false;
    std::memcpy(to, text.data(), text.size());
    to[text.size()] = '\0';
    return true;
}

// The file system's form of a system path; false when there is no memory to make it.
bool root_path(std::string_view path, std::string &rooted) noexcept {
    try {
        rooted = odj_path(path);
        return true;
    } catch (const std::bad_alloc &) {
        return false;
    }
}

// A title: cut when it is longer than its field.
template <size_t N>
void copy_title(char (&to)[N], const char *text) {
    std::snprintf(to, N, "%s", text ? text : "");
}

// The directory above `path`: cut at its last "/"; the file system's root stays "/".
std::string_view parent_of(std::string_view path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string_view::npos) return path;
    return slash == 0 ? std::string_view("/") : path.substr(0, slash);
}

std::string_view base_name_of(std::string_view path) {
    const size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

odj_menu_header_view_state_t *header_of(const browser_state_t *s) { return odj_menu_header_state(s->header_view); }

void set_header_title(const browser_state_t *s, const char *title) {
    odj_menu_header_view_state_t *h = header_of(s);
    if (!h) return;
    copy_title(h->title, title);
    h->has_valid_display = false;
}

// The menu in front. A popped menu stays on top while it slides away; until it is gone the
// browser has no front menu, so nothing acts on the directory being left.
odj_view_t *front_menu(const browser_state_t *s) {
    odj_view_t *top = s->menu_container ? s->menu_container->top_subview : nullptr;
    return top && !top->is_deleting && !odj_view_is_leaving(top) ? top : nullptr;
}

// Every directory menu answers to the browser's one header, which stays the browser's subview:
// the menu raises its back-glyph requests there without holding it.
void share_header(odj_view_t *menu, odj_view_t *header) {
    odj_menu_view_state_t *ms = odj_menu_view_state(menu);
    const odj_menu_header_view_state_t *h = odj_menu_header_state(header);
    if (!ms || !h) return;
    ms->header_view = header;
    ms->has_back = h->has_back;
}

// Makes a row of the browser: chosen, it comes to the item delegate with the browser.
odj_view_t *bind_row(odj_view_t *item, odj_view_t *browser, odj_menu_item_view_action_t action) {
    odj_menu_item_view_state_t *is = odj_menu_item_state(item);
    if (!is) return item;
    is->action = action;
    is->data.ptr = browser;
    item->handle_control_event = odj_file_browser_item_hmi_delegate;
    return item;
}

// A row leading to `link`; NULL when it cannot be made. A path too long for the row's link field
// is kept whole in the row's owned text instead (every row would be far larger if the field held
// any path), so a long path is never cut into one naming another file.
odj_view_t *path_row(odj_view_t *browser, const char *title, odj_menu_item_view_layout_t layout,
                     odj_menu_item_view_action_t action, std::string_view link) {
    odj_view_ptr item(odj_new_menu_item(title, layout));
    odj_menu_item_view_state_t *is = odj_menu_item_state(item.get());
    if (!is) return nullptr;
    if (!copy_whole(is->link, link)) {
        char *whole = strndup(link.data(), link.size());
        if (!whole) return nullptr;
        is->owned_ptr = whole;
    }
    return bind_row(item.release(), browser, action);
}

// Where a row leads: its whole path.
const char *row_link(const odj_menu_item_view_state_t *is) {
    return is->owned_ptr ? static_cast<const char *>(is->owned_ptr) : is->link;
}

void add_row(odj_view_t *menu, odj_view_t *item, odj_rect_t frame) {
    if (!item) return;
    item->frame = frame;
    odj_menu_view_add_item(menu, item);
}

// ---- the directory menu ------------------------------------------------------------------------------

void add_navigation_rows(odj_view_t *browser, const browser_state_t *s, odj_view_t *menu, const char *path,
                         const char *select_dir_title) {
    const bool selects_dir = s->type == ODJ_FILE_BROWSER_TYPE_SELECT_DIR || s->type == ODJ_FILE_BROWSER_TYPE_SELECT_ANY;
    const bool selects = selects_dir || s->type == ODJ_FILE_BROWSER_TYPE_SELECT_FILE;
    if (!selects || !s->allow_nav) return;
    add_row(menu,
            path_row(browser, "Back", ODJ_MENU_ITEM_LAYOUT_DIR_UP, ODJ_MENU_ITEM_ACTION_DIR_BACK, parent_of(path)),
            {1, 1, 14, 0});
    if (selects_dir)
        add_row(
            menu,
            path_row(browser, select_dir_title, ODJ_MENU_ITEM_LAYOUT_DIR_SELECT, ODJ_MENU_ITEM_ACTION_DIR_SELECT, path),
            {0, 1, 0, 0});
}

struct dir_closer {
    void operator()(DIR *dir) const { closedir(dir); }
};

// The entries in the order the file system gives them. A directory that cannot be read adds none.
void add_entries(odj_view_t *browser, const browser_state_t *s, odj_view_t *menu, const char *path) {
    std::string rooted;
    if (!root_path(path, rooted)) return;
    std::unique_ptr<DIR, dir_closer> dir(opendir(rooted.c_str()));
    if (!dir) return;
    char full[PATH_MAX];
    std::string rooted_entry;
    while (const dirent *entry = readdir(dir.get())) {
        if (entry->d_name[0] == '.' && !s->show_hidden) continue;
        const int n = std::snprintf(full, sizeof full, "%s/%s", path, entry->d_name);
        if (n < 0 || size_t(n) >= sizeof full) continue;
        // Only an entry of unknown type needs its rooted path, for lstat.
        if (entry->d_type == DT_UNKNOWN && !root_path(full, rooted_entry)) continue;
        const bool is_dir = odj_file_browser_entry_is_dir(entry->d_type, rooted_entry.c_str());
        add_row(menu,
                path_row(browser, entry->d_name, is_dir ? ODJ_MENU_ITEM_LAYOUT_DIR : ODJ_MENU_ITEM_LAYOUT_BASIC_R,
                         is_dir ? ODJ_MENU_ITEM_ACTION_DIR_ENTER : ODJ_MENU_ITEM_ACTION_FILE_SELECT, full),
                {});
    }
}

// ---- the device menu -----------------------------------------------------------------------------------

// Where the device rows go: the console's storage first, then each drive a step to the right.
struct device_rows_t {
    odj_rect_t storage;
    float drive_x;
    float drive_step;
};

device_rows_t device_rows() {
    if (odj_sdk_generation() == ODJ_SDK_GEN_EARLIER) return {{8, 12, 30, 25}, 50, 42};
    return {{9, 5, 40, 0}, 59, 50};
}

odj_view_t *device_row(odj_view_t *browser, const char *title, const char *path,
                       odj_menu_item_view_browser_device_type_t type) {
    odj_view_t *item = nullptr;
    if (odj_sdk_generation() == ODJ_SDK_GEN_EARLIER) {
        const odj_ui_asset_t icon =
            type == ODJ_MENU_ITEM_BROWSER_DEVICE_TYPE_OXEL ? ODJ_UI_ASSET_OXEL : ODJ_UI_ASSET_USB;
        item = odj_new_icon_menu_item(type == ODJ_MENU_ITEM_BROWSER_DEVICE_TYPE_OXEL ? title : "MSD", icon, icon);
        if (odj_menu_item_view_state_t *is = odj_menu_item_state(item)) copy_whole(is->link, path);
    } else {
        item = odj_new_browser_device_menu_item(title, path, type);
    }
    odj_menu_item_view_state_t *is = odj_menu_item_state(item);
    if (!is) return item;
    is->handles_hmi = true;
    return bind_row(item, browser, ODJ_MENU_ITEM_ACTION_DIR_ENTER);
}

// A drive the browser can open: a mass-storage device whose mount point was found (until then its
// path is "/", which is not the drive).
bool is_mounted_drive(const odj_usb_device_t *device) { return device->has_msd && device->mount_path_valid; }

// ---- choices -------------------------------------------------------------------------------------------

void answer(odj_view_t *browser, const browser_state_t *s, odj_file_browser_exit_context_t *context) {
    if (s->handle_file_browser_exit) s->handle_file_browser_exit(browser, context);
}

void cancel(odj_view_t *browser, const browser_state_t *s) {
    odj_file_browser_exit_context_t context{};
    context.status = ODJ_FILE_BROWSER_EXIT_STATUS_CANCEL;
    answer(browser, s, &context);
}

// Paths held by the browser and its rows fit the context's fields: each is at most PATH_MAX long.
void choose(odj_view_t *browser, const browser_state_t *s, const char *dir, std::string_view filename,
            const char *filepath) {
    odj_file_browser_exit_context_t context{};
    context.status = ODJ_FILE_BROWSER_EXIT_STATUS_SELECT;
    copy_whole(context.dir, dir);
    copy_whole(context.filename, filename);
    copy_whole(context.filepath, filepath);
    answer(browser, s, &context);
}

odj_rect_t pushed_menu_frame(const odj_view_t *browser) {
    return {0, kPushedMenuY, browser->frame.w, browser->frame.h - kPushedMenuY};
}

void dir_back(odj_view_t *browser, browser_state_t *s, const char *link) {
    s->is_device_menu = false;
    odj_view_t *top = front_menu(s);
    if (!top) return;
    if (odj_view_t *below = top->prev) {
        odj_pop_subview_of(s->menu_container, true);
        // Back down on the device menu: it shows again and follows the drives again.
        s->is_device_menu = below == s->devices_menu;
        return;
    }
    const odj_rect_t frame = pushed_menu_frame(browser);
    const bool to_devices = std::string_view(link) == kMediaDir;
    if (!to_devices) std::printf("browser dir_back: %s\n", link);
    odj_view_t *parent = to_devices ? odj_new_device_browser_menu(browser, &frame)
                                    : odj_new_file_browser_menu_for_path(browser, &frame, link, s->select_dir_title);
    if (!parent) return;
    odj_push_subview_behind(s->menu_container, top, parent, true);
    if (to_devices) {
        s->devices_menu = parent;
        s->is_device_menu = true;
    }
}

void dir_enter(odj_view_t *browser, browser_state_t *s, const char *link) {
    std::printf("browser dir_enter: %s\n", link);
    s->is_device_menu = false;
    const odj_rect_t frame = pushed_menu_frame(browser);
    if (odj_view_t *menu = odj_new_file_browser_menu_for_path(browser, &frame, link, s->select_dir_title))
        odj_push_subview(s->menu_container, menu, true);
}

// ---- the browser's operations -----------------------------------------------------------------------

// Follows the drives while the device menu shows: the USB manager flags each change of the list.
void follow_drives(odj_view_t *browser, const browser_state_t *s) {
    if (!s->is_device_menu || !s->devices_menu) return;
    odj_usb_state_t *usb = odj_usb_state().load(std::memory_order_acquire);
    if (!usb || usb->mode_state.mode != ODJ_USB_MODE_HOST) return;
    if (!usb->host_status.has_file_browser_update.exchange(false, std::memory_order_acq_rel)) return;
    odj_refresh_device_browser_menu(browser, s->devices_menu);
}

void draw_browser(odj_view_t *view, odj_view_clip_t *clip) {
    odj_view_fill_black(clip);
    if (const browser_state_t *s = odj_file_browser_view_state(view)) follow_drives(view, s);
}

// The back glyph follows the selection: hidden on the first row, shown on the back row.
void follow_back_row(const browser_state_t *s, odj_view_t *menu) {
    const odj_menu_view_state_t *ms = odj_menu_view_state(menu);
    odj_menu_header_view_state_t *h = header_of(s);
    if (!ms || !h) return;
    if (ms->scroll_index == 0 && !h->back_hidden) h->hide_back = true;
    if (ms->scroll_index == -1 && h->back_hidden) h->show_back = true;
}

// Full screen: the browser takes every event. Once popped it lets them through to the screen
// that is in front again.
void handle_browser_event(odj_view_t *view, odj_control_event_t *event) {
    if (event->blocked || odj_view_is_leaving(view)) return;
    const browser_state_t *s = odj_file_browser_view_state(view);
    odj_view_t *menu = s ? front_menu(s) : nullptr;
    if (menu) {
        const odj_menu_view_state_t *ms = odj_menu_view_state(menu);
        const bool on_back_row = ms && ms->scroll_index == -1;
        if (event->id == ODJ_UI_CONTROL_NAV_RELEASE_0 || (event->id == ODJ_UI_CONTROL_JOG_RELEASE_0 && on_back_row)) {
            cancel(view, s);
        } else {
            odj_view_handle_control_event(menu, event);
            if (event->id == ODJ_UI_CONTROL_JOG_ADJUST_0) follow_back_row(s, menu);
        }
    }
    event->blocked = true;
}

}  // namespace

odj_file_browser_view_state_t *odj_file_browser_view_state(odj_view_t *browser) {
    return browser && browser->type == ODJ_VIEW_BROWSER ? odj_view_state_of<browser_state_t>(browser) : nullptr;
}

bool odj_file_browser_entry_is_dir(unsigned char d_type, const char *rooted_path) {
    if (d_type != DT_UNKNOWN) return d_type == DT_DIR;
    struct stat st {};
    return rooted_path && lstat(rooted_path, &st) == 0 && S_ISDIR(st.st_mode);
}

odj_view_t *odj_new_file_browser_view(const odj_rect_t *frame, const char *path, bool read_only, bool allow_nav,
                                      odj_file_browser_type_t type, const char *select_dir_title, bool show_hidden) {
    std::string rooted;
    if (!path || !root_path(path, rooted) || access(rooted.c_str(), F_OK) != 0) return nullptr;
    const odj_rect_t given = frame ? *frame : odj_rect_t{};
    const odj_rect_t sized{0, 0, kBrowserWidth, given.h};
    odj_view_t *browser = odj_new_sliding_view_with_state<browser_state_t>(&sized, kBrowserHiddenY, ODJ_VIEW_BROWSER,
                                                                           ODJ_ANIM_MODAL_SHOW, ODJ_ANIM_MODAL_HIDE);
    if (!browser) return nullptr;
    browser->draw = draw_browser;
    browser->handle_control_event = handle_browser_event;
    browser_state_t *s = odj_file_browser_view_state(browser);
    if (!copy_whole(s->path, path)) {
        odj_free_view(browser);
        return nullptr;
    }
    s->read_only = read_only;
    s->allow_nav = allow_nav;
    s->type = type;
    copy_title(s->select_dir_title, select_dir_title);
    s->show_hidden = show_hidden;

    odj_view_t *header =
        odj_new_menu_header("Browser", path, ODJ_MENU_HEADER_STYLE_NORMAL, ODJ_MENU_HEADER_BACK_STYLE_BACK);
    if (header) header->frame = {0, 0, kBrowserWidth, kHeaderHeight};
    const odj_rect_t container_frame{0, kHeaderHeight, given.w, given.h};
    odj_view_t *container = odj_new_view(&container_frame);
    // The header goes above the container: a menu's draw lays its background over the whole screen.
    if (!odj_view_adopt_parts(browser, {container, header})) return nullptr;
    s->header_view = header;
    s->menu_container = container;

    const odj_rect_t menu_frame{given.x, given.y, kBrowserWidth, given.h - 9};
    odj_view_t *menu = odj_new_file_browser_menu_for_path(browser, &menu_frame, path, select_dir_title);
    if (!menu) {
        odj_free_view(browser);
        return nullptr;
    }
    odj_push_subview(container, menu, false);
    return browser;
}

odj_view_t *odj_new_file_browser_menu_for_path(odj_view_t *browser, const odj_rect_t *frame, const char *path,
                                               const char *select_dir_title) {
    const browser_state_t *s = odj_file_browser_view_state(browser);
    if (!s || !path) return nullptr;
    set_header_title(s, path);
    odj_view_t *menu = odj_new_menu_view(ODJ_VERTICAL, frame);
    if (!menu) return nullptr;
    share_header(menu, s->header_view);
    add_navigation_rows(browser, s, menu, path, select_dir_title);
    if (odj_view_t *divider = odj_new_asset_view(odj_ui_assets[ODJ_UI_ASSET_MID_H_DIV], nullptr))
        odj_menu_view_add_item(menu, divider);
    odj_menu_view_add_padding(menu, 2);
    add_entries(browser, s, menu, path);
    odj_menu_view_add_padding(menu, 2);
    return menu;
}

odj_view_t *odj_new_device_browser_menu(odj_view_t *browser, const odj_rect_t *frame) {
    const browser_state_t *s = odj_file_browser_view_state(browser);
    if (!s) return nullptr;
    set_header_title(s, "Media");
    const odj_rect_t at_origin{0, 0, frame ? frame->w : 0, frame ? frame->h : 0};
    odj_view_t *menu = odj_new_menu_view(ODJ_HORIZONTAL, &at_origin);
    if (menu) odj_refresh_device_browser_menu(browser, menu);
    return menu;
}

void odj_refresh_device_browser_menu(odj_view_t *browser, odj_view_t *menu) {
    if (!odj_file_browser_view_state(browser) || !odj_menu_view_state(menu)) return;
    if (odj_sdk_generation() == ODJ_SDK_GEN_EARLIER) std::puts("odj_refresh_device_browser_menu");
    odj_menu_view_remove_all_items(menu);
    const device_rows_t rows = device_rows();
    add_row(menu, device_row(browser, "Oxel", kInternalStorage, ODJ_MENU_ITEM_BROWSER_DEVICE_TYPE_OXEL), rows.storage);

    const odj_usb_attached_devices_t *list = odj_usb_attached_devices(odj_usb_state().load(std::memory_order_acquire));
    int index = 0;
    for (const odj_usb_device_t *d = list ? list->devices : nullptr; d; d = d->next) {
        if (!is_mounted_drive(d)) continue;
        odj_rect_t frame = rows.storage;
        frame.x = rows.drive_x + rows.drive_step * float(index++);
        add_row(menu, device_row(browser, d->name_user, d->mount_path, ODJ_MENU_ITEM_BROWSER_DEVICE_TYPE_MSD), frame);
    }
}

void odj_file_browser_item_hmi_delegate(odj_view_t *item, odj_control_event_t *) {
    const odj_menu_item_view_state_t *is = odj_menu_item_state(item);
    odj_view_t *browser = is ? static_cast<odj_view_t *>(is->data.ptr) : nullptr;
    browser_state_t *s = odj_file_browser_view_state(browser);
    if (!s) return;
    const char *link = row_link(is);
    switch (is->action) {
    case ODJ_MENU_ITEM_ACTION_DIR_BACK: dir_back(browser, s, link); break;
    case ODJ_MENU_ITEM_ACTION_DIR_ENTER: dir_enter(browser, s, link); break;
    case ODJ_MENU_ITEM_ACTION_DIR_SELECT:
        std::printf("browser dir_select: %s\n", link);
        s->is_device_menu = false;
        choose(browser, s, link, "", link);
        break;
    case ODJ_MENU_ITEM_ACTION_FILE_SELECT:
        s->is_device_menu = false;
        choose(browser, s, s->path, base_name_of(link), link);
        break;
    default: break;
    }
}

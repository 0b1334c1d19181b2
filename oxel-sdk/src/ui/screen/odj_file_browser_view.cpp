/*
 * Builds a full-screen browser that shows either a directory's entries or the storage devices, as
 * menus pushed onto one container view below a header. Creation checks the path, makes the header
 * and container, then fills the first menu. From then on the draw polls for changed drives, and
 * control events go to the front menu or cancel the browser. A chosen row comes back through the
 * item delegate, which goes deeper, goes back, or answers the owner through its exit handler. The
 * functions share one state record, found through the browser view, whose device menu fields
 * decide whether drive changes are followed.
 */
#include "oxeldj/ui/screen/odj_file_browser_view.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <string_view>

#include "oxeldj/system/odj_fs.h"
#include "oxeldj/system/odj_generation_profile.h"
#include "oxeldj/system/usb/odj_usb.h"
#include "oxeldj/ui/asset/odj_ui_assets.h"
#include "oxeldj/ui/menu/odj_menu_header_view.h"
#include "oxeldj/ui/menu/odj_menu_view.h"
#include "oxeldj/ui/odj_ui.h"
#include "oxeldj/ui/screen/odj_usb_screen_sources.h"
#include "oxeldj/ui/toolkit/odj_view_kind.h"
#include "ui/screen/odj_browser_rows.h"

namespace {

using browser_state_t = odj_file_browser_view_state_t;

constexpr float kBrowserWidth = 128;
constexpr float kBrowserHiddenY = 65;  // below the display until the show animation
constexpr float kHeaderHeight = 5;
constexpr const char *kInternalStorage = "/media/internal/";

// A title: cut when it is longer than its field.
template <size_t N>
void copy_title(char (&to)[N], const char *text) {
    // A null text becomes an empty title, and snprintf ends the field with a zero byte even when
    // it cuts.
    std::snprintf(to, N, "%s", text ? text : "");
}

// Can come back null, so callers test the result before they touch it.
odj_menu_header_view_state_t *header_of(const browser_state_t *s) { return odj_menu_header_state(s->header_view); }

void set_header_title(const browser_state_t *s, const char *title) {
    odj_menu_header_view_state_t *h = header_of(s);
    if (!h) return;
    copy_title(h->title, title);
    // Cleared together with the text, so the header does not count its present display as valid
    // for the new title.
    h->has_valid_display = false;
}

// Pairs the browser with the delegate its rows report to. The delegate finds the browser again
// through the row's data pointer.
odj_browser_owner_t owner_of(odj_view_t *browser) { return {browser, odj_file_browser_item_hmi_delegate}; }

// ---- the directory menu ------------------------------------------------------------------------------

void add_navigation_rows(odj_view_t *browser, const browser_state_t *s, odj_view_t *menu, const char *path,
                         const char *select_dir_title) {
    const bool selects_dir = s->type == ODJ_FILE_BROWSER_TYPE_SELECT_DIR || s->type == ODJ_FILE_BROWSER_TYPE_SELECT_ANY;
    const bool selects = selects_dir || s->type == ODJ_FILE_BROWSER_TYPE_SELECT_FILE;
    // With navigation allowed, SELECT_FILE gets the back row alone, while SELECT_DIR and
    // SELECT_ANY get the select row after it. Other types, or navigation off, get neither.
    if (!selects || !s->allow_nav) return;
    odj_browser_add_back_row(menu, owner_of(browser), path);
    // This row carries the path of the directory being listed, not of an entry in it, so choosing
    // it answers with the directory the user is looking at.
    if (selects_dir)
        odj_browser_add_row(menu,
                            odj_browser_path_row(owner_of(browser), select_dir_title, ODJ_MENU_ITEM_LAYOUT_DIR_SELECT,
                                                 ODJ_MENU_ITEM_ACTION_DIR_SELECT, path),
                            {0, 1, 0, 0});
}

// ---- the device menu -----------------------------------------------------------------------------------

// Where the device rows go: the console's storage first, then each drive a step to the right.
struct device_rows_t {
    // Drives reuse this frame's y, width and height; only x is replaced for them.
    odj_rect_t storage;
    float drive_x;
    float drive_step;
};

device_rows_t device_rows() {
    const auto &rows = odj_generation_profile().ui.device_rows;
    return {{rows.x, rows.y, rows.w, rows.h}, rows.drive_x, rows.drive_step};
}

// Makes a text row or an icon row, as the generation profile asks. The caller gives it its frame.
odj_view_t *device_row(odj_view_t *browser, const char *title, const char *path,
                       odj_menu_item_view_browser_device_type_t type) {
    if (!odj_generation_profile().ui.device_rows_as_icons)
        return odj_browser_device_row(owner_of(browser), title, path, type);
    // As an icon, a drive is labelled "MSD" whatever its own name is; the title passed in is used
    // for the internal storage only.
    const odj_ui_asset_t icon = type == ODJ_MENU_ITEM_BROWSER_DEVICE_TYPE_OXEL ? ODJ_UI_ASSET_OXEL : ODJ_UI_ASSET_USB;
    odj_view_t *item =
        odj_new_icon_menu_item(type == ODJ_MENU_ITEM_BROWSER_DEVICE_TYPE_OXEL ? title : "MSD", icon, icon);
    odj_menu_item_view_state_t *is = odj_menu_item_state(item);
    if (!is) return item;
    odj_browser_copy_whole(is->link, path);
    is->handles_hmi = true;
    // With this action, choosing the icon takes the delegate to dir_enter, just as entering a
    // directory does.
    return odj_browser_bind_row(item, owner_of(browser), ODJ_MENU_ITEM_ACTION_DIR_ENTER);
}

// ---- choices -------------------------------------------------------------------------------------------

void answer(odj_view_t *browser, const browser_state_t *s, odj_file_browser_exit_context_t *context) {
    // The handler is optional. The context lives on the caller's stack, so a handler must copy
    // what it wants to keep. Nothing after this call reads the browser or its state, which leaves
    // the handler free to dispose of the browser; keep it so.
    if (s->handle_file_browser_exit) s->handle_file_browser_exit(browser, context);
}

void cancel(odj_view_t *browser, const browser_state_t *s) {
    // Zeroed first, so a cancelled exit carries empty paths.
    odj_file_browser_exit_context_t context{};
    context.status = ODJ_FILE_BROWSER_EXIT_STATUS_CANCEL;
    answer(browser, s, &context);
}

// Paths held by the browser and its rows fit the context's fields: each is at most PATH_MAX long.
void choose(odj_view_t *browser, const browser_state_t *s, const char *dir, std::string_view filename,
            const char *filepath) {
    odj_file_browser_exit_context_t context{};
    context.status = ODJ_FILE_BROWSER_EXIT_STATUS_SELECT;
    odj_browser_copy_whole(context.dir, dir);
    odj_browser_copy_whole(context.filename, filename);
    odj_browser_copy_whole(context.filepath, filepath);
    answer(browser, s, &context);
}

// Hands the shared back step pointers to the device menu fields, so that it can change them, and
// two makers: one for a directory menu, one for the device menu. Both capture locals by reference
// and must not be kept after the call.
void dir_back(odj_view_t *browser, browser_state_t *s, const char *link) {
    // Back down on the device menu, it shows again and follows the drives again.
    odj_browser_dir_back(
        browser, {s->menu_container, &s->devices_menu, &s->is_device_menu}, link,
        [&](const odj_rect_t *frame, const char *path) {
            return odj_new_file_browser_menu_for_path(browser, frame, path, s->select_dir_title);
        },
        [&](const odj_rect_t *frame) { return odj_new_device_browser_menu(browser, frame); });
}

void dir_enter(odj_view_t *browser, browser_state_t *s, const char *link) {
    std::printf("browser dir_enter: %s\n", link);
    // Stops the draw from rebuilding the device menu while a directory menu lies over it.
    s->is_device_menu = false;
    const odj_rect_t frame = odj_browser_pushed_frame(browser);
    if (odj_view_t *menu = odj_new_file_browser_menu_for_path(browser, &frame, link, s->select_dir_title))
        odj_push_subview(s->menu_container, menu, true);
}

// ---- the browser's operations -----------------------------------------------------------------------

// Whether the drives changed since the last look: the registered source says, else the USB
// manager's flag for the browser.
bool take_drives_update() {
    // A registered source replaces the USB manager completely: if it has no take_update, the
    // answer is "no change" and the manager's flag is not looked at.
    if (const odj_browser_drive_source_t *source = odj_browser_drive_source())
        return source->take_update && source->take_update();
    return odj_browser_take_drives_update(&odj_usb_host_status_t::has_file_browser_update);
}

// Calls `fn(device, index)` for each drive of the registered source, else of the USB manager.
template <typename Fn>
void for_each_drive(Fn &&fn) {
    // The same precedence as in take_drives_update, so the change flag and the list come from the
    // same place.
    if (const odj_browser_drive_source_t *source = odj_browser_drive_source())
        odj_browser_for_each_drive_of(source->devices ? source->devices() : nullptr, fn);
    else
        odj_browser_for_each_drive(fn);
}

// Follows the drives while the device menu shows: the source flags each change of the list.
void follow_drives(odj_view_t *browser, const browser_state_t *s) {
    // Returns before the update is taken. A change that happens while a directory shows thus stays
    // pending, and is picked up once the device menu is in front again.
    if (!s->is_device_menu || !s->devices_menu) return;
    if (take_drives_update()) odj_refresh_device_browser_menu(browser, s->devices_menu);
}

// Also serves as the mark of a browser view: odj_file_browser_view_state compares the view's draw
// with this function.
void draw_browser(odj_view_t *view, odj_view_clip_t *clip) {
    odj_view_fill_black(clip);
    if (const browser_state_t *s = odj_file_browser_view_state(view)) follow_drives(view, s);
}

// The back glyph follows the selection: hidden on the first row, shown on the back row.
void follow_back_row(const browser_state_t *s, odj_view_t *menu) {
    const odj_menu_view_state_t *ms = odj_menu_view_state(menu);
    odj_menu_header_view_state_t *h = header_of(s);
    if (!ms || !h) return;
    // back_hidden is the header's present state; hide_back and show_back are requests to change
    // it. Going from index -1 to 0 asks for hiding, while 0 to 1 asks for nothing.
    if (ms->scroll_index == 0 && !h->back_hidden) h->hide_back = true;
    if (ms->scroll_index == -1 && h->back_hidden) h->show_back = true;
}

// Full screen: the browser takes every event. Once popped it lets them through to the screen
// that is in front again.
void handle_browser_event(odj_view_t *view, odj_control_event_t *event) {
    if (event->blocked || odj_view_is_leaving(view)) return;
    const browser_state_t *s = odj_file_browser_view_state(view);
    odj_view_t *menu = s ? odj_browser_front_view(s->menu_container) : nullptr;
    if (menu) {
        const odj_menu_view_state_t *ms = odj_menu_view_state(menu);
        const bool on_back_row = ms && ms->scroll_index == -1;
        // A NAV release cancels from any row. A jog release cancels only at index -1; on other
        // rows it goes on to the menu.
        if (event->id == ODJ_UI_CONTROL_NAV_RELEASE_0 || (event->id == ODJ_UI_CONTROL_JOG_RELEASE_0 && on_back_row)) {
            cancel(view, s);
        } else {
            odj_view_handle_control_event(menu, event);
            // Runs after the menu has moved, so it reads the new index. It is limited to jog turns
            // because a release may have run the delegate, after which the menu may be gone.
            if (event->id == ODJ_UI_CONTROL_JOG_ADJUST_0) follow_back_row(s, menu);
        }
    }
    event->blocked = true;
}

}  // namespace

// The browser panel is a view of the same type with a record of its own: the draw tells them apart.
odj_file_browser_view_state_t *odj_file_browser_view_state(odj_view_t *browser) {
    // Null for a null view, another type, or a view with another draw. Giving a browser a
    // different draw would therefore cut it off from its state, and with it from its events and
    // rows.
    return browser && browser->type == ODJ_VIEW_BROWSER && browser->draw == draw_browser
               ? odj_view_state_of<browser_state_t>(browser)
               : nullptr;
}

bool odj_file_browser_entry_is_dir(unsigned char d_type, const char *rooted_path) {
    // Some file systems do not report an entry's type; only then is the entry itself looked up.
    if (d_type != DT_UNKNOWN) return d_type == DT_DIR;
    struct stat st {};
    // lstat does not follow links, so a link to a directory is no directory here, which agrees
    // with the DT_DIR test above. A null path or a failed lookup counts as no directory.
    return rooted_path && lstat(rooted_path, &st) == 0 && S_ISDIR(st.st_mode);
}

odj_view_t *odj_new_file_browser_view(const odj_rect_t *frame, const char *path, bool read_only, bool allow_nav,
                                      odj_file_browser_type_t type, const char *select_dir_title, bool show_hidden) {
    std::string rooted;
    // Existence is tested on the rooted path, but the browser goes on to store and show the path
    // as given.
    if (!path || !odj_browser_root_path(path, rooted) || access(rooted.c_str(), F_OK) != 0) return nullptr;
    const odj_rect_t given = frame ? *frame : odj_rect_t{};
    // The given origin and width are not used here; they go into the container and menu frames
    // below.
    const odj_rect_t sized{0, 0, kBrowserWidth, given.h};
    odj_view_t *browser = odj_new_sliding_view_with_state<browser_state_t>(&sized, kBrowserHiddenY, ODJ_VIEW_BROWSER,
                                                                           ODJ_ANIM_MODAL_SHOW, ODJ_ANIM_MODAL_HIDE);
    if (!browser) return nullptr;
    // Must be set before the state is fetched, since the lookup recognises a browser by its draw.
    browser->draw = draw_browser;
    browser->handle_control_event = handle_browser_event;
    browser_state_t *s = odj_file_browser_view_state(browser);
    // A cut path would name another place, so one that does not fit ends the creation.
    if (!odj_browser_copy_whole(s->path, path)) {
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
    // Both are recorded before the first menu is made: making it writes the path into this header
    // and shares the header with the menu.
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
    // Building a menu also retitles the header, so callers need not do it when they move between
    // directories.
    set_header_title(s, path);
    odj_view_t *menu = odj_new_menu_view(ODJ_VERTICAL, frame);
    if (!menu) return nullptr;
    odj_browser_share_header(menu, s->header_view);
    add_navigation_rows(browser, s, menu, path, select_dir_title);
    odj_browser_add_divider(menu);
    const odj_browser_listing_t listing{s->show_hidden, ODJ_MENU_ITEM_LAYOUT_BASIC_R, ODJ_MENU_ITEM_ACTION_FILE_SELECT,
                                        ODJ_MENU_ITEM_OPTIONS_NONE};
    odj_browser_add_entries(menu, owner_of(browser), listing, path);
    return menu;
}

odj_view_t *odj_new_device_browser_menu(odj_view_t *browser, const odj_rect_t *frame) {
    const browser_state_t *s = odj_file_browser_view_state(browser);
    if (!s) return nullptr;
    set_header_title(s, "Media");
    // Only the size of the given frame counts; a null frame gives an empty one.
    const odj_rect_t at_origin{0, 0, frame ? frame->w : 0, frame ? frame->h : 0};
    odj_view_t *menu = odj_new_menu_view(ODJ_HORIZONTAL, &at_origin);
    // Filled by the same function that later follows the drives. This function does not record the
    // menu in the state, so that is up to its caller.
    if (menu) odj_refresh_device_browser_menu(browser, menu);
    return menu;
}

void odj_refresh_device_browser_menu(odj_view_t *browser, odj_view_t *menu) {
    if (!odj_file_browser_view_state(browser) || !odj_menu_view_state(menu)) return;
    if (odj_generation_profile().trace.device_browser_refresh) std::puts("odj_refresh_device_browser_menu");
    // Rows are rebuilt from nothing rather than matched to the drives, so a pointer to an old row
    // must not be kept across a refresh.
    odj_menu_view_remove_all_items(menu);
    const device_rows_t rows = device_rows();
    odj_browser_add_row(menu, device_row(browser, "Oxel", kInternalStorage, ODJ_MENU_ITEM_BROWSER_DEVICE_TYPE_OXEL),
                        rows.storage);
    for_each_drive([&](const odj_usb_device_t *d, int index) {
        odj_rect_t frame = rows.storage;
        // With drive_x 40 and a step of 30, for example, index 2 lands at x 100.
        frame.x = rows.drive_x + rows.drive_step * float(index);
        odj_browser_add_row(
            menu, device_row(browser, d->name_user, d->mount_path, ODJ_MENU_ITEM_BROWSER_DEVICE_TYPE_MSD), frame);
    });
}

void odj_file_browser_item_hmi_delegate(odj_view_t *item, odj_control_event_t *) {
    const odj_menu_item_view_state_t *is = odj_menu_item_state(item);
    odj_view_t *browser = is ? static_cast<odj_view_t *>(is->data.ptr) : nullptr;
    // A row whose data pointer leads to no browser view is ignored.
    browser_state_t *s = odj_file_browser_view_state(browser);
    if (!s) return;
    const char *link = odj_browser_row_link(is);
    switch (is->action) {
    case ODJ_MENU_ITEM_ACTION_DIR_BACK: dir_back(browser, s, link); break;
    case ODJ_MENU_ITEM_ACTION_DIR_ENTER: dir_enter(browser, s, link); break;
    case ODJ_MENU_ITEM_ACTION_DIR_SELECT:
        std::printf("browser dir_select: %s\n", link);
        // Cleared before the answer, because the handler may dispose of the browser.
        s->is_device_menu = false;
        // The directory is both dir and filepath, with an empty filename: "/media/internal/sets"
        // is given twice.
        choose(browser, s, link, "", link);
        break;
    case ODJ_MENU_ITEM_ACTION_FILE_SELECT:
        s->is_device_menu = false;
        // The filename is the link's last part: "/media/internal/kick.wav" gives "kick.wav".
        choose(browser, s, s->path, odj_browser_base_name_of(link), link);
        break;
    default: break;
    }
}

// Lists the internal storage first, then the drives from the same source the device menu uses. A
// root that resolves to an empty path is left out, so the list may be shorter than the menu, or
// empty.
std::vector<std::string> odj_file_browser_resolved_roots() {
    std::vector<std::string> roots;
    if (std::string internal = odj_fs_resolved_path(kInternalStorage); !internal.empty())
        roots.push_back(std::move(internal));
    for_each_drive([&](const odj_usb_device_t *drive, int) {
        if (std::string mount = odj_fs_resolved_path(drive->mount_path); !mount.empty())
            roots.push_back(std::move(mount));
    });
    return roots;
}

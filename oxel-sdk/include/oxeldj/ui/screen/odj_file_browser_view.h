// File browser: a full-screen modal in which the performer walks the console's storage and the
// attached USB drives and picks a file or a directory. Each directory is one menu pushed into a
// container, so entering a directory slides its menu in and going back slides it out; above the
// storage roots sits a device menu with the internal storage and every mounted drive. The owner
// gets the choice, or the cancel, through the exit callback.
//
// Paths held by the browser, its items and the exit context are the system's paths
// ("/media/internal/..."); only the file system calls root them. UI thread only; the USB
// manager's thread raises the flag that the browser's draw consumes.
#pragma once

#include <climits>
#include <cstdint>
#include <string>
#include <vector>

#include "oxeldj/ui/menu/odj_menu_item_view.h"
#include "oxeldj/ui/toolkit/odj_view.h"

typedef enum {
    ODJ_FILE_BROWSER_TYPE_SELECT_DIR = 0,
    ODJ_FILE_BROWSER_TYPE_SELECT_FILE = 1,
    ODJ_FILE_BROWSER_TYPE_SELECT_ANY = 2,
    ODJ_FILE_BROWSER_TYPE_BROWSE = 3,
    // A file or a folder may be chosen: the same type as ODJ_FILE_BROWSER_TYPE_SELECT_ANY.
    ODJ_FILE_BROWSER_SELECT_TYPE_ANY = ODJ_FILE_BROWSER_TYPE_SELECT_ANY,
} odj_file_browser_type_t;

typedef enum {
    ODJ_FILE_BROWSER_EXIT_STATUS_CANCEL = 0,
    ODJ_FILE_BROWSER_EXIT_STATUS_SELECT = 1,
    ODJ_FILE_BROWSER_EXIT_STATUS_DONE = 2,
} odj_file_browser_exit_status_t;

// Handed to the exit callback, zero-filled but for what the choice sets. Paths are kept whole.
typedef struct {
    odj_file_browser_exit_status_t status;
    char dir[PATH_MAX];
    char filename[PATH_MAX];
    char filepath[PATH_MAX];
} odj_file_browser_exit_context_t;

typedef void (*odj_file_browser_exit_fn)(odj_view_t *browser, odj_file_browser_exit_context_t *context);
typedef bool (*odj_file_browser_validator_fn)(const char *path);

typedef struct {
    char path[PATH_MAX];  // the directory the browser was opened on
    odj_ui_data_t data;   // the owner's; not read by the browser
    odj_view_t *header_view;
    odj_view_t *menu_container;                         // its subviews are the directory menus, the front one on top
    odj_view_t *devices_menu;                           // the device menu once made
    odj_file_browser_exit_fn handle_file_browser_exit;  // set by the owner; NULL: no answer
    odj_file_browser_validator_fn file_validator;       // the owner's; not called by the browser
    bool read_only;
    bool allow_nav;
    odj_file_browser_type_t type;
    char select_dir_title[64];
    int32_t usb_host_counter;
    bool is_device_menu;  // the device menu is in front
    bool show_hidden;
} odj_file_browser_view_state_t;

// The browser on `path`, or NULL when `path` does not exist (or is too long to be kept whole). A
// view of type ODJ_VIEW_BROWSER, 128 wide at (0, 65), sliding in and out as a modal, with the
// header, the container and the first directory menu in place. The owner sets the exit callback
// and pushes it.
odj_view_t *odj_new_file_browser_view(const odj_rect_t *frame, const char *path, bool read_only, bool allow_nav,
                                      odj_file_browser_type_t type, const char *select_dir_title, bool show_hidden);
// The browser's state, or NULL for a view that is not a browser.
odj_file_browser_view_state_t *odj_file_browser_view_state(odj_view_t *browser);

// The menu of the directory `path`: its navigation rows by the browser's type, then its entries
// in the order the file system gives them. A directory that cannot be read gives the navigation
// rows alone; an entry whose full path would not fit PATH_MAX is left out.
odj_view_t *odj_new_file_browser_menu_for_path(odj_view_t *browser, const odj_rect_t *frame, const char *path,
                                               const char *select_dir_title);
// The device menu: the internal storage, then each attached drive with a mount point.
odj_view_t *odj_new_device_browser_menu(odj_view_t *browser, const odj_rect_t *frame);
void odj_refresh_device_browser_menu(odj_view_t *browser, odj_view_t *menu);

// The control handler of every browser row, run by the menu when the row is chosen.
void odj_file_browser_item_hmi_delegate(odj_view_t *item, odj_control_event_t *event);

// Whether a listed entry is a directory: the type the directory scan reported, or, where the file
// system reports none (DT_UNKNOWN), what lstat says of `rooted_path`, the entry's full path on
// the file system. A symbolic link is a link, whatever it points to.
bool odj_file_browser_entry_is_dir(unsigned char d_type, const char *rooted_path);

// The places a user keeps files in, as the file browser's device menu offers them: the console's
// storage and each mounted drive, each resolved on the file system (odj_fs_resolved_path), for
// checks that a path from elsewhere lies in them (odj_fs_resolved_within). UI thread (it reads the
// drive list); a place that does not resolve is left out.
std::vector<std::string> odj_file_browser_resolved_roots();

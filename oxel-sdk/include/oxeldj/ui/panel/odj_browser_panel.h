// The browser panel: the panel deck's third panel, a file browser over the console's storage. Its
// first level is a row of devices (the internal music storage, the whole Linux file system and
// each USB drive attached in host mode); entering a device or a folder pushes its listing. A file
// can be opened for reading (text and log files) or deleted after a confirmation; deleting stays
// inside the internal storage and the attached drives, the Linux tree is for reading only.
//
// Paths held by the panel and its rows are the system's ("/media/internal/..."); only the file
// system calls root them. UI thread only; the USB manager's thread raises the flag the panel's
// draw consumes.
#pragma once

#include <climits>
#include <cstdint>

#include "oxeldj/ui/menu/odj_menu_item_view.h"
#include "oxeldj/ui/panel/odj_ui_panel.h"

typedef struct {
    odj_panel_page_state_t page;               // `menu` stays NULL: the panel's menus live in the container
    char path[256];                            // the root path, "/media/internal"
    odj_ui_data_t data;                        // not used
    odj_view_t *header_view;                   // the panel's header, shared with the listings
    odj_view_t *menu_container;                // the stack: the device row, listings, then dialogs and file views
    odj_view_t *devices_menu;                  // the device row
    bool (*file_validator)(const char *path);  // not used
    bool read_only;                            // set, not read
    bool allow_nav;                            // set, not read
    char select_dir_title[64];                 // "test", not read
    int32_t usb_host_counter;                  // 0, not read
    bool is_device_menu;                       // the device row is in front
    bool show_hidden;                          // list names that begin with a dot
    // The file a delete dialog is about, kept whole (a cut path would name another file); " " when
    // none is.
    char selected_file_path[PATH_MAX];
} odj_browser_panel_state_t;

// The panel, or NULL when "/media/internal" does not exist (or out of memory): a modal view of type
// ODJ_VIEW_BROWSER with the settings panel's control map, the header "Browser" over the root path,
// the container holding the device row, and the title overlay "Files".
odj_view_t *odj_new_browser_panel();
// The panel's state, or NULL for another view.
odj_browser_panel_state_t *odj_browser_panel_state(odj_view_t *panel);

// The device row: a horizontal menu of the frame's size at (0, 0), filled by the refresh below.
odj_view_t *odj_new_browser_panel_device_menu(odj_view_t *browser, const odj_rect_t *frame);
// Reads the port's mode, then lists "Oxel" (the internal storage), "Linux" (the file system's root)
// and each drive the USB manager lists, side by side.
void odj_browser_panel_refresh_devices_menu(odj_view_t *browser, odj_view_t *menu);
// The listing of `path` in `frame`: a "Back" row to the folder above, then the entries in the
// order the file system gives them, folders entering, files with the file option strip.
odj_view_t *odj_new_browser_panel_file_menu_for_path(odj_view_t *browser, const odj_rect_t *frame, const char *path);
// The action of every row of the panel, run by the menu when the row is chosen.
void odj_browser_panel_item_hmi_delegate(odj_view_t *item, odj_control_event_t *event);

// Whether the file at the system path `path` may be deleted: the path, its links and ".." followed,
// lies inside the internal storage or an attached drive, and so does the folder that holds it.
bool odj_browser_panel_may_delete(const char *path);

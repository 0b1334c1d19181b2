// The settings panel: the panel deck's fifth panel. Its root is a short menu whose rows open the
// settings pages on top of it; a page pushed on the root takes every control until it is popped.
// The UI page sets the display's refresh rate, the library menus' columns and shows the hotkeys.
// UI thread only.
#pragma once

#include "oxeldj/ui/menu/odj_dialog_view.h"
#include "oxeldj/ui/panel/odj_ui_panel.h"
#include "oxeldj/ui/screen/odj_file_browser_view.h"

// Called with a settings page when it closes; the root's clears the root's event_target.
typedef void (*odj_settings_page_exit_fn)(odj_view_t *page);
// A settings page's constructor: the page (a modal view that keeps `exit_cb` in its exit_cb), or
// NULL when it cannot be made.
typedef odj_view_t *(*odj_settings_page_builder_fn)(odj_settings_page_exit_fn exit_cb);

// A row of the root: its title, the line printed when it is selected (or NULL) and its page.
typedef struct {
    const char *title;
    const char *selected_print;
    odj_settings_page_builder_fn build;
} odj_settings_panel_row_t;

// The root's state, and the state of the pages that need scratch room.
typedef struct {
    odj_panel_page_state_t page;  // the root's event_target is the page pushed on it, or NULL
    void *data;                   // scratch for the pages
    char str[256];
    bool b;
} odj_settings_panel_state_t;

typedef struct {
    odj_panel_page_state_t page;
} odj_settings_ui_panel_state_t;

// The root: a modal view with the settings panel's control map, a menu headed "Settings" whose back
// action retracts the deck, the rows "UI", "System" and "Developer", and the title overlay
// "Settings". A row whose page cannot be made does nothing. NULL when out of memory.
odj_view_t *odj_new_settings_panel();
// The root's state, or NULL for another view.
odj_settings_panel_state_t *odj_settings_panel_state(odj_view_t *panel);
// A generation whose root lists other rows registers them here, before the root is made: `rows`
// (`count` of them, kept, not copied) in place of "UI", "System" and "Developer". NULL restores those.
// Every page a row builds begins its state with the common page fields (odj_panel_page_state_t):
// the root closes it through them.
void odj_settings_panel_set_rows(const odj_settings_panel_row_t *rows, int count);
// The root made last while it lives, else NULL: where the pages push and pop.
odj_view_t *odj_settings_panel();
// Pops the page on top of the settings panel (animated); when that page is the one the root
// pushed, its exit callback is called. The root's own menu is never popped.
void odj_settings_panel_pop_page();

// Pushes on the settings panel (animated) a dialog "Confirm" / `body_1` / `body_2` whose exit is
// `on_exit` with `data` as its selection data; the exit pops it. NULL when it cannot be made.
odj_view_t *odj_settings_panel_push_confirm(odj_dialog_view_type_t type, const char *body_1, const char *body_2,
                                            odj_dialog_exit_fn on_exit, void *data);
// A settings page's file browser over the modal rectangle on `path`, read-only with navigation
// allowed, titled `title`, without a validator, its exit `on_exit` and its data `data`, pushed on
// the settings panel (animated). When it cannot be made (its folder is missing) it prints "Unable to
// open browser", pushes an OK dialog that says so and returns NULL: the application goes on.
odj_view_t *odj_settings_panel_push_file_browser(const char *path, odj_file_browser_type_t type, const char *title,
                                                 odj_file_browser_exit_fn on_exit, void *data);

// The UI page: display refresh rate, library-menu columns and the hotkey legend. NULL when out of
// memory.
odj_view_t *odj_new_settings_ui_panel(odj_settings_page_exit_fn exit_cb);
// The UI page's state, or NULL for another view.
odj_settings_ui_panel_state_t *odj_settings_ui_panel_state(odj_view_t *page);

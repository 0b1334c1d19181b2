// What the library browser's menus share: their printed lines, going back out of a menu, the
// plain menu with a back row, its entries, and the song menus' shape and controls.
#pragma once

#include "oxeldj/controls/odj_control_map.h"
#include "oxeldj/ui/toolkit/odj_view.h"

// Prints a line of the browser's on standard output at once.
void dj_browser_say(const char *line);

// Pushes `menu` into the browser, animated. Without a menu, or without a browser to take it (the
// menu is then freed), prints `failure` when there is one.
void dj_browser_push_menu(odj_view_t *menu, const char *failure);

// Pops the browser's top menu, animated (a menu header's back handler).
void dj_browser_pop_menu(odj_view_t *menu);

// The browser's top menu takes the controls again: a screen pushed over the browser has closed,
// and the browser, which has no map of its own, left that screen's map in force.
void dj_browser_take_controls();

// A vertical menu at `frame` with the control map `map` and a header titled `title` (may be null)
// whose back row calls `back`. Null when it cannot be made.
odj_view_t *dj_browser_new_menu(const odj_rect_t &frame, odj_control_map_id_t map, const char *title, odj_view_fn back);

// Adds a plain row titled `title` whose handler is `handler`.
void dj_browser_add_entry(odj_view_t *menu, const char *title, odj_view_event_fn handler);

// A song menu: the browser's wide column, the DJ root map, items that open their options strip,
// back pops; the function buttons only switch the station shown. Null when it cannot be made.
odj_view_t *dj_browser_new_song_menu();
// The song menus' control handler: the function buttons switch the station shown, everything goes
// on to the menu.
void dj_browser_song_menu_handle_control(odj_view_t *menu, odj_control_event_t *event);

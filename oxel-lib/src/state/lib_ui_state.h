// The library manager's application state: one record for the whole process, made at start-up and
// never freed. Owned by the UI thread.
#pragma once

#include "oxeldj/controls/odj_control_map.h"
#include "oxeldj/controls/odj_controls.h"
#include "oxeldj/library/odj_library_song.h"
#include "oxeldj/ui/toolkit/odj_view.h"

struct ui_state_t {
    odj_control_map_id_t map;                        // not used
    void (*control_handler)(odj_control_event_t *);  // not used
    odj_view_t *menu_stack;                          // the only navigation container
    bool library_error;                              // the library database could not be opened
    char library_entity_id[ODJ_LIBRARY_ID_SIZE];     // the library the library menus edit
};

// The process's state; null before start-up.
extern ui_state_t *ui_state;

// A fresh, zero-filled state made `ui_state`. Start-up calls it once; tests call it for every case.
ui_state_t *lib_new_ui_state();

// The library manager's program state: one record for the whole process holding everything the
// program keeps between calls, made at start-up and never freed. Each field says which thread
// writes it; every field is read on the UI thread only.
#pragma once

#include <memory>

#include "import/lib_import_engine.h"
#include "library/lib_menus.h"
#include "oxeldj/controls/odj_control_map.h"
#include "oxeldj/controls/odj_controls.h"
#include "oxeldj/library/odj_library_song.h"
#include "oxeldj/signal/pipeline/odj_pipeline_node.h"
#include "oxeldj/ui/toolkit/odj_view.h"

// Closes and frees the file node test view's read node.
struct lib_file_node_closer {
    void operator()(odj_pipeline_node_t *node) const;
};

struct ui_state_t {
    odj_control_map_id_t map;                        // not used: nothing writes it
    void (*control_handler)(odj_control_event_t *);  // not used: nothing writes it
    odj_view_t *menu_stack;                          // UI thread: the only navigation container
    bool library_error;                              // UI thread: the library database could not be opened
    char library_entity_id[ODJ_LIBRARY_ID_SIZE];     // UI thread: the library the library menus edit

    // UI thread: the song rows' maker of the song edit menu (start-up sets it).
    lib_song_edit_view_fn song_edit_view_maker;

    // UI thread: the current import (its threads joined before it goes) and the modal showing it
    // (null once that modal has gone).
    std::unique_ptr<import_engine_t> import;
    odj_view_t *import_modal;
    // UI thread (a test): how the import's threads start; null for real threads.
    import_thread_runner_t import_thread_runner;

    // UI thread: the library select view made last and its menu.
    odj_view_t *library_select_modal;
    odj_view_t *library_select_menu;

    // UI thread: the file node test view and its read node (the view's for the rest of the run).
    odj_view_t *file_test_view;
    std::unique_ptr<odj_pipeline_node_t, lib_file_node_closer> file_test_read_node;
};

// The process's state; null before start-up.
extern ui_state_t *ui_state;

// A fresh, zero-filled state made `ui_state`, the previous one freed (its import's threads joined).
// Start-up calls it once; tests call it for every case: the one reset of the program's state.
ui_state_t *lib_new_ui_state();

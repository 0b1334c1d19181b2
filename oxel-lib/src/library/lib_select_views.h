// Two views no entry opens yet: choosing or adding the library to edit, and a test of the file
// write and read nodes. UI thread.
#pragma once

#include "oxeldj/signal/pipeline/odj_pipeline_node.h"
#include "oxeldj/ui/toolkit/odj_view.h"

// ---- The library select view (lib_library_select_view.cpp) ----------------------------------------------
// A modal with a menu of every library and "New"; not yet pushed.
odj_view_t *new_library_select_view();
// Rebuilds the select menu's rows.
void reload_library_select_menu_items(odj_view_t *menu);

// ---- The file-node test view (lib_file_node_test_view.cpp) ----------------------------------------------
// Adds the test view to the root view, writes the test file and opens it for reading.
void push_test_view();
// The test view's read node, whose cache shows the file's bytes (null before the view's first push).
odj_pipeline_node_t *lib_test_view_read_node();

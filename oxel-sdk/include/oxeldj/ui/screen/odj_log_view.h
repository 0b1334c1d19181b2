// Log view: a full-screen modal that shows a text file as a scrollable column of lines. The file is
// read in-process (never through a shell), so any file name is only ever a name. UI thread only.
#pragma once

#include <cstdint>
#include <cstdio>

#include "oxeldj/ui/toolkit/odj_view.h"

typedef enum {
    // Follows the file: one line per frame, then a look for more every 122 frames that adds only
    // what was written since (a last line waits for its newline; a file that shrank starts over).
    ODJ_LOG_VIEW_TYPE_LOG = 0,
    ODJ_LOG_VIEW_TYPE_TAIL = 1,  // the file's last 20 lines, found from its end
    ODJ_LOG_VIEW_TYPE_CAT = 2,   // the whole file, read a slice a frame and shown as it comes
    ODJ_LOG_VIEW_CMD = 3,        // no file: a black screen
} odj_log_view_type_t;

// Where the lines of the file start, the reading's place and the rows made (private).
struct odj_log_lines;

// A file of any size is read in slices of a bounded size, one a frame, and only the rows near the
// part of the column in view are made (a few screens of them, all of a short file's), so no frame
// waits for the whole file.
typedef struct {
    odj_view_t *scroll_view;
    odj_log_view_type_t type;
    odj_view_t *parent_view;   // the view the log view was pushed on; NAV and JOG release pop it
    char log_path[1024];       // the file shown, rooted
    std::FILE *log_fp;         // the file the rows are read from, open with the view (LOG: the last look's)
    int64_t log_offset;        // LOG: bytes of the file shown so far, where the next look starts
    char log_line[1024];       // the line of the row made last
    int32_t log_counter;       // LOG: frames since the end of the file was reached
    bool needs_layout_update;  // TAIL, CAT: the file is still being read
    odj_log_lines *lines;      // owned; NULL for CMD
} odj_log_view_state_t;

// A modal over odj_modal_rect (type ODJ_VIEW_LOG, map ODJ_CONTROL_MAP_SETTINGS_PANEL) holding a
// vertical scroll view of `frame`'s size. `path` is already rooted. The file is opened here: NULL
// (with a line printed) when it cannot be opened or its path does not fit; CMD opens nothing. The
// caller pushes the view on `parent`.
odj_view_t *odj_new_log_view(const char *path, odj_log_view_type_t type, odj_view_t *parent, const odj_rect_t *frame);

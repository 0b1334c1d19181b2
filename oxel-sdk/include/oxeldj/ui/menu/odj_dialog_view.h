// Dialog view: a 100 x 48 box that slides up over the current screen with a header line, up to two
// lines of scrolling text and one or two buttons (or a waiting bar). The owner sets the exit
// callback, pushes the dialog on the root layer and pops it from the callback. While it is in
// front it takes every event, so nothing below reacts. UI thread only.
#pragma once

#include "oxeldj/ui/toolkit/odj_view.h"

typedef enum {
    ODJ_DIALOG_VIEW_TYPE_OKAY_CANCEL = 0,
    ODJ_DIALOG_VIEW_TYPE_OKAY_CANCEL_DEFAULT_YES = 1,
    ODJ_DIALOG_VIEW_TYPE_SAVE_DISCARD = 2,
    ODJ_DIALOG_VIEW_TYPE_OKAY = 3,
    ODJ_DIALOG_VIEW_TYPE_GULP = 4,
    ODJ_DIALOG_VIEW_TYPE_CANCEL = 5,
    ODJ_DIALOG_VIEW_TYPE_PROCESSING = 6,
} odj_dialog_view_type_t;

// okay: true from the right-hand button ("Okay", "Save", "GULP"), false from "Cancel" or "Discard".
typedef void (*odj_dialog_exit_fn)(odj_view_t *dialog, void *selection_data, bool okay);

typedef struct {
    odj_dialog_exit_fn handle_dialog_exit;  // set by the owner; NULL leaves the dialog open
    void *selection_data;                   // the owner's, passed back; never freed by the dialog
} odj_dialog_view_state_t;

// The dialog at (15, 66), below the display until its show animation brings it up. `header` is
// the header's title; `body_1` and `body_2` may be NULL. NULL when it cannot be made.
odj_view_t *odj_new_dialog_view(odj_dialog_view_type_t type, const char *header, const char *body_1,
                                const char *body_2);
// The dialog's state, or NULL for another kind of view.
odj_dialog_view_state_t *odj_dialog_view_state(odj_view_t *dialog);

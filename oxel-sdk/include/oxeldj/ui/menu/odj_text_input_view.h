// Text input view: a full-screen modal editor for one line of text (playlist names, song titles,
// mixer setup names), typed on the on-screen keyboard with the jog and the panel's other controls.
// The buffer is shown at the top and the keyboard below; the result goes once to the owner's
// callback, okay with the text or cancel, and the owner pops the view from that callback.
// UI thread only.
#pragma once

#include "oxeldj/ui/toolkit/odj_view.h"

typedef enum {
    ODJ_TEXT_INPUT_ACTION_OKAY = 0,
    ODJ_TEXT_INPUT_ACTION_CANCEL = 1,
} odj_text_input_view_action_t;

// `text` is the edited text for OKAY (valid during the call only), NULL for CANCEL.
typedef void (*odj_text_input_callback_t)(odj_text_input_view_action_t action, const char *text);

typedef struct {
    char input_str[256];  // the starting text
    odj_text_input_callback_t cb;
    odj_view_t *input_buffer;
    odj_view_t *keyboard_menu;
    bool shift_key_active;
} odj_text_input_view_state_t;

// The editor over the whole display, below it until its show animation brings it up; the keyboard
// on its space key, the buffer holding `input` (NULL is empty) with the cursor at its end. Activates
// the text input control map. NULL when it cannot be made.
odj_view_t *odj_new_text_input_view(odj_text_input_callback_t cb, const char *input);
// The view's state, or NULL for another kind of view.
odj_text_input_view_state_t *odj_text_input_view_state(odj_view_t *view);

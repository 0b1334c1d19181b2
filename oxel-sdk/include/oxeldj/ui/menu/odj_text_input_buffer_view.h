// Text input buffer: the line being edited, shown across the top of the text input view with a
// large cursor character (the keyboard's current character) standing in the text at the cursor.
// Holds at most 255 characters: an edit that would make the text longer is refused. UI thread only.
#pragma once

#include <cstdint>

#include "oxeldj/ui/toolkit/odj_view.h"

inline constexpr int32_t ODJ_TEXT_INPUT_MAX_LENGTH = 255;

typedef struct {
    char str[ODJ_TEXT_INPUT_MAX_LENGTH + 1];
    int32_t cursor_index;    // 0 .. length
    odj_view_t *left_label;  // rebuilt with the layout
    odj_view_t *right_label;
    odj_view_t *cursor_label;
    bool has_valid_layout;  // cleared when the text, the cursor or the cursor character changes
    int32_t cursor_char;    // shown at the cursor; 0 or less shows a blank
} odj_text_input_buffer_view_state_t;

// A view at (0, 0), 128 x 22, holding `text` (cut to 255 characters; NULL is empty) with the
// cursor at its end. NULL when it cannot be made.
odj_view_t *odj_new_text_input_buffer_view(const char *text);
// The buffer's state, or NULL for another kind of view.
odj_text_input_buffer_view_state_t *odj_text_input_buffer_state(odj_view_t *buffer);

// Removes the character under the cursor; at the end the cursor first steps back onto the last
// one; at 0 nothing.
void odj_text_input_buffer_backspace(odj_view_t *buffer);
// Moves the text from the cursor right by one and puts a space at the cursor, which stays.
// Refused (false) when the text is full.
bool odj_text_input_buffer_insert(odj_view_t *buffer);
// Puts `c` at the cursor: it replaces the character there, or at the end extends the text
// (refused, false, when the text is full). The cursor does not move.
bool odj_text_input_buffer_put_char(odj_view_t *buffer, char c);
// Moves the cursor one place (dir > 0 right, < 0 left) within 0 .. length; false when it cannot.
bool odj_text_input_buffer_move_cursor(odj_view_t *buffer, int dir);
// The character under the cursor; 0 at the end of the text.
char odj_text_input_buffer_char_at_cursor(odj_view_t *buffer);
// Sets the character the cursor shows; the layout is rebuilt when it changed.
void odj_text_input_buffer_set_cursor_char(odj_view_t *buffer, int32_t c);

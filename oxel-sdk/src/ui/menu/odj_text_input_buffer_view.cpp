/*
 * Keeps an editable line of text with a cursor and shows it as up to three labels around a cursor
 * image. Edits and cursor moves change the state and clear has_valid_layout; the next draw then
 * rebuilds the subviews, so several edits between two draws cost one rebuild. The character shown
 * in the cursor is cursor_char, held apart from the text: it reaches the string through
 * odj_text_input_buffer_put_char, and a caller that moves the cursor has to update it separately.
 */
#include "oxeldj/ui/menu/odj_text_input_buffer_view.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "oxeldj/ui/toolkit/odj_asset_view.h"
#include "oxeldj/ui/toolkit/odj_label_view.h"
#include "oxeldj/ui/toolkit/odj_ui_colours.h"
#include "oxeldj/ui/toolkit/odj_view_kind.h"

namespace {

odj_text_input_buffer_view_state_t *buffer_of(odj_view_t *view) {
    return odj_view_state_of<odj_text_input_buffer_view_state_t>(view);
}

int32_t length_of(const odj_text_input_buffer_view_state_t *s) { return int32_t(std::strlen(s->str)); }

odj_view_t *add_label(odj_view_t *view, const std::string &text, odj_font_t font, odj_justify_t justify) {
    odj_view_t *label = odj_new_label_view(text.c_str(), font, justify, kWhite);
    if (label) odj_add_subview(view, label);
    return label;
}

int32_t width_of(const odj_view_t *label) { return label ? int32_t(label->frame.w) : 0; }

void place(odj_view_t *label, float x, float y) {
    if (!label) return;
    label->frame.x = x;
    label->frame.y = y;
}

// The text is split around the character under the cursor, which the large cursor character
// stands in for. A line too wide for the display slides so the cursor keeps its share of the
// width: at the start of the text it sits left, at the end right.
void layout(odj_view_t *view) {
    odj_text_input_buffer_view_state_t *s = buffer_of(view);
    odj_remove_all_subviews_of(view);
    // The old labels have just been removed, and a side with no text gets no new one, so a stale
    // pointer would otherwise remain.
    s->left_label = s->right_label = s->cursor_label = nullptr;

    const int32_t len = length_of(s), cur = s->cursor_index;
    std::string left, right;
    odj_justify_t left_justify = ODJ_JUSTIFY_LEFT;
    // The character under the cursor goes into neither side: "ABCD" with the cursor at 1 gives "A"
    // and "CD". At the end nothing is covered, so the whole text goes left.
    if (cur == 0) {
        if (len > 1) right = s->str + 1;
    } else if (cur >= len) {
        left = s->str;
        left_justify = ODJ_JUSTIFY_RIGHT;
    } else {
        left.assign(s->str, size_t(cur));
        right = cur == len - 1 ? " " : s->str + cur + 1;
    }

    odj_view_t *cursor_box = odj_new_asset_view(odj_ui_assets[ODJ_UI_ASSET_TEXT_INPUT_CURSOR], nullptr);
    if (cursor_box) odj_add_subview(view, cursor_box);
    if (!left.empty()) s->left_label = add_label(view, left, ODJ_FONT_12, left_justify);
    if (!right.empty()) s->right_label = add_label(view, right, ODJ_FONT_12, ODJ_JUSTIFY_LEFT);
    // Zero or negative values show as a space.
    const std::string shown(1, s->cursor_char > 0 ? char(s->cursor_char) : ' ');
    s->cursor_label = add_label(view, shown, ODJ_FONT_18, ODJ_JUSTIFY_LEFT);

    const int32_t l = width_of(s->left_label), r = width_of(s->right_label), c = width_of(s->cursor_label);
    int32_t x;
    // The box's left edge runs from 3 at the start to 100 at the end; cursor 5 of 10 gives 51.5,
    // cut to 51. The left label then ends 2 before the box and may start at a negative x.
    if (l + r + c > 96) {
        const float along = len > 0 ? float(cur) / float(len) : 0.0f;
        x = int32_t(std::fma(along, 97.0f, 3.0f));
        place(s->left_label, float(x - l - 2), 2);
        place(s->right_label, float(x + 27), 2);
        place(s->cursor_label, float(x - c / 2 + 13), -3);
    } else {
        // Here the text stays at the left edge and the box follows it: with l = 40 and c = 10 the
        // box is at 44, the cursor character at 51 and the right label at 68.
        place(s->left_label, 3, 2);
        place(s->right_label, float(l + 28), 2);
        place(s->cursor_label, float(l - c / 2 + 16), -3);
        x = l + 4;
    }
    place(cursor_box, float(x), 1);
    s->has_valid_layout = true;
}

void draw_buffer(odj_view_t *view, odj_view_clip_t *) {
    if (!buffer_of(view)->has_valid_layout) layout(view);
}

}  // namespace

odj_view_t *odj_new_text_input_buffer_view(const char *text) {
    const odj_rect_t frame{0, 0, 128, 22};
    odj_view_t *view = odj_new_view_with_state<odj_text_input_buffer_view_state_t>(&frame);
    if (!view) return nullptr;
    odj_text_input_buffer_view_state_t *s = buffer_of(view);
    std::snprintf(s->str, sizeof s->str, "%s", text ? text : "");
    // The cursor starts one past the last character, where put_char appends. Measuring the stored
    // copy keeps the index right if snprintf cut the text.
    s->cursor_index = length_of(s);
    view->draw = draw_buffer;
    return view;
}

odj_text_input_buffer_view_state_t *odj_text_input_buffer_state(odj_view_t *view) {
    // The draw callback serves as the type tag, so null or another kind of view yields null. The
    // functions below skip this check and need a view made here.
    return view && view->draw == draw_buffer ? buffer_of(view) : nullptr;
}

// Removes the character under the cursor, or the last one when the cursor is at the end; at index
// 0 it does nothing. With "ABC" and cursor 3, the cursor becomes 2 and the text "AB".
void odj_text_input_buffer_backspace(odj_view_t *view) {
    odj_text_input_buffer_view_state_t *s = buffer_of(view);
    std::printf("backspace buf index: %d\n", s->cursor_index);
    const int32_t len = length_of(s);
    if (s->cursor_index <= 0) return;
    if (s->cursor_index >= len) s->cursor_index = len - 1;
    // The terminator moves with the rest.
    std::memmove(s->str + s->cursor_index, s->str + s->cursor_index + 1, size_t(len - s->cursor_index));
    s->has_valid_layout = false;
}

bool odj_text_input_buffer_insert(odj_view_t *view) {
    odj_text_input_buffer_view_state_t *s = buffer_of(view);
    const int32_t len = length_of(s);
    if (len >= ODJ_TEXT_INPUT_MAX_LENGTH) return false;
    // The extra 1 carries the terminator along. The cursor stays put, now on the new space.
    std::memmove(s->str + s->cursor_index + 1, s->str + s->cursor_index, size_t(len - s->cursor_index + 1));
    s->str[s->cursor_index] = ' ';
    s->has_valid_layout = false;
    return true;
}

bool odj_text_input_buffer_put_char(odj_view_t *view, char c) {
    odj_text_input_buffer_view_state_t *s = buffer_of(view);
    const int32_t len = length_of(s);
    if (c == '\0') return false;
    if (s->cursor_index >= len) {
        if (len >= ODJ_TEXT_INPUT_MAX_LENGTH) return false;
        // Appending overwrites the old terminator, so a new one is written first. The cursor does
        // not advance; the caller moves it.
        s->str[len + 1] = '\0';
    }
    s->str[s->cursor_index] = c;
    s->has_valid_layout = false;
    return true;
}

// Moves one step whatever the size of dir, within 0 to the text length inclusive. False means dir
// was 0 or the cursor is already at that end.
bool odj_text_input_buffer_move_cursor(odj_view_t *view, int dir) {
    odj_text_input_buffer_view_state_t *s = buffer_of(view);
    if (dir > 0 && s->cursor_index < length_of(s))
        ++s->cursor_index;
    else if (dir < 0 && s->cursor_index > 0)
        --s->cursor_index;
    else
        return false;
    s->has_valid_layout = false;
    return true;
}

char odj_text_input_buffer_char_at_cursor(odj_view_t *view) {
    odj_text_input_buffer_view_state_t *s = buffer_of(view);
    // '\0' marks the append position, which has no character yet.
    return s->cursor_index < length_of(s) ? s->str[s->cursor_index] : '\0';
}

void odj_text_input_buffer_set_cursor_char(odj_view_t *view, int32_t c) {
    odj_text_input_buffer_view_state_t *s = buffer_of(view);
    if (s->cursor_char == c) return;
    s->cursor_char = c;
    s->has_valid_layout = false;
}

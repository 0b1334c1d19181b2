/*
 * Runs the text editing screen, which joins a text buffer and a keyboard in one sliding view.
 * Control events either move the keyboard's selection, move the text cursor or press the selected
 * key. A press types into the buffer, edits it, switches shift or reports through the callback;
 * the view does not close itself. Moving the cursor selects the key of the character found there,
 * and each draw copies the selected key's character back to the buffer's cursor, so the two halves
 * stay in step.
 */
#include "oxeldj/ui/menu/odj_text_input_view.h"

#include <cstdio>
#include <initializer_list>

#include "oxeldj/system/odj_generation_profile.h"
#include "oxeldj/ui/menu/odj_text_input_buffer_view.h"
#include "oxeldj/ui/menu/odj_text_input_keyboard_view.h"
#include "oxeldj/ui/toolkit/odj_asset_view.h"
#include "oxeldj/ui/toolkit/odj_view_kind.h"

namespace {

odj_text_input_view_state_t *input_of(odj_view_t *view) { return odj_view_state_of<odj_text_input_view_state_t>(view); }

// The keyboard follows the text: the key of the character under the cursor is selected.
void update_keyboard_char(odj_text_input_view_state_t *s, char c) {
    std::puts("_odj_text_input_view_update_keyboard_char");
    odj_text_input_keyboard_set_current_char(s->keyboard_menu, c);
}

void next_char(odj_text_input_view_state_t *s) {
    std::puts("_odj_text_input_view_next_char");
    // When the cursor cannot move, the keyboard keeps its selection.
    if (!odj_text_input_buffer_move_cursor(s->input_buffer, 1)) return;
    // Past the end of the text there is no character (zero), and the selected key normally stays,
    // so the same letter can be typed again at once.
    if (const char c = odj_text_input_buffer_char_at_cursor(s->input_buffer))
        update_keyboard_char(s, c);
    else if (odj_generation_profile().ui.keyboard_new_letter_at_a)
        update_keyboard_char(s, 'a');  // past the text, the earliest keyboard starts a new letter at "a"
}

void prev_char(odj_text_input_view_state_t *s) {
    std::puts("_odj_text_input_view_prev_char");
    if (!odj_text_input_buffer_move_cursor(s->input_buffer, -1)) return;
    update_keyboard_char(s, odj_text_input_buffer_char_at_cursor(s->input_buffer));
}

void report(odj_text_input_view_state_t *s, odj_text_input_view_action_t action) {
    if (!s->cb) return;
    const odj_text_input_buffer_view_state_t *b = odj_text_input_buffer_state(s->input_buffer);
    // Okay hands over the buffer's own string, not a copy, so a callback that needs the text after
    // the view is gone must copy it. Cancel passes a null pointer.
    s->cb(action, action == ODJ_TEXT_INPUT_ACTION_OKAY ? b->str : nullptr);
}

void press_selected_key(odj_text_input_view_state_t *s) {
    odj_view_t *kb = s->keyboard_menu;
    // A character key, or the space key, types over the cursor (a full text takes no more).
    if (const int32_t c = odj_text_input_keyboard_get_current_char(kb); c > 0) {
        // The cursor moves on only when the character was taken.
        if (odj_text_input_buffer_put_char(s->input_buffer, char(c))) next_char(s);
        return;
    }
    switch (odj_text_input_keyboard_get_current_chrome(kb)) {
    case ODJ_KEYBOARD_CHROME_SHIFT:
        // This flag is kept beside the keyboard's own shift_active. The two agree only while shift
        // is switched through here, as the flag picks the direction and flips after the call.
        if (s->shift_key_active)
            odj_text_input_keyboard_deactivate_shift_key(kb);
        else
            odj_text_input_keyboard_activate_shift_key(kb);
        s->shift_key_active = !s->shift_key_active;
        return;
    // Nothing here moves the selection, so backspace or insert can be pressed several times in a
    // row.
    case ODJ_KEYBOARD_CHROME_BACKSPACE: odj_text_input_buffer_backspace(s->input_buffer); return;
    case ODJ_KEYBOARD_CHROME_INSERT: (void)odj_text_input_buffer_insert(s->input_buffer); return;
    case ODJ_KEYBOARD_CHROME_CANCEL: report(s, ODJ_TEXT_INPUT_ACTION_CANCEL); return;
    case ODJ_KEYBOARD_CHROME_OKAY: report(s, ODJ_TEXT_INPUT_ACTION_OKAY); return;
    default: return;
    }
}

// Every event that reaches the editor is consumed.
void handle_text_input_event(odj_view_t *view, odj_control_event_t *event) {
    // Once popped, the screen below is in front again and takes the events.
    if (event->blocked || odj_view_is_leaving(view)) return;
    odj_text_input_view_state_t *s = input_of(view);
    switch (event->id) {
    case ODJ_UI_CONTROL_JOG_ADJUST_0: odj_view_handle_control_event(s->keyboard_menu, event); break;
    case ODJ_UI_CONTROL_TONE_2_ADJUST_0: {
        // The menu is given this turn as a jog turn. The id is changed on a copy, so the caller's
        // event keeps its own.
        odj_control_event_t turn = *event;
        turn.id = ODJ_UI_CONTROL_JOG_ADJUST_0;
        odj_view_handle_control_event(s->keyboard_menu, &turn);
        break;
    }
    case ODJ_UI_CONTROL_JOG_RELEASE_0:
    case ODJ_UI_CONTROL_TONE_1_RELEASE_0:
    case ODJ_UI_CONTROL_TONE_2_RELEASE_0:
    case ODJ_UI_CONTROL_PLAY_RELEASE_0: press_selected_key(s); break;
    case ODJ_UI_CONTROL_TONE_1_ADJUST_0:
        // Only the sign is used: a turn of 3 moves the cursor one place, the same as a turn of 1.
        if (event->i_val < 0)
            prev_char(s);
        else if (event->i_val > 0)
            next_char(s);
        break;
    case ODJ_UI_CONTROL_FN_1_RELEASE_0: prev_char(s); break;
    case ODJ_UI_CONTROL_FN_3_RELEASE_0: next_char(s); break;
    case ODJ_UI_CONTROL_NAV_RELEASE_0: report(s, ODJ_TEXT_INPUT_ACTION_CANCEL); break;
    default: break;
    }
    event->blocked = true;
}

// The large cursor character is the key the keyboard has selected.
void draw_text_input(odj_view_t *view, odj_view_clip_t *) {
    odj_text_input_view_state_t *s = input_of(view);
    // Read afresh on each draw, so a turn, a step or a shift shows at the cursor without its
    // handler telling the buffer. A function key other than space passes -1.
    odj_text_input_buffer_set_cursor_char(s->input_buffer, odj_text_input_keyboard_get_current_char(s->keyboard_menu));
}

}  // namespace

odj_view_t *odj_new_text_input_view(odj_text_input_callback_t cb, const char *input) {
    const odj_rect_t frame{1, 0, 129, 64};
    odj_view_ptr view(odj_new_sliding_view_with_state<odj_text_input_view_state_t>(
        &frame, 64, ODJ_VIEW_TEXT_INPUT, ODJ_ANIM_MODAL_SHOW, ODJ_ANIM_MODAL_HIDE));
    if (!view) return nullptr;
    odj_text_input_view_state_t *s = input_of(view.get());
    s->cb = cb;
    // Text too long for input_str is cut to fit and still terminated, and a null input becomes
    // empty text. This comes before the buffer view is made, because that is built from input_str.
    std::snprintf(s->input_str, sizeof s->input_str, "%s", input ? input : "");

    odj_view_t *bg = odj_new_asset_view(odj_ui_assets[ODJ_UI_ASSET_BLACK], nullptr);
    s->keyboard_menu = odj_new_text_input_keyboard_view();
    s->input_buffer = odj_new_text_input_buffer_view(s->input_str);
    bool made = true;
    // The loop goes on past a missing part so that the later ones still get the view as their
    // owner.
    for (odj_view_t *part : {bg, s->keyboard_menu, s->input_buffer}) {
        if (part)
            odj_add_subview(view.get(), part);
        else
            made = false;
    }
    if (!made) return nullptr;  // the parts that were made go with the view

    odj_text_input_keyboard_set_current_chrome(s->keyboard_menu, ODJ_KEYBOARD_CHROME_SPACE);
    // The handlers use the keyboard and the buffer without checking them, so they are set only
    // once both exist. The control map is switched last for a similar reason: a failed build
    // leaves it unchanged.
    view->draw = draw_text_input;
    view->handle_control_event = handle_text_input_event;
    // The view carries no map of its own: the one below comes back when it is popped.
    (void)odj_activate_control_map(ODJ_CONTROL_MAP_TEXT_INPUT);
    return view.release();
}

odj_text_input_view_state_t *odj_text_input_view_state(odj_view_t *view) {
    // The type is checked first, so a view of another kind gives null instead of having its state
    // read as this one.
    return view && view->type == ODJ_VIEW_TEXT_INPUT ? input_of(view) : nullptr;
}

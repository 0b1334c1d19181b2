// On-screen keyboard: a menu view laid out as a grid of small keys under the text input's buffer:
// 26 letters that switch case with a shift key, ten digits, ten symbols and six function keys
// (space, shift, backspace, insert, Cancel, Okay). The jog walks the keys in menu order; the text
// input view asks for the selected character or function and tells the keyboard which character
// is under its cursor. One keyboard at a time: the live keys and the shift flag are process-wide,
// and every new keyboard starts them afresh. UI thread only.
#pragma once

#include <array>
#include <cstdint>

#include "oxeldj/ui/toolkit/odj_view.h"

// One ASCII character.
typedef char odj_keyboard_char_t;

typedef struct {
    int32_t char_count;  // characters the key can type; 0 for an empty entry
    int32_t cur_char;    // which of them it types now
    odj_keyboard_char_t chars[8];
    bool is_hilite;
} odj_keyboard_key_t;

inline constexpr int ODJ_KEYBOARD_KEY_COUNT = 52;
using odj_keyboard_keys_t = std::array<odj_keyboard_key_t, ODJ_KEYBOARD_KEY_COUNT>;

namespace odj_keyboard_detail {
constexpr odj_keyboard_key_t key(const char *chars) {
    odj_keyboard_key_t k{};
    while (chars[k.char_count] != '\0') {
        k.chars[k.char_count] = chars[k.char_count];
        ++k.char_count;
    }
    return k;
}
constexpr odj_keyboard_keys_t en_us() {
    odj_keyboard_keys_t keys{};
    for (int i = 0; i < 26; ++i) {
        const char pair[3] = {char('a' + i), char('A' + i), '\0'};
        keys[i] = key(pair);
    }
    const char *digits = "1234567890";
    for (int i = 0; i < 10; ++i) {
        const char one[2] = {digits[i], '\0'};
        keys[26 + i] = key(one);
    }
    const char *symbols = "!?#$%&+-=.";
    for (int i = 0; i < 10; ++i) {
        const char one[2] = {symbols[i], '\0'};
        keys[39 + i] = key(one);
    }
    return keys;  // 36-38 and 49-51 stay empty
}
}  // namespace odj_keyboard_detail

// Entries 0-25 the letters (lower case first), 26-35 the digits 1-9 and 0, 39-48 the symbols;
// 36-38 and 49-51 empty. Every key on its first character.
inline constexpr odj_keyboard_keys_t keyboard_keys_en_us = odj_keyboard_detail::en_us();

typedef enum {
    ODJ_KEYBOARD_CHROME_NONE = 0,
    ODJ_KEYBOARD_CHROME_HELP = 1,
    ODJ_KEYBOARD_CHROME_SPACE = 2,
    ODJ_KEYBOARD_CHROME_SHIFT = 3,
    ODJ_KEYBOARD_CHROME_BACKSPACE = 4,
    ODJ_KEYBOARD_CHROME_INSERT = 5,
    ODJ_KEYBOARD_CHROME_CANCEL = 6,
    ODJ_KEYBOARD_CHROME_OKAY = 7,
} odj_keyboard_chrome_item_t;

// Menu indices: the character keys 0-45 (letters, digits, then the symbols of entries 39-48 at
// 36-45), then the function keys.
inline constexpr int32_t ODJ_KEYBOARD_CHAR_KEYS = 46;
inline constexpr int32_t ODJ_KEYBOARD_SYMBOL_MENU_INDEX = 36;
inline constexpr int32_t ODJ_KEYBOARD_SYMBOL_ENTRY = 39;

// The live keyboard, process-wide (one keyboard at a time); reset by every new keyboard.
typedef struct {
    bool shift_active;
    // Menu indices of the function keys, kept when the keyboard is built.
    int32_t space_index;
    int32_t shift_index;
    int32_t backspace_index;
    int32_t insert_index;
    int32_t cancel_index;
    int32_t okay_index;
    odj_keyboard_keys_t keys;  // a copy of the key table; the character keys point here
} odj_text_input_keyboard_state_t;

odj_text_input_keyboard_state_t *odj_text_input_keyboard_state();

// The key-table entry a character key's menu index stands for; -1 for the other indices.
constexpr int32_t odj_keyboard_entry_for_menu_index(int32_t index) {
    if (index < 0 || index >= ODJ_KEYBOARD_CHAR_KEYS) return -1;
    return index < ODJ_KEYBOARD_SYMBOL_MENU_INDEX ? index
                                                  : index - ODJ_KEYBOARD_SYMBOL_MENU_INDEX + ODJ_KEYBOARD_SYMBOL_ENTRY;
}
// The inverse: the menu index of a key-table entry; -1 for the empty entries.
constexpr int32_t odj_keyboard_menu_index_for_entry(int32_t entry) {
    if (entry >= 0 && entry < ODJ_KEYBOARD_SYMBOL_MENU_INDEX) return entry;
    if (entry >= ODJ_KEYBOARD_SYMBOL_ENTRY && entry < ODJ_KEYBOARD_SYMBOL_ENTRY + 10)
        return entry - ODJ_KEYBOARD_SYMBOL_ENTRY + ODJ_KEYBOARD_SYMBOL_MENU_INDEX;
    return -1;
}

// A vertical menu at (0, 22), 128 x 42, that never scrolls; the keys start on their first
// characters with shift off. NULL when it cannot be built.
odj_view_t *odj_new_text_input_keyboard_view();

// The selected key's character: a character key's current one, 32 for the space key, -1 for the
// other keys.
int32_t odj_text_input_keyboard_get_current_char(odj_view_t *keyboard);
// The function key under the selection, NONE on a character key.
odj_keyboard_chrome_item_t odj_text_input_keyboard_get_current_chrome(odj_view_t *keyboard);
// Selects the key of a function SPACE .. OKAY; other values do nothing.
void odj_text_input_keyboard_set_current_chrome(odj_view_t *keyboard, odj_keyboard_chrome_item_t item);
// Selects the key that types `c` (a space: the space key), turning it to that character.
void odj_text_input_keyboard_set_current_char(odj_view_t *keyboard, int32_t c);
void odj_text_input_keyboard_set_item_index(odj_view_t *keyboard, int32_t index);
// Steps the selected character key to its next or previous character; other keys nothing.
void odj_text_input_keyboard_select_next_key_char(odj_view_t *keyboard);
void odj_text_input_keyboard_select_prev_key_char(odj_view_t *keyboard);
// Shift on or off: the letter keys step to their upper or lower case; digits and symbols stay.
void odj_text_input_keyboard_activate_shift_key(odj_view_t *keyboard);
void odj_text_input_keyboard_deactivate_shift_key(odj_view_t *keyboard);

/*
 * Builds the on-screen keyboard as a menu whose items are its keys, and tells callers which key is
 * selected. Each character key points at an entry of the key table copied into the shared UI
 * state, and the entry's cur_char decides what is drawn and typed. Changing a character therefore
 * takes two steps: move cur_char, then mark the item so that its looks are built again. The
 * function keys' menu indices are recorded as they are added, and lookups compare the selected
 * index with them. Since that state is shared, making a new keyboard resets it for an older one
 * too.
 */
#include "oxeldj/ui/menu/odj_text_input_keyboard_view.h"

#include <cmath>

#include "oxeldj/ui/menu/odj_menu_item_layouts.h"
#include "oxeldj/ui/menu/odj_menu_item_view.h"
#include "oxeldj/ui/menu/odj_menu_view.h"
#include "oxeldj/ui/toolkit/odj_asset_view.h"
#include "oxeldj/ui/toolkit/odj_label_view.h"
#include "oxeldj/ui/toolkit/odj_ui_colours.h"
#include "ui/odj_ui_state.h"

// These checks pin the table layout that the loops below count on: letters in entries 0 to 25 with
// the small form first, digits in 26 to 35, symbols in 39 to 48, and empty entries behind the
// digits and behind the symbols.
static_assert(keyboard_keys_en_us[0].char_count == 2 && keyboard_keys_en_us[0].chars[1] == 'A');
static_assert(keyboard_keys_en_us[25].chars[0] == 'z' && keyboard_keys_en_us[25].chars[1] == 'Z');
static_assert(keyboard_keys_en_us[26].chars[0] == '1' && keyboard_keys_en_us[35].chars[0] == '0');
static_assert(keyboard_keys_en_us[36].char_count == 0 && keyboard_keys_en_us[38].char_count == 0);
static_assert(keyboard_keys_en_us[39].chars[0] == '!' && keyboard_keys_en_us[48].chars[0] == '.');
static_assert(keyboard_keys_en_us[49].char_count == 0 && keyboard_keys_en_us[51].char_count == 0);
// The empty entries 36 to 38 get no menu item, so entry and menu index part ways after 35. Both
// directions answer -1 where there is no counterpart: menu index 46 is a function key, entry 37 is
// empty.
static_assert(odj_keyboard_entry_for_menu_index(45) == 48 && odj_keyboard_menu_index_for_entry(48) == 45);
static_assert(odj_keyboard_entry_for_menu_index(46) == -1 && odj_keyboard_menu_index_for_entry(37) == -1);

namespace {

odj_text_input_keyboard_state_t &keyboard() { return odj_ui_state().keyboard; }

// The pointer leads into the shared key array, so a moved cur_char is seen here without touching
// the item.
odj_keyboard_key_t *key_of(odj_view_t *item) {
    odj_menu_item_view_state_t *s = odj_menu_item_state(item);
    return s ? static_cast<odj_keyboard_key_t *>(s->data.ptr) : nullptr;
}

char current_char(const odj_keyboard_key_t &key) {
    // An empty entry (char_count 0) or a position outside the count reads as a space, so chars is
    // not indexed beyond its characters.
    return key.cur_char >= 0 && key.cur_char < key.char_count ? key.chars[key.cur_char] : ' ';
}

int32_t selected_index(odj_view_t *menu) {
    const odj_menu_view_state_t *m = odj_menu_view_state(menu);
    // -1 can match no item; callers compare it with recorded indices or look it up as a menu
    // index.
    return m ? m->scroll_index : -1;
}

// The item is built again on its next draw.
void rebuild(odj_view_t *menu, int32_t index) {
    if (odj_menu_item_view_state_t *s = odj_menu_item_state(odj_menu_view_item_at_scroll_index(menu, index)))
        s->needs_layout_init = true;
}

bool add_to(odj_view_t *look, odj_view_t *part) {
    // A part that could not be made is skipped and reported, so the caller knows whether it may go
    // on to change it.
    if (!part) return false;
    odj_add_subview(look, part);
    return true;
}

// The character centred on a 6-pixel key; the normal look lands on whole pixels, the highlighted
// one keeps the half pixel of an odd width. The bar is 8 rows high so a descender stays on it.
void key_layout(odj_view_t *item) {
    odj_menu_item_view_state_t *s = odj_menu_item_state(item);
    odj_menu_item_prepare_looks(item);
    // Leaving here keeps needs_layout_init set, so the item does not count as built.
    if (!s->normal_view || !s->hilite_view) return;
    // key_of is used unchecked because character_key sets data.ptr before it installs this layout;
    // an item without a key must not use it.
    const char text[2] = {current_char(*key_of(item)), '\0'};
    if (odj_view_t *label = odj_new_label_view(text, ODJ_FONT_6, ODJ_JUSTIFY_LEFT, kWhite)) {
        // A label 5 wide gives 3 - 2.5 + 1 = 1.5, which rounds to 2 here, while the highlighted
        // label below stays at 1.5. At width 4 both land on 2.
        label->frame.x = std::round(3 - label->frame.w / 2 + 1);
        label->frame.y = -1;
        odj_add_subview(s->normal_view, label);
    }
    odj_view_t *bar = odj_new_asset_view_at(odj_ui_assets[ODJ_UI_ASSET_HILITE_8_L], nullptr, {1, 0});
    if (add_to(s->hilite_view, bar)) bar->frame.w = 5;
    add_to(s->hilite_view, odj_new_asset_view_at(odj_ui_assets[ODJ_UI_ASSET_HILITE_8_R], nullptr, {5, 0}));
    if (odj_view_t *label = odj_new_label_view(text, ODJ_FONT_6, ODJ_JUSTIFY_CENTER, kBlack)) {
        label->frame.x = 3 - label->frame.w / 2 + 1;
        label->frame.y = -1;
        odj_add_subview(s->hilite_view, label);
    }
    s->needs_layout_init = false;
}

// The shift glyph shows its lit form while shift is on; the highlighted look shows the other.
void shift_layout(odj_view_t *item) {
    odj_menu_item_view_state_t *s = odj_menu_item_state(item);
    odj_menu_item_prepare_looks(item);
    if (!s->normal_view || !s->hilite_view) return;
    const odj_ui_asset_t on = ODJ_UI_ASSET_SHIFT_KEY_HI, off = ODJ_UI_ASSET_SHIFT_KEY;
    add_to(s->normal_view, odj_new_asset_view(odj_ui_assets[keyboard().shift_active ? on : off], nullptr));
    add_to(s->hilite_view, odj_new_asset_view(odj_ui_assets[keyboard().shift_active ? off : on], nullptr));
    s->needs_layout_init = false;
}

// The title holds the character of the moment the item is made. key_layout reads the key again
// instead, so stepping or shifting needs no new title, only a rebuild.
odj_view_t *character_key(odj_keyboard_key_t *key, float x, float y) {
    const char title[2] = {current_char(*key), '\0'};
    odj_view_t *item = odj_new_menu_item(title, ODJ_MENU_ITEM_LAYOUT_CUSTOM);
    if (!item) return nullptr;
    odj_menu_item_view_state_t *s = odj_menu_item_state(item);
    s->data.ptr = key;
    s->handles_hmi = true;
    s->init_layout = key_layout;
    item->frame = {x, y, 0, 9};  // the menu gives the width
    return item;
}

odj_view_t *placed(odj_view_t *item, odj_rect_t frame) {
    if (item) item->frame = frame;
    return item;
}

// Adds the item and returns its menu index; -1 when it could not be made.
int32_t add_key(odj_view_t *menu, odj_view_t *item) {
    if (!item) return -1;
    // Read before the add, the count is the index the new item gets.
    const int32_t index = odj_menu_view_state(menu)->item_count;
    odj_menu_view_add_item(menu, item);
    return index;
}

// The order of adding is what makes the index mapping true: 13 + 13 + 10 items take menu indices 0
// to 35, and the ten symbols follow at 36 to 45. A row added, moved or resized here needs the
// mapping changed with it.
bool add_character_keys(odj_view_t *menu) {
    struct Row {
        int first_entry;
        int count;
        float y;
    };
    constexpr Row rows[] = {{0, 13, 1}, {13, 13, 10}, {26, 10, 19}, {ODJ_KEYBOARD_SYMBOL_ENTRY, 10, 28}};
    for (const Row &row : rows)
        for (int k = 0; k < row.count; ++k)
            if (add_key(menu, character_key(&keyboard().keys[row.first_entry + k], float(1 + 6 * k), row.y)) < 0)
                return false;
    return true;
}

// Must run after add_character_keys. With 46 items already there, space gets index 46, then shift
// 47, backspace 48, insert 49, Cancel 50 and Okay 51.
bool add_function_keys(odj_view_t *menu) {
    odj_text_input_keyboard_state_t &kb = keyboard();
    odj_view_t *shift = odj_new_menu_item("shift", ODJ_MENU_ITEM_LAYOUT_CUSTOM);
    if (odj_menu_item_view_state_t *s = odj_menu_item_state(shift)) {
        s->init_layout = shift_layout;
        // A custom row swaps nothing by itself: without this both looks would show at once.
        s->handles_hmi = true;
    }
    kb.space_index = add_key(
        menu,
        placed(odj_new_asset_menu_item(ODJ_UI_ASSET_SPACE_KEY, ODJ_UI_ASSET_SPACE_KEY_HI, false), {100, 2, 8, 5}));
    kb.shift_index = add_key(menu, placed(shift, {110, 1, 5, 6}));
    kb.backspace_index =
        add_key(menu, placed(odj_new_asset_menu_item(ODJ_UI_ASSET_BACKSPACE_KEY, ODJ_UI_ASSET_BACKSPACE_KEY_HI, false),
                             {96, 9, 9, 7}));
    kb.insert_index = add_key(
        menu,
        placed(odj_new_asset_menu_item(ODJ_UI_ASSET_INSERT_KEY, ODJ_UI_ASSET_INSERT_KEY_HI, false), {107, 9, 9, 7}));
    // Cancel and Okay end in line with the insert key, each with room for its title and the bar's cap.
    kb.cancel_index = add_key(menu, placed(odj_new_menu_item("Cancel", ODJ_MENU_ITEM_LAYOUT_BASIC_R), {89, 17, 28, 8}));
    kb.okay_index = add_key(menu, placed(odj_new_menu_item("Okay", ODJ_MENU_ITEM_LAYOUT_BASIC_R), {94, 25, 23, 8}));
    // A key that could not be made has -1 recorded; one is enough to give up the whole keyboard.
    for (int32_t index :
         {kb.space_index, kb.shift_index, kb.backspace_index, kb.insert_index, kb.cancel_index, kb.okay_index})
        if (index < 0) return false;
    return true;
}

int32_t index_of_chrome(odj_keyboard_chrome_item_t item) {
    switch (item) {
    case ODJ_KEYBOARD_CHROME_SPACE: return keyboard().space_index;
    case ODJ_KEYBOARD_CHROME_SHIFT: return keyboard().shift_index;
    case ODJ_KEYBOARD_CHROME_BACKSPACE: return keyboard().backspace_index;
    case ODJ_KEYBOARD_CHROME_INSERT: return keyboard().insert_index;
    case ODJ_KEYBOARD_CHROME_CANCEL: return keyboard().cancel_index;
    case ODJ_KEYBOARD_CHROME_OKAY: return keyboard().okay_index;
    default: return -1;
    }
}

// Steps the selected character key by `dir` within its characters.
void step_selected_key(odj_view_t *menu, int dir) {
    const int32_t index = selected_index(menu);
    const int32_t entry = odj_keyboard_entry_for_menu_index(index);
    // Function keys have no table entry and so no characters to step through.
    if (entry < 0) return;
    odj_keyboard_key_t &key = keyboard().keys[entry];
    // Only the sign of dir counts, and the ends do not wrap: from "a" a step up gives "A", and
    // another one changes nothing and skips the rebuild.
    if (dir > 0 && key.cur_char < key.char_count - 1)
        ++key.cur_char;
    else if (dir < 0 && key.cur_char > 0)
        --key.cur_char;
    else
        return;
    rebuild(menu, index);
}

// Shift turns the letters only: every letter key steps one character up or down.
void set_shift(odj_view_t *menu, bool on) {
    keyboard().shift_active = on;
    rebuild(menu, keyboard().shift_index);
    // The step is relative to where each key stands. With shift going on, "a" moves from 0 to 1,
    // while a letter already at its last character stays put; going off, both step back down.
    for (int32_t entry = 0; entry < 26; ++entry) {
        odj_keyboard_key_t &key = keyboard().keys[entry];
        if (on && key.cur_char < key.char_count - 1)
            ++key.cur_char;
        else if (!on && key.cur_char > 0)
            --key.cur_char;
        else
            continue;
        rebuild(menu, odj_keyboard_menu_index_for_entry(entry));
    }
}

}  // namespace

odj_text_input_keyboard_state_t *odj_text_input_keyboard_state() { return &keyboard(); }

odj_view_t *odj_new_text_input_keyboard_view() {
    // A new keyboard forgets what the last one was left in (upper case, shift on).
    keyboard() = {};
    // A copy, because stepping and shifting write to cur_char while the constant table must stay
    // as it is. It has to be in place before the character keys are made, since they read their
    // titles from it and keep pointers into it.
    keyboard().keys = keyboard_keys_en_us;
    const odj_rect_t frame{0, 22, 128, 42};
    odj_view_ptr menu(odj_new_menu_view(ODJ_VERTICAL, &frame));
    // The smart pointer owns the menu until release, so each early return here frees it with the
    // keys added so far.
    if (!menu || !odj_menu_view_state(menu.get())) return nullptr;
    menu->frame.y = frame.y;  // it rides on the text input view, which brings it in
    odj_menu_view_state(menu.get())->scroll_enabled = false;
    if (!add_character_keys(menu.get()) || !add_function_keys(menu.get())) return nullptr;
    return menu.release();
}

// Gives the selected key's character, a space for the space key, and -1 for the other function
// keys. Callers can therefore test for a value above 0 to know that something is to be typed.
int32_t odj_text_input_keyboard_get_current_char(odj_view_t *kb) {
    const int32_t index = selected_index(kb);
    const int32_t entry = odj_keyboard_entry_for_menu_index(index);
    if (entry >= 0) return current_char(keyboard().keys[entry]);
    return index == keyboard().space_index ? ' ' : -1;
}

odj_keyboard_chrome_item_t odj_text_input_keyboard_get_current_chrome(odj_view_t *kb) {
    const int32_t index = selected_index(kb);
    // Relies on the enum values from SPACE to OKAY being consecutive.
    for (int item = ODJ_KEYBOARD_CHROME_SPACE; item <= ODJ_KEYBOARD_CHROME_OKAY; ++item) {
        const auto chrome = odj_keyboard_chrome_item_t(item);
        // Without the check on index, a menu that has no state (-1) would match a chrome item
        // whose own index is -1.
        if (index >= 0 && index == index_of_chrome(chrome)) return chrome;
    }
    return ODJ_KEYBOARD_CHROME_NONE;
}

void odj_text_input_keyboard_set_current_chrome(odj_view_t *kb, odj_keyboard_chrome_item_t item) {
    const int32_t index = index_of_chrome(item);
    // An item without a key, such as NONE, gives -1 and leaves the selection alone.
    if (index >= 0) odj_menu_view_set_scroll_index(kb, index);
}

void odj_text_input_keyboard_set_current_char(odj_view_t *kb, int32_t c) {
    if (c == ' ') {
        odj_text_input_keyboard_set_current_chrome(kb, ODJ_KEYBOARD_CHROME_SPACE);
        return;
    }
    // Finds both the key and the position in it: "Z" is entry 25, position 1, at menu index 25;
    // "." is entry 48, position 0, at menu index 45. A character no key holds changes nothing.
    for (int32_t entry = 0; entry < ODJ_KEYBOARD_KEY_COUNT; ++entry) {
        odj_keyboard_key_t &key = keyboard().keys[entry];
        for (int32_t pos = 0; pos < key.char_count; ++pos) {
            if (key.chars[pos] != c) continue;
            // The key must also show the form that was asked for, so a search for "A" turns its
            // key to the capital even with shift off.
            key.cur_char = pos;
            // The symbols sit three places earlier in the menu than in the table.
            const int32_t index = odj_keyboard_menu_index_for_entry(entry);
            odj_menu_view_set_scroll_index(kb, index);
            rebuild(kb, index);
            break;
        }
    }
}

// Takes a menu index, not a table entry: "." is 45 here, and 46 upwards are the function keys.
void odj_text_input_keyboard_set_item_index(odj_view_t *kb, int32_t index) {
    odj_menu_view_set_scroll_index(kb, index);
}

void odj_text_input_keyboard_select_next_key_char(odj_view_t *kb) { step_selected_key(kb, 1); }
void odj_text_input_keyboard_select_prev_key_char(odj_view_t *kb) { step_selected_key(kb, -1); }

void odj_text_input_keyboard_activate_shift_key(odj_view_t *kb) { set_shift(kb, true); }
void odj_text_input_keyboard_deactivate_shift_key(odj_view_t *kb) { set_shift(kb, false); }

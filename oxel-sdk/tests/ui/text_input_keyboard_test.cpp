// The on-screen keyboard: which key a character selects, what a key types, shift over letters only,
// and a fresh start for every new keyboard.
#include <gtest/gtest.h>

#include <string>

#include "oxeldj/ui/menu/odj_menu_item_view.h"
#include "oxeldj/ui/menu/odj_menu_view.h"
#include "oxeldj/ui/menu/odj_text_input_keyboard_view.h"
#include "ui_test_support.h"

namespace {

// Drives the on-screen keyboard through its own calls: a test selects a key by index, character or
// function, then reads back the selection, the character the key types, or the look it shows. The
// first fixture builds a fresh keyboard for each test and never draws it, so those checks see just
// what the calls change. The drawing fixture puts a keyboard under the root view and runs frames,
// because the looks only swap there. The keys' characters and the shift flag come from a state
// call that takes no keyboard, so a new keyboard has to reset them.
class KeyboardTest : public OdjViewTreeTest {
protected:
    void SetUp() override {
        OdjViewTreeTest::SetUp();
        kb.reset(odj_new_text_input_keyboard_view());
        ASSERT_NE(kb, nullptr);
    }
    int32_t selected() const { return odj_menu_view_state(kb.get())->scroll_index; }
    int32_t current() const { return odj_text_input_keyboard_get_current_char(kb.get()); }
    // What every letter key types now, "abc...", for comparing whole rows at once.
    std::string letters() const {
        std::string s;
        for (int32_t i = 0; i < 26; ++i) {
            // Reading a key means selecting it, so this leaves the selection on 25. A test that
            // cares which key was selected must call selected() before letters().
            odj_text_input_keyboard_set_item_index(kb.get(), i);
            s += char(current());
        }
        return s;
    }
    std::string digits_and_symbols() const {
        std::string s;
        // Starts where the letters end and stops before the space key: 26 to 35 are the digits, 36
        // to 45 the symbols, 20 characters in all. Like letters(), it moves the selection.
        for (int32_t i = 26; i < ODJ_KEYBOARD_CHAR_KEYS; ++i) {
            odj_text_input_keyboard_set_item_index(kb.get(), i);
            s += char(current());
        }
        return s;
    }
    odj_view_ptr kb;
};

TEST_F(KeyboardTest, EachCharacterSelectsItsOwnKey) {
    const struct {
        char c;
        int32_t index;
    } cases[] = {
        {'a', 0},
        {'m', 12},
        {'n', 13},
        {'z', 25},
        {'A', 0},
        {'Z', 25},
        {'1', 26},
        {'0', 35},
        {'!', 36},
        {'?', 37},
        {'=', 44},
        {'.', 45},  // the last symbol, not the backspace key that sits at
                    // its table entry's number
        {' ', 46},
    };
    for (const auto &k : cases) {
        // Parks the selection on the cancel key, which none of the cases expects, so a call that
        // selected nothing would fail the check.
        odj_text_input_keyboard_set_item_index(kb.get(), 50);
        odj_text_input_keyboard_set_current_char(kb.get(), k.c);
        EXPECT_EQ(selected(), k.index) << "'" << k.c << "'";
        EXPECT_EQ(current(), k.c) << "'" << k.c << "'";
    }
}

TEST_F(KeyboardTest, ACharacterWithoutAKeyLeavesTheSelection) {
    odj_text_input_keyboard_set_item_index(kb.get(), 3);
    // The values 200 and -1 lie outside ASCII, and -1 is also what the function keys report as
    // their character, so looking it up must not land on one of them.
    for (int32_t c : {int32_t('@'), int32_t('_'), int32_t('\t'), 200, -1})
        odj_text_input_keyboard_set_current_char(kb.get(), c);
    // Checked before letters(), which moves the selection itself.
    EXPECT_EQ(selected(), 3);
    EXPECT_EQ(letters(), "abcdefghijklmnopqrstuvwxyz");
}

TEST_F(KeyboardTest, EveryKeySaysWhatItTypesOrDoes) {
    const struct {
        int32_t index;
        int32_t c;
        odj_keyboard_chrome_item_t chrome;
    } cases[] = {
        {0, 'a', ODJ_KEYBOARD_CHROME_NONE},      {35, '0', ODJ_KEYBOARD_CHROME_NONE},
        {36, '!', ODJ_KEYBOARD_CHROME_NONE},     {45, '.', ODJ_KEYBOARD_CHROME_NONE},
        {46, ' ', ODJ_KEYBOARD_CHROME_SPACE},    {47, -1, ODJ_KEYBOARD_CHROME_SHIFT},
        {48, -1, ODJ_KEYBOARD_CHROME_BACKSPACE}, {49, -1, ODJ_KEYBOARD_CHROME_INSERT},
        {50, -1, ODJ_KEYBOARD_CHROME_CANCEL},    {51, -1, ODJ_KEYBOARD_CHROME_OKAY},
    };
    // 46 character keys at 0 to 45, then space, shift, backspace, insert, cancel and okay at 46 to
    // 51.
    EXPECT_EQ(odj_menu_view_state(kb.get())->item_count, 52);
    for (const auto &k : cases) {
        odj_text_input_keyboard_set_item_index(kb.get(), k.index);
        EXPECT_EQ(current(), k.c) << k.index;
        EXPECT_EQ(odj_text_input_keyboard_get_current_chrome(kb.get()), k.chrome) << k.index;
        // The way back, from function to key, is tried only where it has one answer: the character
        // keys all report NONE.
        if (k.chrome != ODJ_KEYBOARD_CHROME_NONE) {
            // Moves off the key first, so that selecting by function has to find it again.
            odj_text_input_keyboard_set_item_index(kb.get(), 0);
            odj_text_input_keyboard_set_current_chrome(kb.get(), k.chrome);
            EXPECT_EQ(selected(), k.index) << "chrome " << k.chrome;
        }
    }
    // The loop ended on the okay key, 51. HELP has no key on this keyboard and NONE names none, so
    // neither call may move the selection.
    odj_text_input_keyboard_set_current_chrome(kb.get(), ODJ_KEYBOARD_CHROME_HELP);
    odj_text_input_keyboard_set_current_chrome(kb.get(), ODJ_KEYBOARD_CHROME_NONE);
    EXPECT_EQ(selected(), 51);
}

TEST_F(KeyboardTest, AnUpperCaseLetterTurnsOnlyItsKeyAndShiftOffLowersIt) {
    // Q is the 17th letter, so this selects key 16 and switches that one key to upper case without
    // touching shift.
    odj_text_input_keyboard_set_current_char(kb.get(), 'Q');
    EXPECT_EQ(current(), 'Q');
    EXPECT_TRUE(odj_menu_item_state(odj_menu_view_item_at_scroll_index(kb.get(), 16))->needs_layout_init)
        << "the key shows its new character";
    EXPECT_EQ(letters(), "abcdefghijklmnopQrstuvwxyz");
    // Shift was never turned on here, yet turning it off must still lower the Q: the call resets
    // the letters whatever the flag was.
    odj_text_input_keyboard_deactivate_shift_key(kb.get());
    EXPECT_EQ(letters(), "abcdefghijklmnopqrstuvwxyz");
}

TEST_F(KeyboardTest, ShiftTurnsTheLettersAndLeavesDigitsAndSymbols) {
    odj_text_input_keyboard_activate_shift_key(kb.get());
    EXPECT_TRUE(odj_text_input_keyboard_state()->shift_active);
    EXPECT_EQ(letters(), "ABCDEFGHIJKLMNOPQRSTUVWXYZ");
    EXPECT_EQ(digits_and_symbols(), "1234567890!?#$%&+-=.");
    odj_text_input_keyboard_activate_shift_key(kb.get());  // again: the letters stay upper case
    EXPECT_EQ(letters(), "ABCDEFGHIJKLMNOPQRSTUVWXYZ");
    odj_text_input_keyboard_deactivate_shift_key(kb.get());
    EXPECT_FALSE(odj_text_input_keyboard_state()->shift_active);
    EXPECT_EQ(letters(), "abcdefghijklmnopqrstuvwxyz");
    EXPECT_EQ(digits_and_symbols(), "1234567890!?#$%&+-=.");
}

TEST_F(KeyboardTest, NextAndPreviousCharacterStayWithinTheSelectedKey) {
    odj_text_input_keyboard_set_item_index(kb.get(), 4);
    // The key holds e, then E, and stepping stops at either end. If it wrapped around, this first
    // step back would already give E, and the two steps forward below would end on e.
    odj_text_input_keyboard_select_prev_key_char(kb.get());
    EXPECT_EQ(current(), 'e');
    odj_text_input_keyboard_select_next_key_char(kb.get());
    odj_text_input_keyboard_select_next_key_char(kb.get());
    EXPECT_EQ(current(), 'E');
    odj_text_input_keyboard_select_prev_key_char(kb.get());
    EXPECT_EQ(current(), 'e');
    // One-character keys and function keys have nothing to step through.
    for (int32_t index : {30, 45, 46, 48}) {
        odj_text_input_keyboard_set_item_index(kb.get(), index);
        // The expected values are 5, the full stop, a space and, for backspace, -1. Comparing with
        // the value read beforehand covers all four alike.
        const int32_t before = current();
        odj_text_input_keyboard_select_next_key_char(kb.get());
        odj_text_input_keyboard_select_prev_key_char(kb.get());
        EXPECT_EQ(current(), before) << index;
    }
    EXPECT_EQ(digits_and_symbols(), "1234567890!?#$%&+-=.");
}

TEST_F(KeyboardTest, ANewKeyboardStartsInLowerCaseWithShiftOff) {
    odj_text_input_keyboard_activate_shift_key(kb.get());
    odj_text_input_keyboard_set_current_char(kb.get(), 'q');
    // The argument is evaluated first, so the new keyboard is built while the old one, with shift
    // on, still exists. The checks below therefore also show that letting go of the old one does
    // not disturb the new one's start.
    kb.reset(odj_new_text_input_keyboard_view());
    ASSERT_NE(kb, nullptr);
    EXPECT_FALSE(odj_text_input_keyboard_state()->shift_active);
    EXPECT_EQ(selected(), 0);
    EXPECT_EQ(letters(), "abcdefghijklmnopqrstuvwxyz");
    for (const odj_keyboard_key_t &key : odj_text_input_keyboard_state()->keys) EXPECT_EQ(key.cur_char, 0);
}

// Drawn, the selected key shows its highlighted look and the others their normal one; the shift
// key, a custom row, swaps its looks too.
class KeyboardDrawTest : public OdjUiTest {};

TEST_F(KeyboardDrawTest, TheSelectedKeyAloneShowsItsHighlight) {
    start_ui();
    odj_view_t *kb = odj_new_text_input_keyboard_view();
    ASSERT_NE(kb, nullptr);
    odj_add_subview(odj_root_view(), kb);
    // The look on show is the one whose frame sits at y 0, and the other must be somewhere else,
    // so exactly one of the two comparisons holds. The null check returns early because a failed
    // EXPECT does not stop the function.
    auto shows_hilite = [&](int32_t index) {
        const odj_menu_item_view_state_t *s = odj_menu_item_state(odj_menu_view_item_at_scroll_index(kb, index));
        EXPECT_NE(s->hilite_view, nullptr) << index;
        EXPECT_NE(s->normal_view, nullptr) << index;
        if (!s->hilite_view || !s->normal_view) return false;
        EXPECT_NE(s->hilite_view->frame.y == 0, s->normal_view->frame.y == 0) << "one look at a time: " << index;
        return s->hilite_view->frame.y == 0;
    };
    // Goes from a letter to the shift key and back to a letter, so a key that was highlighted must
    // return to its normal look. Keys 0 and 40 are never selected and must stay normal throughout.
    for (int32_t index : {5, 47, 3}) {
        odj_text_input_keyboard_set_item_index(kb, index);
        frames(30);  // any blink is over
        for (int32_t other : {0, 3, 5, 40, 47}) EXPECT_EQ(shows_hilite(other), other == index) << index << "/" << other;
    }
}

}  // namespace

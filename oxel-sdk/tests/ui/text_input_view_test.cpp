// The text input: the buffer's edits and their 255-character limit, the editor driven by the
// panel's controls, its one answer to the owner, and the buffer's line on the display.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "oxeldj/controls/odj_control_id.h"
#include "oxeldj/ui/menu/odj_dialog_view.h"
#include "oxeldj/ui/menu/odj_menu_view.h"
#include "oxeldj/ui/menu/odj_text_input_buffer_view.h"
#include "oxeldj/ui/menu/odj_text_input_keyboard_view.h"
#include "oxeldj/ui/menu/odj_text_input_view.h"
#include "support/odj_alloc_hook.h"
#include "ui_test_support.h"

namespace {

// Tests the text input from the inside out: first the buffer's edits called directly, then the
// constructors with allocations failing, then the whole editor driven by posted control events. In
// the editor tests open() has to come first, since it builds the views and fills the pointers the
// other helpers use. From there a press posts an event and runs a frame, the editor acts on the
// selected key, and the test reads the buffer and the keyboard. Answers to the owner arrive
// through a plain callback and collect in one static list, which is emptied before each test.
enum class Edit { Backspace, Insert, TypeX, Left, Right };

const char *name(Edit e) {
    switch (e) {
    case Edit::Backspace: return "backspace";
    case Edit::Insert: return "insert";
    case Edit::TypeX: return "type x";
    case Edit::Left: return "left";
    case Edit::Right: return "right";
    }
    // Reached only by a value that is none of the enumerators. Without it such a value would run
    // off the end of the function, which is undefined.
    return "";
}

// Results are dropped here because the table judges an edit by the text and cursor it leaves. The
// return values are checked in the full-buffer test.
void apply(odj_view_t *buffer, Edit e) {
    switch (e) {
    case Edit::Backspace: odj_text_input_buffer_backspace(buffer); return;
    case Edit::Insert: (void)odj_text_input_buffer_insert(buffer); return;
    case Edit::TypeX: (void)odj_text_input_buffer_put_char(buffer, 'x'); return;
    case Edit::Left: (void)odj_text_input_buffer_move_cursor(buffer, -1); return;
    case Edit::Right: (void)odj_text_input_buffer_move_cursor(buffer, 1); return;
    }
}

class TextBufferTest : public OdjViewTreeTest {};

TEST_F(TextBufferTest, Edits) {
    // The cursor runs from 0 to the text's length, where it stands after the last character.
    // Typing and inserting leave it where it was: x typed at 3 in "abc" gives "abcx" with the
    // cursor still at 3, now on the x. Moving on after a character is the editor's part. A
    // backspace at 0 does nothing, even with a character under the cursor.
    const struct {
        const char *text;
        int32_t cursor;
        Edit edit;
        const char *want;
        int32_t want_cursor;
    } cases[] = {
        {"hello", 2, Edit::Backspace, "helo", 2},  // the character under the cursor goes
        {"hello", 5, Edit::Backspace, "hell", 4},  // at the end: the last one, and the cursor with it
        {"hello", 4, Edit::Backspace, "hell", 4},  // on the last character: the cursor ends at the end
        {"hello", 0, Edit::Backspace, "hello", 0},
        {"", 0, Edit::Backspace, "", 0},
        {"abc", 3, Edit::Insert, "abc ", 3},  // at the end: a space after the text
        {"abc", 1, Edit::Insert, "a bc", 1},
        {"", 0, Edit::Insert, " ", 0},
        {"abc", 1, Edit::TypeX, "axc", 1},   // over the cursor
        {"abc", 3, Edit::TypeX, "abcx", 3},  // at the end: appended
        {"", 0, Edit::TypeX, "x", 0},
        {"abc", 0, Edit::Left, "abc", 0},
        {"abc", 3, Edit::Right, "abc", 3},
        {"abc", 3, Edit::Left, "abc", 2},
        {"", 0, Edit::Left, "", 0},
        {"", 0, Edit::Right, "", 0},
    };
    for (const auto &c : cases) {
        odj_view_ptr buffer(odj_new_text_input_buffer_view(c.text));
        ASSERT_NE(buffer, nullptr);
        odj_text_input_buffer_view_state_t *s = odj_text_input_buffer_state(buffer.get());
        EXPECT_EQ(s->cursor_index, int32_t(std::string(c.text).size())) << "a new buffer's cursor is at its end";
        s->cursor_index = c.cursor;
        // Nothing is drawn in this test, so the flag is set by hand. After that only the edit
        // itself can clear it.
        s->has_valid_layout = true;
        apply(buffer.get(), c.edit);
        // The layout must be dropped exactly when the text or the cursor changed. Inserting at the
        // end of "abc" keeps the cursor at 3 but changes the text, so the flag must clear; moving
        // left at 0 changes neither, so it must stay set.
        const bool changed = std::string(c.text) != c.want || c.cursor != c.want_cursor;
        EXPECT_STREQ(s->str, c.want) << name(c.edit) << " in \"" << c.text << "\" at " << c.cursor;
        EXPECT_EQ(s->cursor_index, c.want_cursor) << name(c.edit) << " in \"" << c.text << "\" at " << c.cursor;
        EXPECT_EQ(s->has_valid_layout, !changed) << name(c.edit) << " in \"" << c.text << "\" at " << c.cursor;
    }
}

TEST_F(TextBufferTest, AFullBufferTakesNoMoreCharacters) {
    const std::string full(ODJ_TEXT_INPUT_MAX_LENGTH, 'a');
    // 258 characters go in, and the first 255 are kept.
    odj_view_ptr buffer(odj_new_text_input_buffer_view((full + "bcd").c_str()));  // cut to fit
    odj_text_input_buffer_view_state_t *s = odj_text_input_buffer_state(buffer.get());
    EXPECT_EQ(s->str, full);
    EXPECT_EQ(s->cursor_index, ODJ_TEXT_INPUT_MAX_LENGTH);

    EXPECT_FALSE(odj_text_input_buffer_put_char(buffer.get(), 'x'));
    EXPECT_FALSE(odj_text_input_buffer_put_char(buffer.get(), ' '));
    EXPECT_FALSE(odj_text_input_buffer_insert(buffer.get()));
    // Also refused in the middle of the text: an insert makes the text longer wherever the cursor
    // is.
    s->cursor_index = 10;
    EXPECT_FALSE(odj_text_input_buffer_insert(buffer.get()));
    EXPECT_EQ(s->str, full);
    // Typing over a character keeps the length: still allowed.
    EXPECT_TRUE(odj_text_input_buffer_put_char(buffer.get(), 'x'));
    // 10 + 1 + 244 is 255, so the length is unchanged.
    EXPECT_EQ(std::string(s->str), std::string(10, 'a') + 'x' + std::string(244, 'a'));
    // Once a character is gone there is room again.
    s->cursor_index = ODJ_TEXT_INPUT_MAX_LENGTH;
    odj_text_input_buffer_backspace(buffer.get());
    // The backspace left 254 characters, so this is the new end and the z is appended at index 254
    // rather than typed over something.
    s->cursor_index = ODJ_TEXT_INPUT_MAX_LENGTH - 1;
    EXPECT_TRUE(odj_text_input_buffer_put_char(buffer.get(), 'z'));
    EXPECT_EQ(std::string(s->str).size(), size_t(ODJ_TEXT_INPUT_MAX_LENGTH));
    EXPECT_EQ(s->str[ODJ_TEXT_INPUT_MAX_LENGTH - 1], 'z');
}

// The views of this work on a machine out of memory: whichever allocation fails, a constructor
// gives back nullptr or a whole view, and nothing it allocated outlives the view.
TEST_F(TextBufferTest, AFailedAllocationLeavesNothingBehind) {
    if (!odj_test::kAllocHooked) GTEST_SKIP() << "allocations are failed in the plain build";
    (void)odj_dialog_rect();  // made once, kept for good
    // The lambdas capture nothing, so each converts to a plain function pointer and one loop can
    // run constructors with different arguments.
    const struct {
        const char *name;
        odj_view_t *(*make)();
    } kinds[] = {
        {"buffer", [] { return odj_new_text_input_buffer_view("abc"); }},
        {"keyboard", [] { return odj_new_text_input_keyboard_view(); }},
        {"text input", [] { return odj_new_text_input_view(nullptr, "abc"); }},
        {"okay dialog", [] { return odj_new_dialog_view(ODJ_DIALOG_VIEW_TYPE_OKAY_CANCEL, "T", "a", "b"); }},
        {"processing dialog",
         [] { return odj_new_dialog_view(ODJ_DIALOG_VIEW_TYPE_PROCESSING, "T", nullptr, nullptr); }},
    };
    // A bound on the search. Without it, a constructor that met a failing allocation on each round
    // would keep the loop running; reaching the bound fails the test below.
    constexpr int kLimit = 2000;
    for (const auto &k : kinds) {
        // Once whole first: the font library caches the glyphs it renders for good.
        { odj_view_ptr warm(k.make()); }
        int nth = 1;
        for (; nth < kLimit; ++nth) {
            bool made = false;
            // Each round builds the view with allocation number nth failing. If a build makes 12
            // allocations, rounds 1 to 12 each fail one, and round 13 meets no failure and ends
            // the loop.
            const odj_test::AllocCounts c = odj_test::count_calls(
                [&] {
                    // The view is owned inside the counted call, so it is let go before the counts
                    // are compared, whether it was built or not.
                    odj_view_ptr view(k.make());
                    made = view != nullptr;
                },
                nth);
            EXPECT_EQ(c.allocs, c.frees) << k.name << " with allocation " << nth << " failing";
            // Only the first failure has a fixed result. With a later one, the constructor may
            // give up or do without the part it could not get.
            if (nth == 1) {
                EXPECT_FALSE(made) << k.name;
            }
            if (!c.failed) break;  // every allocation has failed once
        }
        EXPECT_LT(nth, kLimit) << k.name;
        odj_view_free_deleted();
    }
}

// ---- the editor ------------------------------------------------------------------------------------

struct TextInputAnswer {
    odj_text_input_view_action_t action;
    // Kept apart from the text, because a null text is stored as an empty string and the two would
    // look the same.
    bool has_text;
    std::string text;
};

// The callback receives only the action and the text, with no pointer to the test, so the answers
// need a place a static function can reach.
std::vector<TextInputAnswer> &text_input_answers() {
    static std::vector<TextInputAnswer> a;
    return a;
}

class TextInputTest : public OdjUiTest {
protected:
    void SetUp() override {
        OdjUiTest::SetUp();
        start_ui();
        text_input_answers().clear();
    }
    // Opens the editor on `text`, pushed over a screen that counts the events reaching it.
    void open(const char *text, odj_text_input_callback_t cb = record) {
        below = odj_test_probe_view();
        // Counts only events that arrive unblocked, so a test can tell from the count whether the
        // editor let one through.
        below->handle_control_event = [](odj_view_t *v, odj_control_event_t *e) {
            if (!e->blocked) probe(v)->events++;
        };
        // Pushed before the editor, so that it lies underneath and comes to the front again when
        // the editor is popped.
        odj_push_subview(odj_root_view(), below, false);
        view = odj_new_text_input_view(cb, text);
        ASSERT_NE(view, nullptr);
        odj_push_subview(odj_root_view(), view, false);
        s = odj_text_input_view_state(view);
        kb = s->keyboard_menu;
        buf = odj_text_input_buffer_state(s->input_buffer);
        // One frame, so that the layout, the labels and the cursor's character are there before a
        // test looks at them.
        frames(1);
    }
    static void record(odj_text_input_view_action_t action, const char *text) {
        // The null check matters: building a std::string from a null pointer is undefined, and a
        // cancel answers with no text.
        text_input_answers().push_back({action, text != nullptr, text ? text : ""});
    }
    void press(odj_control_id_t id, int32_t i_val = 0) {
        odj_test_post_ui_event(id, i_val);
        // The event is only posted above; it takes a frame for its effect to show.
        frames(1);
    }
    void select(int32_t index) { odj_text_input_keyboard_set_item_index(kb, index); }
    // Presses whatever key has this index, function keys included: type(49) presses insert.
    void type(int32_t index) {
        select(index);
        press(ODJ_UI_CONTROL_JOG_RELEASE_0);
    }
    int32_t selected() const { return odj_menu_view_state(kb)->scroll_index; }

    // Null until open() runs. A second open() in the same test points them at the new editor.
    odj_view_t *below = nullptr;
    odj_view_t *view = nullptr;
    odj_text_input_view_state_t *s = nullptr;
    odj_view_t *kb = nullptr;
    odj_text_input_buffer_view_state_t *buf = nullptr;
};

TEST_F(TextInputTest, OpensOnTheSpaceKeyWithTheTextInputMap) {
    open("Set 1");
    // With the cursor after the last character there is nothing to follow, so the keyboard starts
    // on space.
    EXPECT_EQ(odj_text_input_keyboard_get_current_chrome(kb), ODJ_KEYBOARD_CHROME_SPACE);
    EXPECT_STREQ(buf->str, "Set 1");
    EXPECT_EQ(buf->cursor_index, 5);
    EXPECT_EQ(buf->cursor_char, ' ') << "the cursor shows the selected key";
    // This pair tells the editor's control map from another one: the knob that moves the cursor is
    // live, while the second jog control is not.
    EXPECT_TRUE(odj_control_is_active(ODJ_UI_CONTROL_TONE_1_ADJUST_0));
    EXPECT_FALSE(odj_control_is_active(ODJ_UI_CONTROL_JOG_ADJUST_1));
}

TEST_F(TextInputTest, TypingAtTheEndAppendsAndFollowsTheCursor) {
    open("ab");
    type(2);  // c
    EXPECT_STREQ(buf->str, "abc");
    EXPECT_EQ(buf->cursor_index, 3);
    for (odj_control_id_t id :
         {ODJ_UI_CONTROL_TONE_1_RELEASE_0, ODJ_UI_CONTROL_TONE_2_RELEASE_0, ODJ_UI_CONTROL_PLAY_RELEASE_0}) {
        press(id);  // the key stays selected: each press types it again
    }
    // One c from type() and three from the buttons: "ab" grows to six characters, with the cursor
    // behind the last. At the end of the text the selection stays on c instead of going back to
    // space.
    EXPECT_STREQ(buf->str, "abcccc");
    EXPECT_EQ(buf->cursor_index, 6);
    EXPECT_EQ(probe(below)->events, 0) << "the editor consumes every event";
}

TEST_F(TextInputTest, TypingInsideReplacesAndTheKeyboardFollowsTheText) {
    open("a.Cd");
    // The cursor starts at 4, behind the d, so three presses take it over d and C to the full stop
    // at 1.
    press(ODJ_UI_CONTROL_FN_1_RELEASE_0);
    press(ODJ_UI_CONTROL_FN_1_RELEASE_0);
    press(ODJ_UI_CONTROL_FN_1_RELEASE_0);
    EXPECT_EQ(buf->cursor_index, 1);
    EXPECT_EQ(selected(), 45) << "the full stop's key";
    type(23);  // x, over the full stop; the cursor moves on to the upper-case C
    EXPECT_STREQ(buf->str, "axCd");
    EXPECT_EQ(buf->cursor_index, 2);
    EXPECT_EQ(selected(), 2);
    // Shift is off, yet the key types C: following the text sets the key's character, not just the
    // selection.
    EXPECT_EQ(odj_text_input_keyboard_get_current_char(kb), 'C');
    // The last press selected the C key, and the cursor's own character is read one frame later.
    frames(1);
    EXPECT_EQ(buf->cursor_char, 'C');
    type(selected());  // C types C
    EXPECT_STREQ(buf->str, "axCd");
    EXPECT_EQ(buf->cursor_index, 3);
}

TEST_F(TextInputTest, TheToneOneKnobAndTheFunctionButtonsMoveTheCursor) {
    open("abc");
    // The steps build on each other, starting from cursor 3. The knob moves one place per event,
    // whatever the size of the turn: -3 takes the cursor from 2 to 1, and 2 takes it from 1 to 2.
    // A turn of 0 does nothing, and the cursor stops at 0 and at 3.
    const struct {
        odj_control_id_t id;
        int32_t i_val;
        int32_t cursor;
    } steps[] = {
        {ODJ_UI_CONTROL_TONE_1_ADJUST_0, -1, 2}, {ODJ_UI_CONTROL_TONE_1_ADJUST_0, -3, 1},
        {ODJ_UI_CONTROL_TONE_1_ADJUST_0, 0, 1},  {ODJ_UI_CONTROL_FN_1_RELEASE_0, 0, 0},
        {ODJ_UI_CONTROL_FN_1_RELEASE_0, 0, 0},   {ODJ_UI_CONTROL_FN_3_RELEASE_0, 0, 1},
        {ODJ_UI_CONTROL_TONE_1_ADJUST_0, 2, 2},  {ODJ_UI_CONTROL_FN_3_RELEASE_0, 0, 3},
        {ODJ_UI_CONTROL_FN_3_RELEASE_0, 0, 3},
    };
    for (const auto &step : steps) {
        press(step.id, step.i_val);
        EXPECT_EQ(buf->cursor_index, step.cursor) << step.id << " " << step.i_val;
    }
}

TEST_F(TextInputTest, AnEmptyTextShowsOnlyTheCursorAndItCannotMove) {
    open("");
    for (odj_control_id_t id : {ODJ_UI_CONTROL_FN_1_RELEASE_0, ODJ_UI_CONTROL_FN_3_RELEASE_0}) press(id);
    press(ODJ_UI_CONTROL_TONE_1_ADJUST_0, 1);
    press(ODJ_UI_CONTROL_TONE_1_ADJUST_0, -1);
    EXPECT_EQ(buf->cursor_index, 0);
    // A side of the cursor without text has no label at all, rather than an empty one, so code
    // that reads these labels must expect null.
    EXPECT_EQ(buf->left_label, nullptr);
    EXPECT_EQ(buf->right_label, nullptr);
    EXPECT_NE(buf->cursor_label, nullptr);
}

TEST_F(TextInputTest, TheJogAndTheToneTwoKnobWalkTheKeys) {
    open("");
    EXPECT_EQ(selected(), 46);
    // A turn of 3 moves the selection by one key, from 46 to 47. The 20 extra frames let the move
    // finish, as press() runs only one.
    press(ODJ_UI_CONTROL_JOG_ADJUST_0, 3);
    frames(20);
    EXPECT_EQ(selected(), 47);
    press(ODJ_UI_CONTROL_TONE_2_ADJUST_0, 3);
    frames(20);
    EXPECT_EQ(selected(), 48);
    press(ODJ_UI_CONTROL_TONE_2_ADJUST_0, -3);
    frames(20);
    EXPECT_EQ(selected(), 47);
}

TEST_F(TextInputTest, FunctionKeys) {
    open("abc");
    press(ODJ_UI_CONTROL_FN_1_RELEASE_0);  // on the c
    select(49);                            // insert
    press(ODJ_UI_CONTROL_JOG_RELEASE_0);
    EXPECT_STREQ(buf->str, "ab c");
    EXPECT_EQ(buf->cursor_index, 2);
    // The first press removes the space under the cursor and gives back "abc"; the second removes
    // the c and leaves the cursor at 2, the new end. Backspace stays selected in between, so the
    // key can simply be pressed again.
    select(48);  // backspace
    press(ODJ_UI_CONTROL_JOG_RELEASE_0);
    press(ODJ_UI_CONTROL_JOG_RELEASE_0);
    EXPECT_STREQ(buf->str, "ab");
    EXPECT_EQ(buf->cursor_index, 2);
    select(46);  // space, appended at the end
    press(ODJ_UI_CONTROL_JOG_RELEASE_0);
    EXPECT_STREQ(buf->str, "ab ");
    EXPECT_EQ(buf->cursor_index, 3);

    select(47);  // shift, twice
    press(ODJ_UI_CONTROL_JOG_RELEASE_0);
    EXPECT_TRUE(s->shift_key_active);
    type(25);
    EXPECT_STREQ(buf->str, "ab Z");
    // Typing Z did not release shift. Had it done so, this press would turn shift on again and the
    // check below would fail.
    select(47);
    press(ODJ_UI_CONTROL_JOG_RELEASE_0);
    EXPECT_FALSE(s->shift_key_active);
    type(25);
    EXPECT_STREQ(buf->str, "ab Zz");
    // Editing keys never call the owner; only okay and cancel do.
    EXPECT_TRUE(text_input_answers().empty());
}

TEST_F(TextInputTest, AFullTextTakesNoMoreFromTheKeyboard) {
    const std::string full(ODJ_TEXT_INPUT_MAX_LENGTH, 'q');
    open(full.c_str());
    // Each key would make the text longer with the cursor at its end, so all three are refused,
    // and the cursor must not step past 255 either.
    for (int32_t key : {0, 46, 49}) type(key);  // a letter, a space, an insert
    EXPECT_EQ(buf->str, full);
    EXPECT_EQ(buf->cursor_index, ODJ_TEXT_INPUT_MAX_LENGTH);
}

TEST_F(TextInputTest, OkayAnswersOnceWithTheText) {
    open("Mix");
    type(0);
    select(51);
    press(ODJ_UI_CONTROL_JOG_RELEASE_0);
    // An ASSERT, because the lines below read the first answer and must not run on an empty list.
    ASSERT_EQ(text_input_answers().size(), 1u);
    EXPECT_EQ(text_input_answers()[0].action, ODJ_TEXT_INPUT_ACTION_OKAY);
    EXPECT_EQ(text_input_answers()[0].text, "Mixa");
}

TEST_F(TextInputTest, CancelKeyAndNavigationButtonAnswerCancelWithoutText) {
    for (bool by_key : {true, false}) {
        // Both ways run in one test, so the answer from the first round has to go before the
        // second is counted. The recording callback pops nothing, and the second editor opens on
        // top of the first.
        text_input_answers().clear();
        open("Mix");
        if (by_key) {
            select(50);
            press(ODJ_UI_CONTROL_JOG_RELEASE_0);
        } else {
            press(ODJ_UI_CONTROL_NAV_RELEASE_0);
        }
        ASSERT_EQ(text_input_answers().size(), 1u) << by_key;
        EXPECT_EQ(text_input_answers()[0].action, ODJ_TEXT_INPUT_ACTION_CANCEL);
        EXPECT_FALSE(text_input_answers()[0].has_text);
    }
}

// The owner pops the editor from its callback; while it slides away the screen below, in front
// again, takes the panel's events and the editor answers no more.
void pop_on_answer(odj_text_input_view_action_t action, const char *text) {
    text_input_answers().push_back({action, text != nullptr, text ? text : ""});
    odj_pop_subview_of(odj_root_view(), true);
}

TEST_F(TextInputTest, APoppedEditorAnswersNoMore) {
    open("Mix", pop_on_answer);
    select(51);
    press(ODJ_UI_CONTROL_JOG_RELEASE_0);
    ASSERT_EQ(text_input_answers().size(), 1u);
    EXPECT_EQ(odj_root_view()->top_subview, view) << "still sliding away";
    // Okay is still the selected key, so this press would bring a second answer if it reached the
    // editor.
    press(ODJ_UI_CONTROL_JOG_RELEASE_0);
    press(ODJ_UI_CONTROL_NAV_RELEASE_0);
    EXPECT_EQ(text_input_answers().size(), 1u);
    // Just the two presses after the pop. The one that chose okay was consumed by the editor and
    // is not counted.
    EXPECT_EQ(probe(below)->events, 2);
    frames(40);
    EXPECT_EQ(odj_root_view()->top_subview, below);
}

// The line across the top: short texts start at the left, a long one slides so the cursor keeps
// its place along the width.
TEST_F(TextInputTest, TheCursorBoxStaysOnTheDisplay) {
    const std::string text(60, 'w');
    open(text.c_str());
    auto cursor_box_x = [&] {
        frames(1);
        // The cursor box is the first in the buffer view's list of subviews. The fallback of -1000
        // lies far off the display, so a missing box fails the comparisons at the end and at the
        // start.
        return s->input_buffer->subviews ? s->input_buffer->subviews->frame.x : -1000.0f;
    };
    EXPECT_EQ(cursor_box_x(), 100) << "at the end";
    ASSERT_NE(buf->left_label, nullptr);
    EXPECT_EQ(buf->left_label->frame.x + buf->left_label->frame.w, 98) << "the text ends just before the cursor";
    EXPECT_EQ(buf->right_label, nullptr);
    buf->cursor_index = 0;
    // The cursor is written directly, past the calls that drop the layout, so the flag has to be
    // cleared by hand or the next frame would keep the old positions.
    buf->has_valid_layout = false;
    EXPECT_EQ(cursor_box_x(), 3) << "at the start";
    EXPECT_EQ(buf->left_label, nullptr);
    buf->cursor_index = 30;
    buf->has_valid_layout = false;
    // Halfway through the 60 characters, the box must lie strictly between its places at the start
    // and at the end.
    const float middle = cursor_box_x();
    EXPECT_GT(middle, 3);
    EXPECT_LT(middle, 100);
}

TEST_F(TextInputTest, AShortLineStartsAtTheLeft) {
    open("ab");
    // Between the a and the b, so there is text on both sides and both labels exist.
    buf->cursor_index = 1;
    buf->has_valid_layout = false;
    frames(1);
    ASSERT_NE(buf->left_label, nullptr);
    ASSERT_NE(buf->right_label, nullptr);
    EXPECT_EQ(buf->left_label->frame.x, 3);
    // The label starts at 3 and the box follows one unit after it ends: 3 + width + 1.
    EXPECT_EQ(s->input_buffer->subviews->frame.x, buf->left_label->frame.w + 4);
}

}  // namespace

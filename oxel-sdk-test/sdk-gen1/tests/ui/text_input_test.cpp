// The earliest text input and keyboard: the key under each scroll index and where it sits, and
// the keyboard starting a new letter at "a" once the cursor steps past the text.
#include <gtest/gtest.h>

#include "oxeldj/gen1/odj_gen1.h"
#include "oxeldj/system/odj_generation.h"
#include "oxeldj/ui/menu/odj_menu_item_view.h"
#include "oxeldj/ui/menu/odj_menu_view.h"
#include "oxeldj/ui/menu/odj_text_input_buffer_view.h"
#include "oxeldj/ui/menu/odj_text_input_keyboard_view.h"
#include "oxeldj/ui/menu/odj_text_input_view.h"
#include "ui/ui_test_support.h"

namespace {

class Gen1KeyboardTest : public OdjViewTreeTest {
protected:
    void SetUp() override {
        OdjViewTreeTest::SetUp();
        odj_gen1::odj_gen1_install();
        kb.reset(odj_new_text_input_keyboard_view());
        ASSERT_NE(kb, nullptr);
    }
    odj_view_ptr kb;
};

TEST_F(Gen1KeyboardTest, TheKeyUnderEachScrollIndex) {
    const struct {
        int32_t index;
        int row, column;  // -1: no character key
        char types;
    } cases[] = {
        {0, 0, 0, 'a'}, {12, 0, 12, 'm'}, {13, 1, 0, 'n'}, {45, 3, 9, '.'}, {46, -1, -1, 0}, {-1, -1, -1, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.index);
        if (c.row < 0) {
            EXPECT_EQ(odj_keyboard_entry_for_menu_index(c.index), -1);
            continue;
        }
        odj_view_t *item = odj_menu_view_item_at_scroll_index(kb.get(), c.index);
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(odj_menu_item_state(item)->layout, ODJ_MENU_ITEM_LAYOUT_CUSTOM);
        EXPECT_EQ(item->frame.x, float(c.column * 6 + 1));
        EXPECT_EQ(item->frame.y, float(c.row * 9 + 1));
        EXPECT_EQ(item->frame.h, 9.0f);
        odj_text_input_keyboard_set_item_index(kb.get(), c.index);
        EXPECT_EQ(odj_text_input_keyboard_get_current_char(kb.get()), c.types);
    }
}

class Gen1TextInputTest : public OdjUiTest {};

// "ab" with the cursor on the "b": stepping right reaches the end of the text.
TEST_F(Gen1TextInputTest, PastTheTextTheKeyboardStartsAtA) {
    const struct {
        odj_sdk_generation_t generation;
        char selected;  // the keyboard's character once the cursor is past the text
    } cases[] = {
        {ODJ_SDK_GEN_EARLIEST, 'a'},
        {ODJ_SDK_GEN_CURRENT, 'b'},  // the current keyboard stays on the last key it followed
    };
    start_ui();
    for (const auto &c : cases) {
        SCOPED_TRACE(int(c.generation));
        odj_set_sdk_generation(c.generation);
        odj_view_t *view = odj_new_text_input_view(nullptr, "ab");
        ASSERT_NE(view, nullptr);
        odj_push_subview(odj_root_view(), view, false);
        odj_text_input_view_state_t *s = odj_text_input_view_state(view);
        const odj_text_input_buffer_view_state_t *buf = odj_text_input_buffer_state(s->input_buffer);
        frames(1);
        odj_test_post_ui_event(ODJ_UI_CONTROL_FN_1_RELEASE_0);
        frames(1);
        ASSERT_EQ(buf->cursor_index, 1);
        ASSERT_EQ(odj_text_input_keyboard_get_current_char(s->keyboard_menu), 'b');
        odj_test_post_ui_event(ODJ_UI_CONTROL_FN_3_RELEASE_0);
        frames(1);
        EXPECT_EQ(buf->cursor_index, 2);
        EXPECT_EQ(odj_text_input_keyboard_get_current_char(s->keyboard_menu), c.selected);
        odj_pop_subview_of(odj_root_view(), false);
        frames(1);
    }
}

}  // namespace

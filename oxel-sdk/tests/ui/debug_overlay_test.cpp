// The debug overlay in the top-right corner: its one state, its visibility and its draw.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>
#include <unistd.h>

#include "oxeldj/ui/odj_debug.h"
#include "oxeldj/ui/toolkit/odj_asset_view.h"
#include "ui_test_support.h"

namespace {

// Checks the debug overlay through its single shared state and through the pixels it leaves on the
// screen. The fixture drops that state around each test, so a test starts with none and calls init
// itself. One test follows the state through init and the show, hide and toggle calls. The other
// paints the screen white, draws the overlay after the normal UI update and counts lit pixels
// inside and outside its corner.
bool lit(int x, int y) { return odj_test_screen_pixel(x, y) != 0; }

// Lit pixels inside the corner 84..127 x 0..9, and outside it.
struct lit_count {
    int corner = 0, rest = 0;
};
lit_count count_lit() {
    // SDL may hold draw commands in a batch, so they are flushed before pixels are read.
    SDL_RenderFlush(odj_renderer());
    lit_count c;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 128; ++x) (x >= 84 && y < 10 ? c.corner : c.rest) += lit(x, y);
    return c;
}

class DebugOverlayTest : public OdjUiTest {
protected:
    void SetUp() override {
        OdjUiTest::SetUp();
        odj_debug_deinit();
    }
    void TearDown() override {
        odj_debug_deinit();
        OdjUiTest::TearDown();
    }
};

TEST_F(DebugOverlayTest, InitMakesOneHiddenStateAndTheOperationsWaitForIt) {
    // Before start-up made it, nothing happens and nothing breaks.
    odj_debug_ui_show();
    odj_debug_ui_toggle();
    odj_debug_ui_draw();
    EXPECT_EQ(odj_debug_state(), nullptr);

    odj_debug_init();
    odj_debug_state_t *s = odj_debug_state();
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->pid, getpid());
    EXPECT_EQ(s->ui_type, ODJ_DEBUG_UI_MEMORY);
    EXPECT_FALSE(s->show_ui);
    EXPECT_EQ(s->update_duration, 20);
    EXPECT_EQ(s->draw_clip.screen.x, 84);
    EXPECT_EQ(s->draw_clip.screen.y, 0);
    const odj_rect_t &src = s->draw_clip.src, &dst = s->draw_clip.dst;
    EXPECT_TRUE(src.x == 0 && src.y == 0 && src.w == 44 && src.h == 10);
    EXPECT_TRUE(dst.x == 84 && dst.y == 0 && dst.w == 44 && dst.h == 10);
    EXPECT_EQ(s->line_1, nullptr);

    // A value init would not set by itself, so finding it again shows the second init kept the
    // state.
    s->update_counter = 7;
    odj_debug_init();
    EXPECT_EQ(odj_debug_state(), s);
    EXPECT_EQ(s->update_counter, 7);

    struct step {
        void (*op)();
        bool shown;
    };
    // Each step starts from the visibility the one before left, so the order matters; repeated
    // shows and hides change nothing.
    const step steps[] = {{odj_debug_ui_show, true},   {odj_debug_ui_show, true},  {odj_debug_ui_toggle, false},
                          {odj_debug_ui_toggle, true}, {odj_debug_ui_hide, false}, {odj_debug_ui_hide, false}};
    for (const step &st : steps) {
        st.op();
        EXPECT_EQ(s->show_ui, st.shown);
    }
}

TEST_F(DebugOverlayTest, ShownItBlacksOutItsCornerDrawsItsLineThereAndCountsItsDraws) {
    start_ui();
    odj_add_subview(odj_root_view(), odj_new_asset_view_in(ODJ_UI_ASSET_WHITE, {0, 0, 128, 64}));
    odj_debug_init();
    odj_debug_state_t *s = odj_debug_state();

    odj_ui_update();
    odj_debug_ui_draw();  // hidden: draws nothing, counts nothing
    lit_count c = count_lit();
    EXPECT_EQ(c.corner, 44 * 10);
    EXPECT_EQ(c.rest, 128 * 64 - 44 * 10);
    EXPECT_EQ(s->update_counter, 0);

    // Static because a lambda that becomes a plain function pointer cannot capture locals.
    static odj_view_clip_t line_clip;
    static int line_draws;
    line_draws = 0;
    odj_view_t line{};
    line.draw = [](odj_view_t *, odj_view_clip_t *clip) {
        line_clip = *clip;
        ++line_draws;
    };
    s->line_1 = &line;
    odj_debug_ui_show();
    odj_ui_update();
    odj_debug_ui_draw();
    c = count_lit();
    EXPECT_EQ(c.corner, 0);
    EXPECT_EQ(c.rest, 128 * 64 - 44 * 10);
    EXPECT_EQ(line_draws, 1);
    EXPECT_EQ(line_clip.dst.x, 84);
    EXPECT_EQ(line_clip.dst.w, 44);

    // The count runs up to the duration and starts over past it.
    for (int draws = 2; draws <= 20; ++draws) odj_debug_ui_draw();
    // The first shown draw counted 1 and the loop adds 19; the 21st draw wraps to 0.
    EXPECT_EQ(s->update_counter, 20);
    odj_debug_ui_draw();
    EXPECT_EQ(s->update_counter, 0);
    // The line lives on this test's stack, so the state must let go of it before TearDown runs
    // deinit.
    s->line_1 = nullptr;
}

}  // namespace

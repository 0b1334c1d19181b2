// The scroll view: the ease towards the target offset at each refresh rate, and where scrolling to
// a row puts the target offset (margins, flush ends, no clamping to the content).
#include <gtest/gtest.h>

#include "oxeldj/system/odj_generation.h"
#include "oxeldj/ui/toolkit/odj_scroll_view.h"
#include "ui_test_support.h"

namespace {

// Drives a real scroll view on the root view through frames() and checks two things: how the
// current offset follows the target offset, and which target each scroll call chooses. Tests call
// make() first, since offset() and row_at() work on the view it stored last. Offsets are negative
// when the content has moved up or left, so a row shows at its own position plus the offset. The
// scroll calls are checked on set_x and set_y straight away, while cur_x and cur_y are read after
// a frame has run.
class ScrollViewTest : public OdjViewTreeTest {
protected:
    // A 40 x 40 window; rows are 9 high unless said.
    odj_view_t *make(odj_ui_orient_t dir = ODJ_VERTICAL) {
        const odj_rect_t frame{5, 7, 40, 40};
        scroll_ = odj_new_scroll_view(&frame);
        static_cast<odj_scroll_view_state_t *>(scroll_->state)->scroll_dir = dir;
        odj_add_subview(odj_root_view(), scroll_);
        return scroll_;
    }
    odj_view_t *row_at(float x, float y, float w = 40, float h = 9) {
        const odj_rect_t f{x, y, w, h};
        odj_view_t *v = odj_new_view(&f);
        odj_scroll_view_add_subview(scroll_, v);
        return v;
    }
    // Returns a reference into the view, so tests can write the target as well as read it. It
    // follows scroll_, so after another make() it means the newer view.
    odj_scroll_offset_t &offset() const { return scroll_->subview_clip.scroll_offset; }
    // The generation is global and one test leaves it at the earliest; without this reset the
    // following tests would get the fixed ease of 0.2.
    void TearDown() override { odj_set_sdk_generation(ODJ_SDK_GEN_CURRENT); }

    odj_view_t *scroll_ = nullptr;
};

TEST_F(ScrollViewTest, IsPlacedAtTheOriginWithTheFramesSize) {
    make();
    EXPECT_EQ(scroll_->frame.x, 0);
    EXPECT_EQ(scroll_->frame.y, 0);
    EXPECT_EQ(scroll_->frame.w, 40);
    EXPECT_EQ(scroll_->frame.h, 40);
    EXPECT_EQ(scroll_->type, ODJ_VIEW_BASE);
}

TEST_F(ScrollViewTest, EasesTowardsTheTargetByAFactorOfTheRefreshRate) {
    struct {
        int hz;
        float k;
    } const cases[] = {{115, 0.22f}, {62, 0.432f}, {30, 0.56f}, {20, 0.6f}, {10, 0.64f}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.hz);
        odj_ui_set_refresh_hz(c.hz);
        EXPECT_NEAR(odj_scroll_view_ease_factor(), c.k, 1e-6);
        make();
        offset().set_y = -100;
        offset().set_x = 50;
        frames(1);
        EXPECT_NEAR(offset().cur_y, -100 * c.k, 1e-4);
        EXPECT_NEAR(offset().cur_x, 50 * c.k, 1e-4);
        frames(1);
        // Each frame covers the fraction k of what is left, so two frames leave (1 - k) squared of
        // the way. At 115 Hz that is 1 - 0.78 * 0.78 = 0.3916, or -39.16 of -100.
        EXPECT_NEAR(offset().cur_y, -100 * (1 - (1 - c.k) * (1 - c.k)), 1e-3);
        odj_remove_subview_of(odj_root_view(), scroll_);
    }
}

TEST_F(ScrollViewTest, EarlierGenerationsEaseByAFixedFactor) {
    odj_ui_set_refresh_hz(115);
    for (odj_sdk_generation_t gen : {ODJ_SDK_GEN_EARLIER, ODJ_SDK_GEN_EARLIEST}) {
        odj_set_sdk_generation(gen);
        EXPECT_FLOAT_EQ(odj_scroll_view_ease_factor(), 0.2f) << gen;
    }
}

TEST_F(ScrollViewTest, TheSubviewsMoveByTheRoundedCurrentOffset) {
    make();
    odj_view_t *row = row_at(0, 18);
    offset().set_y = -10;
    frames(1);                                  // cur -2.2 at 115 Hz
    EXPECT_EQ(row->subview_clip.screen.y, 16);  // 18 - 2.2, rounded
}

TEST_F(ScrollViewTest, TheLastSubviewAddedDefinesTheContentExtent) {
    make();
    row_at(0, 30);
    // Added last but lying higher: the extent becomes 0 + 9 = 9, not the 39 that the lower row
    // would give. Rows therefore have to be added in order, with the bottom one last.
    row_at(0, 0);
    odj_point_t size{};
    odj_scroll_view_get_size(scroll_, &size);
    EXPECT_EQ(size.y, 9);
}

TEST_F(ScrollViewTest, ScrollingToARowSetsTheTargetOffset) {
    // Downward targets keep 2 pixels besides the margin: 40 - 27 - 9 - 4 - 2 = -2, and for the
    // last row 40 - 45 - 9 - 2 = -16. Rightward has the margin alone: 40 - 30 - 8 - 4 = -2.
    // Backward puts the row 4 from the near edge, so 4 - 18 = -14 and 4 - 32 = -28.
    struct {
        const char *what;
        odj_ui_orient_t dir;
        float set;      // target offset before
        float row_pos;  // the row's y (or x)
        bool forward;
        bool is_final;
        float expect;
    } const cases[] = {
        {"room below: nothing", ODJ_VERTICAL, 0, 18, true, false, 0},
        {"within 3 of the bottom: a 4-pixel margin", ODJ_VERTICAL, 0, 27, true, false, -2},
        {"the last row lands its bottom plus 2 on the edge", ODJ_VERTICAL, -18, 45, true, true, -16},
        {"short content still moves", ODJ_VERTICAL, 0, 27, true, true, 2},
        {"the first row goes back to the top", ODJ_VERTICAL, -50, 36, false, true, 0},
        {"within 3 of the top: a 4-pixel margin", ODJ_VERTICAL, -20, 18, false, false, -14},
        {"room above: nothing", ODJ_VERTICAL, -2, 27, false, false, -2},
        {"rightward, no allowance", ODJ_HORIZONTAL, 0, 30, true, false, -2},
        {"rightward with room", ODJ_HORIZONTAL, 0, 25, true, false, 0},
        {"leftward near the edge", ODJ_HORIZONTAL, -30, 32, false, false, -28},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        make(c.dir);
        odj_view_t *row = c.dir == ODJ_VERTICAL ? row_at(0, c.row_pos) : row_at(c.row_pos, 0, 8, 9);
        float &set = c.dir == ODJ_VERTICAL ? offset().set_y : offset().set_x;
        set = c.set;
        odj_scroll_view_to_view(scroll_, row, c.forward, c.is_final, true);
        EXPECT_FLOAT_EQ(set, c.expect);
        odj_remove_subview_of(odj_root_view(), scroll_);
    }
}

TEST_F(ScrollViewTest, PointScrollsMoveTheTargetAndRatiosDoNothing) {
    make();
    odj_scroll_view_to_point(scroll_, {3, 20});
    EXPECT_EQ(offset().set_x, -3);
    EXPECT_EQ(offset().set_y, -20);
    // By-point scrolling subtracts from the target already set, so -20 becomes -20 - 5 = -25;
    // to-point replaces it with the negated point.
    odj_scroll_view_by_point(scroll_, {1, 5});
    EXPECT_EQ(offset().set_x, -4);
    EXPECT_EQ(offset().set_y, -25);
    odj_scroll_view_to_ratio(scroll_, {1, 1});
    odj_scroll_view_by_ratio(scroll_, {1, 1});
    odj_scroll_view_by_int(scroll_, 9);
    EXPECT_EQ(offset().set_y, -25);
}

}  // namespace

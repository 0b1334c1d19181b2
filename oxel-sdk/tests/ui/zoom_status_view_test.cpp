// The zoom bar: the white block as wide as the share of the song shown, placed at the play head,
// framed in black on its track, whatever the owner hands it.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <cmath>
#include <limits>

#include "oxeldj/ui/deck/odj_zoom_status_view.h"
#include "ui_test_support.h"

namespace {

constexpr uint32_t kWhite = 0xFFFFFF;

class ZoomStatusTest : public OdjUiTest {
protected:
    void SetUp() override {
        OdjUiTest::SetUp();
        start_ui();
        bar = odj_new_zoom_status_view(&frame);
        ASSERT_NE(bar, nullptr);
        odj_add_subview(odj_root_view(), bar);
    }
    // The colour of a column of the bar, in the bar's own coordinates.
    uint32_t column(int x) const { return odj_test_screen_pixel(int(frame.x) + x, int(frame.y + frame.h / 2)); }
    void show(double zoom, double center) {
        odj_zoom_status_view_state(bar)->zoom_ratio = zoom;
        odj_zoom_status_view_state(bar)->center_ratio = center;
        odj_ui_update();
    }
    static constexpr odj_rect_t frame{10, 20, 100, 4};  // a track of 100 - 7 = 93 columns
    odj_view_t *bar = nullptr;
};

TEST_F(ZoomStatusTest, TheBlockCoversTheShownShareAtThePlayHead) {
    struct Case {
        const char *what;
        double zoom, center;
        int first, last;  // the block's white columns
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const Case cases[] = {
        {"the whole song fills the track", 1.0, 0.5, 3, 95},
        {"a tiny share is one column at the head (3 + 0.5 x 93 = 49.5)", 0.001, 0.5, 49, 49},
        {"a quarter, centred: ceil(23.25) = 24 columns from 46.5 - 12 + 3", 0.25, 0.5, 38, 61},
        {"a tenth at the first third: 10 columns from 31 - 5 + 3", 0.1, 1.0 / 3, 29, 38},
        {"a tiny share at the song's start sits on the track's first column", 0.001, 0.0, 3, 3},
        {"a tiny share at the song's end sits on its last", 0.001, 1.0, 96, 96},
        {"more than the whole song shows as the whole song", 2.5, 0.5, 3, 95},
        {"a head past the end shows at the end", 0.001, 7.0, 96, 96},
        {"a head before the start shows at the start", 0.001, -3.0, 3, 3},
        {"no ratio at all shows at the start", 0.001, nan, 3, 3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        show(c.zoom, c.center);
        for (int x = c.first; x <= c.last; ++x) ASSERT_EQ(column(x), kWhite) << "column " << x;
        // The black frame either side, unless the block runs into the bar's own ends.
        if (c.first > 3) {
            EXPECT_EQ(column(c.first - 1), 0u);
        }
        if (c.last < 96) {
            EXPECT_EQ(column(c.last + 1), 0u);
        }
    }
}

TEST_F(ZoomStatusTest, NoShareShowsNoBlock) {
    show(0.0, 0.5);
    EXPECT_EQ(odj_zoom_status_view_state(bar)->status_indicator->frame.w, 0);
    show(-1.0, 0.5);
    EXPECT_EQ(odj_zoom_status_view_state(bar)->status_indicator->frame.w, 0);
}

TEST_F(ZoomStatusTest, TheStateBelongsToZoomBarsOnly) {
    odj_view_ptr other(odj_test_probe_view());
    EXPECT_EQ(odj_zoom_status_view_state(other.get()), nullptr);
    EXPECT_EQ(odj_zoom_status_view_state(nullptr), nullptr);
}

}  // namespace

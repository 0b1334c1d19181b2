// Tickers (fit and justify, scroll and wrap, no font) and progress bars (fill at 0 and 1, the
// crawl of the waiting types).
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include "oxeldj/system/odj_generation.h"
#include "oxeldj/ui/asset/odj_ui_assets.h"
#include "oxeldj/ui/toolkit/odj_asset_view.h"
#include "oxeldj/ui/toolkit/odj_progress_bar_view.h"
#include "oxeldj/ui/toolkit/odj_ticker_view.h"
#include "ui_test_support.h"

namespace {

// The helpers use the fonts and the root view, so a test that builds a ticker calls start_ui()
// first.
class TickerTest : public OdjUiTest {
protected:
    // The text is measured while the view is constructed; the frame is set only afterwards. A
    // caller can therefore read the text's measured size whatever width it passes, even 0. The
    // root view holds the ticker, so frames() draws it.
    odj_view_t *ticker(const char *text, float w, odj_justify_t justify = ODJ_JUSTIFY_LEFT,
                       odj_font_t font = ODJ_FONT_6) {
        odj_view_t *t = odj_new_ticker_view(text, font, justify, 0xFFFFFFFF);
        t->frame = {0, 0, w, 9};
        odj_add_subview(odj_root_view(), t);
        return t;
    }
    static odj_ticker_state_t *state(odj_view_t *t) { return static_cast<odj_ticker_state_t *>(t->state); }
};

TEST_F(TickerTest, RendersTheTextTwiceAndMeasuresOneCopy) {
    start_ui();
    odj_view_t *t = ticker("Pack Your Bags", 128);
    odj_ticker_state_t *s = state(t);
    ASSERT_NE(s->texture_view, nullptr);
    // One copy is the text set alone up to its last inked column (the faces leave one blank
    // column after each glyph); the doubled one adds the gap and a second copy.
    odj_view_t *alone = odj_new_label_view("Pack Your Bags", ODJ_FONT_6, ODJ_JUSTIFY_LEFT, 0xFFFFFFFF);
    EXPECT_EQ(s->single_text_w, alone->frame.w - 1);
    odj_free_view(alone);
    EXPECT_GT(s->double_text_w, 2 * s->single_text_w);
    EXPECT_GT(s->text_h, 0);
    EXPECT_EQ(t->type, ODJ_VIEW_TICKER);
}

TEST_F(TickerTest, ATextThatFitsIsJustifiedAndNeverScrolls) {
    start_ui();
    for (odj_justify_t j : {ODJ_JUSTIFY_LEFT, ODJ_JUSTIFY_RIGHT, ODJ_JUSTIFY_CENTER}) {
        SCOPED_TRACE(int(j));
        // A zero-width ticker serves only to read the width of one copy, which is known before any
        // frame has run.
        odj_view_t *probe_t = ticker("Okay", 0, j);
        const int single = state(probe_t)->single_text_w;
        // A frame exactly one copy wide still fits.
        for (float w : {float(single), 100.0f}) {
            odj_view_t *t = ticker("Okay", w, j);
            frames(5);
            odj_ticker_state_t *s = state(t);
            EXPECT_EQ(s->scroll_offset, 0);
            EXPECT_EQ(s->text_w, single);
            EXPECT_EQ(s->texture_view->frame.w, single);
            // Only right justification moves a fitting text: in a 100-pixel frame it starts at 100
            // minus its width, and in a frame exactly one copy wide at 0. A centred ticker is
            // expected at 0, like a left one.
            EXPECT_EQ(s->texture_view->frame.x, j == ODJ_JUSTIFY_RIGHT ? w - single : 0);
            EXPECT_EQ(odj_ticker_view_get_text_w(t), single);
        }
    }
}

TEST_F(TickerTest, AWideTextScrollsAtTheRefreshRatesSpeedAndWrapsWithoutASeam) {
    struct {
        int hz;
        float rate;
    } const rates[] = {{115, 0.345f}, {62, 0.822f}, {30, 1.11f}, {20, 1.2f}, {10, 1.29f}};
    start_ui();
    for (const auto &r : rates) {
        SCOPED_TRACE(r.hz);
        // Set before the ticker is made, because its state already holds the rate when it is
        // checked below, before the first frame.
        odj_ui_set_refresh_hz(r.hz);
        odj_view_t *t = ticker("A title far too long for its row", 30);
        odj_ticker_state_t *s = state(t);
        EXPECT_NEAR(s->scroll_rate, r.rate, 1e-5);
        frames(3);
        // Each frame adds the rate once, so at 30 Hz three frames give 3.33, and the texture lies
        // that far to the left of the frame.
        EXPECT_NEAR(s->scroll_offset, 3 * r.rate, 1e-4);
        EXPECT_NEAR(s->texture_view->frame.x, -3 * r.rate, 1e-4);
        EXPECT_EQ(s->texture_view->frame.w, s->double_text_w);
        // The reported width is what shows, so it stops at the frame's 30 pixels however long the
        // text is.
        EXPECT_EQ(s->text_w, 30);
        EXPECT_EQ(odj_ticker_view_get_text_w(t), 30);
        // Where the second copy has reached the first one's place, it jumps back by a copy and the
        // gap, so the loop has no seam.
        const float loop = float(s->double_text_w - s->single_text_w);
        // The next frame passes the loop point by the rate less 0.1. That remainder is kept and
        // not reset to 0: at 115 Hz the offset becomes 0.345 - 0.1 = 0.245.
        s->scroll_offset = loop - 0.1f;
        frames(1);
        EXPECT_NEAR(s->scroll_offset, r.rate - 0.1f, 1e-3);
        odj_remove_subview_of(odj_root_view(), t);
    }
}

TEST_F(TickerTest, EarlierGenerationsScrollAtAFixedRate) {
    odj_set_sdk_generation(ODJ_SDK_GEN_EARLIEST);
    EXPECT_FLOAT_EQ(odj_ticker_view_scroll_rate(), 0.3f);
    // The check above is an EXPECT, so this line runs even if it fails and the tests that follow
    // get the current generation back.
    odj_set_sdk_generation(ODJ_SDK_GEN_CURRENT);
}

TEST_F(TickerTest, WithoutItsFontATickerHasNoTextureAndDrawsNothing) {
    // This face serves ODJ_FONT_9 alone; the UI still starts without it.
    start_ui({"fonts/lo-res09-nar.ttf"});
    odj_view_t *t = ticker("Nothing to see", 20, ODJ_JUSTIFY_LEFT, ODJ_FONT_9);
    EXPECT_EQ(state(t)->texture_view, nullptr);
    EXPECT_EQ(t->subview_count, 0);
    frames(2);
    // With no texture to move, the offset stays put even in a frame this narrow.
    EXPECT_EQ(state(t)->scroll_offset, 0);
}

class ProgressBarTest : public OdjUiTest {
protected:
    // Writes the value straight into the state and does not go through the setter. The track
    // covers columns 10 to 89 and rows 15 to 18 of the screen, which the pixel checks rely on.
    odj_view_t *bar(odj_progress_bar_view_type_t type, float val = 0) {
        const odj_rect_t frame{10, 15, 80, 4};
        odj_view_t *b = odj_new_progress_bar_view(&frame, type);
        state(b)->val = val;
        odj_add_subview(odj_root_view(), b);
        return b;
    }
    static odj_progress_bar_view_state_t *state(odj_view_t *b) {
        return static_cast<odj_progress_bar_view_state_t *>(b->state);
    }
};

TEST_F(ProgressBarTest, ANormalBarFillsItsShareOfTheTrack) {
    start_ui();
    // The fill is the value times the 80-pixel track in whole pixels: 0.33 gives 26.4, shown as
    // 26. The border sits where the fill ends.
    struct {
        float val;
        float fill;
    } const cases[] = {{0, 0}, {0.5f, 40}, {0.33f, 26}, {1, 80}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.val);
        odj_view_t *b = bar(ODJ_PROGRESS_BAR_VIEW_NORMAL, c.val);
        frames(1);
        odj_progress_bar_view_state_t *s = state(b);
        EXPECT_EQ(s->bg->frame.w, 80);
        EXPECT_EQ(s->bar->frame.w, c.fill);
        EXPECT_EQ(s->bar_border->frame.x, c.fill);
        EXPECT_EQ(s->wait_crawl->frame.w, 0);
        EXPECT_EQ(s->crawl_anim_offset, 0);
    }
}

TEST_F(ProgressBarTest, WaitingBarsCrawlOnePixelAFrameInAnEightFrameLoop) {
    start_ui();
    // Both bars get the same value, so the checks after the loop show that the waiting type
    // ignores it and the combined type fills 0.5 * 80 = 40 pixels as it crawls.
    odj_view_t *wait = bar(ODJ_PROGRESS_BAR_VIEW_WAIT, 0.5f);
    odj_view_t *combo = bar(ODJ_PROGRESS_BAR_VIEW_COMBO, 0.5f);
    for (int expect : {1, 2, 3, 4, 5, 6, 7, 0, 1}) {
        frames(1);
        for (odj_view_t *b : {wait, combo}) {
            EXPECT_EQ(state(b)->crawl_anim_offset, expect);
            EXPECT_EQ(state(b)->wait_crawl->frame.x, -expect);
            // Eight pixels more than the track, so the pattern still covers all 80 columns at its
            // furthest shift: from -7 it reaches column 80.
            EXPECT_EQ(state(b)->wait_crawl->frame.w, 88);
        }
    }
    EXPECT_EQ(state(wait)->bar->frame.w, 0);
    // Left of the track, where an unfilled bar shows no border.
    EXPECT_EQ(state(wait)->bar_border->frame.x, -2);
    EXPECT_EQ(state(combo)->bar->frame.w, 40);
}

TEST_F(ProgressBarTest, AFullBarIsWhiteAcrossTheTrackOnScreen) {
    start_ui();
    bar(ODJ_PROGRESS_BAR_VIEW_NORMAL, 1);
    odj_ui_update();
    auto px = odj_test_screen_pixel;
    // Column 89 is the track's last (10 + 80 - 1). At a full bar the border's x is 80, just past
    // the track, so column 90 also shows that it is not drawn there.
    for (int x : {10, 50, 89}) EXPECT_EQ(px(x, 16), 0xFFFFFFu) << x;
    EXPECT_EQ(px(90, 16), 0u);
}

// The earlier generations' bars: the waiting one crawls one alert stripe sprite, 8 pixels wider and
// a pixel lower than the bar, back to the same place every 8 frames; the normal one fills its share
// of the bar itself.
class EarlierProgressBarTest : public ProgressBarTest {
protected:
    // The generation changes before the test body calls start_ui(), so the UI starts under it.
    // TearDown puts it back even when an ASSERT ends the test early.
    void SetUp() override {
        ProgressBarTest::SetUp();
        odj_set_sdk_generation(ODJ_SDK_GEN_EARLIER);
    }
    void TearDown() override {
        odj_set_sdk_generation(ODJ_SDK_GEN_CURRENT);
        ProgressBarTest::TearDown();
    }
    // Sprites are told apart by their place in the atlas, the x and y of their rectangle. A
    // subview of zero width counts as hidden.
    static int subviews_showing(odj_view_t *b, odj_ui_asset_t asset) {
        const odj_ui_asset_rect_t &want = odj_ui_assets[asset];
        int n = 0;
        for (odj_view_t *v = b->subviews; v; v = v->next) {
            const auto *a = static_cast<const odj_asset_view_state_t *>(v->state);
            // The type test comes first in the chain, so the state is read as an asset's only for
            // views that are assets.
            n += v->type == ODJ_VIEW_ASSET && v->frame.w > 0 && int(a->asset_rect.x) == want.x &&
                 int(a->asset_rect.y) == want.y;
        }
        return n;
    }
};

TEST_F(EarlierProgressBarTest, TheWaitingBarCrawlsOneAlertStripeWithAnEightFramePeriod) {
    start_ui();
    odj_view_t *b = bar(ODJ_PROGRESS_BAR_VIEW_WAIT);
    // Entry 0 stays unused, so an index is the number of frames drawn.
    odj_rect_t at_frame[18]{};
    for (int f = 1; f <= 17; ++f) {
        frames(1);
        at_frame[f] = state(b)->wait_crawl->frame;
    }
    EXPECT_EQ(subviews_showing(b, ODJ_UI_ASSET_ALERT_STRIP), 1);
    EXPECT_EQ(subviews_showing(b, ODJ_UI_ASSET_ALERT_TEX), 0);
    EXPECT_EQ(at_frame[1].x, -1);
    EXPECT_EQ(at_frame[1].y, 1);
    EXPECT_EQ(at_frame[1].w, 88);
    EXPECT_EQ(at_frame[1].h, 5);
    // One and two periods after frame 1: 1 + 8 and 1 + 16.
    for (int f : {9, 17}) {
        EXPECT_EQ(at_frame[f].x, at_frame[1].x) << f;
        EXPECT_EQ(at_frame[f].y, at_frame[1].y) << f;
    }
    // Half a period on, the stripe must be elsewhere; one that never moved would pass the checks
    // above.
    EXPECT_NE(at_frame[5].x, at_frame[1].x);
}

TEST_F(EarlierProgressBarTest, HalfOfAHundredPixelBarIsFiftyWhitePixels) {
    start_ui();
    const odj_rect_t frame{10, 20, 100, 6};
    odj_view_t *b = odj_new_progress_bar_view(&frame, ODJ_PROGRESS_BAR_VIEW_NORMAL);
    odj_progress_bar_view_set_val(b, 0.5f);
    odj_add_subview(odj_root_view(), b);
    odj_ui_update();
    int white = 0;
    // Row 23 runs through the inside of the bar (rows 20 to 25), and the scan spans all 100
    // columns, so white anywhere beyond the fill would raise the count above 50.
    for (int x = 10; x < 110; ++x) white += odj_test_screen_pixel(x, 23) == kWhitePx;
    EXPECT_EQ(white, 50);
}

}  // namespace

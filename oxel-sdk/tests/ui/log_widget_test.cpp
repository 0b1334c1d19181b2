// The live log: opened and closed through the widget layer's control, it shows "LOG" first, takes
// lines only while open, keeps the newest eight (newest lowest, each on a black band), takes lines
// from other threads on its next draw through a ring that drops what does not fit, cuts long
// lines, and retires each line after its two-thousandth draw.
#include <SDL2/SDL.h>
#include <SDL2/SDL2_gfxPrimitives.h>
#include <gtest/gtest.h>

#include <atomic>
#include <climits>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "oxeldj/controls/odj_control_id.h"
#include "oxeldj/ui/toolkit/odj_label_view.h"
#include "oxeldj/ui/widget/odj_log_widget.h"
#include "oxeldj/ui/widget/odj_widget.h"
#include "ui_test_support.h"

namespace {

class LogWidgetTest : public OdjUiTest {
protected:
    void SetUp() override {
        OdjUiTest::SetUp();
        start_ui();
        odj_ui_widget_init();
        widget_ = odj_ui_get_log_widget();
        ASSERT_NE(widget_, nullptr);
    }
    odj_log_widget_state_t *state() const { return static_cast<odj_log_widget_state_t *>(widget_->state); }
    odj_view_t *container() const { return state()->container; }
    // Through the layer's handler, as the panel's control does; the frame draws the result.
    void toggle() {
        odj_test_post_ui_event(ODJ_UI_CONTROL_TOGGLE_LOG_WIDGET);
        frames(1);
    }
    // The rows the last draw laid out, newest (lowest) first.
    std::vector<std::string> rows() const {
        std::vector<std::string> out;
        for (odj_view_t *v = container()->subviews; v; v = v->next)
            out.emplace_back(static_cast<odj_label_state_t *>(v->state)->str);
        return out;
    }
    static std::string numbered(int i) { return "line " + std::to_string(i); }

    odj_view_t *widget_ = nullptr;
};

TEST_F(LogWidgetTest, OpensWithLogAtTheBottomAndClosesEmptyAboveTheScreen) {
    EXPECT_EQ(container()->frame.y, -66);
    toggle();
    EXPECT_TRUE(state()->deployed);
    EXPECT_EQ(container()->frame.y, 0);
    EXPECT_EQ(rows(), std::vector<std::string>{"LOG"});
    EXPECT_EQ(container()->subviews->frame.y, 55);

    toggle();
    EXPECT_FALSE(state()->deployed);
    EXPECT_EQ(container()->frame.y, -66);
    EXPECT_EQ(state()->lines, nullptr);
    EXPECT_EQ(state()->line_count, 0);
    EXPECT_TRUE(rows().empty());
}

TEST_F(LogWidgetTest, IgnoresLinesWhileClosed) {
    odj_log_widget_append_line("before opening");
    toggle();
    EXPECT_EQ(rows(), std::vector<std::string>{"LOG"});

    odj_log_widget_append_line("while open");
    toggle();
    odj_log_widget_append_line("while closed");
    frames(1);
    // Reopened, the log starts afresh.
    toggle();
    EXPECT_EQ(rows(), std::vector<std::string>{"LOG"});
}

TEST_F(LogWidgetTest, KeepsTheNewestEightRowsFromTheBottomUp) {
    toggle();
    for (int i = 1; i <= 9; ++i) odj_log_widget_append_line(numbered(i).c_str());
    frames(1);
    std::vector<std::string> want;
    for (int i = 9; i >= 2; --i) want.push_back(numbered(i));
    EXPECT_EQ(rows(), want);
    EXPECT_EQ(state()->line_count, ODJ_LOG_WIDGET_MAX_LINES);
    float y = 55;
    for (odj_view_t *v = container()->subviews; v; v = v->next, y -= 8) EXPECT_EQ(v->frame.y, y);
}

TEST_F(LogWidgetTest, EachRowLiesOnABlackBandAsWideAsItsText) {
    // A grey screen beneath shows where the widget draws.
    const odj_rect_t screen{0, 0, 128, 64};
    odj_view_t *ground = odj_new_view(&screen);
    ground->draw = [](odj_view_t *, odj_view_clip_t *) { boxColor(odj_renderer(), 0, 0, 127, 63, 0xFF808080); };
    odj_add_subview(odj_root_view(), ground);
    toggle();
    const int w = int(container()->subviews->frame.w);
    ASSERT_GT(w, 0);
    auto rgb = odj_test_screen_pixel;
    const uint32_t grey = rgb(127, 0);
    int black = 0, white = 0;
    for (int y = 54; y <= 63; ++y) {
        for (int x = 0; x <= w + 1; ++x) {
            const bool band = y >= 55 && y <= 62 && x <= w;
            if (!band) {
                EXPECT_EQ(rgb(x, y), grey) << x << "," << y;
                continue;
            }
            black += rgb(x, y) == 0;
            white += rgb(x, y) == 0xFFFFFF;
        }
    }
    EXPECT_EQ(black + white, (w + 1) * 8);
    EXPECT_GT(white, 0);
}

TEST_F(LogWidgetTest, CutsLinesAt127CharactersAndReadsNoFurtherThanAShortText) {
    toggle();
    struct cut_case {
        size_t length;
        size_t shown;
    };
    for (const cut_case c : {cut_case{0, 0}, {3, 3}, {126, 126}, {127, 127}, {128, 127}, {300, 127}}) {
        SCOPED_TRACE(c.length);
        // Exactly as long as the text, so that reading past its end is caught.
        auto text = std::make_unique<char[]>(c.length + 1);
        for (size_t i = 0; i < c.length; ++i) text[i] = char('a' + i % 26);
        text[c.length] = '\0';
        odj_log_widget_append_line(text.get());
        frames(1);
        EXPECT_EQ(std::strlen(state()->lines->buf), c.shown);
        EXPECT_EQ(std::strncmp(state()->lines->buf, text.get(), c.shown), 0);
    }
}

TEST_F(LogWidgetTest, ALineFromAnotherThreadShowsOnTheNextDraw) {
    toggle();
    std::thread([] { odj_log_widget_append_line("from the audio cycle"); }).join();
    EXPECT_EQ(rows(), std::vector<std::string>{"LOG"});
    frames(1);
    EXPECT_EQ(rows(), (std::vector<std::string>{"from the audio cycle", "LOG"}));
}

TEST_F(LogWidgetTest, LinesBeyondTheRingBetweenTwoDrawsAreDroppedLapAfterLap) {
    toggle();
    const int ring = int(ODJ_LOG_WIDGET_RING_LINES);
    for (int lap = 0; lap < 5; ++lap) {
        SCOPED_TRACE(lap);
        for (int i = 0; i < ring + 4; ++i) odj_log_widget_append_line(numbered(lap * 100 + i).c_str());
        frames(1);
        // The ring kept its first lines in order; the widget shows the newest of them.
        const std::vector<std::string> shown = rows();
        ASSERT_EQ(shown.size(), size_t(ODJ_LOG_WIDGET_MAX_LINES));
        for (int k = 0; k < ODJ_LOG_WIDGET_MAX_LINES; ++k)
            EXPECT_EQ(shown[size_t(k)], numbered(lap * 100 + ring - 1 - k));
    }
}

TEST_F(LogWidgetTest, LinesFromManyThreadsArriveWholeAndInEachThreadsOrder) {
    toggle();
    constexpr int kThreads = 4;
    // Long lines, so that a row mixing two of them would show.
    auto text = [](int thread, long n) {
        char buf[128];
        std::snprintf(buf, sizeof buf, "%d %ld ", thread, n);
        std::string s(buf);
        s.append(120 - s.size(), char('A' + thread));
        return s;
    };
    // The writers log until the frames are done, so that drawing and logging overlap however fast
    // either side runs.
    std::atomic<bool> stop{false};
    std::vector<std::thread> writers;
    for (int t = 0; t < kThreads; ++t)
        writers.emplace_back([&, t] {
            for (long n = 0; !stop.load(std::memory_order_relaxed); ++n) odj_log_widget_append_line(text(t, n).c_str());
        });
    auto check_rows = [&] {
        long newest_in_rows[kThreads] = {LONG_MAX, LONG_MAX, LONG_MAX, LONG_MAX};
        for (const std::string &row : rows()) {
            if (row == "LOG") continue;
            int t = -1;
            long n = -1;
            ASSERT_EQ(std::sscanf(row.c_str(), "%d %ld", &t, &n), 2) << row;
            ASSERT_TRUE(t >= 0 && t < kThreads && n >= 0) << row;
            ASSERT_EQ(row, text(t, n));
            // Rows run newest first: each thread's numbers fall going up the screen.
            ASSERT_LT(n, newest_in_rows[t]) << row;
            newest_in_rows[t] = n;
        }
    };
    for (int f = 0; f < 200; ++f) {
        frames(1);
        check_rows();
    }
    stop.store(true);
    for (std::thread &w : writers) w.join();
    frames(1);
    check_rows();
}

TEST_F(LogWidgetTest, ALineLeavesAfterItsTwoThousandthDraw) {
    toggle();  // "LOG" drawn once
    odj_log_widget_append_line("x");
    frames(1);
    frames(1998);
    // "LOG" had its last draw in that frame.
    EXPECT_EQ(rows(), (std::vector<std::string>{"x", "LOG"}));
    EXPECT_EQ(state()->line_count, 1);
    frames(1);
    EXPECT_EQ(rows(), std::vector<std::string>{"x"});
    EXPECT_EQ(state()->line_count, 0);
    frames(1);
    EXPECT_TRUE(rows().empty());
}

}  // namespace

// The notification: asked for from any thread, built on the widget's next draw, shown one at a time
// (others are dropped until it leaves), hidden on its 102nd draw; long lines are cut, several
// lines stack upwards, and nothing shows while no widget exists.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>
#include <SDL2/SDL_ttf.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>
#include <string>
#include <thread>

#include "oxeldj/signal/pipeline/node/audio/odj_audio_record_node.h"
#include "oxeldj/ui/font/odj_font.h"
#include "oxeldj/ui/toolkit/odj_label_view.h"
#include "oxeldj/ui/widget/odj_notify_widget.h"
#include "oxeldj/ui/widget/odj_widget.h"
#include "ui_test_support.h"

namespace {

class NotifyWidgetTest : public OdjUiTest {
protected:
    void start_widgets() {
        start_ui();
        odj_ui_widget_init();
        widget_ = odj_ui_get_notify_widget();
        ASSERT_NE(widget_, nullptr);
    }
    odj_notify_widget_state_t *state() const { return static_cast<odj_notify_widget_state_t *>(widget_->state); }
    odj_view_t *container() const { return state()->container; }
    static std::string text_of(odj_view_t *label) {
        return label ? static_cast<odj_label_state_t *>(label->state)->str : "(none)";
    }
    // Frames until the notification has left; how many it took.
    int frames_until_hidden() {
        int n = 0;
        while (state()->deployed && n < 1000) {
            frames(1);
            ++n;
        }
        return n;
    }

    odj_view_t *widget_ = nullptr;
};

TEST_F(NotifyWidgetTest, ShowsOnTheNextDrawAndHidesOnItsHundredAndSecond) {
    start_widgets();
    odj_show_notify_widget("REC_0001.wav", nullptr, nullptr);
    EXPECT_FALSE(state()->deployed);
    EXPECT_EQ(state()->label_1, nullptr);
    frames(1);
    ASSERT_TRUE(state()->deployed);
    EXPECT_EQ(text_of(state()->label_1), "REC_0001.wav");
    EXPECT_EQ(state()->line_count, 1);
    frames(100);
    EXPECT_TRUE(state()->deployed);
    // Slid up from the bottom edge; its box spans the screen, its text keeps its own width.
    EXPECT_EQ(container()->frame.y, 56);
    EXPECT_EQ(container()->frame.w, 128);
    EXPECT_EQ(state()->w, state()->label_1->frame.w);
    EXPECT_EQ(container()->frame.h, 10);
    frames(1);
    EXPECT_FALSE(state()->deployed);
    frames(60);
    EXPECT_EQ(container()->frame.y, 66);
}

TEST_F(NotifyWidgetTest, ANotificationAskedForWhileOneIsWaitingOrShownIsDropped) {
    start_widgets();
    EXPECT_TRUE(odj_show_notify_widget("first", nullptr, nullptr));
    EXPECT_FALSE(odj_show_notify_widget("waiting", nullptr, nullptr));
    frames(1);
    EXPECT_EQ(text_of(state()->label_1), "first");
    EXPECT_FALSE(odj_show_notify_widget("while shown", nullptr, nullptr));
    EXPECT_EQ(frames_until_hidden(), 101);
    EXPECT_EQ(text_of(state()->label_1), "first");
    frames(5);
    EXPECT_FALSE(state()->deployed);

    // Once it has left, the next one comes.
    EXPECT_TRUE(odj_show_notify_widget("next", nullptr, nullptr));
    frames(1);
    EXPECT_TRUE(state()->deployed);
    EXPECT_EQ(text_of(state()->label_1), "next");
}

TEST_F(NotifyWidgetTest, ANotificationFromAnotherThreadShowsOnTheNextDraw) {
    start_widgets();
    std::thread([] { odj_show_notify_widget("REC_0002.wav", nullptr, nullptr); }).join();
    EXPECT_FALSE(state()->deployed);
    frames(1);
    EXPECT_TRUE(state()->deployed);
    EXPECT_EQ(text_of(state()->label_1), "REC_0002.wav");
}

TEST_F(NotifyWidgetTest, NothingShowsForANotificationWithoutLinesOrWithoutAWidget) {
    odj_show_notify_widget("before the widgets", nullptr, nullptr);
    start_widgets();
    frames(3);
    EXPECT_FALSE(state()->deployed);
    odj_show_notify_widget(nullptr, nullptr, nullptr);
    frames(3);
    EXPECT_FALSE(state()->deployed);
    // Neither kept the mailbox.
    odj_show_notify_widget("after", nullptr, nullptr);
    frames(1);
    EXPECT_EQ(text_of(state()->label_1), "after");
}

TEST_F(NotifyWidgetTest, SeveralLinesStackAndTheWidgetRisesToShowThemAll) {
    start_widgets();
    odj_show_notify_widget("one", nullptr, "a longer third");
    frames(60);
    ASSERT_TRUE(state()->deployed);
    EXPECT_EQ(state()->line_count, 2);
    EXPECT_EQ(text_of(state()->label_1), "one");
    EXPECT_EQ(state()->label_2, nullptr);
    EXPECT_EQ(text_of(state()->label_3), "a longer third");
    EXPECT_EQ(state()->label_1->frame.y, 0);
    EXPECT_EQ(state()->label_3->frame.y, 7);
    EXPECT_EQ(container()->frame.w, 128);
    EXPECT_EQ(state()->w, state()->label_3->frame.w);
    EXPECT_EQ(container()->frame.h, 17);
    EXPECT_EQ(container()->frame.y, 49);
    frames_until_hidden();
    frames(60);
    EXPECT_EQ(container()->frame.y, 66);

    // A single line again: the labels of the last one are gone.
    odj_show_notify_widget("single", nullptr, nullptr);
    frames(60);
    EXPECT_EQ(state()->line_count, 1);
    EXPECT_EQ(state()->label_3, nullptr);
    EXPECT_EQ(container()->subview_count, 1);
    EXPECT_EQ(container()->frame.y, 56);
}

// The lines the recorder sends, the longest number there can be included, fit the 128-pixel width:
// every pixel of the text alone is lit on the screen, down to the screen's last row. (A resting
// notification leaves its label's ninth row, the bottom of a descender, below the screen, as it
// does for every line it shows.)
TEST_F(NotifyWidgetTest, RecordLinesShowWholeOnTheScreen) {
    start_widgets();
    const struct {
        odj_audio_record_notice_t kind;
        int number;
    } cases[] = {
        {ODJ_AUDIO_RECORD_NOTICE_TAKE, 8},
        {ODJ_AUDIO_RECORD_NOTICE_NOT_SAVED, 8},
        {ODJ_AUDIO_RECORD_NOTICE_TAKE, INT_MAX},
        {ODJ_AUDIO_RECORD_NOTICE_NOT_SAVED, INT_MAX},
    };
    const auto lit_on_screen = [] {
        const SDL_Surface *screen = odj_ui_surface();
        int lit = 0;
        for (int y = 0; y < screen->h; ++y)
            for (int x = 0; x < screen->w; ++x) {
                const auto *row = static_cast<const uint8_t *>(screen->pixels) + y * screen->pitch;
                lit += (reinterpret_cast<const uint32_t *>(row)[x] & 0xFFFFFF) != 0;
            }
        return lit;
    };
    for (const auto &c : cases) {
        char line[64];
        odj_audio_record_put_notice(line, sizeof line, c.kind, c.number);
        SCOPED_TRACE(line);
        ASSERT_TRUE(odj_show_notify_widget(line, nullptr, nullptr));
        for (int i = 0; i < 60; ++i) odj_ui_update();
        ASSERT_TRUE(state()->deployed);
        ASSERT_EQ(container()->frame.y, 56);  // at rest

        // The text alone, as its label renders it (one palette entry per pixel, 0 the background),
        // in the rows above the screen's bottom edge.
        SDL_Surface *text = TTF_RenderText_Solid(odj_font(ODJ_FONT_6), line, SDL_Color{255, 255, 255, 255});
        ASSERT_NE(text, nullptr);
        ASSERT_EQ(text->format->BytesPerPixel, 1);
        const int rows = std::min(text->h, 64 - int(container()->frame.y + state()->label_1->frame.y));
        int lit = 0;
        const auto *pixels = static_cast<const uint8_t *>(text->pixels);
        for (int y = 0; y < rows; ++y)
            for (int x = 0; x < text->w; ++x) lit += pixels[y * text->pitch + x] != 0;
        SDL_FreeSurface(text);
        EXPECT_GT(lit, 0);
        EXPECT_LE(container()->frame.x + state()->label_1->frame.x + state()->label_1->frame.w, 128.0f);
        EXPECT_EQ(lit_on_screen(), lit);
        frames_until_hidden();
        frames(60);
    }
}

TEST_F(NotifyWidgetTest, CutsLinesAt127CharactersAndReadsNoFurtherThanAShortText) {
    start_widgets();
    for (size_t length : {size_t(2), size_t(127), size_t(128), size_t(300)}) {
        SCOPED_TRACE(length);
        // Exactly as long as the text, so that reading past its end is caught.
        auto text = std::make_unique<char[]>(length + 1);
        std::memset(text.get(), 'n', length);
        text[length] = '\0';
        odj_show_notify_widget(text.get(), nullptr, nullptr);
        frames(1);
        EXPECT_EQ(text_of(state()->label_1), std::string(std::min(length, size_t(127)), 'n'));
        frames_until_hidden();
    }
}

}  // namespace

// The notification: asked for from any thread, built on the widget's next draw, shown one at a time
// (others are dropped until it leaves), hidden on its 102nd draw; long lines are cut, several
// lines stack upwards, and nothing shows while no widget exists.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <thread>

#include "oxeldj/ui/view/odj_label_view.h"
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
    // Slid up from the bottom edge, as wide as its text.
    EXPECT_EQ(container()->frame.y, 56);
    EXPECT_EQ(container()->frame.w, state()->label_1->frame.w);
    EXPECT_EQ(container()->frame.h, 10);
    frames(1);
    EXPECT_FALSE(state()->deployed);
    frames(60);
    EXPECT_EQ(container()->frame.y, 66);
}

TEST_F(NotifyWidgetTest, ANotificationAskedForWhileOneIsWaitingOrShownIsDropped) {
    start_widgets();
    odj_show_notify_widget("first", nullptr, nullptr);
    odj_show_notify_widget("waiting", nullptr, nullptr);
    frames(1);
    EXPECT_EQ(text_of(state()->label_1), "first");
    odj_show_notify_widget("while shown", nullptr, nullptr);
    EXPECT_EQ(frames_until_hidden(), 101);
    EXPECT_EQ(text_of(state()->label_1), "first");
    frames(5);
    EXPECT_FALSE(state()->deployed);

    // Once it has left, the next one comes.
    odj_show_notify_widget("next", nullptr, nullptr);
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
    EXPECT_EQ(container()->frame.w, state()->label_3->frame.w);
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

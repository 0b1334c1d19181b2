// The menu header (layout, back glyph animations by style, pending requests, the blink), the
// section row's caption, and the battery icon's strip from the monitor's reading.
#include <gtest/gtest.h>

#include <fstream>

#include "oxeldj/system/odj_battery.h"
#include "oxeldj/ui/menu/odj_battery_icon_view.h"
#include "oxeldj/ui/menu/odj_menu_header_view.h"
#include "oxeldj/ui/menu/odj_menu_section_view.h"
#include "oxeldj/ui/toolkit/odj_label_view.h"
#include "ui_test_support.h"

namespace {

// Builds menu headers, battery icons and section rows straight under the root view, then steps
// frames and reads their state structs. A header is driven by flags: a test sets show_back or
// hide_back, or starts a blink, and a later draw acts on it, so nothing can be checked until a
// frame has run. Battery readings come from a capacity file under the test's own root. Tests that
// build several headers in a loop remove each one before adding the next.
class MenuHeaderTest : public OdjUiTest {
protected:
    odj_view_t *header(odj_menu_view_header_back_style_t back) {
        odj_view_t *h = odj_new_menu_header("name", "Title", ODJ_MENU_HEADER_STYLE_NORMAL, back);
        h->frame = {0, 0, 128, 5};
        odj_add_subview(odj_root_view(), h);
        return h;
    }
    // The temporary stream closes at the end of its statement, so the text is on disk before the
    // update step reads it. Stepping by hand makes the reading available to the very next frame.
    void set_battery(const char *capacity) {
        std::filesystem::create_directories(rooted("/sys/class/power_supply/battery"));
        std::ofstream(rooted("/sys/class/power_supply/battery/capacity")) << capacity;
        odj_battery_update_step(odj_battery_state());
    }
};

TEST_F(MenuHeaderTest, TheFirstDrawBuildsTheBarTheGlyphAndTheBattery) {
    start_ui();
    odj_view_t *h = header(ODJ_MENU_HEADER_BACK_STYLE_BACK);
    odj_menu_header_view_state_t *s = odj_menu_header_state(h);
    EXPECT_TRUE(s->has_back);
    EXPECT_TRUE(s->back_hidden);
    frames(1);
    ASSERT_TRUE(s->has_valid_display);
    EXPECT_EQ(s->bar->frame.w, 128);
    EXPECT_EQ(s->bar->frame.h, 5);
    ASSERT_NE(s->back_view, nullptr);
    EXPECT_EQ(s->back_view->frame.x, -14);
    EXPECT_EQ(s->battery_view->frame.x, 117);
    // A rebuild replaces the subviews rather than adding to them.
    const int count = h->subview_count;
    // Clearing the flag makes the next draw build the display again. An equal count afterwards
    // shows that the old subviews were taken out first.
    s->has_valid_display = false;
    frames(1);
    EXPECT_EQ(h->subview_count, count);
}

TEST_F(MenuHeaderTest, EachBackStyleMovesItsGlyphOrNothing) {
    start_ui();
    struct {
        odj_menu_view_header_back_style_t style;
        bool has_back;
        bool animates;
        // NAN equals nothing, itself included, so a row without a glyph would fail if its position
        // were ever compared. The animates checks below keep that from happening.
        odj_point_t hidden;  // where the glyph waits (NAN: no glyph)
    } const cases[] = {
        {ODJ_MENU_HEADER_BACK_STYLE_NONE, false, false, {NAN, NAN}},
        {ODJ_MENU_HEADER_BACK_STYLE_X, true, false, {NAN, NAN}},
        {ODJ_MENU_HEADER_BACK_STYLE_BACK, true, true, {-14, 0}},
        {ODJ_MENU_HEADER_BACK_STYLE_CANCEL, true, true, {0, 6}},
        {ODJ_MENU_HEADER_BACK_STYLE_EXIT, true, true, {0, 6}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(int(c.style));
        odj_view_t *h = header(c.style);
        odj_menu_header_view_state_t *s = odj_menu_header_state(h);
        EXPECT_EQ(s->has_back, c.has_back);
        frames(1);
        EXPECT_EQ(s->back_view != nullptr, c.animates);
        // One draw consumes the request and clears back_hidden for every style, even those with no
        // glyph to move. Only the animated styles also get a running animation, which the next 40
        // frames let finish.
        s->show_back = true;
        frames(1);
        EXPECT_FALSE(s->show_back);
        EXPECT_FALSE(s->back_hidden);
        EXPECT_EQ(h->anim != nullptr, c.animates);
        frames(40);
        if (c.animates) {
            EXPECT_EQ(s->back_view->frame.x, 0);
            EXPECT_EQ(s->back_view->frame.y, 0);
        }
        s->hide_back = true;
        frames(40);
        EXPECT_TRUE(s->back_hidden);
        if (c.animates) {
            EXPECT_EQ(s->back_view->frame.x, c.hidden.x);
            EXPECT_EQ(s->back_view->frame.y, c.hidden.y);
        }
        odj_remove_subview_of(odj_root_view(), h);
    }
}

TEST_F(MenuHeaderTest, AHideRequestWhileHiddenWaitsAndReplacesTheNextShow) {
    start_ui();
    odj_view_t *h = header(ODJ_MENU_HEADER_BACK_STYLE_BACK);
    odj_menu_header_view_state_t *s = odj_menu_header_state(h);
    s->hide_back = true;
    frames(2);
    EXPECT_TRUE(s->hide_back);
    EXPECT_EQ(h->anim, nullptr);
    // The earlier hide is still pending, as there was nothing to hide. This one frame takes the
    // show and then that hide, so the glyph ends up hidden with the out animation running.
    s->show_back = true;
    frames(1);
    EXPECT_FALSE(s->show_back);
    EXPECT_FALSE(s->hide_back);
    EXPECT_TRUE(s->back_hidden);
    EXPECT_EQ(h->anim, &h->out_anim);
}

TEST_F(MenuHeaderTest, TheBlinkLastsElevenFramesWhateverTheRate) {
    start_ui();
    for (int hz : {115, 20}) {
        odj_ui_set_refresh_hz(hz);
        odj_view_t *h = header(ODJ_MENU_HEADER_BACK_STYLE_BACK);
        odj_menu_header_view_state_t *s = odj_menu_header_state(h);
        frames(1);
        // The blink is counted in frames, not time: it is still on after 11 draws and off after
        // the twelfth, at 115 Hz and at 20 Hz alike.
        odj_menu_header_blink(h);
        frames(11);
        EXPECT_TRUE(s->is_blinking) << hz;
        frames(1);
        EXPECT_FALSE(s->is_blinking) << hz;
        EXPECT_EQ(s->blink_timer, 0);
        odj_remove_subview_of(odj_root_view(), h);
    }
}

TEST_F(MenuHeaderTest, TheBatteryStripCoversTheEmptyPartOfTheGlyph) {
    start_ui();
    odj_view_t *icon = odj_new_battery_icon_view(ODJ_BATTERY_ICON_TYPE_MEDIUM);
    odj_add_subview(odj_root_view(), icon);
    auto *s = static_cast<odj_battery_icon_state_t *>(icon->state);
    EXPECT_EQ(icon->frame.w, 10);
    EXPECT_EQ(icon->frame.h, 5);
    EXPECT_EQ(s->bar->frame.x, 3);
    EXPECT_EQ(s->bar->frame.h, 3);
    frames(1);
    // This check must come before the first set_battery, which supplies a reading.
    EXPECT_EQ(s->bar->frame.w, 0);  // no reading yet: unchanged
    struct {
        const char *capacity;
        float strip;
    } const cases[] = {{"100\n", 0}, {"0\n", 6}, {"50\n", 3}, {"87\n", 0.78f}};
    for (const auto &c : cases) {
        set_battery(c.capacity);
        frames(1);
        EXPECT_NEAR(s->bar->frame.w, c.strip, 1e-5) << c.capacity;
    }
}

TEST_F(MenuHeaderTest, ASectionShowsItsCaptionOrNoArtist) {
    start_ui();
    // The cast gives all three entries the type const char *, without which the list's type could
    // not be deduced.
    for (const char *title : {"Daft Tunes", "", static_cast<const char *>(nullptr)}) {
        odj_view_t *sec = odj_new_menu_section(title);
        EXPECT_EQ(sec->type, ODJ_VIEW_MENU_SECTION);
        auto *s = static_cast<odj_menu_section_view_state_t *>(sec->state);
        auto *label = static_cast<odj_label_state_t *>(s->title_norm->state);
        // Null and empty titles both fall back to the same caption. It is read before any frame
        // runs, so the constructor must already have set it.
        EXPECT_STREQ(label->str, title && title[0] ? title : "No Artist");
        sec->frame = {0, 0, 128, 9};
        odj_add_subview(odj_root_view(), sec);
        frames(1);
        EXPECT_EQ(s->title_norm->frame.x, 1);
        EXPECT_EQ(s->divider->frame.w, -1);  // the divider never shows
    }
}

}  // namespace

// The assist panel: its static menu, its controls that go nowhere, and its place on the deck, built
// and kept but never current. On the deck the other panels are the fixture's stand-ins.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "oxeldj/ui/menu/odj_menu_header_view.h"
#include "oxeldj/ui/menu/odj_menu_item_view.h"
#include "oxeldj/ui/menu/odj_menu_section_view.h"
#include "oxeldj/ui/menu/odj_menu_view.h"
#include "oxeldj/ui/panel/odj_assist_panel.h"
#include "oxeldj/ui/toolkit/odj_label_view.h"
#include "panel_test_support.h"

namespace assist_panel_test {
namespace {

std::string label_text(const odj_view_t *label) {
    return label && label->state ? static_cast<const odj_label_state_t *>(label->state)->str : "";
}

class AssistPanel : public OdjPanelDeckTest {
protected:
    static odj_view_t *menu(odj_view_t *panel) { return odj_assist_panel_state(panel)->page.menu; }
    // The rows as the menu lists them: sections as [Title], rows by title.
    static std::vector<std::string> rows(odj_view_t *panel) {
        std::vector<std::string> out;
        for (odj_view_t *v = odj_menu_view_state(menu(panel))->scroll_view->subviews; v; v = v->next) {
            if (v->type == ODJ_VIEW_MENU_SECTION)
                out.push_back("[" + label_text(static_cast<odj_menu_section_view_state_t *>(v->state)->title_norm) +
                              "]");
            else if (const odj_menu_item_view_state_t *is = odj_menu_item_state(v))
                out.push_back(is->title);
        }
        return out;
    }
};

TEST_F(AssistPanel, ShowsItsStaticMenuAndLetsNoControlThrough) {
    start_deck();
    odj_view_t *panel = odj_new_assist_panel();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->map, ODJ_CONTROL_MAP_ASSIST_PANEL);
    EXPECT_EQ(odj_menu_header_state(odj_menu_view_state(menu(panel))->header_view)->back_style,
              ODJ_MENU_HEADER_BACK_STYLE_EXIT);
    panel->frame.y = 0;  // on the display, as if it were deployed
    odj_add_subview(odj_root_view(), panel);
    frames(2);
    const std::vector<std::string> want = {"[Voice Settings]", "Enabled",          "Routing",       "Rate",
                                           "[Hotkeys]",        "Toggle Recording", "Toggle Panels", "Screencap"};
    EXPECT_EQ(rows(panel), want);
    for (odj_view_t *v = odj_menu_view_state(menu(panel))->scroll_view->subviews; v; v = v->next)
        if (const odj_menu_item_view_state_t *is = odj_menu_item_state(v)) {
            EXPECT_EQ(is->layout, ODJ_MENU_ITEM_LAYOUT_BASIC_R) << is->title;
            EXPECT_EQ(v->handle_control_event, nullptr) << is->title << " has no action";
        }

    // With no event target the panel blocks every control and hands it to nobody, its menu included.
    for (const odj_control_id_t id : {ODJ_UI_CONTROL_JOG_ADJUST_0, ODJ_UI_CONTROL_NAV_RELEASE_0}) {
        odj_control_event_t event{};
        event.id = id;
        event.i_val = 3;
        odj_view_handle_control_event(panel, &event);
        EXPECT_TRUE(event.blocked) << id;
    }
    EXPECT_EQ(odj_menu_view_state(menu(panel))->scroll_filter.jog_force, 0.0f) << "the menu got no turn";
    EXPECT_FALSE(odj_menu_header_state(odj_menu_view_state(menu(panel))->header_view)->is_blinking)
        << "the menu got no back press";
}

// No control sequence brings the assist panel on: stepping never reaches it, and its own toggle
// deploys and retracts the current panel as the plain toggle does.
TEST_F(AssistPanel, OnTheDeckItIsNeverCurrentAndItsToggleActsAsThePlainOne) {
    start_deck({{ODJ_UI_PANEL_BUILDER_ASSIST, odj_new_assist_panel}});
    odj_view_t *assist = deck()->assist_panel;
    ASSERT_NE(odj_assist_panel_state(assist), nullptr);

    for (const odj_control_id_t toggle : {ODJ_UI_CONTROL_TOGGLE_PANEL, ODJ_UI_CONTROL_TOGGLE_ASSIST_PANEL}) {
        SCOPED_TRACE(toggle);
        EXPECT_TRUE(send(toggle).blocked);
        EXPECT_TRUE(deck()->deployed);
        EXPECT_EQ(deck()->current_panel, deck()->soundcard_panel);
        EXPECT_EQ(odj_active_control_map(), ODJ_CONTROL_MAP_SOUNDCARD_PANEL);
        frames(1);
        EXPECT_TRUE(send(toggle).blocked);
        EXPECT_FALSE(deck()->deployed);
        frames(1);
    }

    send(ODJ_UI_CONTROL_TOGGLE_ASSIST_PANEL);
    std::vector<odj_control_id_t> steps(5, ODJ_UI_CONTROL_NEXT_PANEL);
    steps.insert(steps.end(), 6, ODJ_UI_CONTROL_PREV_PANEL);
    for (const odj_control_id_t id : steps) {
        send(id);
        frames(3);
        EXPECT_NE(deck()->current_panel, assist);
        EXPECT_NE(odj_active_control_map(), ODJ_CONTROL_MAP_ASSIST_PANEL);
        EXPECT_FALSE(assist->is_visible);
    }
}

}  // namespace
}  // namespace assist_panel_test

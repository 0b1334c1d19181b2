// Fixtures of the settings pages' tests: the deck with the real settings panel deployed, the rows of
// a menu as a reader sees them, the texts a view shows, a row selected as the jog selects it, and the
// commands the page had the platform carry out.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "oxeldj/platform/odj_platform_pc.h"
#include "oxeldj/system/odj_settings.h"
#include "oxeldj/ui/menu/odj_menu_item_view.h"
#include "oxeldj/ui/menu/odj_menu_section_view.h"
#include "oxeldj/ui/menu/odj_menu_view.h"
#include "oxeldj/ui/panel/odj_settings_panel.h"
#include "oxeldj/ui/toolkit/odj_label_view.h"
#include "oxeldj/ui/toolkit/odj_ticker_view.h"
#include "panel_test_support.h"
#include "ui/menu_test_reading.h"

class SettingsPagesTest : public OdjPanelDeckTest {
protected:
    void SetUp() override {
        OdjPanelDeckTest::SetUp();
        ASSERT_EQ(odj_settings_init(), ODJ_ERROR_OKAY);
    }

    // The deck with the settings panel deployed and settled on the display.
    void deploy_settings() {
        start_deck({{ODJ_UI_PANEL_BUILDER_SETTINGS, odj_new_settings_panel}});
        ASSERT_EQ(deck()->settings_panel, odj_settings_panel());
        for (int i = 0; i < 3; ++i) send(ODJ_UI_CONTROL_NEXT_PANEL);
        send(ODJ_UI_CONTROL_TOGGLE_PANEL);
        ASSERT_TRUE(deck()->deployed);
        ASSERT_EQ(deck()->current_panel, odj_settings_panel());
        settle();
    }
    // Frames until nothing on the panel layer moves.
    void settle() {
        for (int i = 0; i < 400 && odj_test_view_moving(odj_panel_view()); ++i) frames(1);
        frames(2);
    }

    static odj_view_t *root_menu() { return odj_settings_panel_state(odj_settings_panel())->page.menu; }
    // What is in front on the settings panel: a page, a dialog or a browser (NULL: the root's menu).
    static odj_view_t *front() {
        odj_view_t *top = odj_settings_panel()->top_subview;
        return top && top->type != ODJ_VIEW_OVERLAY ? top : nullptr;
    }

    // Selects a row of a menu, as the jog does: the selection moves there and the jog is released.
    void select(odj_view_t *menu, const std::string &title) {
        odj_view_t *r = row(menu, title);
        ASSERT_NE(r, nullptr) << title;
        odj_menu_view_set_scroll_index(menu, odj_menu_item_state(r)->scroll_index);
        send(ODJ_UI_CONTROL_JOG_RELEASE_0);
        frames(2);
    }
    // Answers the dialog in front: its right-hand button (Okay) or its left-hand one.
    void answer(bool okay) {
        odj_view_t *dialog = front();
        ASSERT_TRUE(dialog && dialog->type == ODJ_VIEW_DIALOG) << "a dialog is in front";
        odj_view_t *menu = dialog->top_subview;
        odj_menu_view_set_scroll_index(menu, okay ? odj_menu_view_state(menu)->item_count - 1 : 0);
        send(ODJ_UI_CONTROL_JOG_RELEASE_0);
        frames(2);
    }

    static odj_view_t *row(odj_view_t *menu, const std::string &title) { return odj_test_menu_row(menu, title); }
    // The rows as a menu lists them: sections as [Title], rows by title.
    static std::vector<std::string> rows(odj_view_t *menu) { return odj_test_menu_rows(menu); }
    // The text of a label or a ticker; "" for another view.
    static std::string text_of(const odj_view_t *v) { return odj_test_text_of(v); }
    // Every text a view and its subviews show, in tree order.
    static std::vector<std::string> texts(const odj_view_t *view) { return odj_test_texts(view); }

    // The commands recorded since the root was made, without the blank a bare command ends with:
    // "sync", "reboot", ...
    static std::vector<std::string> commands() {
        std::vector<std::string> out = odj_platform_recorded_commands();
        for (std::string &line : out)
            while (!line.empty() && line.back() == ' ') line.pop_back();
        return out;
    }
};

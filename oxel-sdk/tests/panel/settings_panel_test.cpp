// The settings panel: the root that opens the settings pages and passes them every control, and the
// UI page: the refresh rate it shows, runs and stores, the library-menu switches, the brightness
// read-out, and the controls that close it. The root is the deck's settings panel; the other
// panels are the deck fixture's stand-ins.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "oxeldj/platform/odj_platform.h"
#include "oxeldj/system/odj_refresh.h"
#include "oxeldj/system/odj_settings.h"
#include "oxeldj/system/odj_sql.h"
#include "oxeldj/ui/menu/odj_menu_item_view.h"
#include "oxeldj/ui/menu/odj_menu_section_view.h"
#include "oxeldj/ui/menu/odj_menu_view.h"
#include "oxeldj/ui/panel/odj_settings_developer_panel.h"
#include "oxeldj/ui/panel/odj_settings_panel.h"
#include "oxeldj/ui/toolkit/odj_label_view.h"
#include "settings_pages_test_support.h"
#include "support/odj_alloc_hook.h"

namespace settings_panel_test {
namespace {

class SettingsPanel : public SettingsPagesTest {
protected:
    void TearDown() override {
        odj_panel_reset_for_test();
        SettingsPagesTest::TearDown();
    }
    static odj_settings_panel_state_t *root() { return odj_settings_panel_state(odj_settings_panel()); }
    // The page pushed on the root, if any.
    static odj_view_t *pushed_page() { return front(); }

    // Opens the UI page from the root and waits for it to settle.
    odj_view_t *open_ui_page() {
        select(root_menu(), "UI");
        settle();
        return pushed_page();
    }

    static odj_view_t *ui_menu(odj_view_t *page) { return odj_settings_ui_panel_state(page)->page.menu; }
    // What a data row of the UI page shows as its value, as drawn.
    static std::string value(odj_view_t *page, const std::string &title) {
        odj_view_t *r = row(ui_menu(page), title);
        EXPECT_NE(r, nullptr) << title;
        return r ? text_of(odj_menu_item_state(r)->data_view) : "";
    }
    static bool toggle_on(odj_view_t *page, const std::string &title) {
        odj_view_t *r = row(ui_menu(page), title);
        EXPECT_NE(r, nullptr) << title;
        return r && odj_menu_item_state(r)->data.b_val;
    }

    // A setting row taken away behind the settings' back, as a database from an older system lacks it.
    void delete_setting(int id) {
        sqlite3 *db = odj_sql_open(rooted("/media/internal/.system/settings.db").c_str());
        ASSERT_NE(db, nullptr);
        EXPECT_EQ(odj_sql_exec(("DELETE FROM Settings WHERE id=" + std::to_string(id)).c_str(), db), ODJ_SQL_OKAY);
        EXPECT_EQ(odj_sql_close(db), ODJ_SQL_OKAY);
    }
    static std::optional<int> stored(int id) {
        const odj_setting_ptr s(odj_setting_get(id));
        return s->valid ? std::optional<int>(s->i_val) : std::nullopt;
    }
};

// ---- the root ---------------------------------------------------------------------------------------

TEST_F(SettingsPanel, TheRootListsThePagesAndItsMenuTakesTheControlsWhileNoPageIsOpen) {
    deploy_settings();
    EXPECT_EQ(rows(root_menu()), (std::vector<std::string>{"UI", "System", "Developer"}));
    EXPECT_EQ(odj_settings_panel()->map, ODJ_CONTROL_MAP_SETTINGS_PANEL);
    EXPECT_EQ(root()->page.event_target, nullptr);
    // The menu's back action: the navigation button takes the deck in.
    EXPECT_TRUE(send(ODJ_UI_CONTROL_NAV_RELEASE_0).blocked);
    EXPECT_FALSE(deck()->deployed);
}

TEST_F(SettingsPanel, APushedPageTakesTheControlsUntilItsExitClearsTheTarget) {
    deploy_settings();
    testing::internal::CaptureStdout();
    odj_view_t *page = open_ui_page();
    EXPECT_NE(testing::internal::GetCapturedStdout().find("ui_btn\n"), std::string::npos);
    ASSERT_NE(page, nullptr);
    ASSERT_NE(odj_settings_ui_panel_state(page), nullptr);
    EXPECT_EQ(root()->page.event_target, page);
    EXPECT_NE(odj_settings_ui_panel_state(page)->page.exit_cb, nullptr);

    // The page, not the root's menu, gets the navigation button: the page closes, the deck stays.
    EXPECT_TRUE(send(ODJ_UI_CONTROL_NAV_RELEASE_0).blocked);
    EXPECT_TRUE(deck()->deployed);
    EXPECT_EQ(root()->page.event_target, nullptr);
    settle();
    EXPECT_EQ(pushed_page(), nullptr);

    // With the page gone the menu has the controls again.
    send(ODJ_UI_CONTROL_NAV_RELEASE_0);
    EXPECT_FALSE(deck()->deployed);
}

// A generation registers rows of its own in place of the root's; nothing registered is the usual
// root, and a registered row opens its page like the root's own.
TEST_F(SettingsPanel, RegisteredRowsReplaceTheRootsRows) {
    static const odj_settings_panel_row_t kRows[] = {
        {"Mine", "mine_btn", odj_new_settings_ui_panel},
        {"Other", nullptr, odj_new_settings_developer_panel},
    };
    odj_settings_panel_set_rows(kRows, 2);
    deploy_settings();
    EXPECT_EQ(rows(root_menu()), (std::vector<std::string>{"Mine", "Other"}));
    testing::internal::CaptureStdout();
    select(root_menu(), "Mine");
    settle();
    EXPECT_NE(testing::internal::GetCapturedStdout().find("mine_btn\n"), std::string::npos);
    EXPECT_NE(odj_settings_ui_panel_state(pushed_page()), nullptr);
    EXPECT_EQ(root()->page.event_target, pushed_page());
}

// Out of memory as the row is chosen: the page is not made.
TEST_F(SettingsPanel, ARowWhosePageCannotBeMadeDoesNothing) {
    if (!odj_test::kAllocHooked) GTEST_SKIP() << "allocations fail on purpose in the plain build only";
    deploy_settings();
    for (const char *title : {"System", "Developer"}) {
        SCOPED_TRACE(title);
        EXPECT_TRUE(odj_test::count_calls([&] { select(root_menu(), title); }, 1).failed);
        settle();
        EXPECT_EQ(pushed_page(), nullptr);
        EXPECT_EQ(root()->page.event_target, nullptr);
        EXPECT_TRUE(deck()->deployed);
    }
}

TEST_F(SettingsPanel, APagesFileBrowserOnAMissingFolderIsAnAlertTheApplicationOutlives) {
    deploy_settings();
    ASSERT_TRUE(std::filesystem::create_directories(odj_path("/media/internal/installers")));
    int marker = 0;
    odj_view_t *browser = odj_settings_panel_push_file_browser(
        "/media/internal/installers", ODJ_FILE_BROWSER_TYPE_SELECT_FILE, "Scan", nullptr, &marker);
    ASSERT_NE(browser, nullptr);
    EXPECT_EQ(odj_file_browser_view_state(browser)->data.ptr, &marker);
    EXPECT_TRUE(odj_file_browser_view_state(browser)->read_only);
    EXPECT_EQ(pushed_page(), browser);
    odj_settings_panel_pop_page();
    settle();

    // No folder: an alert says so, and closing it leaves the panel as it was.
    testing::internal::CaptureStdout();
    EXPECT_EQ(odj_settings_panel_push_file_browser("/media/internal/gone", ODJ_FILE_BROWSER_TYPE_SELECT_FILE, "Scan",
                                                   nullptr, nullptr),
              nullptr);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("Unable to open browser"), std::string::npos);
    settle();
    ASSERT_NE(pushed_page(), nullptr);
    EXPECT_NE(odj_dialog_view_state(pushed_page()), nullptr);
    send(ODJ_UI_CONTROL_JOG_RELEASE_0);
    settle();
    EXPECT_EQ(pushed_page(), nullptr);
    EXPECT_TRUE(deck()->deployed);
}

// ---- the UI page ------------------------------------------------------------------------------------

TEST_F(SettingsPanel, TheUiPageListsItsSectionsAndTheHotkeys) {
    deploy_settings();
    odj_view_t *page = open_ui_page();
    ASSERT_NE(page, nullptr);
    const std::vector<std::string> want = {
        "[Display]", "Bright/Contrast", "Refresh Rate", "[Library Menu]", "Hide Unplayable Songs",
        "Show BPM",  "Show Key",        "Show Camelot", "[Hotkeys]",      "Toggle Recording",
        "Screencap", "Force Quit",      "[Widgets]",    "Performance",    "Debug",
    };
    EXPECT_EQ(rows(ui_menu(page)), want);
}

// The earlier generation's UI page only names two settings, with nothing behind them.
TEST_F(SettingsPanel, TheEarlierUiPageListsScreenshotsAndTooltipsWithoutActions) {
    odj_set_sdk_generation(ODJ_SDK_GEN_EARLIER);
    deploy_settings();
    odj_view_t *page = open_ui_page();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(rows(ui_menu(page)), (std::vector<std::string>{"Screenshots", "Tooltips"}));
    for (const char *title : {"Screenshots", "Tooltips"})
        EXPECT_EQ(row(ui_menu(page), title)->handle_control_event, nullptr);
}

// The refresh rate a stored value starts at, names and runs at, and where selecting the row takes
// it. A value outside the four starts at 30 Hz while the row names it 115 Hz, as it names a
// missing row; selecting it stores 0 and keeps 30 Hz running. The row for 1 names 60 Hz while
// 62 Hz runs.
TEST_F(SettingsPanel, TheRefreshRowNamesTheRateThatRunsAndCyclesIt) {
    deploy_settings();
    constexpr int kUntouched = 10;  // the rate running when the row is selected
    struct refresh_case {
        std::optional<int> stored;  // none: no row
        int start_hz;               // what a start with that value runs at
        const char *row_before;
        std::optional<int> stored_after;
        int hz_after;
        const char *row_after;
        int next_start_hz;
    };
    const refresh_case cases[] = {
        {0, 115, "115 Hz", 1, 62, "60 Hz", 62},
        {1, 62, "60 Hz", 2, 30, "30 Hz", 30},
        {2, 30, "30 Hz", 3, 20, "20 Hz", 20},
        {3, 20, "20 Hz", 0, 115, "115 Hz", 115},
        {9, 30, "115 Hz", 0, 30, "115 Hz", 115},
        {-1, 30, "115 Hz", 0, 30, "115 Hz", 115},
        {std::nullopt, 115, "115 Hz", std::nullopt, kUntouched, "115 Hz", 115},  // nothing changes
    };
    for (const refresh_case &c : cases) {
        SCOPED_TRACE(c.stored ? "stored " + std::to_string(*c.stored) : std::string("missing"));
        if (c.stored) {
            ASSERT_EQ(odj_setting_set_int(ODJ_SETTING_REFRESH_RATE, *c.stored), ODJ_ERROR_OKAY);
        } else {
            delete_setting(ODJ_SETTING_REFRESH_RATE);
        }
        odj_ui_set_refresh_hz(kUntouched);
        ASSERT_EQ(odj_settings_init(), ODJ_ERROR_OKAY);
        EXPECT_EQ(odj_ui_get_refresh_hz(), c.start_hz);

        odj_view_t *page = open_ui_page();
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(value(page, "Refresh Rate"), c.row_before);
        odj_ui_set_refresh_hz(kUntouched);
        select(ui_menu(page), "Refresh Rate");
        EXPECT_EQ(stored(ODJ_SETTING_REFRESH_RATE), c.stored_after);
        EXPECT_EQ(odj_ui_get_refresh_hz(), c.hz_after);
        EXPECT_EQ(value(page, "Refresh Rate"), c.row_after);

        ASSERT_EQ(odj_settings_init(), ODJ_ERROR_OKAY);
        EXPECT_EQ(odj_ui_get_refresh_hz(), c.next_start_hz);
        send(ODJ_UI_CONTROL_NAV_RELEASE_0);
        settle();
        ASSERT_EQ(pushed_page(), nullptr);
    }
}

TEST_F(SettingsPanel, TheBrightnessRowShowsTheSettingOrDashes) {
    deploy_settings();
    struct brightness_case {
        std::optional<int> stored;
        const char *shown;
    };
    const brightness_case cases[] = {{std::nullopt, "---"}, {7, "7"}, {0, "0"}};
    for (const brightness_case &c : cases) {
        SCOPED_TRACE(c.shown);
        if (c.stored) {
            ASSERT_EQ(odj_setting_set_int(ODJ_SETTING_DISPLAY_BRIGHTNESS, *c.stored), ODJ_ERROR_OKAY);
        }
        odj_view_t *page = open_ui_page();
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(value(page, "Bright/Contrast"), c.shown);
        select(ui_menu(page), "Bright/Contrast");
        EXPECT_EQ(stored(ODJ_SETTING_DISPLAY_BRIGHTNESS), c.stored) << "selecting it changes nothing";
        send(ODJ_UI_CONTROL_NAV_RELEASE_0);
        settle();
    }
}

TEST_F(SettingsPanel, ALibrarySwitchIsOnOnlyWhenItsSettingIsStoredTrue) {
    ASSERT_EQ(odj_setting_set_bool(ODJ_SETTING_LIB_MENU_SHOW_BPM, true), ODJ_ERROR_OKAY);
    ASSERT_EQ(odj_setting_set_bool(ODJ_SETTING_LIB_MENU_SHOW_KEY, false), ODJ_ERROR_OKAY);
    ASSERT_EQ(odj_setting_set_int(ODJ_SETTING_LIB_MENU_SHOW_CAMELOT, 1), ODJ_ERROR_OKAY);  // b_val stays false
    delete_setting(ODJ_SETTING_LIB_MENU_HIDE_ERROR_SONGS);
    deploy_settings();
    odj_view_t *page = open_ui_page();
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(toggle_on(page, "Show BPM"));
    EXPECT_FALSE(toggle_on(page, "Show Key"));
    EXPECT_FALSE(toggle_on(page, "Show Camelot"));
    EXPECT_FALSE(toggle_on(page, "Hide Unplayable Songs")) << "a missing setting is off";
}

TEST_F(SettingsPanel, ShowKeySelectedTwiceRestoresItsSetting) {
    deploy_settings();
    for (const bool first : {false, true}) {
        SCOPED_TRACE(first);
        ASSERT_EQ(odj_setting_set_bool(ODJ_SETTING_LIB_MENU_SHOW_KEY, first), ODJ_ERROR_OKAY);
        odj_view_t *page = open_ui_page();
        ASSERT_NE(page, nullptr);
        select(ui_menu(page), "Show Key");
        EXPECT_EQ(odj_setting_ptr(odj_setting_get(ODJ_SETTING_LIB_MENU_SHOW_KEY))->b_val, !first);
        EXPECT_EQ(toggle_on(page, "Show Key"), !first) << "the page is rebuilt";
        select(ui_menu(page), "Show Key");
        EXPECT_EQ(odj_setting_ptr(odj_setting_get(ODJ_SETTING_LIB_MENU_SHOW_KEY))->b_val, first);
        EXPECT_EQ(toggle_on(page, "Show Key"), first);
        send(ODJ_UI_CONTROL_NAV_RELEASE_0);
        settle();
    }
}

// The navigation button closes the page; the jog's release closes it only on the back row, where
// nothing is selected, and otherwise selects.
TEST_F(SettingsPanel, TheUiPageClosesOnNavigationAndOnTheJogOnlyWithNothingSelected) {
    deploy_settings();
    struct close_case {
        odj_control_id_t id;
        int32_t selection;
        bool closes;
    };
    const close_case cases[] = {
        {ODJ_UI_CONTROL_NAV_RELEASE_0, 0, true},
        {ODJ_UI_CONTROL_JOG_RELEASE_0, -1, true},
        {ODJ_UI_CONTROL_JOG_RELEASE_0, 0, false},
    };
    for (const close_case &c : cases) {
        SCOPED_TRACE(std::to_string(c.id) + " at " + std::to_string(c.selection));
        odj_view_t *page = open_ui_page();
        ASSERT_NE(page, nullptr);
        odj_menu_view_set_scroll_index(ui_menu(page), c.selection);
        ASSERT_EQ(odj_menu_view_state(ui_menu(page))->scroll_index, c.selection);
        EXPECT_TRUE(send(c.id).blocked);
        settle();
        EXPECT_EQ(pushed_page() == nullptr, c.closes);
        EXPECT_EQ(root()->page.event_target == nullptr, c.closes);
        EXPECT_TRUE(deck()->deployed);
        if (!c.closes) {
            send(ODJ_UI_CONTROL_NAV_RELEASE_0);
            settle();
        }
    }
}

}  // namespace
}  // namespace settings_panel_test

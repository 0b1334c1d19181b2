// The Software page and an application's page: the music and utility applications listed, the
// package browser that the application outlives when the installers folder is missing, the launch
// and the launch-at-boot question.
#include "oxeldj/gen2/ui/odj_settings_software_panel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "gen2_pages_test_support.h"
#include "oxeldj/system/registry/odj_registry.h"
#include "oxeldj/ui/menu/odj_dialog_view.h"
#include "support/odj_test_package.h"

namespace settings_software_panel_test {
namespace {

using namespace odj_gen2;

// Walks the Software page and the application page through the real settings panel, starting from
// records written to the registry. Tests install their records first and then open the pages by
// choosing rows, as the page lists what the registry holds. Gestures that may end the process run
// inside a wrapper that reports the exit status. What a choice did is read back from the front
// view, the launch request or the registry.
class SoftwarePage : public Gen2PagesTest {
protected:
    // A registry record of `name` in `category`, written as the installer writes it.
    static void install_record(const std::string &name, const std::string &display, const std::string &category) {
        odj_install_t record = odj_test_install_record(name, "/usr/bin/" + name, category);
        std::snprintf(record.display_name, sizeof record.display_name, "%s", display.c_str());
        record.version = {2, 4, 1, 7, "Summer"};
        // The write reports 1 on success.
        ASSERT_EQ(odj_registry_write_install(&record), 1);
        odj_registry_reset_for_test();
    }
    // Deploys the panel and enters by the root menu's "Software" row, then returns the page in
    // front. A wrong page is only marked as a failure here, and the caller still gets it.
    odj_view_t *open_software() {
        deploy_settings();
        select(root_menu(), "Software");
        settle();
        EXPECT_NE(odj_settings_software_panel_state(front()), nullptr);
        return front();
    }
    // The row is found by display name, not registry name, so the record must be installed before
    // this call.
    odj_view_t *open_app(const std::string &display) {
        odj_view_t *software = open_software();
        select(odj_settings_software_panel_state(software)->page.menu, display);
        settle();
        EXPECT_NE(odj_settings_app_panel_state(front()), nullptr);
        return front();
    }
    // Used for both the Software page and the application page, so the state of each has to be
    // readable as the common panel state.
    static odj_view_t *menu_of(odj_view_t *page) {
        return static_cast<odj_settings_panel_state_t *>(page->state)->page.menu;
    }
    // Gives the status the gesture tried to exit with, or nothing when it returned normally.
    template <typename F>
    static std::optional<int> exit_status_of(F &&gesture) {
        return odj_test_exit_status_of(std::forward<F>(gesture));
    }
};

TEST_F(SoftwarePage, ListsOnlyMusicAndUtilityApplications) {
    install_record("oxel-dj", "DJ", "music");
    install_record("oxel-tool", "Tool", "util");
    install_record("oxel-game", "Game", "games");
    install_record("oxel-sys", "Sys", "system");
    odj_view_t *page = open_software();
    std::vector<std::string> listed = rows(menu_of(page));
    // Cutting off the first and last row below needs at least two rows, or the range would run
    // backwards.
    ASSERT_GE(listed.size(), 2u);
    EXPECT_EQ(listed.front(), "+ Install Apps");
    EXPECT_EQ(listed.back(), "VeltoOS");
    listed = std::vector<std::string>(listed.begin() + 1, listed.end() - 1);
    // Sorted so that the check does not depend on the order in which the registry lists its
    // records.
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(listed, (std::vector<std::string>{"DJ", "Tool"}));
}

// The installers folder is missing: the page says so and the application goes on.
TEST_F(SoftwarePage, AMissingInstallersFolderIsAnAlertNotAnExit) {
    odj_view_t *page = open_software();
    const std::optional<int> status = exit_status_of([&] {
        select(menu_of(page), "+ Install Apps");
        settle();
    });
    // No status means the application did not exit.
    EXPECT_EQ(status, std::nullopt);
    ASSERT_NE(front(), nullptr);
    EXPECT_EQ(front()->type, ODJ_VIEW_DIALOG);
    answer(true);
    settle();
    EXPECT_EQ(front(), page);
}

TEST_F(SoftwarePage, TheAppPageShowsItsVersionAndRemoveDoesNothing) {
    install_record("oxel-dj", "DJ", "music");
    odj_view_t *page = open_app("DJ");
    EXPECT_EQ(rows(menu_of(page)), (std::vector<std::string>{"DJ", "Version", "Remove", "Launch App at Startup"}));
    // The record's version {2, 4, 1, 7, "Summer"} shows as the name and the first three numbers;
    // the 7 is left out.
    EXPECT_STREQ(odj_menu_item_state(row(menu_of(page), "Version"))->data.c_val, "Summer  (2.4.1)");
    // With no handler on the row, choosing it below leaves the page in front.
    EXPECT_EQ(row(menu_of(page), "Remove")->handle_control_event, nullptr);
    select(menu_of(page), "Remove");
    settle();
    EXPECT_EQ(front(), page);
}

TEST_F(SoftwarePage, LaunchingHandsTheConsoleToTheApplicationWithTheLauncherAsFallback) {
    install_record("oxel-dj", "DJ", "music");
    // The fallback in the launch request is this record, so it is installed although the Software
    // page does not list system applications.
    install_record("oxel-config", "Config", "system");
    odj_view_t *page = open_app("DJ");
    EXPECT_EQ(exit_status_of([&] { select(menu_of(page), "DJ"); }), 0);
    const odj_launch_req_t *req = odj_registry_load_launch_req(ODJ_REGISTRY_NEW_LAUNCH_REQ);
    ASSERT_NE(req, nullptr);
    EXPECT_STREQ(req->app_install.registry_name, "oxel-dj");
    EXPECT_STREQ(req->fallback_install.registry_name, "oxel-config");
}

// Declined, the boot application stays as it was; confirmed, this one starts at boot.
TEST_F(SoftwarePage, LaunchAtStartupActsOnlyWhenConfirmed) {
    install_record("oxel-dj", "DJ", "music");
    odj_view_t *page = open_app("DJ");
    odj_install_t *install = static_cast<odj_install_t *>(odj_settings_app_panel_state(page)->data);
    // Starting from not set, the declined round can show that nothing changed.
    ASSERT_FALSE(odj_registry_install_is_normal_req(install));
    // Declining has to come first: a confirmed round sets the boot application, and a refusal
    // after it would not find the request unset.
    for (bool okay : {false, true}) {
        SCOPED_TRACE(okay);
        select(menu_of(page), "Launch App at Startup");
        settle();
        ASSERT_NE(odj_dialog_view_state(front()), nullptr);
        EXPECT_EQ(dialog_lines(odj_settings_panel()),
                  (std::vector<std::string>{"This app will launch at", "boot. Are you sure?"}));
        answer(okay);
        settle();
        EXPECT_EQ(front(), page);
        EXPECT_EQ(odj_registry_install_is_normal_req(install), okay);
        // The row's own switch has to agree with the registry after either answer.
        EXPECT_EQ(odj_menu_item_state(row(menu_of(page), "Launch App at Startup"))->data.b_val, okay);
    }
}

}  // namespace
}  // namespace settings_software_panel_test

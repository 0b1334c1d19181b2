// The apps menu and the application page: "Add/Update" and its browser (a missing installers
// folder is said so and the launcher goes on), the installed applications by category, the
// operating system's version, the launch request and the "Startup" question.
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "config_apps_menu.h"
#include "config_test_support.h"
#include "oxeldj/system/installer/odj_installer.h"
#include "oxeldj/ui/menu/odj_menu_header_view.h"

namespace config_apps_menu_test {
namespace {

namespace fs = std::filesystem;

class AppsMenu : public ConfigUiTest {
protected:
    // The apps menu, opened from the root menu as the performer opens it.
    odj_view_t *open_apps() {
        select(stack()->subviews, "Manage Apps");
        return stack_top();
    }
    // An application's page, opened from the apps menu.
    odj_view_t *open_app(const std::string &display) {
        select(open_apps(), display);
        return stack_top();
    }
    // The OS release record as the OS installer writes it.
    void os_record(const char *build_desc, const char *major, const char *minor, const char *hotfix) const {
        odj_os_sysreg_t record{};
        std::snprintf(record.version_build_desc, sizeof record.version_build_desc, "%s", build_desc);
        std::snprintf(record.version_major, sizeof record.version_major, "%s", major);
        std::snprintf(record.version_minor, sizeof record.version_minor, "%s", minor);
        std::snprintf(record.version_hotfix, sizeof record.version_hotfix, "%s", hotfix);
        write_file(ODJ_REGISTRY_OS_SYSREG, std::string(reinterpret_cast<const char *>(&record), sizeof record));
    }
    static const odj_launch_req_t *boot_request() { return odj_registry_load_launch_req(ODJ_REGISTRY_NORMAL_REQ); }
};

// ---- the apps menu --------------------------------------------------------------------------------------

TEST_F(AppsMenu, WithNothingInstalledOffersAddUpdateAndAnEmptyOsRow) {
    odj_view_t *apps = open_apps();
    EXPECT_EQ(rows(apps), (std::vector<std::string>{"Add/Update", "[Velto OS]", ""}));
    EXPECT_EQ(odj_menu_view_state(apps)->scroll_index, 0) << "the first row is selected";
    EXPECT_EQ(apps->frame.x + apps->frame.w, 128);
    EXPECT_EQ(apps->frame.w, 112);
    EXPECT_TRUE(shows(row(apps, "Add/Update"), "Install/Update"));
}

// "music" comes before "util", each in the order the registry gives; an application of any other
// category is not listed. The OS row reads the current release record.
TEST_F(AppsMenu, ListsTheInstalledApplicationsByCategoryAndTheOsVersion) {
    install_record("oxel-tool", "Tool", "util");
    install_record("oxel-dj", "DJ", "music");
    install_record("oxel-rec", "Recorder", "music");
    install_record("oxel-game", "Game", "games");
    os_record("Winter", "1", "2", "3");
    std::vector<std::string> want = {"Add/Update", "[music]"};
    for (odj_install_t *i = odj_registry_installs_for_category("music"); i; i = i->next)
        want.push_back(i->display_name);
    want.push_back("[util]");
    want.push_back("Tool");
    want.push_back("[Velto OS]");
    want.push_back("Winter  (1.2.3)");
    ASSERT_EQ(want.size(), 8u);
    EXPECT_EQ(rows(open_apps()), want);
}

TEST_F(AppsMenu, BackReturnsToTheRootMenu) {
    open_apps();
    send(ODJ_UI_CONTROL_NAV_RELEASE_0);
    EXPECT_EQ(stack_top(), stack()->subviews);
}

TEST_F(AppsMenu, AddUpdateBrowsesTheInstallersFolderAndCancelReturns) {
    write_file(std::string(ODJ_INSTALLER_PACKAGE_DIR) + "/app.pkg", "x");
    odj_view_t *apps = open_apps();
    testing::internal::CaptureStdout();
    select(apps, "Add/Update");
    EXPECT_NE(testing::internal::GetCapturedStdout().find("_add_update_btn\n"), std::string::npos);
    ASSERT_NE(browser(), nullptr);
    EXPECT_STREQ(browser()->path, ODJ_INSTALLER_PACKAGE_DIR);
    EXPECT_EQ(browser()->type, ODJ_FILE_BROWSER_TYPE_SELECT_FILE);
    EXPECT_EQ(rows(listing()), (std::vector<std::string>{"Back", "app.pkg"}));
    send(ODJ_UI_CONTROL_NAV_RELEASE_0);
    EXPECT_EQ(stack_top(), apps);
}

// No installers folder (no package was ever copied over): an alert, and the launcher goes on.
TEST_F(AppsMenu, AMissingInstallersFolderIsSaidAndTheLauncherGoesOn) {
    ASSERT_FALSE(fs::exists(rooted(ODJ_INSTALLER_PACKAGE_DIR)));
    odj_view_t *apps = open_apps();
    std::optional<int> status = exit_status_of([&] { select(apps, "Add/Update"); });
    EXPECT_EQ(status, std::nullopt) << "the launcher does not end";
    odj_view_t *alert = stack_top();
    ASSERT_TRUE(dialog_lines(alert).has_value());
    EXPECT_TRUE(shows(alert, "Unable to open browser"));
    status = exit_status_of([&] { answer(alert, true); });
    EXPECT_EQ(status, std::nullopt);
    EXPECT_EQ(stack_top(), apps);
}

// ---- the application page --------------------------------------------------------------------------------

TEST_F(AppsMenu, TheApplicationPageShowsItsVersionAndRows) {
    install_record("oxel-dj", "DJ", "music", {2, 4, 6, 1, "Spring"});
    testing::internal::CaptureStdout();
    odj_view_t *page = open_app("DJ");
    EXPECT_NE(testing::internal::GetCapturedStdout().find("_cfg_apps_view_hmi_event: "), std::string::npos);
    EXPECT_EQ(rows(page), (std::vector<std::string>{"DJ", "Remove", "Startup"}));
    EXPECT_STREQ(odj_menu_item_state(row(page, "DJ"))->data.c_val, "launch");
    EXPECT_TRUE(shows(page, "Spring  (2.4.6)"));
    EXPECT_EQ(odj_menu_view_state(page)->scroll_index, 0);
    EXPECT_STREQ(odj_menu_header_state(odj_menu_view_state(page)->header_view)->name, "APPS > DJ");
    EXPECT_FALSE(odj_menu_item_state(row(page, "Startup"))->data.b_val);

    select(page, "Remove");
    EXPECT_EQ(stack_top(), page) << "Remove does nothing";
    EXPECT_TRUE(odj_registry_install_for_name("oxel-dj"));
    send(ODJ_UI_CONTROL_NAV_RELEASE_0);
    EXPECT_EQ(rows(stack_top()).front(), "Add/Update") << "back returns to the apps menu";
}

// The request names the application whole, with the launcher's record to fall back on; the fields
// that are the launcher's own are zero.
TEST_F(AppsMenu, LaunchingCommitsTheRequestAndEnds) {
    install_record("oxel-dj", "DJ", "music", {2, 4, 6, 1, "Spring"});
    install_record("oxel-config", "Config", "util");
    odj_view_t *page = open_app("DJ");
    EXPECT_EQ(exit_status_of([&] { select(page, "DJ"); }), 0);
    const std::string bytes = read_file(ODJ_REGISTRY_NEW_LAUNCH_REQ);
    ASSERT_EQ(bytes.size(), ODJ_LAUNCH_REQ_RECORD_SIZE);
    odj_launch_req_t req;
    std::memcpy(&req, bytes.data(), sizeof req);
    const odj_install_t *app = odj_registry_install_for_name("oxel-dj");
    const odj_install_t *config = odj_registry_install_for_name("oxel-config");
    ASSERT_TRUE(app && config);
    EXPECT_EQ(std::memcmp(&req.app_install, app, offsetof(odj_install_t, next)), 0);
    EXPECT_EQ(std::memcmp(&req.fallback_install, config, offsetof(odj_install_t, next)), 0);
    EXPECT_EQ(req.health, 0);
    EXPECT_EQ(req.crash_count, 0);
    EXPECT_EQ(req.launch_timestamp, 0u);
}

// "Startup" asks on the root view; confirmed, the boot request names the application and the toggle
// shows on; cancelled, nothing changes. Either answer closes the question.
TEST_F(AppsMenu, StartupAsksAndOnlyConfirmedMakesTheApplicationTheBootOne) {
    install_record("oxel-dj", "DJ", "music");
    for (const bool okay : {false, true}) {
        SCOPED_TRACE(okay ? "confirmed" : "cancelled");
        odj_view_t *page = stack_top() == stack()->subviews ? open_app("DJ") : stack_top();
        select(page, "Startup");
        odj_view_t *question = root_top();
        EXPECT_EQ(dialog_lines(question), (std::vector<std::string>{"This app will launch at", "boot. Are you sure?"}));
        testing::internal::CaptureStdout();
        answer(question, okay);
        EXPECT_NE(testing::internal::GetCapturedStdout().find("_handle_startup_dialog_exit\n"), std::string::npos);
        EXPECT_NE(root_top(), question) << "the question is closed";
        EXPECT_EQ(stack_top(), page);
        EXPECT_EQ(odj_menu_item_state(row(page, "Startup"))->data.b_val, okay);
        const odj_launch_req_t *boot = boot_request();
        EXPECT_EQ(boot != nullptr, okay);
        if (boot) {
            EXPECT_STREQ(boot->app_install.registry_name, "oxel-dj");
        }
    }
}

// Over another boot application the request's application is replaced; its fallback stays.
TEST_F(AppsMenu, StartupOverAnotherBootApplicationKeepsItsFallback) {
    install_record("oxel-dj", "DJ", "music");
    install_record("oxel-tool", "Tool", "util");
    install_record("oxel-config", "Config", "util");
    odj_launch_req_t *before = odj_registry_create_launch_req("oxel-tool", "oxel-config");
    ASSERT_NE(before, nullptr);
    ASSERT_EQ(odj_registry_write_launch_req(ODJ_REGISTRY_NORMAL_REQ, before), 1);
    odj_view_t *page = open_app("DJ");
    EXPECT_FALSE(odj_menu_item_state(row(page, "Startup"))->data.b_val);
    select(page, "Startup");
    answer(root_top(), true);
    const odj_launch_req_t *boot = boot_request();
    ASSERT_NE(boot, nullptr);
    EXPECT_STREQ(boot->app_install.registry_name, "oxel-dj");
    EXPECT_STREQ(boot->fallback_install.registry_name, "oxel-config");
}

}  // namespace
}  // namespace config_apps_menu_test

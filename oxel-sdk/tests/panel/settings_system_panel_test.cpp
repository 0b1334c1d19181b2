// The System page of the settings panel: its rows, the reboot, the USB mode the console starts in,
// the reset page pushed on it, and the "+ Install Apps" browser: a missing installers folder, a
// cancel, a file that is no package and a package, which brings up its installer page.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "oxeldj/system/installer/odj_installer.h"
#include "oxeldj/system/registry/odj_registry.h"
#include "oxeldj/ui/panel/odj_settings_installer_panel.h"
#include "oxeldj/ui/panel/odj_settings_reset_panel.h"
#include "oxeldj/ui/panel/odj_settings_system_panel.h"
#include "oxeldj/ui/screen/odj_file_browser_view.h"
#include "settings_pages_test_support.h"
#include "support/odj_test_package.h"

namespace settings_system_panel_test {
namespace {

const std::string kInstallers = ODJ_INSTALLER_PACKAGE_DIR;

class SystemPage : public SettingsPagesTest {
protected:
    void SetUp() override {
        SettingsPagesTest::SetUp();
        odj_registry_reset_for_test();
    }
    void TearDown() override {
        odj_registry_reset_for_test();
        SettingsPagesTest::TearDown();
    }

    // The settings panel deployed and the System page opened from its row.
    odj_view_t *open_system_page() {
        deploy_settings();
        select(root_menu(), "System");
        settle();
        odj_view_t *page = front();
        return odj_settings_system_panel_state(page) ? page : nullptr;
    }
    static odj_view_t *menu_of(odj_view_t *page) { return odj_settings_system_panel_state(page)->page.menu; }
    static std::string boot_mode_shown(odj_view_t *page) {
        odj_view_t *r = row(menu_of(page), "Boot Mode");
        EXPECT_NE(r, nullptr);
        return r ? odj_menu_item_state(r)->data.c_val : "";
    }
    static int stored_boot_mode() {
        const odj_setting_ptr s(odj_setting_get(ODJ_SETTING_USB_INIT_OPTION));
        return s && s->valid ? s->i_val : -1;
    }

    // The browser in front, and the menu of the folder it shows.
    static odj_view_t *browser() {
        odj_view_t *b = front();
        return odj_file_browser_view_state(b) ? b : nullptr;
    }
    static odj_view_t *listing(odj_view_t *b) { return odj_file_browser_view_state(b)->menu_container->top_subview; }
    // The "+ Install Apps" browser opened from the page, settled.
    odj_view_t *open_package_browser(odj_view_t *page) {
        select(menu_of(page), "+ Install Apps");
        settle();
        return browser();
    }

    void write_package(const std::string &name) const {
        const odj_test_package package = odj_test_package_of("app", "/usr/bin/app", {{"app", "binary"}});
        ASSERT_TRUE(odj_test_package_write(rooted(kInstallers + "/" + name), odj_test_package_bytes(package)));
    }
};

TEST_F(SystemPage, TheSystemRowOpensThePageWithItsSections) {
    odj_view_t *page = open_system_page();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(odj_settings_panel_state(odj_settings_panel())->page.event_target, page);
    EXPECT_EQ(page->map, ODJ_CONTROL_MAP_SETTINGS_PANEL);
    const std::vector<std::string> want = {
        "[System]", "Reboot", "Factory Reset", "[USB]", "Boot Mode", "[Software]", "+ Install Apps", "VeltoOS",
    };
    EXPECT_EQ(rows(menu_of(page)), want);
    // The navigation button goes back to the settings root.
    send(ODJ_UI_CONTROL_NAV_RELEASE_0);
    settle();
    EXPECT_EQ(front(), nullptr);
    EXPECT_EQ(odj_settings_panel_state(odj_settings_panel())->page.event_target, nullptr);
}

TEST_F(SystemPage, RebootFlushesTheFileSystemsThenRestarts) {
    odj_view_t *page = open_system_page();
    ASSERT_NE(page, nullptr);
    const size_t before = commands().size();
    select(menu_of(page), "Reboot");
    const std::vector<std::string> after = commands();
    EXPECT_EQ(std::vector<std::string>(after.begin() + long(std::min(before, after.size())), after.end()),
              (std::vector<std::string>{"sync", "reboot"}));
}

// Selecting the row moves the stored mode along Offline, Host, Gadget, Retain and back to Offline;
// a value outside the four shows nothing and stays.
TEST_F(SystemPage, BootModeCyclesTheFourModesAndLeavesAnotherValue) {
    struct boot_mode_case {
        int stored;
        const char *shown;
        int stored_after;
        const char *shown_after;
    };
    const boot_mode_case cases[] = {
        {ODJ_SETTING_USB_INIT_OFFLINE, "Offline", ODJ_SETTING_USB_INIT_HOST, "Host"},
        {ODJ_SETTING_USB_INIT_HOST, "Host", ODJ_SETTING_USB_INIT_GADGET, "Gadget"},
        {ODJ_SETTING_USB_INIT_GADGET, "Gadget", ODJ_SETTING_USB_INIT_PREVIOUS, "Retain"},
        {ODJ_SETTING_USB_INIT_PREVIOUS, "Retain", ODJ_SETTING_USB_INIT_OFFLINE, "Offline"},
        {7, "", 7, ""},
        {-1, "", -1, ""},
    };
    odj_view_t *page = open_system_page();
    ASSERT_NE(page, nullptr);
    for (const boot_mode_case &c : cases) {
        SCOPED_TRACE(c.stored);
        ASSERT_EQ(odj_setting_set_int(ODJ_SETTING_USB_INIT_OPTION, c.stored), ODJ_ERROR_OKAY);
        odj_settings_system_panel_state(page)->page.needs_layout_update = true;
        frames(2);
        EXPECT_EQ(boot_mode_shown(page), c.shown);
        select(menu_of(page), "Boot Mode");
        EXPECT_EQ(stored_boot_mode(), c.stored_after);
        EXPECT_EQ(boot_mode_shown(page), c.shown_after) << "the page is rebuilt";
    }
}

TEST_F(SystemPage, FactoryResetPushesTheResetPageOnTheSystemPage) {
    odj_view_t *page = open_system_page();
    ASSERT_NE(page, nullptr);
    select(menu_of(page), "Factory Reset");
    settle();
    EXPECT_EQ(front(), page) << "the reset page is the System page's, not the root's";
    ASSERT_NE(odj_settings_reset_panel_state(page->top_subview), nullptr);
    // Every event goes to the page on top: the jog moves its selection, not the System page's.
    const odj_menu_view_state_t *reset_menu =
        odj_menu_view_state(odj_settings_reset_panel_state(page->top_subview)->menu);
    const odj_menu_view_state_t *system_menu = odj_menu_view_state(menu_of(page));
    const int32_t reset_row = reset_menu->scroll_index, system_row = system_menu->scroll_index;
    send(ODJ_UI_CONTROL_JOG_ADJUST_0, 8);
    settle();
    EXPECT_GT(reset_menu->scroll_index, reset_row);
    EXPECT_EQ(system_menu->scroll_index, system_row);
}

// Whatever the OS page row opens is pushed on the System page and takes its events; the System page
// stays the settings panel's page.
TEST_F(SystemPage, TheOsRowPushesItsPageOnTheSystemPage) {
    odj_view_t *page = open_system_page();
    ASSERT_NE(page, nullptr);
    select(menu_of(page), "VeltoOS");
    settle();
    EXPECT_EQ(front(), page);
    odj_view_t *target = odj_settings_system_panel_state(page)->page.event_target;
    if (target)
        EXPECT_EQ(page->top_subview, target);
    else
        EXPECT_EQ(page->top_subview, menu_of(page)) << "without an OS page the row does nothing";
}

// A console whose storage lacks the installers folder is told so, and the application goes on:
// the exit hook would throw.
TEST_F(SystemPage, AMissingInstallersFolderShowsAnAlertAndTheApplicationGoesOn) {
    odj_view_t *page = open_system_page();
    ASSERT_NE(page, nullptr);
    testing::internal::CaptureStdout();
    bool exited = false;
    try {
        open_package_browser(page);
    } catch (const OdjExitCalled &) {
        exited = true;
    }
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_FALSE(exited) << printed;
    EXPECT_NE(printed.find("_add_update_btn\n"), std::string::npos);
    odj_view_t *alert = front();
    ASSERT_NE(alert, nullptr);
    ASSERT_EQ(alert->type, ODJ_VIEW_DIALOG);
    const std::vector<std::string> shown = texts(alert);
    EXPECT_NE(std::find(shown.begin(), shown.end(), "Unable to open browser"), shown.end());
    answer(true);
    settle();
    EXPECT_EQ(front(), page) << "the alert's Okay returns to the System page";
}

TEST_F(SystemPage, ThePackageBrowserListsTheInstallersFolderAndCancelReturns) {
    write_package("app.pkg");
    odj_view_t *page = open_system_page();
    ASSERT_NE(page, nullptr);
    odj_view_t *b = open_package_browser(page);
    ASSERT_NE(b, nullptr);
    const odj_file_browser_view_state_t *bs = odj_file_browser_view_state(b);
    EXPECT_EQ(std::string(bs->path), kInstallers);
    EXPECT_EQ(bs->type, ODJ_FILE_BROWSER_TYPE_SELECT_FILE);
    EXPECT_TRUE(bs->read_only);
    EXPECT_TRUE(bs->allow_nav);
    EXPECT_EQ(rows(listing(b)), (std::vector<std::string>{"Back", "app.pkg"}));
    send(ODJ_UI_CONTROL_NAV_RELEASE_0);
    settle();
    EXPECT_EQ(front(), page);
    EXPECT_EQ(odj_settings_panel_state(odj_settings_panel())->page.event_target, page);
}

// Neither a file that is no package nor a package cut short brings up a page: the browser stays
// for another choice.
TEST_F(SystemPage, AFileThatIsNotAPackageKeepsTheBrowser) {
    write_file(kInstallers + "/notes.txt", "not a package");
    odj_test_package cut = odj_test_package_of("app", "/usr/bin/app", {{"app", "binary"}});
    cut.truncate_to = ODJ_PACKAGE_MIN_SIZE + 10;
    ASSERT_TRUE(odj_test_package_write(rooted(kInstallers + "/cut.pkg"), odj_test_package_bytes(cut)));
    odj_view_t *page = open_system_page();
    ASSERT_NE(page, nullptr);
    odj_view_t *b = open_package_browser(page);
    ASSERT_NE(b, nullptr);
    for (const char *name : {"notes.txt", "cut.pkg"}) {
        SCOPED_TRACE(name);
        testing::internal::CaptureStdout();
        select(listing(b), name);
        settle();
        EXPECT_NE(testing::internal::GetCapturedStdout().find("Alert for invalid installer\n"), std::string::npos);
        EXPECT_EQ(front(), b);
    }
}

TEST_F(SystemPage, APackageReplacesTheBrowserWithItsInstallerPage) {
    write_package("app.pkg");
    std::filesystem::create_directories(rooted("/usr/bin"));
    std::filesystem::create_directories(rooted(ODJ_INSTALLER_STAGING_DIR));
    odj_view_t *page = open_system_page();
    ASSERT_NE(page, nullptr);
    odj_view_t *b = open_package_browser(page);
    ASSERT_NE(b, nullptr);
    select(listing(b), "app.pkg");
    settle();
    odj_view_t *installer = front();
    ASSERT_NE(odj_settings_installer_panel_state(installer), nullptr);
    EXPECT_EQ(installer->prev, page) << "the browser is gone from between them";
    // Its back returns to the System page.
    send(ODJ_UI_CONTROL_NAV_RELEASE_0);
    settle();
    EXPECT_EQ(front(), page);
}

}  // namespace
}  // namespace settings_system_panel_test

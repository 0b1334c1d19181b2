// The installer page: a package picked in the "Add/Update" browser, shown with its version, size and
// files (and the installed version beside it); confirmed, the install request written whole, a
// launch request for oxel-install committed and the launcher ended. A file that is no package, or
// whose path the request cannot hold, leaves the browser up; a request that cannot be written only
// closes the question.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "config_installer_view.h"
#include "config_test_support.h"
#include "installer/hand_over_expect.h"
#include "oxeldj/system/installer/odj_installer.h"
#include "oxeldj/ui/menu/odj_menu_header_view.h"
#include "oxeldj/ui/menu/odj_menu_view.h"

namespace config_installer_view_test {
namespace {

namespace fs = std::filesystem;

const std::string kInstallers = ODJ_INSTALLER_PACKAGE_DIR;

class InstallerPage : public ConfigUiTest {
protected:
    void SetUp() override {
        ConfigUiTest::SetUp();
        // The system partition the space check reads, the staging folder the manifest goes to, and
        // the folder of the install request.
        for (const char *dir : {"/usr/bin", ODJ_INSTALLER_STAGING_DIR, "/etc/oxel-sdk"})
            fs::create_directories(rooted(dir));
    }

    // A package of "App" version 1.2.3 ("1.2.3 beta") with the files given.
    static odj_test_package app(std::vector<odj_test_package_file> files) {
        odj_test_package package = odj_test_package_of("app", "/usr/bin/app", std::move(files));
        std::snprintf(package.install.display_name, sizeof package.install.display_name, "App");
        package.install.version = {1, 2, 3, 45, "1.2.3 beta"};
        return package;
    }
    void write_package(const std::string &path, const odj_test_package &package) const {
        ASSERT_TRUE(odj_test_package_write(rooted(path), odj_test_package_bytes(package)));
    }
    // The "Add/Update" browser, opened from the apps menu.
    void open_browser() {
        select(stack()->subviews, "Manage Apps");
        select(stack_top(), "Add/Update");
        ASSERT_NE(browser(), nullptr);
    }
    // The package at `path` (below the installers folder) chosen in the browser: what is in front
    // afterwards.
    odj_view_t *pick(const std::string &path) {
        open_browser();
        const std::string rel = fs::path(path).lexically_relative(kInstallers).string();
        for (const auto &part : fs::path(rel)) choose(part.string());
        return stack_top();
    }
    static odj_view_t *menu_of(odj_view_t *page) { return page->subviews; }
    // The launcher's two applications, as a console has them.
    static void install_launcher_apps() {
        install_record("oxel-install", "Installer", "util");
        install_record("oxel-config", "Config", "util");
    }
    // Chooses the install row and answers the question: the status the launcher ended with, or
    // nothing when it went on.
    std::optional<int> confirm_install(odj_view_t *page, bool okay) {
        select(menu_of(page), "App");
        odj_view_t *question = stack_top();
        EXPECT_EQ(dialog_lines(question), (std::vector<std::string>{"This will install v. 1.2.3", "of the App app."}));
        return exit_status_of([&] { answer(question, okay); });
    }
    bool launch_requested() const { return fs::exists(rooted(ODJ_REGISTRY_NEW_LAUNCH_REQ)); }
};

TEST_F(InstallerPage, APackageReplacesTheBrowserWithItsPage) {
    write_package(kInstallers + "/app.pkg", app({{"bin/app", "binary"}, {"res/b.png", "png"}}));
    odj_view_t *page = pick(kInstallers + "/app.pkg");
    ASSERT_EQ(browser(), nullptr) << "the browser is gone";
    EXPECT_EQ(page->map, ODJ_CONTROL_MAP_MENU_BASE);
    EXPECT_EQ(page->type, ODJ_VIEW_MODAL);
    const odj_menu_header_view_state_t *header = odj_menu_header_state(odj_menu_view_state(menu_of(page))->header_view);
    ASSERT_NE(header, nullptr);
    EXPECT_STREQ(header->name, "Install") << "headed Install over the package's name";
    EXPECT_STREQ(header->title, "App");
    EXPECT_EQ(rows(menu_of(page)),
              (std::vector<std::string>{"App", "[2 files 0.0kB]", "/usr/bin/app/bin/app", "/usr/bin/app/res/b.png"}))
        << "no Version Info for an application not installed";
    EXPECT_STREQ(odj_menu_item_state(row(menu_of(page), "App"))->data.c_val, "install");
    EXPECT_TRUE(shows(page, "1.2.3 beta  (1.2.3)"));
    ASSERT_NE(ui_state->installer, nullptr);
    EXPECT_STREQ(ui_state->installer_path, (kInstallers + "/app.pkg").c_str());
    send(ODJ_UI_CONTROL_NAV_RELEASE_0);
    EXPECT_EQ(rows(stack_top()).front(), "Add/Update") << "its back returns to the apps menu";
}

// The size in the section title: the blob area in kilobytes, in megabytes once above a thousand.
TEST_F(InstallerPage, TheSectionTitleGivesTheSizeInKilobytesOrMegabytes) {
    const struct {
        size_t bytes;
        const char *title;
    } cases[] = {
        {2'500'000, "[1 files 2.5MB]"},
        {999'000, "[1 files 999.0kB]"},
        {1'000'000, "[1 files 1000.0kB]"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.bytes);
        const std::string path = kInstallers + "/app" + std::to_string(c.bytes) + ".pkg";
        write_package(path, app({{"app", std::string(c.bytes, 'x')}}));
        odj_view_t *page = pick(path);
        ASSERT_EQ(browser(), nullptr);
        const std::vector<std::string> shown = rows(menu_of(page));
        ASSERT_GE(shown.size(), 2u);
        EXPECT_EQ(shown[1], c.title);
        send(ODJ_UI_CONTROL_NAV_RELEASE_0);
        send(ODJ_UI_CONTROL_NAV_RELEASE_0);
        ASSERT_EQ(stack_top(), stack()->subviews) << "back at the root menu";
    }
}

TEST_F(InstallerPage, AnInstalledApplicationShowsBothVersions) {
    install_record("app", "App", "util", {0, 9, 1, 1, "0.9 stable"});
    write_package(kInstallers + "/app.pkg", app({{"app", "binary"}}));
    odj_view_t *page = pick(kInstallers + "/app.pkg");
    EXPECT_EQ(rows(menu_of(page)), (std::vector<std::string>{"App", "[1 files 0.0kB]", "/usr/bin/app/app",
                                                             "[Version Info]", "Current", "Installer"}));
    EXPECT_STREQ(odj_menu_item_state(row(menu_of(page), "Current"))->data.c_val, "0.9 stable  (0.9.1)");
    EXPECT_STREQ(odj_menu_item_state(row(menu_of(page), "Installer"))->data.c_val, "1.2.3 beta  (1.2.3)");
}

// A file too short to be a package, and a package whose path takes the whole request or more: an
// alert, and the browser stays for another choice.
TEST_F(InstallerPage, AFileTheRequestCannotNameLeavesTheBrowserUp) {
    std::string deep = kInstallers;
    while (deep.size() + std::string("/app.pkg").size() < ODJ_INSTALL_REQ_SIZE) deep += "/" + std::string(60, 'd');
    odj_test_package short_package = app({{"app", "binary"}});
    short_package.truncate_to = 10'000;
    const struct {
        const char *what;
        std::string path;
        odj_test_package package;
    } cases[] = {
        {"10,000 bytes", kInstallers + "/short.pkg", short_package},
        {"a path of 512 bytes or more", deep + "/app.pkg", app({{"app", "binary"}})},
    };
    install_launcher_apps();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        write_package(c.path, c.package);
        testing::internal::CaptureStdout();
        odj_view_t *front = pick(c.path);
        EXPECT_NE(testing::internal::GetCapturedStdout().find("Alert for invalid installer\n"), std::string::npos);
        EXPECT_EQ(odj_file_browser_view_state(front), browser()) << "the browser stays";
        ASSERT_NE(browser(), nullptr);
        EXPECT_EQ(ui_state->installer, nullptr);
        EXPECT_FALSE(fs::exists(rooted(ODJ_INSTALL_REQ)));
        while (stack_top() != stack()->subviews) send(ODJ_UI_CONTROL_NAV_RELEASE_0);
    }
}

// The request holds the package's path, a NUL and zeros, 512 bytes in all; the launcher is asked
// for oxel-install with oxel-config to fall back on; then the launcher ends with status 0.
TEST_F(InstallerPage, ConfirmingHandsThePackageToTheInstallerAndEnds) {
    install_launcher_apps();
    write_package(kInstallers + "/app.pkg", app({{"app", "binary"}}));
    odj_view_t *page = pick(kInstallers + "/app.pkg");
    testing::internal::CaptureStdout();
    EXPECT_EQ(confirm_install(page, true), 0);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("launch installer\n"), std::string::npos);
    odj_test_expect_handed_over(kInstallers + "/app.pkg");
}

// Cancel, and a request that cannot be written (a folder in its place), only close the question:
// no request, no launch, and the launcher goes on.
TEST_F(InstallerPage, CancelOrAnUnwritableRequestOnlyClosesTheQuestion) {
    install_launcher_apps();
    write_package(kInstallers + "/app.pkg", app({{"app", "binary"}}));
    for (const bool blocked : {false, true}) {
        SCOPED_TRACE(blocked ? "request blocked" : "cancelled");
        if (blocked) fs::create_directories(rooted(ODJ_INSTALL_REQ));
        odj_view_t *page = pick(kInstallers + "/app.pkg");
        EXPECT_EQ(confirm_install(page, blocked), std::nullopt) << "the launcher goes on";
        EXPECT_EQ(stack_top(), page) << "the question is closed";
        EXPECT_FALSE(fs::is_regular_file(rooted(ODJ_INSTALL_REQ)));
        EXPECT_FALSE(launch_requested());
        while (stack_top() != stack()->subviews) send(ODJ_UI_CONTROL_NAV_RELEASE_0);
    }
}

}  // namespace
}  // namespace config_installer_view_test

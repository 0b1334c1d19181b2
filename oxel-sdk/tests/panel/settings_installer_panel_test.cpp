// The installer page: a package shown with its version, files and size, and the installed version
// beside it when there is one; confirmed, the install request written whole, a launch request for
// oxel-install (oxel-config the fallback) committed and the application ended with status 0; a
// request that cannot be written, or a package path that does not fit it, ends nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "installer/hand_over_expect.h"
#include "oxeldj/system/installer/odj_installer.h"
#include "oxeldj/system/registry/odj_registry.h"
#include "oxeldj/ui/panel/odj_settings_installer_panel.h"
#include "settings_pages_test_support.h"
#include "support/odj_test_package.h"

namespace settings_installer_panel_test {
namespace {

const std::string kPackage = std::string(ODJ_INSTALLER_PACKAGE_DIR) + "/app.pkg";

class InstallerPage : public SettingsPagesTest {
protected:
    void SetUp() override {
        SettingsPagesTest::SetUp();
        odj_registry_reset_for_test();
        // The system partition the space check reads, the staging folder the manifest goes to, and
        // the folder of the install request.
        for (const char *dir : {"/usr/bin", ODJ_INSTALLER_STAGING_DIR, "/etc/oxel-sdk"})
            std::filesystem::create_directories(rooted(dir));
    }
    void TearDown() override {
        odj_registry_reset_for_test();
        SettingsPagesTest::TearDown();
    }

    // A package of "App" version 1.2.3 ("1.2.3 beta") with the files given.
    static odj_test_package app(std::vector<odj_test_package_file> files) {
        odj_test_package package = odj_test_package_of("app", "/usr/bin/app", std::move(files));
        std::snprintf(package.install.display_name, sizeof package.install.display_name, "App");
        package.install.version = {1, 2, 3, 45, "1.2.3 beta"};
        return package;
    }
    // The package written at `path` and its page put on the deployed settings panel, settled.
    odj_view_t *open_page(const odj_test_package &package, const std::string &path = kPackage) {
        EXPECT_TRUE(odj_test_package_write(rooted(path), odj_test_package_bytes(package)));
        odj_installer_t *installer = odj_installer_for_filepath(path.c_str());
        EXPECT_TRUE(installer && installer->valid) << path;
        if (!installer || !installer->valid) {
            odj_installer_free(installer);
            return nullptr;
        }
        odj_view_t *page = odj_new_settings_installer_panel(nullptr, installer);
        if (page) odj_push_subview(odj_settings_panel(), page, true);
        settle();
        return page;
    }
    static odj_view_t *menu_of(odj_view_t *page) { return page->subviews; }

    // Installs a record of the application `name` in the registry.
    static void install_record(const char *name, const char *version_text, int major, int minor, int hotfix) {
        odj_install_t record = odj_test_install_record(name, std::string("/usr/bin/") + name);
        record.version = {major, minor, hotfix, 1, {}};
        std::snprintf(record.version.desc, sizeof record.version.desc, "%s", version_text);
        ASSERT_EQ(odj_registry_write_install(&record), 1);
        odj_registry_reset_for_test();
    }
    // The launcher's two applications, as a console has them.
    static void install_launcher_apps() {
        install_record("oxel-install", "1.0.0", 1, 0, 0);
        install_record("oxel-config", "1.0.0", 1, 0, 0);
    }

    // Selects the install item and answers the question: true when the application ended with
    // status 0, false when it went on (any other status fails the test).
    bool confirm_install(odj_view_t *page, bool okay = true) {
        select(menu_of(page), "App");
        settle();
        try {
            answer(okay);
        } catch (const OdjExitCalled &e) {
            EXPECT_EQ(e.status, 0);
            return true;
        }
        settle();
        return false;
    }
    bool launch_requested() const { return std::filesystem::exists(rooted(ODJ_REGISTRY_NEW_LAUNCH_REQ)); }
};

TEST_F(InstallerPage, ShowsThePackageWithItsVersionAndFilesInManifestOrder) {
    deploy_settings();
    odj_view_t *page = open_page(app({{"bin/app", "binary"}, {"res/b.png", "png"}, {"a.txt", "text"}}));
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->map, ODJ_CONTROL_MAP_MENU_BASE);
    const std::vector<std::string> want = {"App", "[3 files 0.0kB]", "/usr/bin/app/bin/app", "/usr/bin/app/res/b.png",
                                           "/usr/bin/app/a.txt"};
    EXPECT_EQ(rows(menu_of(page)), want) << "no Version Info for an application not installed";
    odj_view_t *launch = row(menu_of(page), "App");
    ASSERT_NE(launch, nullptr);
    EXPECT_STREQ(odj_menu_item_state(launch)->data.c_val, "install");
    EXPECT_EQ(odj_menu_view_state(menu_of(page))->scroll_index, 0) << "the install item is selected";
    const std::vector<std::string> shown = texts(menu_of(page));
    EXPECT_NE(std::find(shown.begin(), shown.end(), "1.2.3 beta  (1.2.3)"), shown.end())
        << testing::PrintToString(shown);
}

// The size in the section title: the blob area in kilobytes, in megabytes once above a thousand.
TEST_F(InstallerPage, TheSectionTitleGivesTheSizeInKilobytesOrMegabytes) {
    struct size_case {
        size_t bytes;
        const char *title;
    };
    const size_case cases[] = {
        {800'000, "[1 files 800.0kB]"},
        {1'000'000, "[1 files 1000.0kB]"},
        {2'500'000, "[1 files 2.5MB]"},
    };
    deploy_settings();
    for (const size_case &c : cases) {
        SCOPED_TRACE(c.bytes);
        odj_view_t *page = open_page(app({{"app", std::string(c.bytes, 'x')}}));
        ASSERT_NE(page, nullptr);
        const std::vector<std::string> shown = rows(menu_of(page));
        ASSERT_GE(shown.size(), 2u);
        EXPECT_EQ(shown[1], c.title);
        send(ODJ_UI_CONTROL_NAV_RELEASE_0);
        settle();
        ASSERT_EQ(front(), nullptr) << "its back pops it";
    }
}

TEST_F(InstallerPage, AnInstalledApplicationAddsItsVersionBesideThePackages) {
    install_record("app", "0.9 stable", 0, 9, 1);
    deploy_settings();
    odj_view_t *page = open_page(app({{"app", "binary"}}));
    ASSERT_NE(page, nullptr);
    const std::vector<std::string> want = {"App",     "[1 files 0.0kB]", "/usr/bin/app/app", "[Version Info]",
                                           "Current", "Installer"};
    EXPECT_EQ(rows(menu_of(page)), want);
    EXPECT_STREQ(odj_menu_item_state(row(menu_of(page), "Current"))->data.c_val, "0.9 stable  (0.9.1)");
    EXPECT_STREQ(odj_menu_item_state(row(menu_of(page), "Installer"))->data.c_val, "1.2.3 beta  (1.2.3)");
}

// The request holds the package's path, a NUL and zeros, 512 bytes in all; the launcher is asked
// for oxel-install with oxel-config to fall back on; then the application ends with status 0.
TEST_F(InstallerPage, ConfirmingHandsThePackageToTheInstallerAndEnds) {
    install_launcher_apps();
    deploy_settings();
    odj_view_t *page = open_page(app({{"app", "binary"}}));
    ASSERT_NE(page, nullptr);
    select(menu_of(page), "App");
    settle();
    const std::vector<std::string> asked = texts(front());
    for (const char *line : {"This will install v. 1.2.3", "of the App app."})
        EXPECT_NE(std::find(asked.begin(), asked.end(), line), asked.end()) << line << testing::PrintToString(asked);

    bool ended = false;
    try {
        answer(true);
    } catch (const OdjExitCalled &e) {
        ended = true;
        EXPECT_EQ(e.status, 0);
    }
    EXPECT_TRUE(ended);
    odj_test_expect_handed_over(kPackage);
}

TEST_F(InstallerPage, CancelPopsTheQuestionAndKeepsThePage) {
    install_launcher_apps();
    deploy_settings();
    odj_view_t *page = open_page(app({{"app", "binary"}}));
    ASSERT_NE(page, nullptr);
    EXPECT_FALSE(confirm_install(page, false));
    EXPECT_EQ(front(), page);
    EXPECT_FALSE(std::filesystem::exists(rooted(ODJ_INSTALL_REQ)));
    EXPECT_FALSE(launch_requested());
}

// A request that cannot be written, or a package path that does not fit the request's 512 bytes,
// only pops the question: no request, no launch, no end.
TEST_F(InstallerPage, ARequestThatCannotBeWrittenWholeOnlyPopsTheQuestion) {
    // A folder in the request's place: the request's file cannot be put there.
    const auto request_blocked = [this] { std::filesystem::create_directories(rooted(ODJ_INSTALL_REQ)); };
    // Folders deep enough that the package's path takes 512 bytes or more.
    std::string deep = ODJ_INSTALLER_PACKAGE_DIR;
    while (deep.size() + std::string("/app.pkg").size() < ODJ_INSTALL_REQ_SIZE) deep += "/" + std::string(60, 'd');
    const std::string long_path = deep + "/app.pkg";
    struct refused_case {
        const char *what;
        std::string path;
        bool block_request;
    };
    const refused_case cases[] = {
        {"unwritable request", kPackage, true},
        {"path too long", long_path, false},
    };
    install_launcher_apps();
    deploy_settings();
    for (const refused_case &c : cases) {
        SCOPED_TRACE(c.what);
        if (c.block_request) request_blocked();
        odj_view_t *page = open_page(app({{"app", "binary"}}), c.path);
        ASSERT_NE(page, nullptr);
        EXPECT_FALSE(confirm_install(page)) << "the application goes on";
        EXPECT_EQ(front(), page) << "the question is popped";
        EXPECT_FALSE(std::filesystem::is_regular_file(rooted(ODJ_INSTALL_REQ)));
        EXPECT_FALSE(launch_requested());
        send(ODJ_UI_CONTROL_NAV_RELEASE_0);
        settle();
        ASSERT_EQ(front(), nullptr);
        std::filesystem::remove_all(rooted(ODJ_INSTALL_REQ));
    }
}

}  // namespace
}  // namespace settings_installer_panel_test

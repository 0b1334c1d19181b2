// The headers of the panels and settings pages: a page's title is its header's text over a blank
// subtitle, as the owner reads them; the installer page is headed "Install" over the package's name.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "oxeldj/system/installer/odj_installer.h"
#include "oxeldj/ui/menu/odj_menu_header_view.h"
#include "oxeldj/ui/panel/odj_assist_panel.h"
#include "oxeldj/ui/panel/odj_recording_panel.h"
#include "oxeldj/ui/panel/odj_settings_developer_panel.h"
#include "oxeldj/ui/panel/odj_settings_installer_panel.h"
#include "oxeldj/ui/panel/odj_settings_os_panel.h"
#include "oxeldj/ui/panel/odj_settings_reset_panel.h"
#include "oxeldj/ui/panel/odj_settings_system_panel.h"
#include "oxeldj/ui/panel/odj_soundcard_view.h"
#include "oxeldj/ui/panel/odj_usb_panel.h"
#include "panel/page_header_test_support.h"
#include "settings_pages_test_support.h"
#include "support/odj_test_package.h"

namespace page_headers_test {
namespace {

using HeaderCase = odj_test_header_case_t;

class PageHeaders : public SettingsPagesTest {
protected:
    // The package "App" in the installers folder, read as the System page's browser reads it; the
    // installer page takes it.
    odj_installer_t *package() const {
        const std::string path = std::string(ODJ_INSTALLER_PACKAGE_DIR) + "/app.pkg";
        odj_test_package package = odj_test_package_of("app", "/usr/bin/app", {{"bin/app", "binary"}});
        std::snprintf(package.install.display_name, sizeof package.install.display_name, "App");
        EXPECT_TRUE(odj_test_package_write(rooted(path), odj_test_package_bytes(package)));
        return odj_installer_for_filepath(path.c_str());
    }
};

TEST_F(PageHeaders, EachPageIsHeadedByItsTitleOverABlankSubtitle) {
    start_ui();
    const HeaderCase cases[] = {
        {"recording panel", odj_new_recording_panel, "Recording", " "},
        {"mixer panel", odj_new_soundcard_view, "Soundcard", " "},
        {"USB panel", odj_new_usb_panel, "Settings", " "},
        {"settings panel", odj_new_settings_panel, "Settings", " "},
        {"UI page", [] { return odj_new_settings_ui_panel(nullptr); }, "Settings", " "},
        {"System page", [] { return odj_new_settings_system_panel(nullptr); }, "Settings", " "},
        {"reset page", odj_new_settings_reset_panel, "Settings", " "},
        {"OS page", [] { return odj_new_settings_os_panel(nullptr); }, "Settings", " "},
        {"developer page", [] { return odj_new_settings_developer_panel(nullptr); }, "Settings", " "},
        {"assist panel", odj_new_assist_panel, "Assist", " "},
        {"installer page", [&] { return odj_new_settings_installer_panel(nullptr, package()); }, "Install", "App"},
    };
    for (const HeaderCase &c : cases) {
        SCOPED_TRACE(c.page);
        odj_view_ptr page(c.make());
        ASSERT_NE(page, nullptr);
        const odj_menu_header_view_state_t *h = odj_test_header_in(page.get());
        ASSERT_NE(h, nullptr) << "no header";
        EXPECT_STREQ(h->name, c.text);
        EXPECT_STREQ(h->title, c.subtitle);
    }
}

}  // namespace
}  // namespace page_headers_test

// The headers of this generation's settings pages as they open: "Settings" over a blank subtitle
// on the Software and application pages, "Device Settings" over a blank on the device settings
// menu, and "USB Status" with no subtitle on the USB status page until its first layout.
#include <gtest/gtest.h>

#include "gen2_pages_test_support.h"
#include "oxeldj/gen2/ui/odj_device_settings_menu.h"
#include "oxeldj/gen2/ui/odj_settings_software_panel.h"
#include "oxeldj/gen2/ui/odj_usb_status_view.h"
#include "oxeldj/ui/menu/odj_menu_header_view.h"
#include "panel/page_header_test_support.h"
#include "support/odj_test_package.h"

namespace gen2_page_headers_test {
namespace {

using namespace odj_gen2;

using HeaderCase = odj_test_header_case_t;

class Gen2PageHeaders : public Gen2PagesTest {};

TEST_F(Gen2PageHeaders, EachPageOpensUnderItsOwnHeader) {
    start_ui();
    publish(ODJ_USB_MODE_OFFLINE, ODJ_USB_SUBMODE_OFFLINE);
    static odj_install_t app = odj_test_install_record("oxel-dj", "/usr/bin/oxel-dj", "music");
    constexpr odj_rect_t screen{0, 0, 128, 64};
    const HeaderCase cases[] = {
        {"Software page", odj_new_settings_software_panel, "Settings", " "},
        {"application page", [] { return odj_new_settings_app_panel(&app); }, "Settings", " "},
        {"device settings menu", [&] { return odj_new_device_settings_menu(&screen); }, "Device Settings", " "},
        {"USB status page", odj_new_usb_status_view, "USB Status", ""},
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
}  // namespace gen2_page_headers_test

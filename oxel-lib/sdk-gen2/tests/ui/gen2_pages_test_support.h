// Fixtures of the earlier generation's settings pages: the deck of that generation with the real
// settings panel deployed and this generation's root rows, the USB service's status published as
// the watcher would, and the request the pages left for the service.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "oxeldj/gen2/ui/odj_settings_panel_rows.h"
#include "oxeldj/gen2/usb/odj_usb_frontend.h"
#include "oxeldj/platform/odj_platform.h"
#include "oxeldj/system/odj_fs.h"
#include "oxeldj/system/odj_generation.h"
#include "panel/settings_pages_test_support.h"

class Gen2PagesTest : public SettingsPagesTest {
protected:
    void SetUp() override {
        SettingsPagesTest::SetUp();
        odj_set_sdk_generation(ODJ_SDK_GEN_EARLIER);
        odj_gen2::odj_settings_panel_gen2_register();
        odj_fs_mkdir_p(odj_path("/etc/oxel_data").c_str());
    }
    void TearDown() override {
        odj_panel_reset_for_test();
        odj_gen2::odj_usb_gen2_reset_for_test();
        SettingsPagesTest::TearDown();
    }

    // The status as the watcher publishes a rewrite of the status file.
    static void publish(
        odj_gen2::odj_usb_mode_t mode, odj_gen2::odj_usb_submode_t submode,
        odj_gen2::odj_usb_gadget_config_t config = {}, bool requires_reboot = false,
        odj_gen2::odj_usb_submode_switch_state_t switch_state = odj_gen2::ODJ_USB_SUBMODE_SWITCH_SUCCESS) {
        odj_gen2::odj_usb_status_t s{};
        s.mode = mode;
        s.submode = submode;
        s.gadget_config = config;
        s.switch_state = switch_state;
        s.requires_reboot = requires_reboot;
        odj_gen2::odj_usb_status_publish(s);
    }
    // A gadget function the configfs shows as on.
    static void function_on(const char *folder) {
        odj_fs_mkdir_p(odj_path(std::string(odj_gen2::ODJ_USB_GADGET_FUNCTIONS_DIR) + "/" + folder).c_str());
    }

    // The request the pages left for the service, or none.
    bool request_written() const { return std::filesystem::exists(rooted(odj_gen2::ODJ_USB_REQUEST_PATH)); }
    odj_gen2::odj_usb_mode_request_t request() const {
        const std::string bytes = read_file(odj_gen2::ODJ_USB_REQUEST_PATH);
        uint8_t image[odj_gen2::ODJ_USB_REQUEST_IMAGE_SIZE]{};
        EXPECT_EQ(bytes.size(), sizeof image);
        for (size_t i = 0; i < bytes.size() && i < sizeof image; ++i) image[i] = uint8_t(bytes[i]);
        return odj_gen2::odj_usb_request_from_image(image);
    }
    // A request file the pages cannot write: a folder stands in its place.
    void request_unwritable() const { odj_fs_mkdir_p(odj_path(odj_gen2::ODJ_USB_REQUEST_PATH).c_str()); }

    // The body lines of the dialog in front of `parent` (buttons left out); empty for no dialog.
    static std::vector<std::string> dialog_lines(odj_view_t *parent) {
        std::vector<std::string> lines;
        odj_view_t *dialog = parent->top_subview;
        if (!dialog || dialog->type != ODJ_VIEW_DIALOG) return lines;
        for (odj_view_t *v = odj_menu_view_state(dialog->top_subview)->scroll_view->subviews; v; v = v->next)
            if (v->type == ODJ_VIEW_TICKER) lines.push_back(text_of(v));
        return lines;
    }
};

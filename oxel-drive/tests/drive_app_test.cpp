// oxel-drive's pieces on a UI started here: the base view, OUT's two gestures, the drive-mode menu
// with and without a computer plugged in, and the gadget it sets up.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "drive_app.h"
#include "oxeldj/gen2/odj_gen2.h"
#include "oxeldj/gen2/usb/odj_usb_frontend.h"
#include "oxeldj/gen2/usb/odj_usb_port.h"
#include "oxeldj/platform/odj_m7_map.h"
#include "oxeldj/platform/odj_platform.h"
#include "oxeldj/system/odj_fs.h"
#include "oxeldj/system/usb/odj_usb_driver.h"
#include "oxeldj/ui/asset/odj_ui_assets.h"
#include "oxeldj/ui/menu/odj_menu_header_view.h"
#include "oxeldj/ui/menu/odj_menu_view.h"
#include "oxeldj/ui/toolkit/odj_asset_view.h"
#include "oxeldj/ui/toolkit/odj_label_view.h"
#include "oxeldj/ui/toolkit/odj_view_stack.h"
#include "ui/ui_test_support.h"

namespace drive_app_test {
namespace {

// A part of a screen as a reader checks it: what it shows and where.
struct part_t {
    std::string what;  // "sprite N" by atlas entry, "label TEXT", or "view"
    // Copied from the view's own frame, with no offset of a parent added.
    float x, y, w, h;
    // Compares the floats exactly, which holds because the expected frames are whole numbers.
    bool operator==(const part_t &) const = default;
};

// Found by GoogleTest through the namespace of `part_t`, so a failed comparison prints text such
// as "sprite 3 at 16,3 0x0" instead of raw bytes.
std::ostream &operator<<(std::ostream &os, const part_t &p) {
    return os << p.what << " at " << p.x << "," << p.y << " " << p.w << "x" << p.h;
}

// The view's type says what `state` points to, so each cast comes after its type check. A sprite
// is known only by its rectangle in the atlas: the lowest entry with the same four numbers wins,
// and an asset view that matches no entry is reported as plain "view".
std::string what_of(odj_view_t *v) {
    if (v->type == ODJ_VIEW_LABEL) return std::string("label ") + static_cast<odj_label_state_t *>(v->state)->str;
    if (v->type == ODJ_VIEW_ASSET) {
        const odj_rect_t &r = static_cast<odj_asset_view_state_t *>(v->state)->asset_rect;
        for (int id = 0; id < ODJ_UI_ASSET_COUNT; ++id) {
            const odj_ui_asset_rect_t &a = odj_ui_assets[id];
            if (r.x == a.x && r.y == a.y && r.w == a.w && r.h == a.h) return "sprite " + std::to_string(id);
        }
    }
    return "view";
}

// Has to spell a sprite just as `what_of` does, since the two strings are compared.
std::string sprite(odj_ui_asset_t id) { return "sprite " + std::to_string(int(id)); }

// Follows the `next` links from the first subview, so comparing two lists checks the order of the
// views as well as their places. Subviews of subviews are not visited.
std::vector<part_t> parts_of(odj_view_t *parent) {
    std::vector<part_t> parts;
    for (odj_view_t *v = parent->subviews; v; v = v->next)
        parts.push_back({what_of(v), v->frame.x, v->frame.y, v->frame.w, v->frame.h});
    return parts;
}

class DriveApp : public OdjUiTest {
protected:
    void SetUp() override {
        OdjUiTest::SetUp();
        // Comes before `start_ui`, so the gen2 parts are in place when the UI is built.
        odj_gen2::odj_gen2_install();
        start_ui();
    }
    void TearDown() override {
        // Runs while the base fixture still stands, undoing the set-up in reverse order.
        odj_gen2::odj_usb_gen2_reset_for_test();
        OdjUiTest::TearDown();
    }
};

TEST_F(DriveApp, TheBaseViewFillsTheScreenWithTheDrvLabelInItsBlackBox) {
    odj_view_t *base = add_base_view();
    ASSERT_NE(base, nullptr);
    EXPECT_EQ(odj_root_view()->top_subview, base);
    EXPECT_EQ(part_t({what_of(base), base->frame.x, base->frame.y, base->frame.w, base->frame.h}),
              (part_t{"view", 0, 0, 128, 64}));
    const std::vector<part_t> parts = parts_of(base);
    // Stops the test here on a wrong count, because the lines below index the first three parts.
    ASSERT_EQ(parts.size(), 3u);
    EXPECT_EQ(parts[0], (part_t{sprite(ODJ_UI_ASSET_DOT_BG), 0, 0, 128, 64}));
    EXPECT_EQ(parts[1], (part_t{sprite(ODJ_UI_ASSET_BLACK), 53, 23, 30, 17}));
    // The label's text and corner are checked, but not its width and height.
    EXPECT_EQ(parts[2].what, "label drv");
    EXPECT_EQ(parts[2].x, 58);
    EXPECT_EQ(parts[2].y, 22);
}

TEST_F(DriveApp, TheShiftedOutPressArmsAScreenCapture) {
    // Without this the last check could pass on a capture that was armed beforehand.
    ASSERT_FALSE(odj_ui_screencap_armed());
    testing::internal::CaptureStdout();
    // Called directly with a null event: this covers what the handler does, not its binding to the
    // button.
    drive_shift_press_handler(nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "out button shift press\n");
    EXPECT_TRUE(odj_ui_screencap_armed());
}

TEST_F(DriveApp, TheLongOutPressShutsTheUiDownAndEndsWithStatusZero) {
    testing::internal::CaptureStdout();
    // Stays -1 if the handler returns without exiting, which the check for 0 then catches. In this
    // test program the exit arrives as an `OdjExitCalled` exception that carries the status.
    int status = -1;
    try {
        drive_long_press_handler(nullptr);
    } catch (const OdjExitCalled &e) {
        status = e.status;
    }
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "out button long press\nquiting oxel-config\n");
    EXPECT_EQ(status, 0);
    // The UI's shut-down leaves its last screen: black but for the snooze sprite in the middle.
    const auto *window =
        static_cast<const uint8_t *>(odj_platform_map_window(ODJ_DISPLAY_WINDOW_ADDR, ODJ_DISPLAY_WINDOW_SIZE));
    ASSERT_NE(window, nullptr);
    int lit_outside = 0, lit_inside = 0;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 128; ++x) {
            // The pixel's index is turned into its byte in the window; x 60, y 29 is index 29 *
            // 128 + 60 = 3772. A byte other than 0x0F counts as lit, and the sum below adds 0 or 1
            // to the counter for the 7 by 7 square or to the one for the rest.
            const bool lit = window[odj_display_window_byte(y * 128 + x)] != 0x0F;
            (x >= 60 && x < 67 && y >= 29 && y < 36 ? lit_inside : lit_outside) += lit;
        }
    EXPECT_EQ(lit_outside, 0);
    // Not all 49 pixels of the square need to be lit, only some.
    EXPECT_GT(lit_inside, 0);
}

TEST_F(DriveApp, TheDriveModeMenuShowsWhetherAComputerIsPluggedIn) {
    // The order matters: the partner folder made for the second case is not removed, so the case
    // without a computer has to run first.
    const struct {
        const char *what;
        bool partner;
        std::vector<part_t> parts;
    } cases[] = {
        {"no computer",
         false,
         {{sprite(ODJ_UI_ASSET_DOTTED_BOX_1), 16, 3, 0, 0},
          {sprite(ODJ_UI_ASSET_OXEL), 88, 8, 0, 0},
          {sprite(ODJ_UI_ASSET_NAR_H_DIV), 37, 12, 50, 1}}},
        {"a computer",
         true,
         {{sprite(ODJ_UI_ASSET_BOX_1), 16, 3, 0, 0},
          {"label ...", 20, 2, 0, 0},
          {sprite(ODJ_UI_ASSET_OXEL), 88, 8, 0, 0},
          {sprite(ODJ_UI_ASSET_NAR_H_DIV), 37, 12, 50, 1}}},
    };
    for (const auto &c : cases) {
        if (c.partner) {
            ASSERT_EQ(odj_fs_mkdir_p(rooted("/sys/class/typec/port0-partner").c_str()), 0);
        }
        // Polls by hand, so the port's state is up to date before the menu is built from it.
        odj_gen2::odj_usb_port_partner_poll_step();
        ASSERT_EQ(odj_gen2::odj_usb_has_port_partner(), c.partner) << c.what;

        odj_view_t *modal = add_menu_view();
        ASSERT_NE(modal, nullptr) << c.what;
        EXPECT_EQ(odj_root_view()->top_subview, modal) << c.what;
        // No frame has run yet, so the modal still stands one screen height down, at its starting
        // place.
        EXPECT_EQ(modal->frame.y, 64) << c.what;
        odj_view_t *menu = modal->subviews;
        const odj_menu_view_state_t *ms = odj_menu_view_state(menu);
        ASSERT_NE(ms, nullptr) << c.what;
        EXPECT_EQ(ms->scroll_dir, ODJ_HORIZONTAL) << c.what;
        EXPECT_EQ(menu->frame.w, 128) << c.what;
        EXPECT_EQ(menu->frame.h, 64) << c.what;
        const odj_menu_header_view_state_t *h = odj_menu_header_state(ms->header_view);
        ASSERT_NE(h, nullptr) << c.what;
        EXPECT_STREQ(h->title, "Drive Mode") << c.what;

        // Sizes of sprites at their own size are not what this checks.
        std::vector<part_t> shown = parts_of(ms->scroll_view);
        // Clears width and height to match the zeros in the table; the divider keeps its 50 by 1,
        // which is checked.
        for (part_t &p : shown)
            if (p.what != sprite(ODJ_UI_ASSET_NAR_H_DIV)) p.w = p.h = 0;
        EXPECT_EQ(shown, c.parts) << c.what;

        // Its handlers do nothing: the menu stays in front.
        menu_item_handle_back_btn(menu);
        menu_item_handle_hmi_event(menu, nullptr);
        // Gives a removal set off by the handlers time to show before the check.
        frames(40);
        EXPECT_EQ(odj_root_view()->top_subview, modal) << c.what;
        // Takes this case's menu away, so the next case starts without it.
        odj_remove_subview_of(odj_root_view(), modal);
    }
}

// The gadget offers /dev/mmcblk2p3, read-only while the console has that partition mounted (another
// partition mounted, or a name that only begins the same, leaves it writable).
TEST_F(DriveApp, TheGadgetOffersItsPartitionReadOnlyWhileTheConsoleHasItMounted) {
    const std::string g = ODJ_USB_GADGET_DIR;
    const std::string lun = g + "/functions/mass_storage.0/lun.0";
    // In the first case the second line's device is exactly the partition, giving "1". In the
    // last, `/dev/mmcblk2p31` has one more digit and the tmpfs line carries the name as its mount
    // point, not its device, so "0" is expected.
    const struct {
        const char *what;
        const char *mounts;
        const char *ro;
    } cases[] = {
        {"mounted on the console", "/dev/mmcblk2p2 / ext4 rw 0 0\n/dev/mmcblk2p3 /media/other ext4 rw 0 0\n", "1"},
        {"only the music partition mounted",
         "/dev/mmcblk2p2 / ext4 rw 0 0\n/dev/mmcblk2p4 /media/internal ext4 rw 0 0\n", "0"},
        {"a longer name mounted", "/dev/mmcblk2p31 /mnt ext4 rw 0 0\ntmpfs /dev/mmcblk2p3 tmpfs rw 0 0\n", "0"},
    };
    for (const auto &c : cases) {
        rooted(g, false);
        // Clears the gadget of the case before, whose files could otherwise satisfy the checks
        // below.
        std::filesystem::remove_all(rooted(g));
        rooted("/proc/mounts", true);
        write_file("/proc/mounts", c.mounts);
        testing::internal::CaptureStdout();
        EXPECT_TRUE(bringup_drive_gadget()) << c.what;
        const std::string printed = testing::internal::GetCapturedStdout();

        EXPECT_EQ(read_file(lun + "/file"), "/dev/mmcblk2p3") << c.what;
        EXPECT_EQ(read_file(lun + "/ro"), c.ro) << c.what;
        EXPECT_EQ(read_file(g + "/idVendor"), ODJ_USB_GADGET_ID_VENDOR) << c.what;
        EXPECT_EQ(read_file(g + "/bcdDevice"), "0x0600") << c.what;
        EXPECT_EQ(read_file(g + "/bcdUSB"), "0x0200") << c.what;
        EXPECT_EQ(read_file(g + "/strings/0x409/product"), ODJ_USB_GADGET_PRODUCT) << c.what;
        EXPECT_EQ(read_file(g + "/configs/c.1/strings/0x409/configuration"), "Config 1: Debug Mode") << c.what;
        EXPECT_EQ(read_file(g + "/configs/c.1/MaxPower"), "500") << c.what;
        // Reads the link itself: in configfs, linking a function into a configuration is what
        // makes it part of that configuration.
        EXPECT_EQ(std::filesystem::read_symlink(rooted(g + "/configs/c.1/mass_storage.0")),
                  rooted(g + "/functions/mass_storage.0"))
            << c.what;
        // Writing a controller's name to `UDC` is what binds a configfs gadget to the port.
        EXPECT_EQ(read_file(g + "/UDC"), "ci_hdrc.0") << c.what;
        EXPECT_NE(printed.find("wrote 6 bytes to idVendor\n"), std::string::npos) << c.what;
        // One string for both lines, so it also checks that `ro` is written directly before
        // `file`. The kernel refuses to change `ro` while a backing file is open. The 14 bytes are
        // the length of "/dev/mmcblk2p3".
        EXPECT_NE(printed.find("wrote 1 bytes to lun.0/ro\nwrote 14 bytes to lun.0/file\n"), std::string::npos)
            << c.what;
    }
}

TEST_F(DriveApp, AGadgetThatCannotBeMadeStopsAtTheFirstStepAndSaysSo) {
    // configfs is not there: a file stands where its folder should be.
    rooted("/sys/kernel/config/usb_gadget", true);
    write_file("/sys/kernel/config/usb_gadget", "");
    testing::internal::CaptureStdout();
    EXPECT_FALSE(bringup_drive_gadget());
    const std::string printed = testing::internal::GetCapturedStdout();
    // `rfind` from position 0 can match only at the start, so the error has to be the first thing
    // printed.
    EXPECT_EQ(printed.rfind("error making g1: ", 0), 0u) << printed;
    // No attribute may be written once the gadget's folder could not be made.
    EXPECT_EQ(printed.find("wrote"), std::string::npos) << printed;
    teardown_drive_gadget();  // nothing, and nothing breaks
}

}  // namespace
}  // namespace drive_app_test

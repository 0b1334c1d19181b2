// The drive view's port in the earlier generation: where the port stands by the status the USB
// service published, the device-mode request it writes, and the exit's flush.
#include "oxeldj/gen2/ui/odj_usb_drive_source.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <string>

#include "oxeldj/gen2/ui/odj_browser_drive_source.h"
#include "oxeldj/gen2/ui/odj_ui_gen2.h"
#include "oxeldj/gen2/usb/odj_usb_frontend.h"
#include "oxeldj/gen2/usb/odj_usb_port.h"
#include "oxeldj/platform/odj_platform.h"
#include "support/odj_test_root.h"

namespace usb_drive_source_test {
namespace {

using namespace odj_gen2;

// Tests the port functions behind the drive view by publishing a USB status and watching what
// comes out: a port state, a request file or a line on stdout. Request files are decoded from
// their byte image, as the service would do it. The last test checks that registering the
// generation's UI puts these functions and the browser's drive functions in the tables the screens
// read. Published status is shared between tests, so TearDown resets it.
class UsbDriveSource : public OdjRootTest {
protected:
    void TearDown() override {
        odj_usb_gen2_reset_for_test();
        OdjRootTest::TearDown();
    }
    // The shell function is on in each status built here, so mass_storage alone tells a drive from
    // a plain device.
    static odj_usb_status_t status(odj_usb_mode_t mode, odj_usb_submode_t submode, bool drive,
                                   odj_usb_submode_switch_state_t switch_state) {
        odj_usb_status_t s{};
        s.mode = mode;
        s.submode = submode;
        s.gadget_config.mass_storage = drive;
        s.gadget_config.shell = true;
        s.switch_state = switch_state;
        return s;
    }
    // The request file as the service would read it; false when there is none.
    bool read_request(odj_usb_mode_request_t &out) const {
        const std::string bytes = read_file(ODJ_USB_REQUEST_PATH);
        if (bytes.size() != size_t(ODJ_USB_REQUEST_IMAGE_SIZE)) return false;
        uint8_t image[ODJ_USB_REQUEST_IMAGE_SIZE];
        std::memcpy(image, bytes.data(), sizeof image);
        out = odj_usb_request_from_image(image);
        return true;
    }
    // True for a folder as well as a file, since stat succeeds on both.
    bool exists(const char *abs_path) const {
        struct stat st {};
        return ::stat(rooted(abs_path).c_str(), &st) == 0;
    }
};

TEST_F(UsbDriveSource, ThePortStandsWhereTheServiceSaysItIs) {
    // The switch state counts before the mode. A switch that is running or not begun gives
    // SWITCHING even with mass_storage already on, and a failed one gives ERROR in gadget, host
    // and error mode alike. Only after a finished switch does mass_storage decide between DRIVE
    // and NO_DRIVE. A zeroed status gives NO_DRIVE, not an error.
    const struct {
        const char *what;
        odj_usb_status_t published;
        odj_usb_drive_port_state_t state;
    } cases[] = {
        {"drive mode, switched",
         status(ODJ_USB_MODE_GADGET, ODJ_USB_SUBMODE_GADGET_SHELL_DRIVE, true, ODJ_USB_SUBMODE_SWITCH_SUCCESS),
         ODJ_USB_DRIVE_PORT_DRIVE},
        {"drive mode, still switching",
         status(ODJ_USB_MODE_GADGET, ODJ_USB_SUBMODE_GADGET_SHELL_DRIVE, true, ODJ_USB_SUBMODE_SWITCH_RUNNING),
         ODJ_USB_DRIVE_PORT_SWITCHING},
        {"drive mode, switch not begun",
         status(ODJ_USB_MODE_GADGET, ODJ_USB_SUBMODE_GADGET_DRIVE, true, ODJ_USB_SUBMODE_SWITCH_INIT),
         ODJ_USB_DRIVE_PORT_SWITCHING},
        {"a plain device",
         status(ODJ_USB_MODE_GADGET, ODJ_USB_SUBMODE_GADGET_SHELL, false, ODJ_USB_SUBMODE_SWITCH_SUCCESS),
         ODJ_USB_DRIVE_PORT_NO_DRIVE},
        {"a plain device on its way",
         status(ODJ_USB_MODE_GADGET, ODJ_USB_SUBMODE_GADGET_SHELL, false, ODJ_USB_SUBMODE_SWITCH_RUNNING),
         ODJ_USB_DRIVE_PORT_SWITCHING},
        {"a host", status(ODJ_USB_MODE_HOST, ODJ_USB_SUBMODE_UNKNOWN, false, ODJ_USB_SUBMODE_SWITCH_SUCCESS),
         ODJ_USB_DRIVE_PORT_NO_DRIVE},
        {"no status at all", odj_usb_status_t{}, ODJ_USB_DRIVE_PORT_NO_DRIVE},
        {"the gadget's bring-up failed",
         status(ODJ_USB_MODE_GADGET, ODJ_USB_SUBMODE_GADGET_DRIVE, true, ODJ_USB_SUBMODE_SWITCH_ERROR_GADGET_BRINGUP),
         ODJ_USB_DRIVE_PORT_ERROR},
        {"a failed switch", status(ODJ_USB_MODE_ERROR, ODJ_USB_SUBMODE_SWITCH, false, ODJ_USB_SUBMODE_SWITCH_ERROR),
         ODJ_USB_DRIVE_PORT_ERROR},
        {"the host's bring-up failed",
         status(ODJ_USB_MODE_HOST, ODJ_USB_SUBMODE_HOST_ERROR, false, ODJ_USB_SUBMODE_SWITCH_ERROR_HOST_BRINGUP),
         ODJ_USB_DRIVE_PORT_ERROR},
    };
    // Opened once, before anything is published, so each state has to come from the latest publish
    // and not from a value kept at opening.
    odj_usb_drive_source_open();
    for (const auto &c : cases) {
        odj_usb_status_publish(c.published);
        EXPECT_EQ(odj_usb_drive_source_state(), c.state) << c.what;
    }
}

TEST_F(UsbDriveSource, DeviceModeIsAskedForWithTheShellAlone) {
    rooted(ODJ_USB_REQUEST_PATH, true);
    // The port starts with shell and drive together, so asking for the shell alone is a real
    // change and a request gets written.
    odj_usb_status_publish(
        status(ODJ_USB_MODE_GADGET, ODJ_USB_SUBMODE_GADGET_SHELL_DRIVE, true, ODJ_USB_SUBMODE_SWITCH_SUCCESS));
    ASSERT_TRUE(odj_usb_drive_source_request_device_mode());
    odj_usb_mode_request_t sent{};
    ASSERT_TRUE(read_request(sent));
    EXPECT_EQ(sent.mode, ODJ_USB_MODE_GADGET);
    EXPECT_EQ(sent.submode, ODJ_USB_SUBMODE_GADGET_SHELL);
    EXPECT_TRUE(sent.gadget_config.shell);
    // The published status had mass_storage on, so the request must be built afresh and not copied
    // from the current configuration.
    EXPECT_FALSE(sent.gadget_config.uac2 || sent.gadget_config.midi || sent.gadget_config.mass_storage ||
                 sent.gadget_config.hid);
}

// A port already a plain device takes nothing; the view may close at once. A request file that
// cannot be written is the one failure.
TEST_F(UsbDriveSource, ARequestForTheCurrentModeWritesNothingAndAnUnwritableOneFails) {
    // This readies the place for the request without making the file: the check below still finds
    // none, and the later mkdir, which makes one level only, needs the folder above it.
    rooted(ODJ_USB_REQUEST_PATH, true);
    odj_usb_status_publish(
        status(ODJ_USB_MODE_GADGET, ODJ_USB_SUBMODE_GADGET_SHELL, false, ODJ_USB_SUBMODE_SWITCH_SUCCESS));
    testing::internal::CaptureStdout();
    // True means that nothing failed, not that a request was sent, so the message and the absent
    // file are checked as well.
    EXPECT_TRUE(odj_usb_drive_source_request_device_mode());
    EXPECT_NE(testing::internal::GetCapturedStdout().find("request to enter current mode"), std::string::npos);
    EXPECT_FALSE(exists(ODJ_USB_REQUEST_PATH));

    // With the drive on, the request is no longer for the current mode. Without this publish the
    // call would succeed without trying to write, and the folder in the way would not matter.
    odj_usb_status_publish(
        status(ODJ_USB_MODE_GADGET, ODJ_USB_SUBMODE_GADGET_DRIVE, true, ODJ_USB_SUBMODE_SWITCH_SUCCESS));
    // mkdir fails if something already has that name, so a result of 0 also confirms that the
    // first half left no request behind.
    ASSERT_EQ(::mkdir(rooted(ODJ_USB_REQUEST_PATH).c_str(), 0755), 0);  // a folder in the file's place
    EXPECT_FALSE(odj_usb_drive_source_request_device_mode());
}

// The flush only reads: the backing file's name stays as the gadget set it, and a gadget without a
// mass-storage function is left without one.
TEST_F(UsbDriveSource, TheExitSaysSoAndFlushesTheBackingFileWithoutWritingIt) {
    const struct {
        const char *what;
        bool function_exists;
    } cases[] = {{"without the drive function", false}, {"with it", true}};
    // The case without the function has to run first, because the file written for the second case
    // would still be there.
    for (const auto &c : cases) {
        if (c.function_exists) {
            rooted(ODJ_USB_MSD_LUN_FILE, true);
            write_file(ODJ_USB_MSD_LUN_FILE, "/dev/mmcblk2p4\n");
        }
        testing::internal::CaptureStdout();
        _handle_exit();
        // Compared whole, so the exit may print this one line and nothing else, with or without
        // the function.
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "_drive view handle_exit\n") << c.what;
        // In the first round this catches a flush that creates the file by opening it.
        EXPECT_EQ(exists(ODJ_USB_MSD_LUN_FILE), c.function_exists) << c.what;
        if (c.function_exists) {
            // The name has to survive byte for byte, with its line end, so a flush that wrote it
            // back trimmed would fail.
            EXPECT_EQ(read_file(ODJ_USB_MSD_LUN_FILE), "/dev/mmcblk2p4\n") << c.what;
        }
    }
}

TEST_F(UsbDriveSource, TheInstallPutsBothSourcesInTheScreensPlaces) {
    // Both places must start empty, or the checks below could pass on tables that were registered
    // earlier.
    ASSERT_EQ(odj_usb_drive_view_port(), nullptr);
    ASSERT_EQ(odj_browser_drive_source(), nullptr);
    odj_ui_gen2_register();
    const odj_usb_drive_port_t *port = odj_usb_drive_view_port();
    ASSERT_NE(port, nullptr);
    // Function addresses are compared, so the table must hold these very functions and not
    // wrappers around them. The two partner entries come straight from the USB port code, the
    // others from the drive source.
    EXPECT_EQ(port->state, odj_usb_drive_source_state);
    EXPECT_EQ(port->has_partner, odj_usb_has_port_partner);
    EXPECT_EQ(port->take_partner_update, odj_usb_has_port_partner_update);
    EXPECT_EQ(port->request_device_mode, odj_usb_drive_source_request_device_mode);
    EXPECT_EQ(port->exit, _handle_exit);
    const odj_browser_drive_source_t *browser = odj_browser_drive_source();
    ASSERT_NE(browser, nullptr);
    EXPECT_EQ(browser->devices, odj_browser_gen2_drives);
    EXPECT_EQ(browser->take_update, odj_browser_gen2_take_drives_update);
}

}  // namespace
}  // namespace usb_drive_source_test

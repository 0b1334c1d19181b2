// The file browser's drives in the earlier generation: the attached drives with their mount
// paths, and a change seen only while the USB service keeps the port a host.
#include "oxeldj/gen2/ui/odj_browser_drive_source.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "oxeldj/gen2/usb/odj_usb_frontend.h"
#include "oxeldj/gen2/usb/odj_usb_port.h"
#include "oxeldj/platform/odj_platform_pc.h"
#include "support/odj_test_root.h"
#include "usb/usb_device_list_text.h"

namespace browser_drive_source_test {
namespace {

using namespace odj_gen2;

// Drives the file browser's drive source from its two inputs, the device list text and the
// published port status. A test writes the list under the test root and publishes a mode, then
// reads the drives back as strings or asks whether they changed. Asking uses the change up, so the
// order of writes, publishes and looks is what the second test checks. The USB state outlives a
// single test, so TearDown resets it.
class BrowserDriveSource : public OdjRootTest {
protected:
    void TearDown() override {
        odj_usb_gen2_reset_for_test();
        OdjRootTest::TearDown();
    }
    void listing(const std::string &text) const {
        rooted(ODJ_USB_DEVICES_FILE, true);
        write_file(ODJ_USB_DEVICES_FILE, text);
    }
    static void port_mode(odj_usb_mode_t mode) {
        odj_usb_status_t s{};
        s.mode = mode;
        // A finished switch in each published status leaves the mode as the one thing that
        // differs.
        s.switch_state = ODJ_USB_SUBMODE_SWITCH_SUCCESS;
        odj_usb_status_publish(s);
    }
    static std::vector<std::string> drives() {
        std::vector<std::string> out;
        // A null head gives an empty vector, which is how the unplugged case reads.
        for (const odj_usb_device_t *d = odj_browser_gen2_drives(); d; d = d->next)
            out.push_back(std::string(d->product) + " at " + d->mount_path);
        return out;
    }
};

TEST_F(BrowserDriveSource, TheDrivesAreTheAttachedMassStorageDevicesWithTheirMountPaths) {
    // The mount answer names the partition sda1, while the serial answer is for the whole disk
    // sda.
    odj_platform_set_popen_answer("findmnt -rn --output=SOURCE,TARGET", "/dev/sda1 /media/usb0\n");
    odj_platform_set_popen_answer("udevadm info -n /dev/sda", "E: ID_SERIAL_SHORT=4C5300012304\n");
    listing(kRootHub + kHub + kInterface + kDrive + kKeyboard);
    EXPECT_EQ(drives(), std::vector<std::string>{"Pocket Drive at /media/usb0"});

    listing(kRootHub + kHub + kInterface);
    EXPECT_TRUE(drives().empty()) << "unplugged";
}

TEST_F(BrowserDriveSource, AChangeOfTheHostListIsSeenOnceAndOnlyWhileThePortIsAHost) {
    listing(kRootHub);
    port_mode(ODJ_USB_MODE_HOST);
    EXPECT_TRUE(odj_browser_gen2_take_drives_update()) << "the first look sees a list";
    EXPECT_FALSE(odj_browser_gen2_take_drives_update());

    listing(kRootHub + kDrive);
    port_mode(ODJ_USB_MODE_GADGET);
    // This look must not use the change up: the list is already new here, and the same change
    // still has to be reported once the port is a host again.
    EXPECT_FALSE(odj_browser_gen2_take_drives_update()) << "a gadget has no drives to follow";
    port_mode(ODJ_USB_MODE_HOST);
    EXPECT_TRUE(odj_browser_gen2_take_drives_update()) << "the change waited for host mode";
    EXPECT_FALSE(odj_browser_gen2_take_drives_update());
}

}  // namespace
}  // namespace browser_drive_source_test

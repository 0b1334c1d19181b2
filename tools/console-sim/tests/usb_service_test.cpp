// The USB service's files: a request is taken only once it is whole, and carrying it out leaves the
// gadget's function folders as it asks, the request gone and a status that says the switch is done.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "oxeldj/gen2/usb/odj_usb_frontend.h"
#include "oxeldj/platform/odj_platform.h"
#include "sim_usb_service.h"
#include "support/odj_test_root.h"

namespace sim_usb_service_test {
namespace {

using namespace odj_gen2;
namespace fs = std::filesystem;

class SimUsbServiceFiles : public OdjRootTest {
protected:
    void request(const odj_usb_mode_request_t &r, size_t size = ODJ_USB_REQUEST_IMAGE_SIZE) const {
        uint8_t image[ODJ_USB_REQUEST_IMAGE_SIZE];
        odj_usb_request_to_image(r, image);
        write_file(ODJ_USB_REQUEST_PATH, std::string(reinterpret_cast<const char *>(image), size));
    }
    static bool function_up(const char *name) {
        return fs::is_directory(odj_path(std::string(ODJ_USB_GADGET_FUNCTIONS_DIR) + "/" + name));
    }
};

TEST_F(SimUsbServiceFiles, ARequestIsTakenOnlyWhenWhole) {
    EXPECT_FALSE(sim_usb_read_request());  // none written
    const odj_usb_mode_request_t midi{
        ODJ_USB_MODE_GADGET, ODJ_USB_SUBMODE_GADGET_MIDI, {false, true, false, false, false}};
    request(midi, ODJ_USB_REQUEST_IMAGE_SIZE - 1);
    EXPECT_FALSE(sim_usb_read_request());  // being written
    request(midi);
    const auto taken = sim_usb_read_request();
    ASSERT_TRUE(taken);
    EXPECT_EQ(taken->mode, ODJ_USB_MODE_GADGET);
    EXPECT_EQ(taken->submode, ODJ_USB_SUBMODE_GADGET_MIDI);
    EXPECT_TRUE(taken->gadget_config.midi);
}

TEST_F(SimUsbServiceFiles, CarryingOutARequestMakesTheFunctionsItAsksFor) {
    // Up before: audio and the controller.
    for (const char *f : {"uac2.usb0", "hid.usb0"})
        fs::create_directories(odj_path(std::string(ODJ_USB_GADGET_FUNCTIONS_DIR) + "/" + f));
    const odj_usb_mode_request_t r{
        ODJ_USB_MODE_GADGET, ODJ_USB_SUBMODE_GADGET_UAC2_MIDI_SHELL, {true, true, false, false, true}};
    request(r);

    const odj_usb_status_t s = sim_usb_carry_out(r);
    EXPECT_TRUE(function_up("uac2.usb0"));
    EXPECT_TRUE(function_up("midi.usb0"));
    EXPECT_FALSE(function_up("mass_storage.0"));
    EXPECT_FALSE(function_up("hid.usb0"));
    EXPECT_TRUE(function_up("acm.ttyGS0"));
    EXPECT_FALSE(fs::exists(odj_path(ODJ_USB_REQUEST_PATH)));

    EXPECT_EQ(s.mode, ODJ_USB_MODE_GADGET);
    EXPECT_EQ(s.submode, ODJ_USB_SUBMODE_GADGET_UAC2_MIDI_SHELL);
    EXPECT_EQ(s.switch_state, ODJ_USB_SUBMODE_SWITCH_SUCCESS);
    EXPECT_FALSE(s.requires_reboot);
    EXPECT_TRUE(s.gadget_config.uac2 && s.gadget_config.midi && s.gadget_config.shell);
    // As the program's front end reads the folders, so they read here.
    const odj_usb_gadget_config_t up = odj_usb_read_gadget_functions();
    EXPECT_TRUE(up.uac2 && up.midi && up.shell && !up.mass_storage && !up.hid);
}

TEST_F(SimUsbServiceFiles, RemovingTheStatusFileIsFineWhenItIsNotThere) {
    EXPECT_TRUE(sim_usb_remove_status());
    write_file(ODJ_USB_STATUS_PATH, std::string(28, '\0'));
    EXPECT_TRUE(sim_usb_remove_status());
    EXPECT_FALSE(fs::exists(odj_path(ODJ_USB_STATUS_PATH)));
}

TEST_F(SimUsbServiceFiles, AStatusNobodyReadsEndsTheWaitAtItsBound) {
    // No program runs: the wait ends at its bound, however long that is.
    EXPECT_EQ(sim_usb_write_status(std::string(28, '\0'), 50, nullptr), SimUsbRead::TIMED_OUT);
    EXPECT_EQ(fs::file_size(odj_path(ODJ_USB_STATUS_PATH)), 28u);
    EXPECT_EQ(sim_usb_write_status("x", 60'000, [] { return true; }), SimUsbRead::STOPPED);
}

}  // namespace
}  // namespace sim_usb_service_test

// oxel-drive end to end on the console simulator in lockstep, the simulator playing the USB service
// that owns the port. The port starts as a gadget with audio, a computer plugged in, one application
// installed. The panel deck's settings panel leads to the USB page: the device layout with the
// computer's box filled and audio on. MIDI asked for shows "Switching" with the request written
// (gadget, audio and MIDI); the service carries it out and MIDI shows on. The service then asks for
// a restart into host mode, which the page shows. Back on the settings panel the application is
// launched from "Software": the launch request names it and the program ends with status 0. A
// second run follows the status file through its removal and rewrite, and OUT held ends it.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>

#include "oxeldj/gen2/usb/odj_usb_frontend.h"
#include "oxeldj/gen2/usb/odj_usb_port.h"
#include "oxeldj/platform/odj_platform.h"
#include "oxeldj/system/registry/odj_registry.h"
#include "sim_test_frames.h"
#include "sim_test_program_run.h"
#include "sim_test_run.h"
#include "support/odj_test_package.h"
#include "support/odj_test_root.h"

namespace drive_usb_e2e {
namespace {

namespace fs = std::filesystem;
using namespace odj_gen2;
using sim_test::Frame;
using sim_test::jog_rows;
using sim_test::lit;
using sim_test::ProgramRun;
using sim_test::tap;

const char *const kApp = "tone-kit";

odj_usb_status_t status_of(odj_usb_mode_t mode, odj_usb_submode_t submode, odj_usb_gadget_config_t config,
                           bool requires_reboot = false) {
    odj_usb_status_t s{};
    s.mode = mode;
    s.submode = submode;
    s.gadget_config = config;
    s.switch_state = ODJ_USB_SUBMODE_SWITCH_SUCCESS;
    s.requires_reboot = requires_reboot;
    return s;
}

std::string image_of(const odj_usb_status_t &status) {
    uint8_t image[ODJ_USB_STATUS_IMAGE_SIZE];
    odj_usb_status_to_image(status, image);
    return std::string(reinterpret_cast<const char *>(image), sizeof image);
}

class DriveUsbOnSimulator : public OdjRootTest {
protected:
    void SetUp() override {
        OdjRootTest::SetUp();
        odj_registry_reset_for_test();
        // The application, and the launcher every launch falls back on.
        const odj_install_t records[] = {odj_test_install_record(kApp, "/usr/bin/tone-kit", "music"),
                                         odj_test_install_record("oxel-config", "/usr/bin/oxel-config", "system")};
        for (const odj_install_t &record : records) ASSERT_EQ(odj_registry_write_install(&record), 1);
        write_file(ODJ_USB_STATUS_PATH,
                   image_of(status_of(ODJ_USB_MODE_GADGET, ODJ_USB_SUBMODE_GADGET_UAC2, {.uac2 = true})));
        fs::create_directories(rooted(std::string(ODJ_USB_GADGET_FUNCTIONS_DIR) + "/uac2.usb0"));
        fs::create_directories(rooted(std::string(ODJ_USB_TYPEC_DIR) + "/port0-partner"));
    }
    void TearDown() override {
        odj_registry_reset_for_test();
        OdjRootTest::TearDown();
    }

    // A status the service will write, kept beside the run's script.
    std::string status_file(const std::string &name, const odj_usb_status_t &status) const {
        const std::string path = root() + "/" + name;
        std::ofstream(path, std::ios::binary) << image_of(status);
        return path;
    }

    odj_usb_mode_request_t request() const {
        const std::string bytes = read_file(ODJ_USB_REQUEST_PATH);
        EXPECT_EQ(bytes.size(), size_t(ODJ_USB_REQUEST_IMAGE_SIZE));
        uint8_t image[ODJ_USB_REQUEST_IMAGE_SIZE] = {};
        std::copy_n(bytes.begin(), std::min(bytes.size(), sizeof image), image);
        return odj_usb_request_from_image(image);
    }
};

TEST_F(DriveUsbOnSimulator, TheUsbPageFollowsTheServiceAndSoftwareLaunchesAnApplication) {
    const std::string host = status_file("host-reboot.bin", status_of(ODJ_USB_MODE_HOST, ODJ_USB_SUBMODE_UNKNOWN, {},
                                                                      /*requires_reboot=*/true));
    // A long press of the jog slides the deck out on the mixer; FN 3 steps to the settings panel,
    // whose rows are UI, USB, Software, Developer.
    std::string g =
        "wait 1500\nsnap drv\npress JOG\nwait 1500\nrelease JOG\nwait 600\n" + tap("FN3") + "wait 600\nsnap settings\n";
    // USB: the device layout opens on its first toggle, "Audio (UAC2)"; MIDI is the next.
    g += jog_rows(1) + tap("JOG") + "wait 600\nsnap usb\n";
    g += jog_rows(1) + tap("JOG") + "wait 300\nsnap switching\nhold asked\n";
    g += "usb-answer\nwait 300\nsnap midi-on\n";
    g += "usb-status " + host + "\nwait 300\nsnap reboot\n";
    // Back to the settings panel; Software: "+ Install Apps", the application, "VeltoOS".
    g += tap("NAV") + "wait 600\n" + jog_rows(1) + tap("JOG") + "wait 600\nsnap software\n";
    g += jog_rows(1) + tap("JOG") + "wait 600\nsnap app\n" + tap("JOG") + "wait 600000\n";

    const ProgramRun run = ProgramRun::start(ODJ_OXEL_DRIVE_EXE, root(), g, root() + "/run1");
    run.at_hold("asked", [&] {
        const odj_usb_mode_request_t asked = request();
        EXPECT_EQ(asked.mode, ODJ_USB_MODE_GADGET);
        EXPECT_EQ(asked.submode, ODJ_USB_SUBMODE_GADGET_UAC2_MIDI);
        EXPECT_TRUE(asked.gadget_config.uac2 && asked.gadget_config.midi);
        EXPECT_FALSE(asked.gadget_config.mass_storage || asked.gadget_config.hid || asked.gadget_config.shell);
    });
    EXPECT_EQ(sim_test_wait(run.pid, std::chrono::seconds(300)), 0) << "the launch ends the program with 0";
    EXPECT_EQ(odj_test_committed_launch_request(), std::make_pair(std::string(kApp), std::string("oxel-config")));
    EXPECT_TRUE(fs::exists(rooted(std::string(ODJ_USB_GADGET_FUNCTIONS_DIR) + "/midi.usb0")))
        << "the service carried the request out";

    const std::string printed = run.printed();
    EXPECT_NE(printed.find("DRIVE START"), std::string::npos) << printed;
    EXPECT_NE(printed.find("usb front-end got update: Gadget Mode, Audio (UAC2) + MIDI, 0"), std::string::npos)
        << printed;
    EXPECT_NE(printed.find("gadget_config: au:1 mid:1 msd:0 hid:0 shl:0"), std::string::npos) << printed;
    EXPECT_NE(printed.find("usb front-end got update: Host Mode, Unknown Mode, 1"), std::string::npos) << printed;
    EXPECT_NE(printed.find("launch_btn"), std::string::npos) << printed;

    // "drv" in its black box; the settings rows; the page's computer box filled (a dotted one has
    // a third of its pixels); the wait bar and its line; the restart screen's text.
    EXPECT_GT(lit(run, "drv", 55, 24, 82, 39), 25) << sim_test::as_text(run.frame("drv"));
    EXPECT_GT(lit(run, "settings", 0, 6, 64, 40), 120) << sim_test::as_text(run.frame("settings"));
    EXPECT_GT(lit(run, "usb", 14, 5, 36, 30), 60) << sim_test::as_text(run.frame("usb"));
    EXPECT_GT(lit(run, "switching", 9, 10, 112, 22), 100) << sim_test::as_text(run.frame("switching"));
    EXPECT_GT(lit(run, "switching", 9, 22, 128, 42), 100) << sim_test::as_text(run.frame("switching"));
    EXPECT_GT(lit(run, "midi-on", 0, 6, 128, 64), 150) << sim_test::as_text(run.frame("midi-on"));
    EXPECT_GT(lit(run, "reboot", 16, 8, 112, 20), 60) << sim_test::as_text(run.frame("reboot"));
    EXPECT_GT(lit(run, "software", 0, 6, 128, 40), 100) << sim_test::as_text(run.frame("software"));
    EXPECT_GT(lit(run, "app", 0, 6, 128, 64), 100) << sim_test::as_text(run.frame("app"));
}

TEST_F(DriveUsbOnSimulator, TheStatusFileIsFollowedThroughItsRemovalAndOutHeldEndsTheProgram) {
    const std::string offline =
        status_file("offline.bin", status_of(ODJ_USB_MODE_OFFLINE, ODJ_USB_SUBMODE_OFFLINE, {}));
    const std::string g = "wait 1000\nusb-status-remove\nwait 500\nusb-status " + offline +
                          "\nwait 500\nsnap after\npress VOL\nwait 1500\nrelease VOL\nwait 600000\n";
    const ProgramRun run = ProgramRun::start(ODJ_OXEL_DRIVE_EXE, root(), g, root() + "/run2");
    EXPECT_EQ(sim_test_wait(run.pid, std::chrono::seconds(300)), 0) << "OUT held ends the program with 0";
    const std::string printed = run.printed();
    EXPECT_NE(printed.find("usb front-end got update: Offline, Offline, 0"), std::string::npos) << printed;
    EXPECT_NE(printed.find("out button long press"), std::string::npos) << printed;
    EXPECT_GT(lit(run, "after", 55, 24, 82, 39), 25) << sim_test::as_text(run.frame("after"));
}

}  // namespace
}  // namespace drive_usb_e2e

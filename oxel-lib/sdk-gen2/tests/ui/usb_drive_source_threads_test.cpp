// The drive view's port runs the partner poll while a view is open: opening starts it, so a
// computer plugged in shows; the exit stops it.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include "oxeldj/gen2/ui/odj_usb_drive_source.h"
#include "oxeldj/gen2/usb/odj_usb_frontend.h"
#include "oxeldj/gen2/usb/odj_usb_port.h"
#include "oxeldj/platform/odj_platform.h"
#include "support/odj_test_root.h"
#include "usb/odj_usb_port_state.h"

namespace usb_drive_source_threads_test {
namespace {

using namespace odj_gen2;
namespace fs = std::filesystem;

// Generous: the poll looks once a second, and a loaded machine may be slow to run it.
constexpr auto kBound = std::chrono::seconds(30);

bool eventually(const std::function<bool()> &holds) {
    const auto end = std::chrono::steady_clock::now() + kBound;
    while (!holds()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

int poll_threads() {
    int n = 0;
    std::error_code ec;
    for (const fs::directory_entry &task : fs::directory_iterator("/proc/self/task", ec)) {
        std::ifstream comm(task.path() / "comm");
        std::string name;
        if (std::getline(comm, name) && name == ODJ_USB_PARTNER_POLL_THREAD_NAME) ++n;
    }
    return n;
}

class UsbDriveSourceThreads : public OdjRootTest {
protected:
    void TearDown() override {
        odj_usb_gen2_reset_for_test();
        OdjRootTest::TearDown();
    }
};

TEST_F(UsbDriveSourceThreads, TheViewsOpeningStartsThePartnerPollAndItsExitStopsIt) {
    fs::create_directories(odj_path(std::string(ODJ_USB_TYPEC_DIR) + "/port0-partner"));
    ASSERT_FALSE(odj_usb_has_port_partner()) << "no poll before a view opens";

    odj_usb_drive_source_open();
    EXPECT_TRUE(eventually([] { return odj_usb_has_port_partner(); }));
    EXPECT_TRUE(odj_usb_has_port_partner_update());

    testing::internal::CaptureStdout();
    _handle_exit();
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(eventually([] { return poll_threads() == 0; }));
}

TEST_F(UsbDriveSourceThreads, AViewGoneWithoutItsExitStopsThePollToo) {
    odj_usb_drive_source_open();
    ASSERT_TRUE(eventually([] { return poll_threads() == 1; }));
    odj_usb_drive_source_close();
    EXPECT_TRUE(eventually([] { return poll_threads() == 0; }));
}

}  // namespace
}  // namespace usb_drive_source_threads_test

// The partner poll on its own thread: it follows a partner coming and going, and however often it
// is started, one poll thread runs.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include "oxeldj/gen2/usb/odj_usb_frontend.h"
#include "oxeldj/gen2/usb/odj_usb_port.h"
#include "oxeldj/platform/odj_platform.h"
#include "support/odj_test_root.h"
#include "usb/odj_usb_port_state.h"

namespace usb_port_threads_test {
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

// The threads of this process that carry the poll's name.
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

class UsbPortThreads : public OdjRootTest {
protected:
    void TearDown() override {
        odj_usb_gen2_reset_for_test();
        // Joined by the reset; a joined thread may linger in the task list for a moment.
        EXPECT_TRUE(eventually([] { return poll_threads() == 0; }));
        OdjRootTest::TearDown();
    }
    static void partner(bool present) {
        const std::string path = odj_path(std::string(ODJ_USB_TYPEC_DIR) + "/port0-partner");
        if (present)
            fs::create_directories(path);
        else
            fs::remove(path);
    }
};

TEST_F(UsbPortThreads, ThePollFollowsAPartnerComingAndGoing) {
    fs::create_directories(odj_path(std::string(ODJ_USB_TYPEC_DIR) + "/port0"));
    ASSERT_EQ(odj_usb_start_port_partner_poll(), ODJ_ERROR_OKAY);

    partner(true);
    ASSERT_TRUE(eventually(odj_usb_has_port_partner_update));
    EXPECT_TRUE(odj_usb_has_port_partner());

    partner(false);
    ASSERT_TRUE(eventually(odj_usb_has_port_partner_update));
    EXPECT_FALSE(odj_usb_has_port_partner());
    EXPECT_EQ(odj_usb_stop_port_partner_poll(), ODJ_ERROR_OKAY);
}

TEST_F(UsbPortThreads, StartingAgainReplacesThePollInsteadOfAddingOne) {
    // A joined thread may linger in the task list for a moment; a second poll never goes away.
    const auto one_poll = [] { return poll_threads() == 1; };
    ASSERT_EQ(odj_usb_start_port_partner_poll(), ODJ_ERROR_OKAY);
    EXPECT_TRUE(eventually(one_poll));
    ASSERT_EQ(odj_usb_start_port_partner_poll(), ODJ_ERROR_OKAY);
    EXPECT_TRUE(eventually(one_poll));

    // Stopped and started again, it still runs once, and it polls.
    ASSERT_EQ(odj_usb_stop_port_partner_poll(), ODJ_ERROR_OKAY);
    ASSERT_EQ(odj_usb_start_port_partner_poll(), ODJ_ERROR_OKAY);
    EXPECT_TRUE(eventually(one_poll));
    partner(true);
    EXPECT_TRUE(eventually(odj_usb_has_port_partner));
}

}  // namespace
}  // namespace usb_port_threads_test

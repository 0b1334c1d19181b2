// The partner poll on its own thread: it follows a partner coming and going, and however often it
// is started, one poll thread runs.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "oxeldj/gen2/usb/odj_usb_frontend.h"
#include "oxeldj/gen2/usb/odj_usb_port.h"
#include "oxeldj/platform/odj_platform.h"
#include "support/odj_test_root.h"
#include "usb/gen2_usb_test_support.h"
#include "usb/odj_usb_port_state.h"

namespace usb_port_threads_test {
namespace {

using namespace odj_gen2;
namespace fs = std::filesystem;

using gen2_usb_test::eventually;

int poll_threads() { return gen2_usb_test::threads_named(ODJ_USB_PARTNER_POLL_THREAD_NAME); }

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

// The drive view over a USB record of its own, with the test playing the manager: how each switch
// result is shown, the computer coming and going, an eject, "Exit" while the switch is busy, the
// wait for the drive to be given up, the way out of an error, and the state pointer's lifetime.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "oxeldj/controls/odj_control_id.h"
#include "oxeldj/ui/asset/odj_ui_assets.h"
#include "oxeldj/ui/menu/odj_menu_item_view.h"
#include "oxeldj/ui/menu/odj_menu_view.h"
#include "oxeldj/ui/screen/odj_usb_drive_view.h"
#include "oxeldj/ui/screen/odj_usb_screen_sources.h"
#include "oxeldj/ui/toolkit/odj_asset_view.h"
#include "oxeldj/ui/toolkit/odj_label_view.h"
#include "ui_test_support.h"

namespace {

int exit_count = 0;
void count_exit() { ++exit_count; }

class UsbDriveViewTest : public OdjUiTest {
protected:
    void SetUp() override {
        OdjUiTest::SetUp();
        start_ui();
        below = odj_test_probe_view();
        odj_push_subview(odj_root_view(), below, false);
        fresh_record();
    }
    void TearDown() override {
        odj_usb_state().store(nullptr);
        OdjUiTest::TearDown();
    }

    // ---- the manager ---------------------------------------------------------------------------
    // A new record and a new count of exits, for each case of a table.
    void fresh_record() {
        exit_count = 0;
        usb = std::make_unique<odj_usb_state_t>();
        usb->mode_state.mode = ODJ_USB_MODE_GADGET;
        odj_usb_state().store(usb.get());
        taken.clear();
    }
    // The owner's request for the drive, made before it pushes the view.
    void owner_asks_for_drive() {
        odj_usb_mode_state_t r{};
        odj_usb_put_empty_gadget_mode(&r);
        r.gadget_config.mass_storage = true;
        ASSERT_TRUE(odj_usb_request_mode(usb.get(), &r));
    }
    // One pass of the manager over a pending request: it takes it, the port ends in `reached`
    // (with or without the drive), and the switch is free again.
    void carry_out(odj_usb_mode_t reached, bool drive) {
        odj_usb_mode_switch_context_t &ctx = usb->switch_ctx;
        ASSERT_TRUE(ctx.has_request.load()) << "no request to carry out";
        ctx.has_request = false;
        taken.push_back(ctx.request);
        usb->mode_state.mode = reached;
        usb->mode_state.gadget_config.mass_storage = drive;
        ctx.has_update = true;
        ctx.busy = false;
    }
    bool request_posted() const { return usb->switch_ctx.has_request.load(); }
    // A device-mode request: gadget mode with the serial consoles and no drive.
    static bool is_device_mode(const odj_usb_mode_state_t &r) {
        return r.mode == ODJ_USB_MODE_GADGET && !r.gadget_config.mass_storage && r.gadget_config.shell &&
               !r.gadget_config.uac2 && !r.gadget_config.midi && !r.gadget_config.hid;
    }

    // ---- the view ------------------------------------------------------------------------------
    void open() {
        drive = odj_new_usb_drive_view(odj_root_view(), count_exit);
        ASSERT_NE(drive, nullptr);
        odj_push_subview(odj_root_view(), drive, true);
        frames(40);  // slid up
    }
    // Asked for, granted with the drive, and shown.
    void open_active() {
        owner_asks_for_drive();
        open();
        carry_out(ODJ_USB_MODE_GADGET, true);
        frames(1);
        ASSERT_EQ(mode(), ODJ_USB_DRIVE_VIEW_MODE_ACTIVE);
    }
    odj_usb_drive_view_mode_t mode() const { return odj_usb_drive_view_state(drive)->mode; }
    odj_view_t *menu() const { return odj_usb_drive_view_state(drive)->menu_view; }
    void press(odj_control_id_t id, int32_t i_val = 0) {
        odj_test_post_ui_event(id, i_val);
        frames(1);
    }
    void choose_exit() {
        press(ODJ_UI_CONTROL_JOG_ADJUST_0, 3);
        frames(30);
        ASSERT_EQ(selected(), "Exit");
        press(ODJ_UI_CONTROL_JOG_RELEASE_0);
    }
    // Takes away a view that stays open, before the next case.
    void discard() {
        odj_remove_subview_of(odj_root_view(), drive);
        frames(1);
    }
    // The view went: popped from the root (after its slide) and its state freed.
    bool closed() const {
        return !odj_subview_exists_in(odj_root_view(), drive) && odj_usb_drive_view_current_state() == nullptr;
    }

    std::vector<odj_view_t *> parts(odj_view_type_t type) const {
        std::vector<odj_view_t *> found;
        for (odj_view_t *v = odj_menu_view_state(menu())->scroll_view->subviews; v; v = v->next)
            if (v->type == type) found.push_back(v);
        return found;
    }
    std::vector<std::string> labels() const {
        std::vector<std::string> texts;
        for (odj_view_t *v : parts(ODJ_VIEW_LABEL)) texts.push_back(static_cast<odj_label_state_t *>(v->state)->str);
        return texts;
    }
    // The titled buttons (the selection holder has a blank title).
    std::vector<std::string> buttons() const {
        std::vector<std::string> titles;
        for (odj_view_t *v : parts(ODJ_VIEW_MENU_ITEM))
            if (std::string(odj_menu_item_state(v)->title) != " ") titles.push_back(odj_menu_item_state(v)->title);
        return titles;
    }
    std::string selected() const {
        const odj_menu_item_view_state_t *s = odj_menu_item_state(odj_menu_view_item_at_current_scroll_index(menu()));
        return s ? s->title : "";
    }
    // The sprites of the screens that are shown, by atlas entry.
    std::set<odj_ui_asset_t> sprites() const {
        std::set<odj_ui_asset_t> shown;
        for (odj_view_t *v : parts(ODJ_VIEW_ASSET)) {
            const odj_rect_t &r = static_cast<odj_asset_view_state_t *>(v->state)->asset_rect;
            for (odj_ui_asset_t id : {ODJ_UI_ASSET_BOX_1, ODJ_UI_ASSET_DOTTED_BOX_1, ODJ_UI_ASSET_LAPTOP,
                                      ODJ_UI_ASSET_OXEL, ODJ_UI_ASSET_USB, ODJ_UI_ASSET_EXCLAIM_SM}) {
                const odj_ui_asset_rect_t &a = odj_ui_assets[id];
                if (r.x == a.x && r.y == a.y && r.w == a.w && r.h == a.h) shown.insert(id);
            }
        }
        return shown;
    }
    bool shows_error() const {
        return sprites().count(ODJ_UI_ASSET_EXCLAIM_SM) && labels() == std::vector<std::string>{"Error"};
    }

    std::unique_ptr<odj_usb_state_t> usb;
    std::vector<odj_usb_mode_state_t> taken;  // the requests the manager carried out
    odj_view_t *below = nullptr;
    odj_view_t *drive = nullptr;
};

using Texts = std::vector<std::string>;
using Sprites = std::set<odj_ui_asset_t>;

TEST_F(UsbDriveViewTest, ItWaitsForTheSwitchToDriveModeAndShowsWhereItEnded) {
    const struct {
        const char *what;
        odj_usb_mode_t reached;
        odj_usb_drive_view_mode_t mode;
    } cases[] = {
        {"drive offered", ODJ_USB_MODE_GADGET, ODJ_USB_DRIVE_VIEW_MODE_ACTIVE},
        {"configuration error", ODJ_USB_MODE_CONFIG_ERROR, ODJ_USB_DRIVE_VIEW_MODE_ERROR},
        {"switch error", ODJ_USB_MODE_SWITCH_ERROR, ODJ_USB_DRIVE_VIEW_MODE_ERROR},
        {"another mode keeps it waiting", ODJ_USB_MODE_HOST, ODJ_USB_DRIVE_VIEW_MODE_ENABLE},
    };
    for (const auto &c : cases) {
        fresh_record();
        owner_asks_for_drive();
        open();
        // While the manager works, the view waits with its bar.
        EXPECT_EQ(mode(), ODJ_USB_DRIVE_VIEW_MODE_ENABLE) << c.what;
        EXPECT_EQ(labels(), (Texts{"Switching to Drive Mode", "..."})) << c.what;
        EXPECT_EQ(parts(ODJ_VIEW_PROGRESS).size(), 1u) << c.what;

        carry_out(c.reached, c.reached == ODJ_USB_MODE_GADGET);
        frames(1);
        EXPECT_EQ(mode(), c.mode) << c.what;
        if (c.mode == ODJ_USB_DRIVE_VIEW_MODE_ACTIVE) {
            EXPECT_EQ(sprites(), (Sprites{ODJ_UI_ASSET_DOTTED_BOX_1, ODJ_UI_ASSET_OXEL})) << c.what;
            EXPECT_EQ(buttons(), Texts{"Exit"}) << c.what;
        }
        if (c.mode == ODJ_USB_DRIVE_VIEW_MODE_ERROR) {
            EXPECT_TRUE(shows_error()) << c.what;
        }
        EXPECT_TRUE(taken.size() == 1 && !request_posted()) << c.what << ": the view asked for nothing";
        EXPECT_EQ(exit_count, 0) << c.what;
        discard();
    }
}

TEST_F(UsbDriveViewTest, AComputerPluggedInOrOutIsShownOnTheFrameAfterTheManagerFlagsIt) {
    open_active();
    EXPECT_EQ(sprites(), (Sprites{ODJ_UI_ASSET_DOTTED_BOX_1, ODJ_UI_ASSET_OXEL}));

    usb->gadget_status.has_port_partner = true;
    frames(3);
    EXPECT_TRUE(sprites().count(ODJ_UI_ASSET_DOTTED_BOX_1)) << "the partner alone, without the flag, changes nothing";
    usb->gadget_status.has_port_partner_update = true;
    frames(1);
    EXPECT_EQ(sprites(), (Sprites{ODJ_UI_ASSET_BOX_1, ODJ_UI_ASSET_LAPTOP, ODJ_UI_ASSET_OXEL}));
    EXPECT_FALSE(usb->gadget_status.has_port_partner_update.load()) << "the view consumes the flag";

    usb->gadget_status.has_port_partner = false;
    usb->gadget_status.has_port_partner_update = true;
    frames(1);
    EXPECT_EQ(sprites(), (Sprites{ODJ_UI_ASSET_DOTTED_BOX_1, ODJ_UI_ASSET_OXEL}));
    EXPECT_EQ(mode(), ODJ_USB_DRIVE_VIEW_MODE_ACTIVE);
}

TEST_F(UsbDriveViewTest, AnEjectSwitchesThePortBackAndClosesTheViewOnce) {
    open_active();
    usb->gadget_status.msd_has_been_unmounted_by_host = true;
    frames(1);
    EXPECT_EQ(mode(), ODJ_USB_DRIVE_VIEW_MODE_DISABLE);
    EXPECT_EQ(labels(), (Texts{"Switching to Device Mode", "..."}));
    ASSERT_TRUE(request_posted());
    EXPECT_TRUE(is_device_mode(usb->switch_ctx.request));

    frames(5);
    EXPECT_EQ(mode(), ODJ_USB_DRIVE_VIEW_MODE_DISABLE) << "waiting while the manager holds the request";
    EXPECT_EQ(exit_count, 0);
    carry_out(ODJ_USB_MODE_GADGET, false);
    frames(2);
    EXPECT_EQ(exit_count, 1);
    frames(40);
    EXPECT_TRUE(closed());
    EXPECT_EQ(odj_root_view()->top_subview, below);
    EXPECT_EQ(exit_count, 1);
    EXPECT_EQ(taken.size(), 2u) << "the owner's request and one device-mode request";
    EXPECT_FALSE(request_posted());
}

// Another requester holds the switch when "Exit" is chosen: the screen turns at once, the request
// waits for the switch, is sent once, and the view closes only when it has been carried out.
TEST_F(UsbDriveViewTest, ExitWhileTheSwitchIsBusySendsOneRequestWhenItIsFree) {
    open_active();
    odj_usb_mode_state_t other{};
    odj_usb_put_host_mode(&other);
    ASSERT_TRUE(odj_usb_request_mode(usb.get(), &other));

    choose_exit();
    EXPECT_EQ(mode(), ODJ_USB_DRIVE_VIEW_MODE_DISABLE);
    EXPECT_EQ(labels(), (Texts{"Switching to Device Mode", "..."}));
    EXPECT_EQ(usb->switch_ctx.request.mode, ODJ_USB_MODE_HOST) << "nothing written over the pending request";
    frames(10);
    EXPECT_EQ(usb->switch_ctx.request.mode, ODJ_USB_MODE_HOST);

    // The other switch ends with the drive still offered; the next frame posts the view's own.
    carry_out(ODJ_USB_MODE_GADGET, true);
    frames(1);
    EXPECT_EQ(mode(), ODJ_USB_DRIVE_VIEW_MODE_DISABLE) << "an idle switch alone does not close the view";
    ASSERT_TRUE(request_posted());
    EXPECT_TRUE(is_device_mode(usb->switch_ctx.request));
    frames(10);
    EXPECT_EQ(exit_count, 0);

    carry_out(ODJ_USB_MODE_GADGET, false);
    frames(45);
    EXPECT_FALSE(request_posted()) << "no second request";
    ASSERT_EQ(taken.size(), 3u);
    EXPECT_TRUE(is_device_mode(taken[2]));
    EXPECT_EQ(exit_count, 1);
    EXPECT_TRUE(closed());
}

TEST_F(UsbDriveViewTest, SwitchingBackEndsByHowThePortWasLeft) {
    const struct {
        const char *what;
        odj_usb_mode_t reached;
        bool drive;
        bool closes;
    } cases[] = {
        {"a plain device", ODJ_USB_MODE_GADGET, false, true},
        {"a host", ODJ_USB_MODE_HOST, false, true},
        {"a switch error", ODJ_USB_MODE_SWITCH_ERROR, false, false},
        {"the drive still offered", ODJ_USB_MODE_GADGET, true, false},
    };
    for (const auto &c : cases) {
        fresh_record();
        open_active();
        choose_exit();
        carry_out(c.reached, c.drive);
        frames(45);
        EXPECT_EQ(closed(), c.closes) << c.what;
        EXPECT_EQ(exit_count, c.closes ? 1 : 0) << c.what;
        if (!c.closes) {
            EXPECT_EQ(mode(), ODJ_USB_DRIVE_VIEW_MODE_ERROR) << c.what;
            EXPECT_TRUE(shows_error()) << c.what;
            discard();
        }
    }
}

// The error screen offers "Exit"; it and the navigation button close the view once. Device mode
// is asked for only when the port can still switch.
TEST_F(UsbDriveViewTest, TheErrorScreenHasAWayOut) {
    const struct {
        const char *what;
        bool by_nav;
        odj_usb_mode_t reached;  // where the switch to drive mode ended
        bool drive_left_on;
        bool requests;
    } cases[] = {
        {"exit, port in error", false, ODJ_USB_MODE_SWITCH_ERROR, false, false},
        {"nav, port in error", true, ODJ_USB_MODE_CONFIG_ERROR, false, false},
        {"exit, drive still offered", false, ODJ_USB_MODE_GADGET, true, true},
        {"nav, drive still offered", true, ODJ_USB_MODE_GADGET, true, true},
    };
    for (const auto &c : cases) {
        fresh_record();
        if (c.reached == ODJ_USB_MODE_GADGET) {
            // An exit whose switch left the drive on.
            open_active();
            choose_exit();
            carry_out(c.reached, c.drive_left_on);
        } else {
            owner_asks_for_drive();
            open();
            carry_out(c.reached, false);
        }
        frames(1);
        ASSERT_EQ(mode(), ODJ_USB_DRIVE_VIEW_MODE_ERROR) << c.what;
        EXPECT_EQ(buttons(), Texts{"Exit"}) << c.what;
        const size_t before = taken.size();

        if (c.by_nav)
            press(ODJ_UI_CONTROL_NAV_RELEASE_0);
        else
            choose_exit();
        frames(1);
        EXPECT_EQ(exit_count, 1) << c.what;
        EXPECT_EQ(request_posted(), c.requests) << c.what;
        if (c.requests) {
            EXPECT_TRUE(is_device_mode(usb->switch_ctx.request)) << c.what;
        }
        // Pressed again while it slides away: nothing more.
        press(ODJ_UI_CONTROL_NAV_RELEASE_0);
        press(ODJ_UI_CONTROL_JOG_RELEASE_0);
        frames(40);
        EXPECT_EQ(exit_count, 1) << c.what;
        EXPECT_TRUE(closed()) << c.what;
        EXPECT_EQ(taken.size(), before) << c.what;
    }
}

TEST_F(UsbDriveViewTest, TheNavigationButtonLeavesTheDriveAloneWhileItIsOffered) {
    open_active();
    press(ODJ_UI_CONTROL_NAV_RELEASE_0);
    frames(5);
    EXPECT_EQ(mode(), ODJ_USB_DRIVE_VIEW_MODE_ACTIVE);
    EXPECT_FALSE(request_posted());
    EXPECT_EQ(exit_count, 0);
}

TEST_F(UsbDriveViewTest, TheStatePointerGoesWithTheView) {
    {
        odj_view_ptr unused(odj_new_usb_drive_view(odj_root_view(), count_exit));
        ASSERT_NE(odj_usb_drive_view_current_state(), nullptr);
        EXPECT_EQ(odj_usb_drive_view_current_state(), odj_usb_drive_view_state(unused.get()));
    }
    EXPECT_EQ(odj_usb_drive_view_current_state(), nullptr);

    // A second view made while the first still slides away keeps its own pointer when the first
    // is freed.
    open_active();
    choose_exit();
    carry_out(ODJ_USB_MODE_GADGET, false);
    frames(2);
    ASSERT_EQ(exit_count, 1);
    odj_view_ptr next(odj_new_usb_drive_view(odj_root_view(), count_exit));
    frames(40);
    EXPECT_FALSE(odj_subview_exists_in(odj_root_view(), drive));
    EXPECT_EQ(odj_usb_drive_view_current_state(), odj_usb_drive_view_state(next.get()));
}

TEST_F(UsbDriveViewTest, WithoutAUsbManagerTheErrorScreenShows) {
    odj_usb_state().store(nullptr);
    open();
    frames(1);
    EXPECT_EQ(mode(), ODJ_USB_DRIVE_VIEW_MODE_ERROR);
    press(ODJ_UI_CONTROL_NAV_RELEASE_0);
    frames(40);
    EXPECT_EQ(exit_count, 1);
    EXPECT_TRUE(closed());
}

// ---- a port a generation registered -------------------------------------------------------------------
// The test plays the port; the manager's record keeps offering the drive, so whatever the view
// does follows the port alone.

namespace drive_view_port {

struct fake_port_t {
    odj_usb_drive_port_state_t state = ODJ_USB_DRIVE_PORT_SWITCHING;
    bool partner = false;
    bool partner_update = false;
    bool request_works = true;
    std::vector<std::string> calls;
};
// Static: the views a case leaves are freed by the next case's reset, which still calls the port.
fake_port_t the_fake_port;

const odj_usb_drive_port_t kFakePort = {
    [] { the_fake_port.calls.push_back("open"); },
    [] { the_fake_port.calls.push_back("close"); },
    [] { return the_fake_port.state; },
    [] { return the_fake_port.partner; },
    [] { return std::exchange(the_fake_port.partner_update, false); },
    [] {
        the_fake_port.calls.push_back("request");
        return the_fake_port.request_works;
    },
    [] { the_fake_port.calls.push_back("exit"); },
};

class UsbDriveViewPortTest : public UsbDriveViewTest {
protected:
    void SetUp() override {
        UsbDriveViewTest::SetUp();
        port = {};
        odj_usb_drive_view_set_port(&kFakePort);
    }
    void fresh_port() {
        fresh_record();
        usb->mode_state.gadget_config.mass_storage = true;  // the manager's record says "drive" throughout
        port = {};
    }
    void open_active_port() {
        open();
        port.state = ODJ_USB_DRIVE_PORT_DRIVE;
        frames(1);
        ASSERT_EQ(mode(), ODJ_USB_DRIVE_VIEW_MODE_ACTIVE);
    }
    fake_port_t &port = the_fake_port;
};

TEST_F(UsbDriveViewPortTest, ItWaitsForThePortsDriveAndShowsWhereItEnded) {
    const struct {
        const char *what;
        odj_usb_drive_port_state_t reached;
        odj_usb_drive_view_mode_t mode;
    } cases[] = {
        {"drive offered", ODJ_USB_DRIVE_PORT_DRIVE, ODJ_USB_DRIVE_VIEW_MODE_ACTIVE},
        {"a failed switch", ODJ_USB_DRIVE_PORT_ERROR, ODJ_USB_DRIVE_VIEW_MODE_ERROR},
        {"settled without the drive keeps it waiting", ODJ_USB_DRIVE_PORT_NO_DRIVE, ODJ_USB_DRIVE_VIEW_MODE_ENABLE},
        {"still switching", ODJ_USB_DRIVE_PORT_SWITCHING, ODJ_USB_DRIVE_VIEW_MODE_ENABLE},
    };
    for (const auto &c : cases) {
        fresh_port();
        open();
        EXPECT_EQ(port.calls, Texts{"open"}) << c.what;
        EXPECT_EQ(mode(), ODJ_USB_DRIVE_VIEW_MODE_ENABLE) << c.what << ": the manager's drive is not the port's";
        EXPECT_EQ(labels(), (Texts{"Switching to Drive Mode", "..."})) << c.what;
        port.state = c.reached;
        frames(1);
        EXPECT_EQ(mode(), c.mode) << c.what;
        if (c.mode == ODJ_USB_DRIVE_VIEW_MODE_ERROR) {
            EXPECT_TRUE(shows_error()) << c.what;
        }
        EXPECT_EQ(port.calls, Texts{"open"}) << c.what << ": nothing asked of the port";
        EXPECT_FALSE(request_posted()) << c.what;
        discard();
        EXPECT_EQ(port.calls, (Texts{"open", "close"})) << c.what;
    }
}

TEST_F(UsbDriveViewPortTest, TheComputerIsThePortsAndShownOnItsUpdate) {
    fresh_port();
    usb->gadget_status.has_port_partner = true;
    usb->gadget_status.has_port_partner_update = true;
    open_active_port();
    frames(2);
    EXPECT_EQ(sprites(), (Sprites{ODJ_UI_ASSET_DOTTED_BOX_1, ODJ_UI_ASSET_OXEL})) << "the manager's partner is ignored";
    EXPECT_TRUE(usb->gadget_status.has_port_partner_update.load());

    port.partner = true;
    frames(2);
    EXPECT_TRUE(sprites().count(ODJ_UI_ASSET_DOTTED_BOX_1)) << "no update, no new layout";
    port.partner_update = true;
    frames(1);
    EXPECT_EQ(sprites(), (Sprites{ODJ_UI_ASSET_BOX_1, ODJ_UI_ASSET_LAPTOP, ODJ_UI_ASSET_OXEL}));
    usb->gadget_status.msd_has_been_unmounted_by_host = true;
    frames(2);
    EXPECT_EQ(mode(), ODJ_USB_DRIVE_VIEW_MODE_ACTIVE) << "the manager's eject is not the port's";
}

// "Exit" runs the port's own steps, asks for device mode once, and closes once the port has
// settled without the drive; a port that fails or cannot take the request shows the error.
TEST_F(UsbDriveViewPortTest, ExitSwitchesBackThroughThePort) {
    const struct {
        const char *what;
        bool request_works;
        odj_usb_drive_port_state_t reached;
        bool closes;
    } cases[] = {
        {"settled as a device", true, ODJ_USB_DRIVE_PORT_NO_DRIVE, true},
        {"the switch failed", true, ODJ_USB_DRIVE_PORT_ERROR, false},
        {"the request could not be made", false, ODJ_USB_DRIVE_PORT_DRIVE, false},
    };
    for (const auto &c : cases) {
        fresh_port();
        port.request_works = c.request_works;
        open_active_port();
        choose_exit();
        EXPECT_EQ(port.calls, (Texts{"open", "exit", "request"})) << c.what;
        if (c.request_works) {
            EXPECT_EQ(mode(), ODJ_USB_DRIVE_VIEW_MODE_DISABLE) << c.what;
            EXPECT_EQ(labels(), (Texts{"Switching to Device Mode", "..."})) << c.what;
            frames(5);
            EXPECT_EQ(mode(), ODJ_USB_DRIVE_VIEW_MODE_DISABLE) << c.what << ": the drive is still offered";
        }
        port.state = c.reached;
        frames(45);
        EXPECT_EQ(closed(), c.closes) << c.what;
        EXPECT_EQ(exit_count, c.closes ? 1 : 0) << c.what;
        EXPECT_FALSE(request_posted()) << c.what << ": nothing reaches the manager";
        if (c.closes) {
            EXPECT_EQ(port.calls, (Texts{"open", "exit", "request", "close"})) << c.what;
            continue;
        }
        EXPECT_EQ(mode(), ODJ_USB_DRIVE_VIEW_MODE_ERROR) << c.what;
        EXPECT_TRUE(shows_error()) << c.what;
        discard();
    }
}

TEST_F(UsbDriveViewPortTest, TheErrorScreenAsksForDeviceModeOnlyFromAUsablePort) {
    const struct {
        const char *what;
        bool by_nav;
        odj_usb_drive_port_state_t port_then;
        bool requests;
    } cases[] = {
        {"exit, port in error", false, ODJ_USB_DRIVE_PORT_ERROR, false},
        {"nav, port in error", true, ODJ_USB_DRIVE_PORT_ERROR, false},
        {"exit, port usable again", false, ODJ_USB_DRIVE_PORT_NO_DRIVE, true},
    };
    for (const auto &c : cases) {
        fresh_port();
        open();
        port.state = ODJ_USB_DRIVE_PORT_ERROR;
        frames(1);
        ASSERT_EQ(mode(), ODJ_USB_DRIVE_VIEW_MODE_ERROR) << c.what;
        port.state = c.port_then;
        if (c.by_nav)
            press(ODJ_UI_CONTROL_NAV_RELEASE_0);
        else
            choose_exit();
        frames(45);
        EXPECT_EQ(exit_count, 1) << c.what;
        EXPECT_TRUE(closed()) << c.what;
        Texts want{"open"};
        if (c.requests) want.push_back("request");
        want.push_back("close");
        EXPECT_EQ(port.calls, want) << c.what;
    }
}

}  // namespace drive_view_port

}  // namespace

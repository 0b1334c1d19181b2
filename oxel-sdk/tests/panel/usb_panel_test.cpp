// The USB panel over a USB record of its own, with the test playing the manager: which page each
// state of the port shows, the mode items and what they ask for (and never while the manager is
// busy), drive mode and its view, the end of a switch, the host devices picked up once a second,
// an application without a USB manager, and the back action on the deck.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "oxeldj/system/usb/odj_usb.h"
#include "oxeldj/ui/asset/odj_ui_assets.h"
#include "oxeldj/ui/menu/odj_menu_item_view.h"
#include "oxeldj/ui/menu/odj_menu_view.h"
#include "oxeldj/ui/odj_ui_test_hooks.h"
#include "oxeldj/ui/panel/odj_usb_panel.h"
#include "oxeldj/ui/screen/odj_usb_drive_view.h"
#include "oxeldj/ui/toolkit/odj_asset_view.h"
#include "oxeldj/ui/toolkit/odj_label_view.h"
#include "oxeldj/ui/toolkit/odj_progress_bar_view.h"
#include "panel_test_support.h"

namespace usb_panel_test {
namespace {

using Rows = std::vector<std::string>;

struct gadget_functions_t {
    bool uac2, midi, hid, mass_storage;
};

class UsbPanel : public OdjUiTest {
protected:
    void SetUp() override {
        OdjUiTest::SetUp();
        start_ui();
        fresh_record(ODJ_USB_MODE_OFFLINE);
        open_panel();
    }
    void TearDown() override {
        // The panel lets go of the device lists it shows as it is freed: that happens here, while
        // this fixture's lists still stand, not at the next test's reset.
        odj_ui_reset_for_test();
        odj_usb_state().store(nullptr);
        OdjUiTest::TearDown();
    }

    // ---- the manager ---------------------------------------------------------------------------
    // A new record, published, with the port in `mode`; the records of earlier cases are kept, as
    // the manager never frees its own.
    void fresh_record(odj_usb_mode_t mode, gadget_functions_t functions = {}) {
        records.push_back(std::make_unique<odj_usb_state_t>());
        usb = records.back().get();
        usb->mode_state.mode = mode;
        set_functions(functions);
        odj_usb_state().store(usb, std::memory_order_release);
    }
    void set_functions(gadget_functions_t f) {
        usb->mode_state.gadget_config.uac2 = f.uac2;
        usb->mode_state.gadget_config.midi = f.midi;
        usb->mode_state.gadget_config.hid = f.hid;
        usb->mode_state.gadget_config.mass_storage = f.mass_storage;
    }
    // Publishes a device list holding devices of these names, in this order.
    void attach(std::initializer_list<const char *> names) {
        auto list = std::make_unique<odj_usb_attached_devices_t>();
        odj_usb_device_t **link = &list->devices;
        for (const char *name : names) {
            devices.push_back(std::make_unique<odj_usb_device_t>());
            odj_usb_device_t *d = devices.back().get();
            std::snprintf(d->name_user, sizeof d->name_user, "%s", name);
            std::snprintf(d->mount_path, sizeof d->mount_path, "/");
            d->attached = true;
            *link = d;
            link = &d->next;
            ++list->count;
        }
        usb->host_status.attached.store(list.get(), std::memory_order_release);
        lists.push_back(std::move(list));
    }
    // The manager takes the pending request ...
    void take_request() {
        ASSERT_TRUE(usb->switch_ctx.has_request.load()) << "no request to take";
        usb->switch_ctx.has_request = false;
    }
    // ... and ends the switch in `reached`, announcing it or not.
    void finish_switch(odj_usb_mode_t reached, gadget_functions_t functions = {}, bool announce = true) {
        usb->mode_state.mode = reached;
        set_functions(functions);
        if (announce) usb->switch_ctx.has_update = true;
        usb->switch_ctx.busy = false;
    }
    bool requested() const { return usb->switch_ctx.has_request.load(); }
    const odj_usb_mode_state_t &request() const { return usb->switch_ctx.request; }

    // ---- the panel -----------------------------------------------------------------------------
    void open_panel() {
        if (panel) odj_remove_subview_of(odj_root_view(), panel);
        panel = odj_new_usb_panel();
        ASSERT_NE(panel, nullptr);
        panel->frame.y = 0;  // on the display, as a deployed deck leaves it
        odj_add_subview(odj_root_view(), panel);
        frames(1);
    }
    odj_usb_panel_state_t *state() const { return odj_usb_panel_state(panel); }
    odj_view_t *menu() const { return state()->page.menu; }
    odj_view_t *scroll() const { return odj_menu_view_state(menu())->scroll_view; }

    static std::string sprite_name(const odj_view_t *v) {
        const odj_rect_t &r = static_cast<const odj_asset_view_state_t *>(v->state)->asset_rect;
        const struct {
            odj_ui_asset_t id;
            const char *name;
        } known[] = {
            {ODJ_UI_ASSET_SW_LG_L, "switch:host"},  {ODJ_UI_ASSET_SW_LG_R, "switch:gadget"},
            {ODJ_UI_ASSET_SW_LG_OFF, "switch:off"}, {ODJ_UI_ASSET_MENU_BG, "frame"},
            {ODJ_UI_ASSET_MID_H_DIV, "divider"},    {ODJ_UI_ASSET_WHITE, "line"},
        };
        for (const auto &k : known) {
            const odj_ui_asset_rect_t &a = odj_ui_assets[k.id];
            if (r.x == a.x && r.y == a.y && r.w == a.w && r.h == a.h) return k.name;
        }
        return "sprite?";
    }
    // What the page shows, in the menu's order: texts as they read, toggles with their state,
    // devices by name, sprites and the wait bar by what they are. The invisible selection holder
    // is left out.
    Rows rows() const {
        Rows out;
        for (odj_view_t *v = scroll()->subviews; v; v = v->next) {
            if (v->type == ODJ_VIEW_LABEL) {
                out.push_back(static_cast<odj_label_state_t *>(v->state)->str);
            } else if (v->type == ODJ_VIEW_ASSET) {
                out.push_back(sprite_name(v));
            } else if (v->type == ODJ_VIEW_PROGRESS) {
                const auto *bar = static_cast<odj_progress_bar_view_state_t *>(v->state);
                out.push_back(bar->type == ODJ_PROGRESS_BAR_VIEW_WAIT ? "[wait]" : "[bar]");
            } else if (const odj_menu_item_view_state_t *is = odj_menu_item_state(v)) {
                if (is->layout == ODJ_MENU_ITEM_LAYOUT_ASSET) continue;
                if (is->layout == ODJ_MENU_ITEM_LAYOUT_TOGGLE)
                    out.push_back(std::string(is->title) + (is->data.b_val ? ":on" : ":off"));
                else if (is->layout == ODJ_MENU_ITEM_LAYOUT_USB_DEVICE)
                    out.push_back(std::string("device:") + static_cast<odj_usb_device_t *>(is->data.ptr)->name_user);
                else
                    out.push_back(is->title);
            }
        }
        return out;
    }
    odj_view_t *find(const char *text) const {
        for (odj_view_t *v = scroll()->subviews; v; v = v->next) {
            const odj_menu_item_view_state_t *is = odj_menu_item_state(v);
            if (is && std::strcmp(is->title, text) == 0) return v;
            if (v->type == ODJ_VIEW_LABEL && std::strcmp(static_cast<odj_label_state_t *>(v->state)->str, text) == 0)
                return v;
        }
        return nullptr;
    }
    // The item chosen with the jog, as the menu hands it its release.
    void choose(const char *title) {
        odj_view_t *item = find(title);
        ASSERT_NE(item, nullptr) << title << " is not on the page";
        odj_control_event_t release{};
        release.id = ODJ_UI_CONTROL_JOG_RELEASE_0;
        odj_view_handle_control_event(item, &release);
    }
    // An event handed to the panel as the deck does.
    odj_control_event_t send(odj_control_id_t id, int32_t i_val = 0) {
        odj_control_event_t event{};
        event.id = id;
        event.i_val = i_val;
        odj_view_handle_control_event(panel, &event);
        return event;
    }

    std::vector<std::unique_ptr<odj_usb_state_t>> records;
    std::vector<std::unique_ptr<odj_usb_device_t>> devices;
    std::vector<std::unique_ptr<odj_usb_attached_devices_t>> lists;
    odj_usb_state_t *usb = nullptr;
    odj_view_t *panel = nullptr;
};

const Rows kSwitching = {"Switching", "[wait]", "divider"};
const Rows kOffline = {"Host", "switch:off", "Gadget", "divider", "USB Offline"};

Rows error_page(const char *step) {
    return {"Host", "switch:off", "Gadget", "divider", std::string("Error At: ") + step, "Reset to Offline Mode"};
}
// The host page: the host item framed, then what lies below the divider.
Rows host_page(const Rows &below) {
    Rows page = {"frame", "Host", "switch:host", "Gadget", "divider"};
    page.insert(page.end(), below.begin(), below.end());
    return page;
}
// The gadget page: the gadget item framed, its functions and its two actions.
Rows gadget_page(const char *audio, const char *midi, const char *hid) {
    Rows page = {"Host", "switch:gadget", "frame", "Gadget", "divider", audio, midi, hid};
    page.insert(page.end(), {"line", "Drive Mode", "Disable USB"});
    return page;
}

TEST_F(UsbPanel, EachStateOfThePortShowsItsPage) {
    const struct {
        const char *what;
        odj_usb_mode_t mode;
        odj_usb_mode_switch_error_t error;
        gadget_functions_t functions;
        std::initializer_list<const char *> attached;
        Rows shown;
    } cases[] = {
        {"init error", ODJ_USB_MODE_INIT_ERROR, ODJ_USB_SWITCH_ERR_NONE, {}, {}, error_page("Unknown")},
        {"config error", ODJ_USB_MODE_CONFIG_ERROR, ODJ_USB_SWITCH_ERR_MKDIR_MSD_FAILED, {}, {}, error_page("Add MSD")},
        {"switch error", ODJ_USB_MODE_SWITCH_ERROR, ODJ_USB_SWITCH_ERR_BIND_UDC_FAILED, {}, {}, error_page("Bind UDC")},
        {"offline", ODJ_USB_MODE_OFFLINE, {}, {}, {}, kOffline},
        {"host, nothing attached", ODJ_USB_MODE_HOST, {}, {}, {}, host_page({"No Attached Devices"})},
        {"host with two devices",
         ODJ_USB_MODE_HOST,
         {},
         {},
         {"Audio Box", "Thumb Drive"},
         host_page({"device:Audio Box", "device:Thumb Drive"})},
        {"gadget with audio and HID",
         ODJ_USB_MODE_GADGET,
         {},
         {true, false, true, false},
         {},
         gadget_page("Audio:on", "Midi:off", "HID:on")},
        {"gadget with MIDI and the drive",
         ODJ_USB_MODE_GADGET,
         {},
         {false, true, false, true},
         {},
         gadget_page("Audio:off", "Midi:on", "HID:off")},
        {"initialising", ODJ_USB_MODE_INIT, {}, {}, {}, {}},
        {"switching, as the manager names it", ODJ_USB_MODE_SWITCH, {}, {}, {}, {}},
        {"checking", ODJ_USB_MODE_CHECK, {}, {}, {}, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        fresh_record(c.mode, c.functions);
        usb->switch_ctx.error = c.error;
        if (c.attached.size()) attach(c.attached);
        open_panel();
        EXPECT_EQ(rows(), c.shown);
        EXPECT_FALSE(requested()) << "showing a page asks for nothing";
    }
    // Every page begins with the holder the selection rests on: the transient pages hold only it.
    EXPECT_EQ(odj_menu_view_state(menu())->item_count, 1);

    // A switch under way shows the wait bar whatever the mode.
    fresh_record(ODJ_USB_MODE_HOST);
    open_panel();
    usb->switch_ctx.busy = true;
    state()->mode_switch_running = true;
    state()->page.needs_layout_update = true;
    frames(1);
    EXPECT_EQ(rows(), kSwitching);
}

// The active mode's frame is the size of its row, which the row takes from its title when drawn.
TEST_F(UsbPanel, TheActiveModeIsFramedAtItsOwnSizeAndTheMessagesAreCentred) {
    fresh_record(ODJ_USB_MODE_HOST);
    open_panel();
    frames(1);
    const odj_view_t *frame = scroll()->subviews->next;  // after the holder
    const odj_view_t *host = find("Host");
    ASSERT_EQ(rows().front(), "frame");
    ASSERT_NE(host, nullptr);
    EXPECT_EQ(frame->frame.x, host->frame.x);
    EXPECT_EQ(frame->frame.y, host->frame.y);
    EXPECT_EQ(frame->frame.w, host->frame.w);
    EXPECT_GT(frame->frame.w, 4);

    const odj_view_t *message = find("No Attached Devices");
    ASSERT_NE(message, nullptr);
    EXPECT_NEAR(message->frame.x + message->frame.w / 2, 64, 0.5);
}

// The large titles are measured against the display: "Gadget" moves left as far as it must to be
// read whole, framed or not.
TEST_F(UsbPanel, TheModeTitlesEndOnTheDisplay) {
    for (const odj_usb_mode_t mode : {ODJ_USB_MODE_HOST, ODJ_USB_MODE_GADGET, ODJ_USB_MODE_OFFLINE}) {
        SCOPED_TRACE(mode);
        fresh_record(mode);
        open_panel();
        frames(1);
        for (const char *title : {"Host", "Gadget"}) {
            const odj_view_t *item = find(title);
            ASSERT_NE(item, nullptr) << title;
            EXPECT_GT(item->frame.w, 0) << title;
            EXPECT_LE(item->frame.x + item->frame.w, 128) << title;
        }
    }
}

// A device row is as tall as its lines from the moment it is made, before its first draw: the menu
// places the rows below it clear of them.
TEST_F(UsbPanel, HostDeviceRowsStandClearOfEachOther) {
    fresh_record(ODJ_USB_MODE_HOST);
    attach({"Pocket Drive", "Duo Interface"});
    devices[devices.size() - 2]->has_msd = true;
    devices.back()->has_audio = true;
    open_panel();
    frames(2);
    std::vector<const odj_view_t *> device_rows;
    for (const odj_view_t *v = scroll()->subviews; v; v = v->next)
        if (const odj_menu_item_view_state_t *is = odj_menu_item_state(const_cast<odj_view_t *>(v)))
            if (is->layout == ODJ_MENU_ITEM_LAYOUT_USB_DEVICE) device_rows.push_back(v);
    ASSERT_EQ(device_rows.size(), 2u);
    EXPECT_EQ(device_rows[0]->frame.h, 16 + 12) << "the name and the drive's line";
    EXPECT_GE(device_rows[1]->frame.y, device_rows[0]->frame.y + device_rows[0]->frame.h);
}

TEST_F(UsbPanel, TheModeItemsAskForTheirModeAndTheActiveOneForNothing) {
    const struct {
        const char *what;
        odj_usb_mode_t from;
        const char *chosen;
        bool asks;
        odj_usb_mode_t wanted;
    } cases[] = {
        {"host from offline", ODJ_USB_MODE_OFFLINE, "Host", true, ODJ_USB_MODE_HOST},
        {"gadget from offline", ODJ_USB_MODE_OFFLINE, "Gadget", true, ODJ_USB_MODE_GADGET},
        {"gadget from host", ODJ_USB_MODE_HOST, "Gadget", true, ODJ_USB_MODE_GADGET},
        {"host from gadget", ODJ_USB_MODE_GADGET, "Host", true, ODJ_USB_MODE_HOST},
        {"host while host", ODJ_USB_MODE_HOST, "Host", false, {}},
        {"gadget while gadget", ODJ_USB_MODE_GADGET, "Gadget", false, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        fresh_record(c.from);
        open_panel();
        const Rows before = rows();
        choose(c.chosen);
        EXPECT_EQ(requested(), c.asks);
        EXPECT_EQ(state()->mode_switch_running, c.asks);
        frames(1);
        if (!c.asks) {
            EXPECT_EQ(rows(), before);
            continue;
        }
        EXPECT_EQ(request().mode, c.wanted);
        // A gadget asked for from here is the serial consoles alone.
        const odj_usb_gadget_config_t &g = request().gadget_config;
        EXPECT_EQ(g.shell, c.wanted == ODJ_USB_MODE_GADGET);
        EXPECT_FALSE(g.uac2 || g.midi || g.hid || g.mass_storage);
        EXPECT_EQ(rows(), kSwitching);
    }
}

// The manager is busy either carrying out a switch or holding another requester's request.
TEST_F(UsbPanel, NothingIsAskedOfABusyManager) {
    const struct {
        const char *what;
        bool pending;  // another requester's request waits
    } managers[] = {{"carrying out a switch", false}, {"holding another request", true}};
    for (const auto &m : managers) {
        for (const char *chosen : {"Host", "Gadget"}) {
            SCOPED_TRACE(std::string(m.what) + ", " + chosen);
            fresh_record(ODJ_USB_MODE_OFFLINE);
            open_panel();
            odj_usb_mode_state_t other{};
            odj_usb_put_error_mode(&other, ODJ_USB_MODE_CHECK);  // a request no item makes
            if (m.pending)
                ASSERT_TRUE(odj_usb_request_mode(usb, &other));
            else
                usb->switch_ctx.busy = true;
            choose(chosen);
            EXPECT_EQ(requested(), m.pending);
            EXPECT_EQ(request().mode, m.pending ? ODJ_USB_MODE_CHECK : ODJ_USB_MODE_INIT) << "the request untouched";
            EXPECT_FALSE(state()->mode_switch_running);
            frames(1);
            EXPECT_EQ(rows(), kOffline);
        }
    }
}

// Drive Mode, Disable USB and Reset to Offline Mode show the switching page even when the manager
// refused them; it clears on the first frame the manager is idle.
TEST_F(UsbPanel, ARefusedSwitchShowsUntilTheManagerIsIdle) {
    const struct {
        const char *what;
        odj_usb_mode_t mode;
        const char *chosen;
    } cases[] = {
        {"drive mode", ODJ_USB_MODE_GADGET, "Drive Mode"},
        {"disable", ODJ_USB_MODE_GADGET, "Disable USB"},
        {"reset", ODJ_USB_MODE_SWITCH_ERROR, "Reset to Offline Mode"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        fresh_record(c.mode);
        open_panel();
        const Rows page = rows();
        usb->switch_ctx.busy = true;
        choose(c.chosen);
        EXPECT_FALSE(requested());
        EXPECT_EQ(request().mode, ODJ_USB_MODE_INIT) << "nothing written";
        EXPECT_TRUE(state()->mode_switch_running);
        frames(3);
        EXPECT_EQ(rows(), kSwitching);

        usb->switch_ctx.busy = false;
        frames(1);
        EXPECT_FALSE(state()->mode_switch_running);
        EXPECT_EQ(rows(), page);
        EXPECT_FALSE(requested());
    }
}

TEST_F(UsbPanel, DisableAndResetAskForOffline) {
    for (const auto &[mode, chosen] : {std::pair{ODJ_USB_MODE_GADGET, "Disable USB"},
                                       std::pair{ODJ_USB_MODE_CONFIG_ERROR, "Reset to Offline Mode"}}) {
        SCOPED_TRACE(chosen);
        fresh_record(mode);
        open_panel();
        choose(chosen);
        ASSERT_TRUE(requested());
        EXPECT_EQ(request().mode, ODJ_USB_MODE_OFFLINE);
        frames(1);
        EXPECT_EQ(rows(), kSwitching);
    }
}

TEST_F(UsbPanel, DriveModeTurnsOnlyTheDriveOverAndOpensTheDriveView) {
    const gadget_functions_t gadgets[] = {
        {false, false, false, false},
        {true, true, true, false},
        {true, false, true, true},
        {false, true, false, true},
    };
    for (const gadget_functions_t &now : gadgets) {
        SCOPED_TRACE(std::string("audio ") + (now.uac2 ? "on" : "off") + ", midi " + (now.midi ? "on" : "off") +
                     ", hid " + (now.hid ? "on" : "off") + ", drive " + (now.mass_storage ? "on" : "off"));
        fresh_record(ODJ_USB_MODE_GADGET, now);
        open_panel();
        choose("Drive Mode");
        ASSERT_TRUE(requested());
        const odj_usb_mode_state_t &r = request();
        EXPECT_EQ(r.mode, ODJ_USB_MODE_GADGET);
        EXPECT_TRUE(r.gadget_config.shell);
        EXPECT_EQ(r.gadget_config.uac2, now.uac2);
        EXPECT_EQ(r.gadget_config.midi, now.midi);
        EXPECT_EQ(r.gadget_config.hid, now.hid);
        EXPECT_EQ(r.gadget_config.mass_storage, !now.mass_storage);
        EXPECT_TRUE(state()->mode_switch_running);

        odj_view_t *drive = state()->usb_drive_mode_dialog;
        ASSERT_NE(drive, nullptr);
        EXPECT_NE(odj_usb_drive_view_state(drive), nullptr);
        EXPECT_EQ(panel->top_subview, drive) << "pushed on the panel";
        EXPECT_EQ(odj_usb_drive_view_state(drive)->parent_view, panel);
    }
}

// While the drive view is open the panel hands it the controls; when it closes it says so, and
// the panel's menu has them again.
TEST_F(UsbPanel, TheDriveViewTakesTheControlsUntilItCloses) {
    fresh_record(ODJ_USB_MODE_GADGET);
    open_panel();
    choose("Drive Mode");
    odj_view_t *drive = state()->usb_drive_mode_dialog;
    ASSERT_NE(drive, nullptr);
    frames(40);  // slid up
    // The switch fails: the drive view shows its error, and the navigation button closes it.
    take_request();
    finish_switch(ODJ_USB_MODE_SWITCH_ERROR);
    frames(1);
    ASSERT_EQ(odj_usb_drive_view_state(drive)->mode, ODJ_USB_DRIVE_VIEW_MODE_ERROR);
    const int selected = odj_menu_view_state(menu())->scroll_index;
    EXPECT_TRUE(send(ODJ_UI_CONTROL_JOG_ADJUST_0, 3).blocked);
    frames(30);
    EXPECT_EQ(odj_menu_view_state(menu())->scroll_index, selected) << "the panel's menu did not move";
    EXPECT_TRUE(send(ODJ_UI_CONTROL_NAV_RELEASE_0).blocked);
    frames(2);
    EXPECT_EQ(state()->usb_drive_mode_dialog, nullptr);
    frames(40);
    EXPECT_FALSE(odj_subview_exists_in(panel, drive));
    // The panel's page follows the port into its error.
    EXPECT_EQ(rows(), (Rows{"Host", "switch:off", "Gadget", "divider", "Error At: Unknown", "Reset to Offline Mode"}));
    send(ODJ_UI_CONTROL_JOG_ADJUST_0, 3);
    frames(30);
    EXPECT_NE(odj_menu_view_state(menu())->scroll_index, selected) << "the menu has the controls again";
}

TEST_F(UsbPanel, TheEndOfASwitchBringsThePageOfTheModeReached) {
    fresh_record(ODJ_USB_MODE_HOST);
    open_panel();
    choose("Gadget");
    frames(3);
    EXPECT_EQ(rows(), kSwitching);
    take_request();
    frames(3);
    EXPECT_EQ(rows(), kSwitching) << "still busy";
    // Over, without an announcement: the idle manager alone ends the switching page.
    finish_switch(ODJ_USB_MODE_GADGET, {true, false, false, false}, false);
    frames(1);
    EXPECT_FALSE(state()->mode_switch_running);
    EXPECT_EQ(rows(), (Rows{"Host", "switch:gadget", "frame", "Gadget", "divider", "Audio:on", "Midi:off", "HID:off",
                            "line", "Drive Mode", "Disable USB"}));
}

// A change the manager announces on its own (its start-up choice, an adopted gadget) is shown, and
// the announcement is consumed.
TEST_F(UsbPanel, AnAnnouncedChangeIsShownAndConsumed) {
    fresh_record(ODJ_USB_MODE_INIT);
    open_panel();
    EXPECT_EQ(rows(), Rows{});
    usb->mode_state.mode = ODJ_USB_MODE_OFFLINE;
    frames(2);
    EXPECT_EQ(rows(), Rows{}) << "nothing announced yet";
    usb->switch_ctx.has_update = true;
    frames(1);
    EXPECT_EQ(rows(), kOffline);
    EXPECT_FALSE(usb->switch_ctx.has_update.load());
}

// In host mode the panel looks for its update flag about once a second, consumes it and leaves
// the other consumers' flags alone.
TEST_F(UsbPanel, NewHostDevicesArePickedUpOnceASecond) {
    fresh_record(ODJ_USB_MODE_HOST);
    open_panel();
    frames(3);
    ASSERT_EQ(rows().back(), "No Attached Devices");
    const int second = odj_ui_msec_to_frames(1000);

    testing::internal::CaptureStdout();
    attach({"Controller"});
    odj_usb_host_status_t &host = usb->host_status;
    for (std::atomic<bool> *flag : {&host.has_update, &host.has_browser_panel_update, &host.has_file_browser_update,
                                    &host.has_usb_panel_update, &host.has_soundcard_update, &host.has_control_update})
        *flag = true;
    int waited = 0;
    while (host.has_usb_panel_update.load() && waited <= second + 2) {
        frames(1);
        ++waited;
    }
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_LE(waited, second + 2);
    EXPECT_EQ(rows().back(), "device:Controller");
    EXPECT_NE(printed.find("found updated host devices"), std::string::npos);
    EXPECT_NE(printed.find("adding devices"), std::string::npos);
    for (std::atomic<bool> *flag : {&host.has_update, &host.has_browser_panel_update, &host.has_file_browser_update,
                                    &host.has_soundcard_update, &host.has_control_update})
        EXPECT_TRUE(flag->load()) << "another consumer's flag was cleared";

    // Right after a look the next one is a second away.
    attach({"Controller", "Thumb Drive"});
    host.has_usb_panel_update = true;
    frames(second / 2);
    EXPECT_TRUE(host.has_usb_panel_update.load());
    EXPECT_EQ(rows().back(), "device:Controller");
    frames(second);
    EXPECT_FALSE(host.has_usb_panel_update.load());
    EXPECT_EQ(rows().back(), "device:Thumb Drive");
}

TEST_F(UsbPanel, OutsideHostModeTheDeviceFlagIsLeftAlone) {
    fresh_record(ODJ_USB_MODE_GADGET);
    open_panel();
    usb->host_status.has_usb_panel_update = true;
    frames(odj_ui_msec_to_frames(1000) * 2);
    EXPECT_TRUE(usb->host_status.has_usb_panel_update.load());
}

// An application that runs no USB manager: the port shows as offline and the items ask nothing.
TEST_F(UsbPanel, WithoutAUsbManagerThePortIsOfflineAndNothingIsAsked) {
    odj_usb_state().store(nullptr);
    open_panel();
    EXPECT_EQ(rows(), kOffline);
    for (const char *chosen : {"Host", "Gadget"}) {
        SCOPED_TRACE(chosen);
        choose(chosen);
        EXPECT_FALSE(state()->mode_switch_running);
        frames(2);
        EXPECT_EQ(rows(), kOffline);
    }
}

// On the deck: the fourth panel, with the settings panels' controls; its back action (the
// navigation button) takes the deck in.
class UsbPanelOnTheDeck : public OdjPanelDeckTest {};

TEST_F(UsbPanelOnTheDeck, BackRetractsTheDeck) {
    start_deck({{ODJ_UI_PANEL_BUILDER_USB, odj_new_usb_panel}});
    ASSERT_EQ(odj_activate_control_map(ODJ_CONTROL_MAP_MENU_DJ_ROOT), ODJ_ERROR_OKAY);
    send(ODJ_UI_CONTROL_NEXT_PANEL);
    send(ODJ_UI_CONTROL_NEXT_PANEL);
    send(ODJ_UI_CONTROL_TOGGLE_PANEL);
    ASSERT_TRUE(deck()->deployed);
    ASSERT_EQ(deck()->current_panel, deck()->usb_panel);
    ASSERT_NE(odj_usb_panel_state(deck()->usb_panel), nullptr);
    EXPECT_EQ(odj_active_control_map(), ODJ_CONTROL_MAP_SETTINGS_PANEL);
    EXPECT_TRUE(send(ODJ_UI_CONTROL_NAV_RELEASE_0).blocked);
    EXPECT_FALSE(deck()->deployed);
    EXPECT_EQ(odj_active_control_map(), ODJ_CONTROL_MAP_MENU_DJ_ROOT);
}

// Drive mode on the deployed deck: the drive view takes the controls with its own map, and once
// it closes the panel's map is back, so the buttons step between the panels and take the deck in.
TEST_F(UsbPanelOnTheDeck, ClosingTheDriveViewHandsTheControlsBackToThePanel) {
    odj_usb_state_t usb{};
    usb.mode_state.mode = ODJ_USB_MODE_GADGET;
    odj_usb_state().store(&usb);
    start_deck({{ODJ_UI_PANEL_BUILDER_USB, odj_new_usb_panel}});
    send(ODJ_UI_CONTROL_NEXT_PANEL);
    send(ODJ_UI_CONTROL_NEXT_PANEL);
    send(ODJ_UI_CONTROL_TOGGLE_PANEL);
    ASSERT_EQ(deck()->current_panel, deck()->usb_panel);
    frames(30);
    odj_usb_panel_state_t *s = odj_usb_panel_state(deck()->usb_panel);
    odj_view_t *drive_mode = nullptr;
    for (odj_view_t *v = odj_menu_view_state(s->page.menu)->scroll_view->subviews; v; v = v->next)
        if (const odj_menu_item_view_state_t *is = odj_menu_item_state(v); is && !std::strcmp(is->title, "Drive Mode"))
            drive_mode = v;
    ASSERT_NE(drive_mode, nullptr);
    odj_control_event_t release{};
    release.id = ODJ_UI_CONTROL_JOG_RELEASE_0;
    odj_view_handle_control_event(drive_mode, &release);
    ASSERT_NE(s->usb_drive_mode_dialog, nullptr);
    frames(40);
    EXPECT_NE(odj_active_control_map(), ODJ_CONTROL_MAP_SETTINGS_PANEL) << "the drive view's own";

    // The switch fails; the navigation button closes the view.
    usb.switch_ctx.has_request = false;
    usb.mode_state.mode = ODJ_USB_MODE_SWITCH_ERROR;
    usb.switch_ctx.busy = false;
    frames(1);
    send(ODJ_UI_CONTROL_NAV_RELEASE_0);
    frames(40);
    EXPECT_EQ(s->usb_drive_mode_dialog, nullptr);
    EXPECT_EQ(odj_active_control_map(), ODJ_CONTROL_MAP_SETTINGS_PANEL);
    odj_usb_state().store(nullptr);
}

}  // namespace
}  // namespace usb_panel_test

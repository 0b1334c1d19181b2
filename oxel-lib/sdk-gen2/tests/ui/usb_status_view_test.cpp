// The USB status page: its first layout by the status, the function toggles and the requests they
// build from the page's own copy, the switch that follows a rewrite, and the confirmations that
// restart the console.
#include "oxeldj/gen2/ui/odj_usb_status_view.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "gen2_pages_test_support.h"
#include "oxeldj/gen2/usb/odj_usb_port.h"
#include "usb/usb_device_list_text.h"

namespace usb_status_view_test {
namespace {

using namespace odj_gen2;

// Opens the USB status page the way a user does and checks what it shows, which request it writes
// and which commands it runs. A test first publishes a status, with device list, function or
// partner folder where needed, since the page picks its layout from what it finds when it opens.
// It then selects rows or answers a dialog, runs frames so that the page can take a newer status,
// and reads the result from the page's state, the request or the recorded commands. The page keeps
// its own copy of the status beside the shared one, and several tests compare the two.
class UsbStatusView : public Gen2PagesTest {
protected:
    // The page as the settings panel's "USB" row opens it.
    odj_view_t *open_page() {
        // The settings must be deployed before the root menu has a row to select, and the page is
        // asked for after settling, so that front() gives what the selection brought up.
        deploy_settings();
        select(root_menu(), "USB");
        settle();
        odj_view_t *page = front();
        // Not a fatal assertion, as those need a function that returns void: on failure the caller
        // still gets the pointer.
        EXPECT_NE(odj_usb_status_view_state(page), nullptr) << "the status page is in front";
        return page;
    }
    // Gives the live state and not a copy, so a test calls it again after a toggle or some frames
    // to see what changed.
    static odj_usb_status_view_state_t *state(odj_view_t *page) { return odj_usb_status_view_state(page); }
    static odj_view_t *menu(odj_view_t *page) { return state(page)->page.menu; }
    // Reads the title from the header's state; as a std::string it is compared by content and not
    // by pointer.
    static std::string header_title(odj_view_t *page) {
        return odj_menu_header_state(odj_menu_view_state(menu(page))->header_view)->title;
    }
    // Matches a whole text, never a part: looking for "drive" does not find "  drive", so expected
    // texts carry their padding.
    static bool has_text(odj_view_t *page, const std::string &text) {
        const std::vector<std::string> all = texts(page);
        return std::find(all.begin(), all.end(), text) != all.end();
    }
};

// ---- the first layout ---------------------------------------------------------------------------

struct LayoutCase {
    // Ends up in the test's name, so it must be unique in the table and hold only letters, digits
    // and underscores.
    const char *name;
    odj_usb_mode_t mode;
    // Outranks the mode: with it set, gadget and host both open on the reboot layout.
    bool requires_reboot;
    std::string devices;  // the host's device list
    odj_usb_status_view_layout_t layout;
    const char *title;
    // Compared whole and in order, section headings included, so an extra or moved row fails the
    // case.
    std::vector<std::string> rows;
    std::vector<std::string> texts;  // shown among others
};
// googletest finds this by the argument's namespace and prints the case's name in place of its raw
// bytes.
void PrintTo(const LayoutCase &c, std::ostream *os) { *os << c.name; }

// A mode does not offer itself: the gadget rows have no "Device Mode", the host rows no "Host
// Mode", the offline rows no "Offline". With two devices attached the rows put the drive before
// the interface, though the list is written the other way round.
const LayoutCase kLayoutCases[] = {
    {"GadgetRebootDue",
     ODJ_USB_MODE_GADGET,
     true,
     "",
     ODJ_USB_STATUS_VIEW_REBOOT,
     "Reboot Required",
     {},
     {"Device Mode Requested.", "Reboot Oxel", "to Activate."}},
    {"Gadget",
     ODJ_USB_MODE_GADGET,
     false,
     "",
     ODJ_USB_STATUS_VIEW_DEVICE,
     "Device",
     {"[Services]", "Audio (UAC2)", "MIDI", "Drive", "Controller", "Shell", "[Mode Switch]", "Drive Mode", "Host Mode",
      "Offline"},
     {}},
    {"HostNothingAttached",
     ODJ_USB_MODE_HOST,
     false,
     "",
     ODJ_USB_STATUS_VIEW_HOST,
     "Host",
     {"[Mode Switch]", "Device Mode", "Offline"},
     {}},
    {"HostInterfaceAndDrive",
     ODJ_USB_MODE_HOST,
     false,
     kInterface + kDrive,
     ODJ_USB_STATUS_VIEW_HOST,
     "Host",
     {"[Attached Devices]", "Pocket Drive", "Duo Interface", "[Mode Switch]", "Device Mode", "Offline"},
     {"2", "  drive", "audio  "}},
    {"Offline",
     ODJ_USB_MODE_OFFLINE,
     false,
     "",
     ODJ_USB_STATUS_VIEW_OFFLINE,
     "Offline",
     {"[Enable]", "Host Mode", "Device Mode"},
     {"Offline"}},
    {"HostRebootDue",
     ODJ_USB_MODE_HOST,
     true,
     "",
     ODJ_USB_STATUS_VIEW_REBOOT,
     "Reboot Required",
     {},
     {"Host Mode Requested."}},
};

class FirstLayout : public UsbStatusView, public testing::WithParamInterface<LayoutCase> {};

TEST_P(FirstLayout, FollowsTheStatus) {
    const LayoutCase &c = GetParam();
    write_file(ODJ_USB_DEVICES_FILE, c.devices);
    // Submode and functions are left unset, so the layout can follow from the mode and the reboot
    // flag alone.
    publish(c.mode, ODJ_USB_SUBMODE_UNKNOWN, {}, c.requires_reboot);
    odj_view_t *page = open_page();
    // Fatal, because the checks below go through the page's state.
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(odj_usb_status_view_layout(page), c.layout);
    EXPECT_EQ(header_title(page), c.title);
    // The name stays the same in every layout; it is the title that tells them apart.
    EXPECT_STREQ(odj_menu_header_state(odj_menu_view_state(menu(page))->header_view)->name, "USB Mode");
    EXPECT_EQ(rows(menu(page)), c.rows);
    for (const std::string &t : c.texts) EXPECT_TRUE(has_text(page, t)) << t;
}

// The generator turns the case's name into the last part of the test's name, as in
// ByStatus/FirstLayout.FollowsTheStatus/Offline.
INSTANTIATE_TEST_SUITE_P(ByStatus, FirstLayout, testing::ValuesIn(kLayoutCases),
                         [](const testing::TestParamInfo<LayoutCase> &i) { return std::string(i.param.name); });

// ---- the function toggles -----------------------------------------------------------------------

// The request is built from the page's own copy with the flipped function; the shared status is
// left as the service published it.
TEST_F(UsbStatusView, TogglingMidiBesideAudioRequestsAudioAndMidi) {
    // Put up before the status is published, so that function and status agree when the page
    // opens.
    function_on("uac2.usb0");
    publish(ODJ_USB_MODE_GADGET, ODJ_USB_SUBMODE_GADGET_UAC2, {.uac2 = true});
    odj_view_t *page = open_page();
    EXPECT_TRUE(odj_menu_item_state(row(menu(page), "Audio (UAC2)"))->data.b_val);
    EXPECT_FALSE(odj_menu_item_state(row(menu(page), "MIDI"))->data.b_val);
    select(menu(page), "MIDI");

    // Fatal, since without a written request there is nothing to read back below.
    ASSERT_TRUE(request_written());
    const odj_usb_mode_request_t sent = request();
    EXPECT_EQ(sent.mode, ODJ_USB_MODE_GADGET);
    // The submode is worked out from all functions that are on, not from the flipped one alone:
    // audio was on, MIDI joins it, and the pair has a submode of its own.
    EXPECT_EQ(sent.submode, ODJ_USB_SUBMODE_GADGET_UAC2_MIDI);
    EXPECT_TRUE(sent.gadget_config.uac2 && sent.gadget_config.midi);
    EXPECT_FALSE(odj_usb_status_read().gadget_config.midi) << "the shared status is the service's";
    // The page's copy runs ahead of the shared status until the service answers.
    EXPECT_TRUE(state(page)->status.gadget_config.midi);
    // No frames are run in between: the selection itself changes the layout.
    EXPECT_EQ(odj_usb_status_view_layout(page), ODJ_USB_STATUS_VIEW_DEVICE_PROCESSING);
    EXPECT_EQ(header_title(page), "Switching");
    EXPECT_TRUE(has_text(page, "Switching to USB Gadget Mode"));
    EXPECT_TRUE(has_text(page, "Audio (UAC2)"));
}

// The switching page's lines end on the display, the longest submode name too.
TEST_F(UsbStatusView, TheSwitchingLinesFitTheDisplay) {
    function_on("mass_storage.0");
    function_on("acm.ttyGS0");
    publish(ODJ_USB_MODE_GADGET, ODJ_USB_SUBMODE_GADGET_SHELL_DRIVE, {.mass_storage = true, .shell = true});
    odj_view_t *page = open_page();
    select(menu(page), "MIDI");
    // Fatal, as the labels measured below are meant to be those of the switching layout.
    ASSERT_EQ(odj_usb_status_view_layout(page), ODJ_USB_STATUS_VIEW_DEVICE_PROCESSING);
    int lines = 0;
    // Walks the scroll view's direct children only; views that are not labels are passed over.
    for (const odj_view_t *v = odj_menu_view_state(menu(page))->scroll_view->subviews; v; v = v->next) {
        if (v->type != ODJ_VIEW_LABEL) continue;
        ++lines;
        // A label without a width would pass the two bounds below while showing nothing.
        EXPECT_GT(v->frame.w, 0) << odj_test_text_of(v);
        EXPECT_GE(v->frame.x, 0) << odj_test_text_of(v);
        // The right edge may touch 128 but not pass it: x 4 with width 124 ends at 128 and fits,
        // width 125 does not.
        EXPECT_LE(v->frame.x + v->frame.w, 128) << odj_test_text_of(v);
    }
    // Guards the loop: with no labels found it would have checked nothing and still passed.
    EXPECT_EQ(lines, 2);
    EXPECT_TRUE(has_text(page, "Shell + Drive (Mass Storage)"));
}

TEST_F(UsbStatusView, ARequestThatCannotBeWrittenPutsTheFunctionBackAndStays) {
    function_on("uac2.usb0");
    publish(ODJ_USB_MODE_GADGET, ODJ_USB_SUBMODE_GADGET_UAC2, {.uac2 = true});
    // Set before the selection, because the toggle tries to write its request at once.
    request_unwritable();
    odj_view_t *page = open_page();
    // Taken before the toggle, to compare with the rows once the failed request has been undone.
    const std::vector<std::string> before = rows(menu(page));
    select(menu(page), "MIDI");
    EXPECT_FALSE(state(page)->status.gadget_config.midi);
    // Audio stays on: only the flipped function is put back, the rest of the copy is not cleared.
    EXPECT_TRUE(state(page)->status.gadget_config.uac2);
    EXPECT_EQ(odj_usb_status_view_layout(page), ODJ_USB_STATUS_VIEW_DEVICE);
    // A layout change still pending after the failure would show within these frames.
    frames(2);
    EXPECT_EQ(rows(menu(page)), before);
    EXPECT_EQ(front(), page);
}

// Audio with the controller is the shell submode already, and so is adding the drive: nothing is
// written and no answer will come, so the page does not wait for one.
TEST_F(UsbStatusView, AToggleThatLeavesTheSubmodeAsItIsDoesNotWait) {
    publish(ODJ_USB_MODE_GADGET, ODJ_USB_SUBMODE_GADGET_SHELL, {.uac2 = true, .hid = true});
    odj_view_t *page = open_page();
    select(menu(page), "Drive");
    EXPECT_FALSE(std::filesystem::exists(odj_path(ODJ_USB_REQUEST_PATH)));
    // The flip is taken back, so the page's copy does not claim a function that was never
    // requested.
    EXPECT_FALSE(state(page)->status.gadget_config.mass_storage);
    frames(2);
    EXPECT_EQ(odj_usb_status_view_layout(page), ODJ_USB_STATUS_VIEW_DEVICE);
}

// After a toggle the page waits for the service's answer: success shows the functions again, an
// error the device layout once more, anything else keeps it waiting.
struct SwitchCase {
    const char *name;
    // What the service reports in its answer to the toggle.
    odj_usb_submode_switch_state_t state;
    // The layout expected once the page has taken that answer.
    odj_usb_status_view_layout_t layout;
};
void PrintTo(const SwitchCase &c, std::ostream *os) { *os << c.name; }
// Each error ends in the same layout whichever step failed; only a switch still running leaves the
// page waiting.
const SwitchCase kSwitchCases[] = {
    {"Running", ODJ_USB_SUBMODE_SWITCH_RUNNING, ODJ_USB_STATUS_VIEW_DEVICE_PROCESSING},
    {"Success", ODJ_USB_SUBMODE_SWITCH_SUCCESS, ODJ_USB_STATUS_VIEW_DEVICE},
    {"Error", ODJ_USB_SUBMODE_SWITCH_ERROR, ODJ_USB_STATUS_VIEW_DEVICE_ERROR},
    {"GadgetBringup", ODJ_USB_SUBMODE_SWITCH_ERROR_GADGET_BRINGUP, ODJ_USB_STATUS_VIEW_DEVICE_ERROR},
    {"GadgetTeardown", ODJ_USB_SUBMODE_SWITCH_ERROR_GADGET_TEARDOWN, ODJ_USB_STATUS_VIEW_DEVICE_ERROR},
    {"HostBringup", ODJ_USB_SUBMODE_SWITCH_ERROR_HOST_BRINGUP, ODJ_USB_STATUS_VIEW_DEVICE_ERROR},
};

class SwitchEnd : public UsbStatusView, public testing::WithParamInterface<SwitchCase> {};

TEST_P(SwitchEnd, OnTheNextRewriteBySwitchState) {
    const SwitchCase &c = GetParam();
    publish(ODJ_USB_MODE_GADGET, ODJ_USB_SUBMODE_GADGET_SHELL, {.shell = true});
    odj_view_t *page = open_page();
    select(menu(page), "MIDI");
    ASSERT_EQ(odj_usb_status_view_layout(page), ODJ_USB_STATUS_VIEW_DEVICE_PROCESSING);
    // Frames alone must not end the wait; it takes a newly published status.
    frames(3);
    EXPECT_EQ(odj_usb_status_view_layout(page), ODJ_USB_STATUS_VIEW_DEVICE_PROCESSING) << "no rewrite yet";
    // The answer carries the functions as requested, and no reboot is due, since that would bring
    // up the reboot layout whatever the switch state says.
    publish(ODJ_USB_MODE_GADGET, ODJ_USB_SUBMODE_GADGET_MIDI_SHELL, {.midi = true, .shell = true}, false, c.state);
    frames(2);
    EXPECT_EQ(odj_usb_status_view_layout(page), c.layout);
    // The waiting layout is left out, as its title is "Switching". Success and error share the
    // title "Device" and both show the toggles again, so only the layout check above tells them
    // apart.
    if (c.layout != ODJ_USB_STATUS_VIEW_DEVICE_PROCESSING) {
        EXPECT_EQ(header_title(page), "Device");
        EXPECT_NE(row(menu(page), "MIDI"), nullptr);
    }
}

INSTANTIATE_TEST_SUITE_P(ByState, SwitchEnd, testing::ValuesIn(kSwitchCases),
                         [](const testing::TestParamInfo<SwitchCase> &i) { return std::string(i.param.name); });

// Another reader taking a rewrite first takes nothing from the page: the page still sees it.
TEST_F(UsbStatusView, ARewriteAnotherReaderTookFirstStillReachesThePage) {
    publish(ODJ_USB_MODE_GADGET, ODJ_USB_SUBMODE_GADGET_SHELL, {.shell = true});
    odj_view_t *page = open_page();
    // Each reader keeps its own record of what it has taken, so this one stands in for another
    // part of the program.
    odj_usb_status_reader_t other = odj_usb_status_new_reader();
    // The reboot flag is the only change, which gives the page something visible to react to.
    publish(ODJ_USB_MODE_GADGET, ODJ_USB_SUBMODE_GADGET_SHELL, {.shell = true}, true);
    // Taken before the page has run a frame, so the other reader is surely first.
    EXPECT_TRUE(odj_usb_status_take(&other).has_frontend_update);
    frames(2);
    EXPECT_EQ(odj_usb_status_view_layout(page), ODJ_USB_STATUS_VIEW_REBOOT);
    EXPECT_TRUE(has_text(page, "Device Mode Requested."));
}

// The partner is looked for on the device layout's first frame, then every 82nd frame.
TEST_F(UsbStatusView, APartnerIsLookedForOnTheFirstFrameThenEveryEightySecond) {
    publish(ODJ_USB_MODE_GADGET, ODJ_USB_SUBMODE_GADGET_SHELL, {.shell = true});
    const std::string partner = odj_path(std::string(ODJ_USB_TYPEC_DIR) + "/port0-partner");
    // Made before the page opens, so that the very first look finds it.
    odj_fs_mkdir_p(partner.c_str());
    odj_view_t *page = open_page();
    EXPECT_TRUE(state(page)->has_partner) << "plugged in before the page opened";
    EXPECT_TRUE(has_text(page, "..."));
    // Removing the folder does not touch the page, which learns of it only when it looks again.
    std::filesystem::remove(partner);
    // Read and not assumed, because frames may have run while the page opened. With the counter at
    // 5, the next 77 frames still show the old text and the 78th looks again.
    const int since_last_look = state(page)->frame_counter;
    frames(82 - since_last_look);
    EXPECT_TRUE(has_text(page, "...")) << "not looked for again yet";
    frames(1);
    EXPECT_FALSE(state(page)->has_partner);
    EXPECT_FALSE(has_text(page, "..."));
}

// ---- the confirmations --------------------------------------------------------------------------

// Confirmed, "Device Mode" (the shell comes on when no function is) and "Offline" request their
// mode and restart the console; "Host Mode" requests nothing either way; a cancel only closes.
struct ConfirmCase {
    const char *name;
    const char *row;
    // Must be a mode whose layout offers the row: "Device Mode" is reached from host, "Offline"
    // from gadget, "Host Mode" from offline.
    odj_usb_mode_t from;
    bool okay;
    std::vector<std::string> lines;
    // Stands for the request as well: a case that restarts must have written one, the others must
    // not.
    bool restarts;
    // This and the two fields below are compared only when the case restarts; the other cases
    // leave them empty.
    odj_usb_mode_t mode;
    odj_usb_submode_t submode;
    odj_usb_gadget_config_t config;
};
void PrintTo(const ConfirmCase &c, std::ostream *os) { *os << c.name; }
const ConfirmCase kConfirmCases[] = {
    {"DeviceModeOkay",
     "Device Mode",
     ODJ_USB_MODE_HOST,
     true,
     {"Enable USB Device mode", "and restart device?"},
     true,
     ODJ_USB_MODE_GADGET,
     ODJ_USB_SUBMODE_GADGET_SHELL,
     {.shell = true}},
    {"DeviceModeCancel",
     "Device Mode",
     ODJ_USB_MODE_HOST,
     false,
     {"Enable USB Device mode", "and restart device?"},
     false,
     {},
     {},
     {}},
    {"OfflineOkay",
     "Offline",
     ODJ_USB_MODE_GADGET,
     true,
     {"Disable USB system and", "restart device?"},
     true,
     ODJ_USB_MODE_OFFLINE,
     ODJ_USB_SUBMODE_OFFLINE,
     {}},
    {"OfflineCancel",
     "Offline",
     ODJ_USB_MODE_GADGET,
     false,
     {"Disable USB system and", "restart device?"},
     false,
     {},
     {},
     {}},
    {"HostModeOkay",
     "Host Mode",
     ODJ_USB_MODE_OFFLINE,
     true,
     {"Enable USB Host mode", "and restart device?"},
     false,
     {},
     {},
     {}},
};

class Confirmation : public UsbStatusView, public testing::WithParamInterface<ConfirmCase> {};

TEST_P(Confirmation, RequestsAndRestartsOnlyWhenItShould) {
    const ConfirmCase &c = GetParam();
    publish(c.from, ODJ_USB_SUBMODE_UNKNOWN);
    odj_view_t *page = open_page();
    // Commands may have been recorded before the dialog, so only those added from here on are
    // counted.
    const size_t commands_before = commands().size();
    select(menu(page), c.row);
    settle();
    EXPECT_EQ(dialog_lines(odj_settings_panel()), c.lines);
    answer(c.okay);
    settle();
    std::vector<std::string> run = commands();
    // Drops the earlier commands: with 3 recorded before and 5 now, the last 2 remain.
    run.erase(run.begin(), run.begin() + std::ptrdiff_t(commands_before));
    EXPECT_EQ(request_written(), c.restarts);
    // The order matters: sync flushes written data, the request included, before the reboot.
    const std::vector<std::string> restart = {"sync", "reboot"};
    // Compared whole, so any further command fails the case, and so does any command after a
    // cancel.
    EXPECT_EQ(run, c.restarts ? restart : std::vector<std::string>());
    if (c.restarts) {
        const odj_usb_mode_request_t sent = request();
        EXPECT_EQ(sent.mode, c.mode);
        EXPECT_EQ(sent.submode, c.submode);
        // Compares the whole struct, so a function switched on beyond the expected ones fails too.
        EXPECT_EQ(std::memcmp(&sent.gadget_config, &c.config, sizeof c.config), 0);
    } else {
        // The same page as before, not a new one opened in its place.
        EXPECT_EQ(front(), page) << "the dialog closed, the page stays";
    }
}

INSTANTIATE_TEST_SUITE_P(ByRow, Confirmation, testing::ValuesIn(kConfirmCases),
                         [](const testing::TestParamInfo<ConfirmCase> &i) { return std::string(i.param.name); });

TEST_F(UsbStatusView, NavigationClosesThePageAndTheRootForgetsIt) {
    publish(ODJ_USB_MODE_OFFLINE, ODJ_USB_SUBMODE_OFFLINE);
    odj_view_t *page = open_page();
    // The panel holds a plain pointer to the open page and passes events on through it.
    EXPECT_EQ(odj_settings_panel_state(odj_settings_panel())->page.event_target, page);
    send(ODJ_UI_CONTROL_NAV_RELEASE_0);
    settle();
    EXPECT_EQ(front(), nullptr);
    // Left set, the pointer would lead the panel to a page that has been closed.
    EXPECT_EQ(odj_settings_panel_state(odj_settings_panel())->page.event_target, nullptr);
}

}  // namespace
}  // namespace usb_status_view_test

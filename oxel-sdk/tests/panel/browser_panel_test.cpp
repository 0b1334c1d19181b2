// The browser panel: the listing of a folder, going back to the device row, deleting a file after
// the confirmation and only inside the storage, opening files (a FIFO never waits), the device row
// built from the USB manager's list, and the panel without a USB manager.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "oxeldj/platform/odj_platform.h"
#include "oxeldj/system/odj_fs.h"
#include "oxeldj/system/usb/odj_usb.h"
#include "oxeldj/ui/menu/odj_dialog_view.h"
#include "oxeldj/ui/menu/odj_menu_item_view.h"
#include "oxeldj/ui/menu/odj_menu_view.h"
#include "oxeldj/ui/panel/odj_browser_panel.h"
#include "panel_test_support.h"
#include "ui/usb_host_list_fixture.h"

namespace browser_panel_test {
namespace {

// A row as the panel made it.
struct row_t {
    std::string title;
    odj_menu_item_view_layout_t layout;
    odj_menu_item_view_action_t action;
    // The path behind the row. For the Back row it is the folder to return to, not the one being
    // listed.
    std::string link;
    // Compares all four fields, so an EXPECT_EQ on whole listings also catches a row with the
    // right title but the wrong action or path.
    bool operator==(const row_t &) const = default;
};

// Lets a failed comparison print rows readably. It has to stay in the namespace of row_t for the
// test library to find it.
std::ostream &operator<<(std::ostream &os, const row_t &r) {
    return os << "{" << r.title << ", layout " << r.layout << ", action " << r.action << ", " << r.link << "}";
}

// The first three names are actions and the next three are layouts: a folder row pairs kDir with
// kEnter, a file row pairs kFileRow with kFile.
constexpr auto kBack = ODJ_MENU_ITEM_ACTION_DIR_BACK;
constexpr auto kEnter = ODJ_MENU_ITEM_ACTION_DIR_ENTER;
constexpr auto kFile = ODJ_MENU_ITEM_ACTION_FILE_SELECT;
constexpr auto kDir = ODJ_MENU_ITEM_LAYOUT_DIR;
constexpr auto kFileRow = ODJ_MENU_ITEM_LAYOUT_FILE;
constexpr auto kDevice = ODJ_MENU_ITEM_LAYOUT_BROWSER_DEVICE;

// The file strip's options, as jog steps from where entering it starts (open).
constexpr int32_t kStepsToDelete = 30;

class BrowserPanelTest : public OdjUiTest {
protected:
    // The storage folder must exist before a test opens the panel, because the panel is not built
    // without it.
    void SetUp() override {
        OdjUiTest::SetUp();
        start_ui();
        // The USB state is shared by the whole process. Null means there is no manager, which is
        // what the tests on this plain fixture run with.
        odj_usb_state().store(nullptr);
        mkdirs("/media/internal");
    }
    // Clears the shared pointer again, so a manager set up by one test cannot be seen by the next.
    void TearDown() override {
        odj_usb_state().store(nullptr);
        OdjUiTest::TearDown();
    }

    // A fatal assertion leaves just this helper. The calling test runs on, with the failure
    // recorded.
    void mkdirs(const std::string &path) const { ASSERT_EQ(odj_fs_mkdir_p(odj_path(path).c_str()), 0) << path; }
    // The card: Music with a folder, two files and hidden entries, and a file of the Linux tree.
    void music_card() const {
        // Creates Music on the way, so the files below have a folder to go into.
        mkdirs("/media/internal/Music/Sets");
        mkdirs("/media/internal/Music/.cache");
        write_file("/media/internal/Music/song.wav", "RIFF");
        write_file("/media/internal/Music/notes.txt", "a\nb\n");
        write_file("/media/internal/Music/.trash", "");
        write_file("/etc/hosts", "127.0.0.1 localhost\n");
    }

    // The panel on the display, as a deployed deck leaves it, its first frame drawn.
    odj_view_t *open_panel() {
        panel = odj_new_browser_panel();
        // Hands the null to the test, whose own assertion then stops it before st() or front() is
        // used.
        if (!panel) return nullptr;
        panel->frame.y = 0;
        odj_add_subview(odj_root_view(), panel);
        frames(1);
        return panel;
    }
    // Needs open_panel() to have succeeded; front() and send() rely on the same pointer.
    odj_browser_panel_state_t *st() const { return odj_browser_panel_state(panel); }
    // The view on top of the container's stack: the device row, a listing, a dialog or an opened
    // file. It changes with each push and pop, so a test that wants to recognise a view later
    // keeps the pointer.
    odj_view_t *front() const { return st()->menu_container->top_subview; }

    // Expects a menu whose entries are all item rows, since the item state is used unchecked. For
    // a dialog, pass the menu inside it, not the dialog itself.
    static std::vector<row_t> rows(odj_view_t *menu) {
        std::vector<row_t> out;
        for (int i = 0; i < odj_menu_view_state(menu)->item_count; ++i) {
            const odj_menu_item_view_state_t *s = odj_menu_item_state(odj_menu_view_item_at_scroll_index(menu, i));
            out.push_back({s->title, s->layout, s->action, s->link});
        }
        return out;
    }
    // The Back row, then the entries in name order (the file system's order is its own).
    static std::vector<row_t> sorted_rows(odj_view_t *menu) {
        std::vector<row_t> out = rows(menu);
        // Sorting starts at the second row, which keeps Back first. An empty listing starts at
        // begin() instead, because begin() + 1 would lie past its end.
        std::sort(out.begin() + (out.empty() ? 0 : 1), out.end(),
                  [](const row_t &a, const row_t &b) { return a.title < b.title; });
        return out;
    }
    // Gives the row's scroll index: with Back, Sets, notes.txt, the title "notes.txt" yields 2. A
    // missing title records a failure and yields 0, so the caller carries on with the first row.
    int32_t index_of(odj_view_t *menu, const std::string &title) {
        const std::vector<row_t> all = rows(menu);
        const auto it = std::find_if(all.begin(), all.end(), [&](const row_t &r) { return r.title == title; });
        EXPECT_NE(it, all.end()) << title;
        return it == all.end() ? 0 : int32_t(it - all.begin());
    }

    // One control handed to the panel as the deck does, then a frame.
    void send(odj_control_id_t id, int32_t i_val = 0) {
        // The braces zero the whole event, so fields not set here carry nothing over from an
        // earlier send.
        odj_control_event_t event{};
        event.id = id;
        event.i_val = i_val;
        odj_view_handle_control_event(panel, &event);
        frames(1);
    }
    // Time for every slide to end.
    void settle() { frames(odj_ui_msec_to_frames(400)); }
    // Selects the front menu's row titled `title` and chooses it.
    void choose(const std::string &title) {
        // Sets the selection directly instead of jogging to it, so a test does not depend on the
        // order in which the file system lists entries.
        odj_menu_view_set_scroll_index(front(), index_of(front(), title));
        frames(1);
        send(ODJ_UI_CONTROL_JOG_RELEASE_0);
        // Once the slide is over, front() is the view the choice brought up, and the next call can
        // work on it.
        settle();
    }
    // Opens the file row's strip, turns it `steps` on from "open" and chooses the option there.
    void choose_option(const std::string &title, int32_t steps) {
        odj_menu_view_set_scroll_index(front(), index_of(front(), title));
        frames(1);
        // The first release opens the strip and the second, below, picks the option. Between them
        // the jog turns the strip, not the list.
        send(ODJ_UI_CONTROL_JOG_RELEASE_0);
        // With 0 steps no jog event is sent and the strip stays on "open". kStepsToDelete goes out
        // as one event with the value 30.
        if (steps) send(ODJ_UI_CONTROL_JOG_ADJUST_0, steps);
        send(ODJ_UI_CONTROL_JOG_RELEASE_0);
        settle();
    }
    // The dialog in front answered with its left ("Cancel") or right ("Okay") button.
    void answer_dialog(bool okay) {
        // The dialog is not a menu itself. Its buttons are rows of the menu that is its top
        // subview, with index 0 for Cancel and 1 for Okay.
        odj_view_t *dialog = front();
        // Stops before the release below, which would otherwise act on whatever view is in front.
        ASSERT_NE(odj_dialog_view_state(dialog), nullptr) << "no dialog in front";
        odj_menu_view_set_scroll_index(dialog->top_subview, okay ? 1 : 0);
        frames(1);
        send(ODJ_UI_CONTROL_JOG_RELEASE_0);
        settle();
    }
    // Follows symbolic links, so a link whose target is gone counts as missing. Doubled slashes in
    // the path make no difference.
    bool exists(const std::string &path) const { return std::filesystem::exists(rooted(path)); }

    // Null until open_panel() runs.
    odj_view_t *panel = nullptr;
};

// ---- the panel and its listings -------------------------------------------------------------------------

TEST_F(BrowserPanelTest, WithoutTheInternalStorageThereIsNoPanel) {
    // Undoes the folder made in SetUp, so the builder finds no storage.
    std::filesystem::remove_all(rooted("/media/internal"));
    EXPECT_EQ(odj_new_browser_panel(), nullptr);
}

TEST_F(BrowserPanelTest, ThePanelStartsOnTheDeviceRowUnderItsHeader) {
    ASSERT_NE(open_panel(), nullptr);
    EXPECT_EQ(panel->type, ODJ_VIEW_BROWSER);
    EXPECT_EQ(panel->map, ODJ_CONTROL_MAP_SETTINGS_PANEL);
    EXPECT_STREQ(st()->path, "/media/internal");
    EXPECT_STREQ(st()->select_dir_title, "test");
    EXPECT_TRUE(st()->read_only && st()->allow_nav);
    EXPECT_FALSE(st()->show_hidden);
    EXPECT_NE(st()->page.overlay, nullptr);
    EXPECT_EQ(st()->header_view->frame.y, 0);
    EXPECT_EQ(st()->menu_container->frame.y, 5);
    // The device row is the bottom of the stack. Listings are pushed over it, so a count of 1
    // means no folder is open.
    EXPECT_EQ(st()->menu_container->subview_count, 1);
    EXPECT_EQ(front(), st()->devices_menu);
    EXPECT_TRUE(st()->is_device_menu);
}

TEST_F(BrowserPanelTest, AListingShowsFoldersAndFilesButNoDotNames) {
    music_card();
    ASSERT_NE(open_panel(), nullptr);
    choose("Oxel");
    EXPECT_FALSE(st()->is_device_menu);
    // The storage's own path ends in "/": its entries' paths have the slash twice.
    EXPECT_EQ(rows(front()), (std::vector<row_t>{{"Back", ODJ_MENU_ITEM_LAYOUT_DIR_UP, kBack, "/media/internal"},
                                                 {"Music", kDir, kEnter, "/media/internal//Music"}}));
    choose("Music");
    const std::string dir = "/media/internal//Music";
    // Back's link is the listed path cut at its last slash: "/media/internal//Music" gives
    // "/media/internal/", while the listing above, at "/media/internal/", gave "/media/internal".
    // Neither .cache nor .trash shows up, so the rule covers folders and files alike.
    EXPECT_EQ(sorted_rows(front()),
              (std::vector<row_t>{{"Back", ODJ_MENU_ITEM_LAYOUT_DIR_UP, kBack, "/media/internal/"},
                                  {"Sets", kDir, kEnter, dir + "/Sets"},
                                  {"notes.txt", kFileRow, kFile, dir + "/notes.txt"},
                                  {"song.wav", kFileRow, kFile, dir + "/song.wav"}}));
    // Files open their option strip; the listing lets them.
    EXPECT_TRUE(odj_menu_view_state(front())->edit_enabled);
    const odj_menu_item_view_state_t *song =
        odj_menu_item_state(odj_menu_view_item_at_scroll_index(front(), index_of(front(), "song.wav")));
    EXPECT_TRUE(song->edit_enabled);
    EXPECT_EQ(song->edit_options_type, ODJ_MENU_ITEM_OPTIONS_FILE);
}

TEST_F(BrowserPanelTest, BackFromAFirstLevelListingPopsToTheDeviceRow) {
    music_card();
    ASSERT_NE(open_panel(), nullptr);
    // Each round has to end on the device row, or the next device's title would not be found.
    for (const char *device : {"Oxel", "Linux"}) {
        SCOPED_TRACE(device);
        choose(device);
        ASSERT_EQ(st()->menu_container->subview_count, 2);
        // Capturing begins once the listing is open, so what counts is the output of going back
        // and not that of opening the device.
        testing::internal::CaptureStdout();
        choose("Back");
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << "popped, not made anew";
        EXPECT_EQ(st()->menu_container->subview_count, 1);
        // The same view as before, not one that merely looks like it.
        EXPECT_EQ(front(), st()->devices_menu);
        EXPECT_TRUE(st()->is_device_menu);
    }
}

// ---- deleting ----------------------------------------------------------------------------------------------

TEST_F(BrowserPanelTest, DeletingAsksFirstAndOnlyOkayDeletes) {
    music_card();
    ASSERT_NE(open_panel(), nullptr);
    choose("Oxel");
    choose("Music");
    // Kept to show that closing the dialog uncovers this same listing, whichever button was
    // pressed.
    odj_view_t *listing = front();
    const std::string song = "/media/internal//Music/song.wav";

    choose_option("song.wav", kStepsToDelete);
    odj_view_t *dialog = front();
    ASSERT_NE(odj_dialog_view_state(dialog), nullptr);
    // Holds the path exactly as the row's link spells it, doubled slash included.
    EXPECT_EQ(st()->selected_file_path, song);
    std::vector<std::string> buttons;
    for (const row_t &r : rows(dialog->top_subview)) buttons.push_back(r.title);
    EXPECT_EQ(buttons, (std::vector<std::string>{"Cancel", "Okay"}));

    answer_dialog(false);
    EXPECT_TRUE(exists(song)) << "declined";
    EXPECT_EQ(front(), listing);
    // A single space, not an empty string, stands for "no file selected". Both answers put it
    // back.
    EXPECT_STREQ(st()->selected_file_path, " ");

    choose_option("song.wav", kStepsToDelete);
    answer_dialog(true);
    EXPECT_FALSE(exists(song)) << "confirmed";
    EXPECT_EQ(front(), listing);
    EXPECT_STREQ(st()->selected_file_path, " ");
    // Reads front() at each call, so it can be used both before and after the listing is rebuilt.
    const auto listed = [this] {
        std::vector<std::string> titles;
        for (const row_t &r : sorted_rows(front())) titles.push_back(r.title);
        return titles;
    };
    EXPECT_EQ(listed(), (std::vector<std::string>{"Back", "Sets", "notes.txt", "song.wav"}))
        << "the row stays until the listing is made again";

    // Leaving Music and entering it again reads the folder anew, which is what finally drops the
    // deleted file's row.
    choose("Back");
    choose("Music");
    EXPECT_EQ(listed(), (std::vector<std::string>{"Back", "Sets", "notes.txt"}));
}

TEST_F(BrowserPanelTest, AFileOfTheLinuxTreeIsNeverDeleted) {
    music_card();
    ASSERT_NE(open_panel(), nullptr);
    choose("Linux");
    choose("etc");
    // The confirmation still appears for this file. The refusal comes after Okay, so the dialog
    // alone does not show that a file may be deleted.
    choose_option("hosts", kStepsToDelete);
    testing::internal::CaptureStdout();
    answer_dialog(true);
    // The Linux device's path is "/", so joining "etc" and "hosts" to it gives "//etc/hosts", and
    // the message prints the path in that form.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "browser delete refused: //etc/hosts\n");
    EXPECT_TRUE(exists("/etc/hosts"));
}

// A device of the device row: its title, x, device type and path.
struct device_t {
    std::string title;
    // Read from the item's frame. Compared exactly, which works because the positions are small
    // whole numbers.
    float x;
    // Taken from the item's integer data value.
    int32_t type;
    std::string link;
    bool operator==(const device_t &) const = default;
};

std::ostream &operator<<(std::ostream &os, const device_t &d) {
    return os << "{" << d.title << " at " << d.x << ", type " << d.type << ", " << d.link << "}";
}

// The two devices that are there with or without drives, in this order. This path's closing slash
// is what doubles the slash in the links of the storage's entries.
const device_t kOxel{"Oxel", 9, ODJ_MENU_ITEM_BROWSER_DEVICE_TYPE_OXEL, "/media/internal/"};
const device_t kLinux{"Linux", 59, ODJ_MENU_ITEM_BROWSER_DEVICE_TYPE_LINUX, "/"};

// Adds a USB host with a list of devices to the panel fixture. Tests hand devices over with
// publish(), and the panel picks them up on a later frame or when it is built.
class BrowserPanelUsbTest : public BrowserPanelTest, public UsbHostListFixture {
protected:
    // Names the flag that publish() raises, the one this panel watches for changes to the list.
    BrowserPanelUsbTest() : UsbHostListFixture(&odj_usb_host_status_t::has_browser_panel_update) {}
    void SetUp() override {
        BrowserPanelTest::SetUp();
        // Must come after the base SetUp, which sets the shared USB state to null.
        start_host();
    }
    // The device row as it stands.
    std::vector<device_t> devices() const {
        // Reads the device row itself and not front(), so it also works while a listing lies over
        // it. The layout, action and control handling of each item are checked along the way.
        std::vector<device_t> out;
        odj_view_t *menu = st()->devices_menu;
        for (int i = 0; i < odj_menu_view_state(menu)->item_count; ++i) {
            odj_view_t *item = odj_menu_view_item_at_scroll_index(menu, i);
            const odj_menu_item_view_state_t *s = odj_menu_item_state(item);
            EXPECT_EQ(s->layout, kDevice);
            EXPECT_EQ(s->action, kEnter);
            EXPECT_TRUE(s->handles_hmi);
            out.push_back({s->title, item->frame.x, s->data.i_val, s->link});
        }
        return out;
    }

    odj_usb_device_t drive = device("Acme Pocket Drive", "/media/usb0", true, true);
    odj_usb_device_t audio = device("Sono Audio Interface", "/", false, false);
    odj_usb_device_t unmounted = device("Slow Drive", "/", true, false);
    // Apart from its name it differs from the Acme drive just in its path, so this one shows that
    // the root path alone keeps a drive off the row.
    odj_usb_device_t at_root = device("Odd Drive", "/", true, true);
    odj_usb_device_t keyboard = device("Keyco Keyboard", "/", false, true);
};

TEST_F(BrowserPanelUsbTest, OnlyDrivesWithAMountPathOtherThanTheRootAreListed) {
    // The good drive comes last on purpose: it still lands at 109, the next place after 9 and 59
    // at steps of 50, so skipped devices leave no gap.
    publish({&audio, &unmounted, &at_root, &keyboard, &drive});
    ASSERT_NE(open_panel(), nullptr);
    EXPECT_EQ(devices(),
              (std::vector<device_t>{
                  kOxel, kLinux, {"Acme Pocket Drive", 109, ODJ_MENU_ITEM_BROWSER_DEVICE_TYPE_MSD, "/media/usb0"}}));
}

TEST_F(BrowserPanelUsbTest, ADrivePluggedInAppearsOnTheFrameAfterTheManagerFlagsIt) {
    // Opened with nothing published, so the drive can reach the row just through the refresh and
    // not through the panel's construction.
    ASSERT_NE(open_panel(), nullptr);
    EXPECT_EQ(devices(), (std::vector<device_t>{kOxel, kLinux}));
    publish({&drive});
    frames(1);
    EXPECT_FALSE(usb.host_status.has_browser_panel_update.load()) << "consumed";
    EXPECT_EQ(devices().size(), 3u);

    // Outside host mode the flag waits.
    usb.mode_state.mode = ODJ_USB_MODE_GADGET;
    // An empty list with the flag raised: the drive is gone for the manager, yet the row must keep
    // showing three devices for now.
    publish({});
    frames(2);
    EXPECT_TRUE(usb.host_status.has_browser_panel_update.load());
    EXPECT_EQ(devices().size(), 3u);
    usb.mode_state.mode = ODJ_USB_MODE_HOST;
    frames(1);
    // No second publish was needed. The flag that waited through gadget mode is acted on in the
    // first frame back in host mode.
    EXPECT_EQ(devices(), (std::vector<device_t>{kOxel, kLinux}));
}

// The row reads the port's mode itself (here: no controller, so offline); the manager's record
// stays as its thread wrote it.
TEST_F(BrowserPanelUsbTest, TheRefreshLeavesTheManagersRecordAlone) {
    // A value to recognise: a refresh that wrote its own reading of the port into the record would
    // wipe it.
    usb.mode_state.gadget_config.hid = true;
    ASSERT_NE(open_panel(), nullptr);
    st()->page.needs_layout_update = true;  // as the deck sets it on every deploy
    frames(1);
    EXPECT_FALSE(st()->page.needs_layout_update);
    // The port reads as offline here, so host mode still standing in the record shows that the
    // reading was not stored there.
    EXPECT_EQ(usb.mode_state.mode, ODJ_USB_MODE_HOST);
    EXPECT_TRUE(usb.mode_state.gadget_config.hid);
}

TEST_F(BrowserPanelUsbTest, DeletingStaysInsideTheStorageAndTheDrives) {
    music_card();
    write_file("/media/usb0/track.wav", "RIFF");
    write_file("/media/usb1/other.wav", "RIFF");  // a drive the manager does not list
    mkdirs("/media/internal/Links");
    const auto link = [this](const std::string &target, const std::string &at) {
        // Both ends are placed under the test's root, so "/etc" here is the test's folder and not
        // that of the machine running it.
        ASSERT_EQ(::symlink(rooted(target).c_str(), rooted(at).c_str()), 0) << at;
    };
    link("/etc/hosts", "/media/internal/Links/hosts");         // points out
    link("/etc", "/media/internal/Links/etc");                 // a folder that leads out
    link("/media/internal/Music/song.wav", "/etc/song-link");  // outside, pointing in
    link("/media/internal/Music/song.wav", "/media/internal/Links/song");
    // The drive at "/" is published on purpose. If its path counted as a drive's folder,
    // everything in the tree would be inside it and the refusals below would turn into
    // permissions.
    publish({&at_root, &drive});
    struct delete_case {
        const char *path;
        bool may;
    };
    // A path passes when both the entry's own place and what it leads to are inside: Links/hosts
    // fails by its target and /etc/song-link by its place. Dots are resolved first, so
    // "/media/internal/../../etc/hosts" is "/etc/hosts". The storage folder itself is refused,
    // also when spelled "Music/..", and so is a name that does not exist.
    const delete_case cases[] = {
        {"/media/internal/Music/song.wav", true},
        {"/media/internal//Music/notes.txt", true},
        {"/media/internal/Links/song", true},  // the link itself goes, inside
        {"/media/usb0/track.wav", true},
        {"/media/usb1/other.wav", false},
        {"/etc/hosts", false},
        {"//etc/hosts", false},
        {"/media/internal/../../etc/hosts", false},
        {"/media/internal/Music/../../../etc/hosts", false},
        {"/media/internal/Links/hosts", false},
        {"/media/internal/Links/etc/hosts", false},
        {"/etc/song-link", false},
        {"/media/internal", false},
        {"/media/internal/", false},
        {"/media/internal/Music/missing.wav", false},
        {"/media/internal/Music/..", false},
        {"", false},
    };
    // Asks for the verdict without deleting anything, so the cases do not affect one another. No
    // panel is open either; the check works from the path and the manager's list.
    for (const delete_case &c : cases) EXPECT_EQ(odj_browser_panel_may_delete(c.path), c.may) << c.path;
    EXPECT_FALSE(odj_browser_panel_may_delete(nullptr));
}

// ---- opening -------------------------------------------------------------------------------------------------

TEST_F(BrowserPanelTest, OpeningShowsTextAndLogsAndNothingElse) {
    music_card();
    // A file named plainly "log", without an extension, counts as one that can be shown.
    write_file("/media/internal/Music/log", "[00:00:00.00] started\n");
    write_file("/media/internal/Music/cover.bmp", "BM");
    // A pipe: opened plainly it would wait for a writer for ever.
    ASSERT_EQ(::mkfifo(rooted("/media/internal/Music/pipe").c_str(), 0600), 0);
    ASSERT_NE(open_panel(), nullptr);
    choose("Oxel");
    choose("Music");
    odj_view_t *listing = front();
    struct open_case {
        const char *file;
        // True when choosing "open" brings up a file view, false when the listing stays in front.
        bool shown;
    };
    const open_case cases[] = {
        {"notes.txt", true}, {"log", true}, {"song.wav", false}, {"cover.bmp", false}, {"pipe", false},
    };
    for (const open_case &c : cases) {
        SCOPED_TRACE(c.file);
        // Zero steps leaves the strip on "open".
        choose_option(c.file, 0);
        if (!c.shown) {
            EXPECT_EQ(front(), listing);
            continue;
        }
        // Fatal, because with no file view in front the release below would go to the listing, and
        // the remaining cases would look for their rows in the wrong menu.
        ASSERT_EQ(front()->type, ODJ_VIEW_LOG);
        send(ODJ_UI_CONTROL_NAV_RELEASE_0);  // the file view closes itself
        settle();
        // The next case looks its file up in front(), so the same listing has to be back by now.
        EXPECT_EQ(front(), listing);
    }
}

// ---- without a USB manager ----------------------------------------------------------------------------------

TEST_F(BrowserPanelTest, WithoutAUsbManagerThereAreNoDrives) {
    ASSERT_NE(open_panel(), nullptr);
    // Forces the refresh that a deploy would ask for, so the path that rebuilds the row also runs
    // with no manager to read from.
    st()->page.needs_layout_update = true;
    frames(2);
    std::vector<std::string> titles;
    for (const row_t &r : rows(st()->devices_menu)) titles.push_back(r.title);
    EXPECT_EQ(titles, (std::vector<std::string>{"Oxel", "Linux"}));
    // The USB test allows this same path while its drive is listed. With no manager the check
    // still answers, and the answer is no.
    EXPECT_FALSE(odj_browser_panel_may_delete("/media/usb0/track.wav"));
}

}  // namespace
}  // namespace browser_panel_test

namespace browser_panel_test {
namespace {

// On the deck: deploying the browser lists the devices anew, and the deployed panel's controls
// reach the row in front.
class BrowserPanelOnTheDeck : public OdjPanelDeckTest {};

TEST_F(BrowserPanelOnTheDeck, DeployingItRefreshesTheDeviceRowAndItsControlsReachIt) {
    // This fixture does not create the storage, and the builder returns null without it, so the
    // folder has to be there before the deck builds its panels.
    ASSERT_EQ(odj_fs_mkdir_p(odj_path("/media/internal").c_str()), 0);
    start_deck({{ODJ_UI_PANEL_BUILDER_BROWSER, odj_new_browser_panel}});
    odj_browser_panel_state_t *s = odj_browser_panel_state(deck()->browser_panel);
    ASSERT_NE(s, nullptr);
    // Sent while the deck is retracted: stepping changes the current panel, and the toggle below
    // then deploys it.
    send(ODJ_UI_CONTROL_NEXT_PANEL);
    ASSERT_EQ(deck()->current_panel, deck()->browser_panel);
    send(ODJ_UI_CONTROL_TOGGLE_PANEL);
    ASSERT_TRUE(deck()->deployed);
    EXPECT_EQ(odj_active_control_map(), ODJ_CONTROL_MAP_SETTINGS_PANEL);
    // Set by the deploy itself, before a frame has run. The frames below carry out the refresh and
    // clear it.
    EXPECT_TRUE(s->page.needs_layout_update);
    frames(odj_ui_msec_to_frames(400));  // slid in
    EXPECT_FALSE(s->page.needs_layout_update);

    // Blocked means a view took the event.
    EXPECT_TRUE(send(ODJ_UI_CONTROL_JOG_RELEASE_0).blocked);  // "Oxel", the row's first device
    // The device row plus the listing of Oxel pushed over it.
    EXPECT_EQ(s->menu_container->subview_count, 2);
    EXPECT_FALSE(s->is_device_menu);
}

}  // namespace
}  // namespace browser_panel_test

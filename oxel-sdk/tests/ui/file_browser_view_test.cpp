// The file browser: the rows of a directory by browser type, hidden entries, choosing and
// cancelling, going back up to the device menu, drives plugged in while it shows, entry types on
// file systems that report none, and paths longer than a short field.
#include <SDL2/SDL.h>
#include <dirent.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <string>
#include <utility>
#include <vector>

#include "oxeldj/platform/odj_platform.h"
#include "oxeldj/system/odj_fs.h"
#include "oxeldj/system/odj_generation.h"
#include "oxeldj/system/usb/odj_usb.h"
#include "oxeldj/ui/menu/odj_menu_header_view.h"
#include "oxeldj/ui/menu/odj_menu_item_view.h"
#include "oxeldj/ui/menu/odj_menu_view.h"
#include "oxeldj/ui/screen/odj_file_browser_view.h"
#include "oxeldj/ui/screen/odj_usb_screen_sources.h"
#include "support/odj_alloc_hook.h"
#include "ui_test_support.h"
#include "usb_host_list_fixture.h"

namespace {

// What the owner heard through the exit callback.
struct exit_t {
    odj_file_browser_exit_status_t status;
    // Held as strings of their own, so a test can read them long after the callback has returned.
    std::string dir, filename, filepath;
};
std::vector<exit_t> exits;
// Makes record_exit act as an owner that closes the browser on its first answer. SetUp clears it,
// as it outlives a test.
bool pop_on_exit = false;

// Copies the context before any pop. A std::string cannot be made from a null pointer, so this
// counts on the browser passing empty strings, not null, when it cancels.
void record_exit(odj_view_t *, odj_file_browser_exit_context_t *c) {
    exits.push_back({c->status, c->dir, c->filename, c->filepath});
    if (pop_on_exit) odj_pop_subview_of(odj_root_view(), true);
}

// A row as the browser made it.
struct row_t {
    std::string title;
    odj_menu_item_view_layout_t layout;
    odj_menu_item_view_action_t action;
    // The path the row leads to: the parent for Back, the directory itself for its select row, the
    // entry's full path otherwise.
    std::string link;
    // Compares all four fields, so one EXPECT_EQ on a vector of rows checks text, layout, action
    // and target together, and their order.
    bool operator==(const row_t &) const = default;
};

// GoogleTest prints values through this operator; without it a failed comparison would show the
// raw bytes of a row.
std::ostream &operator<<(std::ostream &os, const row_t &r) {
    return os << "{" << r.title << ", layout " << r.layout << ", action " << r.action << ", " << r.link << "}";
}

// Puts a rectangle in the order x, y, w, h into a vector, which GoogleTest can compare and print
// as a whole.
std::vector<float> box(const odj_rect_t &r) { return {r.x, r.y, r.w, r.h}; }

constexpr auto kBack = ODJ_MENU_ITEM_ACTION_DIR_BACK;
constexpr auto kSelectDir = ODJ_MENU_ITEM_ACTION_DIR_SELECT;
constexpr auto kEnter = ODJ_MENU_ITEM_ACTION_DIR_ENTER;
constexpr auto kSelectFile = ODJ_MENU_ITEM_ACTION_FILE_SELECT;

// Most tests here write a small directory tree, open() a browser on it and choose() rows by title.
// The browser answers through record_exit into `exits`, and stays open unless pop_on_exit is set,
// so one test can collect several answers.
class FileBrowserTest : public OdjUiTest {
protected:
    void SetUp() override {
        OdjUiTest::SetUp();
        start_ui();
        exits.clear();
        pop_on_exit = false;
    }
    void TearDown() override {
        // The USB state pointer is shared by the whole process, and the USB tests below share this
        // teardown. It is detached before the UI is taken down, so the next test starts without a
        // host.
        odj_usb_state().store(nullptr);
        odj_set_sdk_generation(ODJ_SDK_GEN_CURRENT);
        OdjUiTest::TearDown();
    }

    void mkdirs(const std::string &path) const { ASSERT_EQ(odj_fs_mkdir_p(odj_path(path).c_str()), 0) << path; }
    // The usual card: Music with a folder and a song, and a hidden file.
    void music_card() const {
        // Makes Music on the way to Sets, so it has to come before the two files that are written
        // into Music.
        mkdirs("/media/internal/Music/Sets");
        write_file("/media/internal/Music/song.wav", "RIFF");
        write_file("/media/internal/Music/.trash", "");
    }

    // A browser over the whole screen, shown at once, answering to record_exit.
    odj_view_t *open(const std::string &path, odj_file_browser_type_t type = ODJ_FILE_BROWSER_TYPE_SELECT_ANY,
                     bool allow_nav = true, bool show_hidden = false) {
        odj_view_t *b =
            odj_new_file_browser_view(odj_modal_rect(), path.c_str(), false, allow_nav, type, "Use This", show_hidden);
        // Null passes through to the caller, which can assert on it; nothing has been pushed by
        // then.
        if (!b) return nullptr;
        // Set before the push, so an event can never meet a browser that has no one to answer.
        odj_file_browser_view_state(b)->handle_file_browser_exit = record_exit;
        odj_push_subview(odj_root_view(), b, false);
        frames(1);
        return b;
    }
    static odj_file_browser_view_state_t *st(odj_view_t *b) { return odj_file_browser_view_state(b); }
    // Ask for this again after each choice: entering a directory or going back brings another menu
    // to the front.
    static odj_view_t *front(odj_view_t *b) { return st(b)->menu_container->top_subview; }
    static std::string title(odj_view_t *b) { return odj_menu_header_state(st(b)->header_view)->title; }

    // Reads the items from scroll index 0 on, so a row's place in the result is also its scroll
    // index. choose() depends on that.
    static std::vector<row_t> rows(odj_view_t *menu) {
        std::vector<row_t> out;
        for (int i = 0; i < odj_menu_view_state(menu)->item_count; ++i) {
            const odj_menu_item_view_state_t *s = odj_menu_item_state(odj_menu_view_item_at_scroll_index(menu, i));
            out.push_back({s->title, s->layout, s->action, s->link});
        }
        return out;
    }
    // The navigation rows, then the entries in name order (the file system's order is its own).
    static std::vector<row_t> sorted_rows(odj_view_t *menu) {
        std::vector<row_t> out = rows(menu);
        // Navigation rows have neither of these actions, so the search stops at the first entry
        // and what stands before it keeps its place. Back, Use This, song.wav, Sets becomes Back,
        // Use This, Sets, song.wav, capitals sorting first. Without entries the range is empty and
        // the sort does nothing.
        const auto entries = std::find_if(out.begin(), out.end(),
                                          [](const row_t &r) { return r.action == kEnter || r.action == kSelectFile; });
        std::sort(entries, out.end(), [](const row_t &a, const row_t &b) { return a.title < b.title; });
        return out;
    }

    // Time for every slide to end.
    void settle() { frames(odj_ui_msec_to_frames(400)); }
    void press(odj_control_id_t id) {
        odj_test_post_ui_event(id);
        frames(1);
    }
    // Selects the front menu's row titled `row` and chooses it with the jog.
    void choose(odj_view_t *b, const std::string &row) {
        odj_view_t *menu = front(b);
        const std::vector<row_t> all = rows(menu);
        const auto it = std::find_if(all.begin(), all.end(), [&](const row_t &r) { return r.title == row; });
        // A missing title ends the choice here, before an index past the last row could reach the
        // menu.
        ASSERT_NE(it, all.end()) << row;
        // Jumps straight to the row instead of turning the jog. If the menu lists Back, Use This
        // and song.wav in that order, choosing song.wav scrolls to index 2.
        odj_menu_view_set_scroll_index(menu, int32_t(it - all.begin()));
        press(ODJ_UI_CONTROL_JOG_RELEASE_0);
        // Lets the change of menus finish, so that the next front() and subview count see the new
        // menu alone.
        settle();
    }
};

// ---- the rows of a directory ----------------------------------------------------------------------------

TEST_F(FileBrowserTest, TheBrowserIsAModalBelowTheScreenWithItsFirstDirectory) {
    music_card();
    odj_view_t *b = odj_new_file_browser_view(odj_modal_rect(), "/media/internal/Music", false, true,
                                              ODJ_FILE_BROWSER_TYPE_BROWSE, "", false);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->type, ODJ_VIEW_BROWSER);
    // Checked before any push: at y 65 the browser waits one row below a 64-row screen, and the
    // show animation has yet to move it.
    EXPECT_EQ(box(b->frame), (std::vector<float>{0, 65, 128, 64}));
    EXPECT_EQ(b->in_anim.type, ODJ_ANIM_MODAL_SHOW);
    EXPECT_EQ(b->out_anim.type, ODJ_ANIM_MODAL_HIDE);
    EXPECT_EQ(title(b), "/media/internal/Music");
    EXPECT_STREQ(st(b)->path, "/media/internal/Music");
    EXPECT_EQ(box(st(b)->header_view->frame), (std::vector<float>{0, 0, 128, 5}));
    // Starts at 5, right under the header, which takes up rows 0 to 4 of the browser.
    EXPECT_EQ(box(st(b)->menu_container->frame), (std::vector<float>{0, 5, 128, 64}));
    EXPECT_EQ(st(b)->menu_container->subview_count, 1);
    // The menu does not bring its own header: it points at the one the browser owns, which is how
    // the title stays with the menu in front.
    EXPECT_EQ(odj_menu_view_state(front(b))->header_view, st(b)->header_view);
    // It was never pushed, so no parent view will free it.
    odj_free_view(b);
}

TEST_F(FileBrowserTest, TheHeaderBarShowsAboveEveryMenu) {
    music_card();
    odj_view_t *b = open("/media/internal/Music");
    settle();
    // Row 2 lies in the middle of the five-row header and column 64 in the middle of the screen,
    // so a white pixel here means the bar is drawn.
    EXPECT_EQ(odj_test_screen_pixel(64, 2), 0xFFFFFFu) << "a directory menu";
    choose(b, "Back");
    // The first Back leads from Music to the storage root, and the second from there to the device
    // menu.
    choose(b, "Back");
    ASSERT_TRUE(st(b)->is_device_menu);
    EXPECT_EQ(odj_test_screen_pixel(64, 2), 0xFFFFFFu) << "the device menu";
}

TEST_F(FileBrowserTest, TheNavigationRowsFollowTheTypeAndAllowNav) {
    music_card();
    const std::string dir = "/media/internal/Music";
    const row_t back{"Back", ODJ_MENU_ITEM_LAYOUT_DIR_UP, kBack, "/media/internal"};
    const row_t use{"Use This", ODJ_MENU_ITEM_LAYOUT_DIR_SELECT, kSelectDir, dir};
    const std::vector<row_t> entries{{"Sets", ODJ_MENU_ITEM_LAYOUT_DIR, kEnter, dir + "/Sets"},
                                     {"song.wav", ODJ_MENU_ITEM_LAYOUT_BASIC_R, kSelectFile, dir + "/song.wav"}};
    struct nav_case {
        odj_file_browser_type_t type;
        bool allow_nav;
        std::vector<row_t> nav;
    };
    // Two things have to agree for a navigation row: allow_nav, and a type that has it. Browsing
    // gets none even with allow_nav, and choosing files gets Back without the select row.
    const nav_case cases[] = {
        {ODJ_FILE_BROWSER_TYPE_SELECT_DIR, true, {back, use}}, {ODJ_FILE_BROWSER_TYPE_SELECT_FILE, true, {back}},
        {ODJ_FILE_BROWSER_TYPE_SELECT_ANY, true, {back, use}}, {ODJ_FILE_BROWSER_TYPE_BROWSE, true, {}},
        {ODJ_FILE_BROWSER_TYPE_SELECT_DIR, false, {}},         {ODJ_FILE_BROWSER_TYPE_SELECT_FILE, false, {}},
        {ODJ_FILE_BROWSER_TYPE_SELECT_ANY, false, {}},         {ODJ_FILE_BROWSER_TYPE_BROWSE, false, {}},
    };
    for (const nav_case &c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.type << (c.allow_nav ? " with" : " without") << " nav");
        odj_view_t *b = open(dir, c.type, c.allow_nav);
        ASSERT_NE(b, nullptr);
        std::vector<row_t> want = c.nav;
        want.insert(want.end(), entries.begin(), entries.end());
        EXPECT_EQ(sorted_rows(front(b)), want);
        // Popped without a slide and given a frame, so the next pass does not open over a browser
        // still on its way out.
        odj_pop_subview_of(odj_root_view(), false);
        frames(1);
    }
}

TEST_F(FileBrowserTest, HiddenEntriesAreListedOnlyWithShowHidden) {
    music_card();
    const auto titles = [this](bool show_hidden) {
        // Browsing without navigation rows, so that the titles are those of the directory's
        // entries alone.
        odj_view_t *b = open("/media/internal/Music", ODJ_FILE_BROWSER_TYPE_BROWSE, false, show_hidden);
        std::vector<std::string> out;
        for (const row_t &r : sorted_rows(front(b))) out.push_back(r.title);
        odj_pop_subview_of(odj_root_view(), false);
        frames(1);
        return out;
    };
    EXPECT_EQ(titles(false), (std::vector<std::string>{"Sets", "song.wav"}));
    // The directory's own "." and ".." count as hidden entries like .trash and come back together
    // with it.
    EXPECT_EQ(titles(true), (std::vector<std::string>{".", "..", ".trash", "Sets", "song.wav"}));
}

TEST_F(FileBrowserTest, ADirectoryThatCannotBeReadShowsItsNavigationRowsAlone) {
    music_card();
    odj_view_t *b = open("/media/internal/Music", ODJ_FILE_BROWSER_TYPE_SELECT_FILE);
    const odj_rect_t frame{0, 10, 128, 54};
    // Builds a menu directly for a directory that does not exist. The browser is open on a real
    // one and lends its type, which is why Back is offered and the select row is not.
    odj_view_t *menu = odj_new_file_browser_menu_for_path(b, &frame, "/media/internal/Gone", "");
    ASSERT_NE(menu, nullptr);
    // The parent comes from the text of the path: "/media/internal/Gone" gives "/media/internal",
    // although there is no such directory.
    EXPECT_EQ(rows(menu), (std::vector<row_t>{{"Back", ODJ_MENU_ITEM_LAYOUT_DIR_UP, kBack, "/media/internal"}}));
    // The menu was never pushed into the browser's container, so the test still owns it.
    odj_free_view(menu);
}

// ---- choosing and cancelling -----------------------------------------------------------------------------

TEST_F(FileBrowserTest, ChoosingAFileOrADirectoryAnswersWithItsPaths) {
    music_card();
    odj_view_t *b = open("/media/internal/Music");
    choose(b, "song.wav");
    // The browser is still open after the first answer because the callback does not pop it;
    // closing is left to the owner.
    choose(b, "Use This");
    ASSERT_EQ(exits.size(), 2u);
    EXPECT_EQ(exits[0].status, ODJ_FILE_BROWSER_EXIT_STATUS_SELECT);
    EXPECT_EQ(exits[0].dir, "/media/internal/Music");
    EXPECT_EQ(exits[0].filename, "song.wav");
    EXPECT_EQ(exits[0].filepath, "/media/internal/Music/song.wav");
    EXPECT_EQ(exits[1].status, ODJ_FILE_BROWSER_EXIT_STATUS_SELECT);
    EXPECT_EQ(exits[1].dir, "/media/internal/Music");
    // For a directory the filename stays empty and the full path equals the directory, so an owner
    // can tell it from a file by the empty name.
    EXPECT_EQ(exits[1].filename, "");
    EXPECT_EQ(exits[1].filepath, "/media/internal/Music");
}

// What each type lets the performer choose in a folder: the folder itself only where the type
// offers its select row, and a file in every type.
TEST_F(FileBrowserTest, EachTypeAnswersWithTheFolderOnlyWhereItSelectsFolders) {
    music_card();
    const std::string dir = "/media/internal/Music", song = dir + "/song.wav";
    const struct {
        odj_file_browser_type_t type;
        std::vector<std::string> chosen;
    } cases[] = {
        {ODJ_FILE_BROWSER_TYPE_SELECT_DIR, {dir, song}},
        {ODJ_FILE_BROWSER_TYPE_SELECT_FILE, {song}},
        {ODJ_FILE_BROWSER_SELECT_TYPE_ANY, {dir, song}},
        {ODJ_FILE_BROWSER_TYPE_BROWSE, {song}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.type);
        exits.clear();
        odj_view_t *b = open(dir, c.type);
        ASSERT_NE(b, nullptr);
        // Tries the folder first and then the song, the order in which the expected paths are
        // written.
        for (const char *row : {"Use This", "song.wav"}) {
            const std::vector<row_t> all = rows(front(b));
            // Looks before choosing, because choose() fails the test on a title that is not there,
            // and here a missing row is a valid result.
            if (std::any_of(all.begin(), all.end(), [&](const row_t &r) { return r.title == row; })) choose(b, row);
        }
        std::vector<std::string> chosen;
        for (const exit_t &e : exits) {
            EXPECT_EQ(e.status, ODJ_FILE_BROWSER_EXIT_STATUS_SELECT);
            chosen.push_back(e.filepath);
        }
        EXPECT_EQ(chosen, c.chosen);
        odj_pop_subview_of(odj_root_view(), false);
        frames(1);
    }
}

TEST_F(FileBrowserTest, TheNavigationButtonCancelsFromAnyDirectory) {
    music_card();
    odj_view_t *b = open("/media/internal/Music");
    std::vector<std::string> where;
    // Notes the title before the press, so the list of places shows which menu was in front when
    // each cancel was sent.
    const auto cancel_here = [&] {
        where.push_back(title(b));
        press(ODJ_UI_CONTROL_NAV_RELEASE_0);
    };
    cancel_here();  // the starting directory
    choose(b, "Sets");
    cancel_here();  // a directory entered
    choose(b, "Back");
    // From Sets the first Back returned to Music; this one goes on to its parent, a directory the
    // browser was not opened on.
    choose(b, "Back");
    cancel_here();  // a parent made on the way back
    choose(b, "Back");
    cancel_here();  // the device menu
    EXPECT_EQ(where, (std::vector<std::string>{"/media/internal/Music", "/media/internal/Music/Sets", "/media/internal",
                                               "Media"}));
    ASSERT_EQ(exits.size(), where.size());
    for (const exit_t &e : exits) {
        EXPECT_EQ(e.status, ODJ_FILE_BROWSER_EXIT_STATUS_CANCEL);
        // Joined, the three strings are empty only if each of them is, so a cancel carries no path
        // at all.
        EXPECT_EQ(e.dir + e.filename + e.filepath, "");
    }
}

TEST_F(FileBrowserTest, TheJogCancelsOnTheBackRowOnly) {
    music_card();
    odj_view_t *b = open("/media/internal/Music", ODJ_FILE_BROWSER_TYPE_BROWSE, false);
    choose(b, "song.wav");  // a row: the menu takes it
    // Index -1 lies before the first row, so no item takes the release and the browser answers it
    // with a cancel.
    odj_menu_view_set_scroll_index(front(b), -1);
    press(ODJ_UI_CONTROL_JOG_RELEASE_0);
    ASSERT_EQ(exits.size(), 2u);
    EXPECT_EQ(exits[0].status, ODJ_FILE_BROWSER_EXIT_STATUS_SELECT);
    EXPECT_EQ(exits[1].status, ODJ_FILE_BROWSER_EXIT_STATUS_CANCEL);
}

TEST_F(FileBrowserTest, WithoutAnExitCallbackCancellingAndChoosingDoNothing) {
    music_card();
    odj_view_t *b = open("/media/internal/Music");
    // Removed after open(), which always sets one. The release and the choice that follow must be
    // harmless without it.
    st(b)->handle_file_browser_exit = nullptr;
    press(ODJ_UI_CONTROL_NAV_RELEASE_0);
    choose(b, "song.wav");
    EXPECT_TRUE(exits.empty());
    EXPECT_EQ(odj_root_view()->top_subview, b);
}

TEST_F(FileBrowserTest, APoppedBrowserAnswersOnce) {
    music_card();
    odj_push_subview(odj_root_view(), odj_test_probe_view(), false);  // the screen the browser covers
    odj_view_t *b = open("/media/internal/Music");
    pop_on_exit = true;
    // Both releases are posted before a frame runs, so the second is already waiting when the
    // first one's callback pops the browser.
    odj_test_post_ui_event(ODJ_UI_CONTROL_NAV_RELEASE_0);
    odj_test_post_ui_event(ODJ_UI_CONTROL_NAV_RELEASE_0);
    frames(1);
    EXPECT_EQ(exits.size(), 1u);
    EXPECT_EQ(b->anim, &b->out_anim);  // on its way out
}

// ---- the device menu --------------------------------------------------------------------------------------

TEST_F(FileBrowserTest, BackFromAStorageRootShowsTheDeviceMenuWithOxelFirst) {
    music_card();
    odj_view_t *b = open("/media/internal/Music", ODJ_FILE_BROWSER_TYPE_SELECT_FILE);
    // Captures around the first Back alone, as the whole output is compared with a single line.
    // Widening the capture would mix in whatever the next step prints.
    testing::internal::CaptureStdout();
    choose(b, "Back");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "browser dir_back: /media/internal\n");
    EXPECT_EQ(title(b), "/media/internal");
    // The storage root is still shown as an ordinary directory; it takes one more Back from here
    // to reach the device menu.
    EXPECT_FALSE(st(b)->is_device_menu);

    choose(b, "Back");
    odj_view_t *devices = front(b);
    EXPECT_EQ(devices, st(b)->devices_menu);
    EXPECT_TRUE(st(b)->is_device_menu);
    EXPECT_EQ(title(b), "Media");
    // One subview means the directory menu has left the container and does not linger beneath the
    // device menu.
    EXPECT_EQ(st(b)->menu_container->subview_count, 1);
    const std::vector<row_t> r = rows(devices);
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0], (row_t{"Oxel", ODJ_MENU_ITEM_LAYOUT_BROWSER_DEVICE, kEnter, "/media/internal/"}));
    EXPECT_EQ(odj_menu_view_item_at_scroll_index(devices, 0)->frame.x, 9);

    // Into the storage and back out: the device menu is in front again and says so.
    choose(b, "Oxel");
    EXPECT_FALSE(st(b)->is_device_menu);
    // The title is the row's link taken as it is, with the closing slash. Reached by Back, the
    // same directory was titled without one.
    EXPECT_EQ(title(b), "/media/internal/");
    choose(b, "Back");
    // Compared by pointer: coming back shows the view seen before and not a second device menu.
    EXPECT_EQ(front(b), devices);
    EXPECT_TRUE(st(b)->is_device_menu);
}

class FileBrowserUsbTest : public FileBrowserTest, public UsbHostListFixture {
protected:
    // Picks, by member pointer, the update flag that the USB fixture works with: here the one the
    // file browser watches.
    FileBrowserUsbTest() : UsbHostListFixture(&odj_usb_host_status_t::has_file_browser_update) {}
    void SetUp() override {
        FileBrowserTest::SetUp();
        start_host();
        // The internal storage has to exist before a browser is opened on it, since a missing
        // starting path gives no browser at all.
        mkdirs("/media/internal");
    }
    // A browser opened on the internal storage and taken back to its device menu.
    odj_view_t *device_menu_showing() {
        odj_view_t *b = open("/media/internal", ODJ_FILE_BROWSER_TYPE_SELECT_FILE);
        choose(b, "Back");
        return b;
    }

    odj_usb_device_t drive = device("Acme Pocket Drive", "/media/usb0", true, true);
    // Neither this nor the keyboard may ever be listed: both have "/" as their path and false as
    // the last argument.
    odj_usb_device_t unmounted = device("Slow Drive", "/", true, false);
    odj_usb_device_t keyboard = device("Keyco Keyboard", "/", false, false);
    odj_usb_device_t second = device("Other Drive", "/media/usb1", true, true);
};

TEST_F(FileBrowserUsbTest, ADrivePluggedInWhileTheDeviceMenuShowsAppearsOnTheNextFrame) {
    odj_view_t *b = device_menu_showing();
    ASSERT_TRUE(st(b)->is_device_menu);
    ASSERT_EQ(rows(st(b)->devices_menu).size(), 1u);

    publish({&drive});
    frames(1);
    // The browser clears the flag as it refreshes, so one published change leads to one rebuild.
    EXPECT_FALSE(usb.host_status.has_file_browser_update.load());
    const std::vector<row_t> r = rows(st(b)->devices_menu);
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[0].title, "Oxel");
    EXPECT_EQ(r[1], (row_t{"Acme Pocket Drive", ODJ_MENU_ITEM_LAYOUT_BROWSER_DEVICE, kEnter, "/media/usb0"}));

    // Only drives with a mount point are listed, side by side.
    publish({&keyboard, &second, &unmounted, &drive});
    frames(1);
    odj_view_t *devices = st(b)->devices_menu;
    std::vector<std::string> titles;
    std::vector<float> xs;
    for (int i = 0; i < odj_menu_view_state(devices)->item_count; ++i) {
        odj_view_t *item = odj_menu_view_item_at_scroll_index(devices, i);
        titles.push_back(odj_menu_item_state(item)->title);
        xs.push_back(item->frame.x);
    }
    // Listed drives keep the order in which they were published, after Oxel. The keyboard and the
    // unmounted drive are passed over.
    EXPECT_EQ(titles, (std::vector<std::string>{"Oxel", "Other Drive", "Acme Pocket Drive"}));
    // Items stand 50 apart: 9, 9 + 50 = 59, 59 + 50 = 109. The devices passed over leave no gap
    // between the others.
    EXPECT_EQ(xs, (std::vector<float>{9, 59, 109}));

    // Unplugged again.
    publish({});
    frames(1);
    // Oxel is left, since the internal storage does not come from the USB list.
    EXPECT_EQ(rows(st(b)->devices_menu).size(), 1u);
}

TEST_F(FileBrowserUsbTest, TheUpdateWaitsForHostModeAndTheDeviceMenu) {
    odj_view_t *b = open("/media/internal", ODJ_FILE_BROWSER_TYPE_SELECT_FILE);
    publish({&drive});
    frames(2);
    // The flag must survive while a directory shows; otherwise the change would be lost before a
    // device menu could use it.
    EXPECT_TRUE(usb.host_status.has_file_browser_update.load()) << "a directory menu leaves the flag";

    choose(b, "Back");  // the device menu is made with the drive already
    EXPECT_EQ(rows(st(b)->devices_menu).size(), 2u);
    usb.mode_state.mode = ODJ_USB_MODE_GADGET;
    publish({});
    frames(2);
    EXPECT_TRUE(usb.host_status.has_file_browser_update.load()) << "no refresh outside host mode";
    // The drive is already gone from the list, but the menu goes on showing what it was built with
    // until a refresh is allowed.
    EXPECT_EQ(rows(st(b)->devices_menu).size(), 2u);

    // Nothing is published again. The flag still waiting from before is enough for the next frame
    // to drop the drive.
    usb.mode_state.mode = ODJ_USB_MODE_HOST;
    frames(1);
    EXPECT_FALSE(usb.host_status.has_file_browser_update.load());
    EXPECT_EQ(rows(st(b)->devices_menu).size(), 1u);
}

TEST_F(FileBrowserUsbTest, TheEarlierGenerationShowsIconRowsAndSaysSo) {
    odj_set_sdk_generation(ODJ_SDK_GEN_EARLIER);
    publish({&drive});
    odj_view_t *b = open("/media/internal", ODJ_FILE_BROWSER_TYPE_SELECT_FILE);
    testing::internal::CaptureStdout();
    choose(b, "Back");
    // Searches instead of comparing the whole text, since other lines may be printed during the
    // same choice.
    EXPECT_NE(testing::internal::GetCapturedStdout().find("odj_refresh_device_browser_menu\n"), std::string::npos);
    odj_view_t *devices = st(b)->devices_menu;
    // In this generation a drive's row reads "MSD" and not the name the device reports; the link
    // is the same as in the current one.
    EXPECT_EQ(rows(devices), (std::vector<row_t>{{"Oxel", ODJ_MENU_ITEM_LAYOUT_ICON, kEnter, "/media/internal/"},
                                                 {"MSD", ODJ_MENU_ITEM_LAYOUT_ICON, kEnter, "/media/usb0"}}));
    EXPECT_EQ(box(odj_menu_view_item_at_scroll_index(devices, 0)->frame), (std::vector<float>{8, 12, 30, 25}));
    // One step of 42 from the first: 8 + 42 = 50, which leaves 12 between icons 30 wide.
    EXPECT_EQ(odj_menu_view_item_at_scroll_index(devices, 1)->frame.x, 50);
    EXPECT_EQ(odj_menu_item_state(odj_menu_view_item_at_scroll_index(devices, 1))->icon, ODJ_UI_ASSET_USB);
}

// A registered source stands in for the USB manager: its list and its update decide, and the
// manager's are left alone.
namespace browser_drive_source {

struct fake_source_t {
    // Head of a list linked through `next`, or null for no devices.
    const odj_usb_device_t *devices = nullptr;
    bool update = false;
};
// At namespace scope because the functions below capture nothing and have no other way to reach
// it.
fake_source_t the_fake_source;

// Asking for the update also takes it: exchange returns the flag and leaves false, so each update
// set by the test is reported once.
const odj_browser_drive_source_t kFakeSource = {
    [] { return the_fake_source.devices; },
    [] { return std::exchange(the_fake_source.update, false); },
};

TEST_F(FileBrowserUsbTest, ARegisteredSourceDecidesTheDrivesAndWhenTheyChange) {
    // Reset first, as the source outlives a test.
    the_fake_source = {};
    odj_browser_set_drive_source(&kFakeSource);
    publish({&second});  // the manager's drive and its flag
    the_fake_source.devices = &drive;
    odj_view_t *b = device_menu_showing();
    EXPECT_EQ(rows(st(b)->devices_menu),
              (std::vector<row_t>{{"Oxel", ODJ_MENU_ITEM_LAYOUT_BROWSER_DEVICE, kEnter, "/media/internal/"},
                                  {"Acme Pocket Drive", ODJ_MENU_ITEM_LAYOUT_BROWSER_DEVICE, kEnter, "/media/usb0"}}));
    frames(2);
    // The device menu shows and the mode is host, the conditions under which the flag was taken in
    // the tests above. With a source registered it stays.
    EXPECT_TRUE(usb.host_status.has_file_browser_update.load()) << "the manager's flag stays untaken";

    // A new list shows only with the source's update, and only its mounted drives.
    keyboard.next = &unmounted;
    unmounted.next = &second;
    second.next = nullptr;
    the_fake_source.devices = &keyboard;
    frames(2);
    // The source already returns the new list, but without its update the old rows stay.
    EXPECT_EQ(rows(st(b)->devices_menu).size(), 2u);
    EXPECT_EQ(rows(st(b)->devices_menu)[1].title, "Acme Pocket Drive");
    the_fake_source.update = true;
    frames(1);
    EXPECT_FALSE(the_fake_source.update);
    // Three devices are linked, two of them without a mount of their own, so Oxel and one drive
    // remain.
    ASSERT_EQ(rows(st(b)->devices_menu).size(), 2u);
    EXPECT_EQ(rows(st(b)->devices_menu)[1].title, "Other Drive");
}

}  // namespace browser_drive_source

// ---- entry types and paths ----------------------------------------------------------------------------------

TEST_F(FileBrowserTest, WithoutAReportedTypeAnEntryIsWhatLstatSays) {
    music_card();
    const std::string music = rooted("/media/internal/Music");
    // Points at a real directory, so a check that followed links would wrongly report a directory
    // here.
    ASSERT_EQ(::symlink((music + "/Sets").c_str(), (music + "/link-to-dir").c_str()), 0);
    struct type_case {
        const char *name;
        // The type as readdir gives it. DT_UNKNOWN means the file system did not say, and then the
        // path has to decide through lstat, which does not follow links; a missing path makes
        // lstat fail and counts as no directory.
        unsigned char d_type;
        bool is_dir;
    };
    const type_case cases[] = {
        {"Sets", DT_UNKNOWN, true},         {"song.wav", DT_UNKNOWN, false},
        {"link-to-dir", DT_UNKNOWN, false},  // a link stays a link
        {"missing", DT_UNKNOWN, false},     {"Sets", DT_DIR, true},
        {"link-to-dir", DT_LNK, false},     {"song.wav", DT_REG, false},
    };
    for (const type_case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.name << " type " << int(c.d_type));
        EXPECT_EQ(odj_file_browser_entry_is_dir(c.d_type, (music + "/" + c.name).c_str()), c.is_dir);
    }
    // With neither a type nor a path there is nothing to look at, and the answer is no.
    EXPECT_FALSE(odj_file_browser_entry_is_dir(DT_UNKNOWN, nullptr));
}

TEST_F(FileBrowserTest, APathLongerThanAShortFieldIsChosenWhole) {
    // Four folders of 80 characters: well past 256.
    std::string dir = "/media/internal";
    // Each pass adds 81 characters, so the path grows from 15 to 15 + 4 * 81 = 339. Several
    // folders are needed because Linux limits a single name to 255 bytes.
    for (char c : {'a', 'b', 'c', 'd'}) dir += "/" + std::string(80, c);
    mkdirs(dir);
    const std::string file = dir + "/" + std::string(60, 'f') + ".wav";
    write_file(file, "RIFF");
    // The file's path has 339 + 1 + 64 = 404 characters. The check keeps the test meaningful if
    // the names above are ever shortened.
    ASSERT_GT(file.size(), 330u);

    odj_view_t *b = open(dir);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(std::string(st(b)->path), dir);
    choose(b, std::string(60, 'f') + ".wav");
    ASSERT_EQ(exits.size(), 1u);
    EXPECT_EQ(exits[0].filepath, file);
    EXPECT_EQ(exits[0].dir, dir);
    EXPECT_EQ(exits[0].filename, std::string(60, 'f') + ".wav");
}

// Each allocation fails in turn, one per run, until a run sees none fail: the browser is made or
// not, and nothing it allocated outlives it.
TEST_F(FileBrowserTest, AFailedAllocationLeavesNothingBehind) {
    if (!odj_test::kAllocHooked) GTEST_SKIP() << "allocations are failed in the plain build";
    music_card();
    // The shared rectangle is made on first use and kept: not the browser's allocation.
    const odj_rect_t *frame = odj_modal_rect();
    // Bounds the search, in case no run ever gets through without a failure.
    constexpr int kLimit = 400;
    int nth = 1;
    for (; nth < kLimit; ++nth) {
        const odj_test::AllocCounts c = odj_test::count_calls(
            [frame] {
                // The owning pointer goes at the end of the lambda, inside the counted stretch, so
                // the browser's own frees are part of the balance.
                odj_view_ptr b(odj_new_file_browser_view(frame, "/media/internal/Music", false, true,
                                                         ODJ_FILE_BROWSER_TYPE_SELECT_ANY, "Use This", false));
                // A null browser is a valid outcome, but one that is returned has to be complete,
                // with its first menu in the container.
                if (b) {
                    EXPECT_EQ(st(b.get())->menu_container->subview_count, 1);
                }
            },
            nth);
        // Checked before leaving the loop, so the last run, in which every allocation succeeds,
        // has to balance as well.
        EXPECT_EQ(c.all_allocs(), c.frees) << "allocation " << nth << " failing";
        // No failure means nth has passed the last allocation, so each one before it has had its
        // turn.
        if (!c.failed) break;
    }
    // Reaching the limit would mean the loop stopped with allocations still untried.
    EXPECT_LT(nth, kLimit);
}

TEST_F(FileBrowserTest, AMissingOrOverlongStartingPathGivesNull) {
    // Stricter than the menu function above: a menu for a missing directory is made with its Back
    // row, but a browser cannot start there.
    EXPECT_EQ(odj_new_file_browser_view(odj_modal_rect(), "/media/internal/Nowhere", false, true,
                                        ODJ_FILE_BROWSER_TYPE_SELECT_ANY, "", false),
              nullptr);
    EXPECT_EQ(
        odj_new_file_browser_view(odj_modal_rect(), nullptr, false, true, ODJ_FILE_BROWSER_TYPE_SELECT_ANY, "", false),
        nullptr);
    // 16 characters of prefix plus PATH_MAX more, so the path cannot fit a buffer of PATH_MAX
    // bytes, whatever the platform sets it to.
    const std::string overlong = "/media/internal/" + std::string(PATH_MAX, 'x');
    EXPECT_EQ(odj_new_file_browser_view(odj_modal_rect(), overlong.c_str(), false, true,
                                        ODJ_FILE_BROWSER_TYPE_SELECT_ANY, "", false),
              nullptr);
}

}  // namespace

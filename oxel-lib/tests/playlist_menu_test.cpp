// A playlist's menu and the add-song picker: what each gesture shows and what it leaves in the
// library's playlist tables.
#include "lib_menus_fixture.h"
#include "oxeldj/gen2/library/odj_library_playlist.h"
#include "support/odj_alloc_hook.h"

namespace {

// The rows that close a playlist's menu. With no songs the menu is exactly these four, without a
// "[Songs]" header.
const lib_rows_t kEditRows = {"[Edit]", "+Add Song", "Rename", "Delete"};

// Takes its rows by value, so the edit rows go onto a copy: {"[Songs]", "b1"} becomes those two
// followed by the four edit rows.
lib_rows_t with_edit_rows(lib_rows_t rows) {
    rows.insert(rows.end(), kEditRows.begin(), kEditRows.end());
    return rows;
}

class LibPlaylistMenuTest : public LibMenusTest {
protected:
    // Songs a1, b1 and a playlist "P" made through the root menu; its menu is on top.
    void SetUp() override {
        // This override replaces the base class's SetUp, so the base must be called by hand, and
        // first: the songs and menus below are made on what it sets up.
        LibMenusTest::SetUp();
        a1 = add_song("A", "a1");
        b1 = add_song("B", "b1");
        root = open_root();
        choose("+ Add Playlist");
        type_name("P");
        // Guards the index on the next line. A fatal failure in SetUp also keeps the test body
        // from running.
        ASSERT_EQ(links().size(), 1u);
        // A link reads "table=title", so the text before the first '=' is the name of the
        // playlist's own song table. The tests keep using it after a rename, which changes only
        // the title.
        table = links()[0].substr(0, links()[0].find('='));
        menu = top_menu();
    }
    // Adds a song through "+Add Song" and the picker.
    void pick(const std::string &title) {
        // A failed ASSERT in this helper returns from the helper only; the calling test goes on.
        choose_in(menu, "+Add Song");
        ASSERT_EQ(top_menu()->type, ODJ_VIEW_MODAL) << "the picker";
        choose(title);
        ASSERT_EQ(top_menu(), menu) << "the picker is gone";
    }
    // The menu of the stored playlist as the root menu opens it.
    odj_view_t *reopen() {
        // Finds the playlist by the title "P", so it serves only while that name stands. Callers
        // check the returned view, not the menu member, which still points at the menu that was
        // left.
        go_back();
        EXPECT_EQ(top_menu(), root);
        choose("P");
        return top_menu();
    }

    std::string a1, b1, table;
    odj_view_t *root = nullptr;
    odj_view_t *menu = nullptr;
};

TEST_F(LibPlaylistMenuTest, AddingAPlaylistStoresItAndOpensItsMenu) {
    EXPECT_EQ(links(), lib_rows_t{table + "=P"});
    EXPECT_TRUE(table_exists(table));
    EXPECT_EQ(songs_in(table), lib_rows_t{});
    EXPECT_EQ(root_top(), state->menu_stack) << "the text input is gone";
    EXPECT_NE(menu, root);
    EXPECT_EQ(rows(menu), kEditRows);
    EXPECT_STREQ(odj_menu_header_state(odj_menu_view_state(menu)->header_view)->title, "P");
    EXPECT_TRUE(odj_menu_view_state(menu)->edit_enabled);
    // Back on the root menu it is listed; cancelling another makes none.
    go_back();
    EXPECT_EQ(rows(root).front(), "[Playlists]");
    EXPECT_EQ(rows(root)[1], "P");
    choose("+ Add Playlist");
    EXPECT_STREQ(odj_text_input_view_state(root_top())->input_str, "New Playlist");
    cancel_name();
    EXPECT_EQ(links().size(), 1u);
    EXPECT_EQ(top_menu(), root);
    EXPECT_EQ(root_top(), state->menu_stack);
}

TEST_F(LibPlaylistMenuTest, ASongAddedTwiceIsShownAndStoredTwice) {
    // Opened by hand rather than through pick(), so that the picker's rows can be checked while it
    // is still up.
    choose_in(menu, "+Add Song");
    EXPECT_EQ(rows(top_list()), (lib_rows_t{"[A]", "a1", "[B]", "b1"}));
    // The row carries the song's id beside its title; that id is what the playlist's table is
    // compared with below.
    EXPECT_STREQ(odj_menu_item_state(odj_test_menu_row(top_list(), "b1"))->data.c_val, b1.c_str());
    choose("a1");
    pick("b1");
    pick("a1");
    EXPECT_EQ(rows(menu), with_edit_rows({"[Songs]", "a1", "b1", "a1"}));
    EXPECT_EQ(songs_in(table), (lib_rows_t{a1, b1, a1}));
    // The check above reads the menu that was edited in place; this one reads a menu opened anew,
    // so order and duplicates must both have been stored.
    EXPECT_EQ(rows(reopen()), with_edit_rows({"[Songs]", "a1", "b1", "a1"}));
}

TEST_F(LibPlaylistMenuTest, RemovingASongAsksAndOnlyOkayRemovesEveryEntryOfIt) {
    for (const char *title : {"a1", "b1", "a1"}) pick(title);
    // The cases share one playlist and run in order. Cancel must come first, as it leaves all
    // three entries for Okay, which then takes out both a1 entries although only row 0 was chosen.
    const struct {
        const char *button;
        lib_rows_t shown;
        lib_rows_t stored;
    } cases[] = {
        {"Cancel", {"[Songs]", "a1", "b1", "a1"}, {a1, b1, a1}},
        {"Okay", {"[Songs]", "b1"}, {b1}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.button);
        // Scroll index 0 is the first song: headers such as "[Songs]" are shown among the rows but
        // not counted.
        open_strip(menu, 0, ODJ_MENU_ITEM_ACTION_DELETE);
        send(ODJ_UI_CONTROL_JOG_RELEASE_0);
        // The one-button dialog of this generation shows Cancel beside Okay.
        EXPECT_EQ(dialog_texts(), (lib_rows_t{"Confirm", "Are you sure you want to", "remove this song?", "Cancel",
                                              "Cancel", "Okay", "Okay"}));
        answer_dialog(c.button);
        EXPECT_EQ(root_top(), state->menu_stack) << "the dialog is gone";
        EXPECT_EQ(rows(menu), with_edit_rows(c.shown));
        EXPECT_EQ(songs_in(table), c.stored);
    }
}

TEST_F(LibPlaylistMenuTest, AMoveIsShownAndNotStored) {
    for (const char *title : {"a1", "b1"}) pick(title);
    open_strip(menu, 0, ODJ_MENU_ITEM_ACTION_START_MOVE);
    send(ODJ_UI_CONTROL_JOG_RELEASE_0);
    EXPECT_EQ(odj_menu_view_state(menu)->input_mode, ODJ_MENU_INPUT_MODE_EDIT_ITEM_POSITION);
    // Down past the last song: it stops there, above the edit entries.
    for (int i = 0; i < 8; ++i) send(ODJ_UI_CONTROL_JOG_ADJUST_0, 1);
    send(ODJ_UI_CONTROL_JOG_RELEASE_0);
    EXPECT_EQ(odj_menu_view_state(menu)->input_mode, ODJ_MENU_INPUT_MODE_NORMAL);
    // a1 went from index 0 to 1 and b1 moved up. Eight steps were sent where one was enough, and
    // "+Add Song" still stands at index 2.
    EXPECT_STREQ(odj_menu_item_state(odj_menu_view_item_at_scroll_index(menu, 0))->title, "b1");
    EXPECT_STREQ(odj_menu_item_state(odj_menu_view_item_at_scroll_index(menu, 1))->title, "a1");
    EXPECT_STREQ(odj_menu_item_state(odj_menu_view_item_at_scroll_index(menu, 2))->title, "+Add Song");
    // The table keeps the order in which the songs were added, whatever the menu shows.
    EXPECT_EQ(songs_in(table), (lib_rows_t{a1, b1}));
}

TEST_F(LibPlaylistMenuTest, ASongRowOpensTheSongEditMenuOnlyFromItsStrip) {
    pick("a1");
    odj_view_t *row = odj_menu_view_item_at_scroll_index(menu, 0);
    odj_control_event_t release{};
    release.id = ODJ_UI_CONTROL_JOG_RELEASE_0;
    testing::internal::CaptureStdout();
    // Sent straight to the row, past the menu, to see what the row's own handler does: it prints
    // one line, compared whole.
    odj_view_handle_control_event(row, &release);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "_select_song\n");
    open_strip(menu, 0, ODJ_MENU_ITEM_ACTION_EDIT);
    testing::internal::CaptureStdout();
    send(ODJ_UI_CONTROL_JOG_RELEASE_0);
    // Searches the output instead of comparing it whole, so other lines printed on the way do not
    // matter.
    EXPECT_NE(testing::internal::GetCapturedStdout().find("Couldn't create song debug view\n"), std::string::npos);
    EXPECT_EQ(root_top(), state->menu_stack);
}

TEST_F(LibPlaylistMenuTest, RenamingStoresANameAndCancelKeepsTheOld) {
    pick("a1");
    // The cases run in order on one playlist. The cancelled and the blank name both expect the old
    // "P", so the real rename has to come last.
    const struct {
        const char *name;  // null: cancelled
        const char *stored;
    } cases[] = {
        {nullptr, "P"},
        {"   ", "P"},
        {"Sunrise", "Sunrise"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name ? c.name : "cancelled");
        choose_in(menu, "Rename");
        ASSERT_NE(odj_text_input_view_state(root_top()), nullptr);
        if (c.name) {
            type_name(c.name);
        } else {
            cancel_name();
        }
        EXPECT_EQ(root_top(), state->menu_stack);
        EXPECT_EQ(links(), lib_rows_t{table + "=" + c.stored});
        // The songs are read through the same table name each time, which shows that a rename
        // leaves the table and its rows alone.
        EXPECT_EQ(songs_in(table), lib_rows_t{a1});
    }
    go_back();
    EXPECT_EQ(rows(root)[1], "Sunrise");
}

TEST_F(LibPlaylistMenuTest, DeletingAsksAndOnlyOkayDropsThePlaylist) {
    pick("a1");
    choose_in(menu, "Delete");
    EXPECT_EQ(dialog_texts(), (lib_rows_t{"Confirm", "Are you sure you want to", "delete this playlist?", "Cancel",
                                          "Cancel", "Okay", "Okay"}));
    answer_dialog("Cancel");
    EXPECT_EQ(top_menu(), menu);
    EXPECT_EQ(links().size(), 1u);
    EXPECT_TRUE(table_exists(table));

    // The menu slides out drawing its rows, whose songs the record holds: the record goes with the
    // menu, once (the sanitizer run sees a use after free or a second free).
    choose_in(menu, "Delete");
    answer_dialog("Okay");
    EXPECT_EQ(links(), lib_rows_t{});
    EXPECT_FALSE(table_exists(table));
    EXPECT_EQ(top_menu(), root);
    EXPECT_EQ(root_top(), state->menu_stack);
    // The "[Playlists]" header goes with the last playlist, so the root menu now begins with "+
    // Add Playlist".
    EXPECT_EQ(rows(root), (lib_rows_t{"+ Add Playlist", "[Browse]", "Artist", "[Edit]", "+ Add Music"}));
    EXPECT_EQ(column("SELECT count(*) FROM Song_Entity"), lib_rows_t{"2"}) << "the songs stay";
}

TEST_F(LibPlaylistMenuTest, ATitleWithQuotesIsStoredAndReadBackWhole) {
    // Holds both kinds of quote and a whole SQL statement. Pasted into a query as text, its single
    // quote would end the string early, so the name must come back unchanged and the two songs
    // must still be there.
    const char *name = "DJ's \"best\" '); DROP TABLE Song_Entity; --";
    choose_in(menu, "Rename");
    type_name(name);
    EXPECT_EQ(links(), lib_rows_t{table + "=" + name});
    odj_gen2::odj_library_playlist_ptr fetched(
        odj_gen2::odj_library_make_playlist_dto_for_table_name(library.c_str(), table.c_str(), db()));
    // Must hold before the title is read through the pointer.
    ASSERT_NE(fetched, nullptr);
    EXPECT_STREQ(fetched->title, name);
    go_back();
    EXPECT_EQ(rows(root)[1], name);
    EXPECT_EQ(column("SELECT count(*) FROM Song_Entity"), lib_rows_t{"2"});
}

TEST_F(LibPlaylistMenuTest, ThePickerIsLeftWithoutAdding) {
    choose_in(menu, "+Add Song");
    odj_view_t *picker = top_menu();
    ASSERT_EQ(picker->type, ODJ_VIEW_MODAL);
    EXPECT_EQ(picker->map, ODJ_CONTROL_MAP_MENU_BASE);
    go_back();
    EXPECT_EQ(top_menu(), menu);
    EXPECT_EQ(songs_in(table), lib_rows_t{});
    EXPECT_EQ(rows(menu), kEditRows);
}

// Building a menu, laying it out and freeing it leaves nothing allocated once caches are warm:
// the records a menu owns (the playlist with its song graphs, the artists' graphs) go with it.
TEST_F(LibPlaylistMenuTest, MenusReleaseTheRecordsTheyHold) {
    for (const char *title : {"a1", "b1", "a1"}) pick(title);
    const struct {
        const char *menu;
        // A plain function pointer, which only lambdas without captures convert to; that is why
        // the library and table come in as arguments instead of from the fixture.
        odj_view_t *(*build)(const std::string &library, const std::string &table);
    } cases[] = {
        {"library root", [](const std::string &l, const std::string &) { return new_library_root_menu(l.c_str()); }},
        {"playlist",
         [](const std::string &l, const std::string &t) {
             return new_library_playlist_menu(
                 l.c_str(), odj_gen2::odj_library_make_playlist_dto_for_table_name(l.c_str(), t.c_str(), db()));
         }},
        {"artists", [](const std::string &, const std::string &) { return new_library_artists_menu(); }},
        {"add song",
         [](const std::string &, const std::string &) { return new_library_playlist_add_song_menu(nullptr); }},
    };
    for (const auto &c : cases) {
        auto build_and_free = [&] {
            odj_view_t *built = c.build(library, table);
            ASSERT_NE(built, nullptr);
            // These menus are never pushed on screen, so the pending layout is run by hand; what
            // it allocates then counts too.
            if (built->needs_layout_init && built->init_layout) built->init_layout(built);
            odj_free_view(built);
            // Kept inside the measured step, so that views whose freeing was put off are gone
            // before the counts are compared.
            odj_view_free_deleted();
        };
        // The first run is not counted: it fills the caches, whose lasting allocations would
        // otherwise look like leaks. It also comes before the hook check, so builds without the
        // hook still run every case.
        build_and_free();
        if (!odj_test::kAllocHooked) continue;  // the sanitizer run judges leaks at exit
        const odj_test::AllocCounts counts = odj_test::count_calls(build_and_free);
        // Zero means that the second run freed as many blocks as it allocated.
        EXPECT_EQ(counts.all_allocs() - counts.frees, 0) << c.menu;
    }
}

}  // namespace

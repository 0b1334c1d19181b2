/*
 * Checks the library browser's root menu: which rows it lists, when it rebuilds them, what its
 * entries open and how it closes. The tests fill the fixture's database, push a root menu on the
 * menu stack and compare its row titles with the expected lists. Rows are worked out when the menu
 * opens, on refresh_root_menu() and on a function button, not on every frame. Where a map listener
 * is set, a shared list records whether the controls changed hands.
 */
#include <string>
#include <vector>

#include "dj_library_fixture.h"
#include "library/dj_root_menu.h"
#include "oxeldj/ui/menu/odj_menu_header_view.h"

namespace {

using rows_t = std::vector<std::string>;
const rows_t kFullRoot = {"Playlists", "Artists", "Genre", "BPM", "Key", "+ Add Music"};
// Expected when no song has a genre other than null; a single "" is enough to bring the Genre row
// back.
const rows_t kRootWithoutGenre = {"Playlists", "Artists", "BPM", "Key", "+ Add Music"};
const rows_t kEmptyRoot = {"+ Add Music"};

// The maps activated while a test watches (the deck manager's listener slot).
std::vector<int> &activated_maps() {
    // The listener lambdas capture nothing, so they reach the list through this function. Entries
    // outlive the test that pushed them, so an exact comparison counts on earlier tests having
    // pushed none.
    static std::vector<int> maps;
    return maps;
}

class RootMenuTest : public DjLibraryTest {
protected:
    odj_view_t *open_root() {
        odj_view_t *root = new_root_menu();
        push_menu(root);
        return root;
    }
};

TEST_F(RootMenuTest, ListsTheWaysIntoTheLibraryThatItsSongsHave) {
    const struct {
        const char *library;
        std::vector<dj_test_song_t> songs;
        rows_t rows;
    } cases[] = {
        {"empty", {}, kEmptyRoot},
        {"no genre tags", {{"A", "a1", nullptr}, {"B", "b1", nullptr}}, kRootWithoutGenre},
        // An import stores a missing genre tag as an empty text, which is one genre.
        {"empty genre tags", {{"A", "a1", ""}, {"B", "b1", nullptr}}, kFullRoot},
        {"only empty genre tags", {{"A", "a1", ""}, {"B", "b1", ""}}, kFullRoot},
        {"one genre", {{"A", "a1", nullptr}, {"B", "b1", "Techno"}}, kFullRoot},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.library);
        // The cases share one database. Without this, "one genre" would also hold the empty genre
        // stored by the case before it.
        ASSERT_EQ(odj_sql_exec("DELETE FROM Song_Entity; DELETE FROM Catalog_Data_Entity;", db()), ODJ_SQL_OKAY);
        add_songs(c.songs);
        odj_view_t *root = open_root();
        EXPECT_EQ(rows_of(root), c.rows);
        odj_remove_subview_of(state->menu_stack, root);
        ui_frames(1);
    }
}

TEST_F(RootMenuTest, ShowsAnImportOnlyWhenAskedToRefresh) {
    odj_view_t *root = open_root();
    ASSERT_EQ(rows_of(root), kEmptyRoot);
    add_songs({{"A", "a1"}});
    // The song is in the database by now, yet drawing frames alone must not change the rows.
    ui_frames(2);
    EXPECT_EQ(rows_of(root), kEmptyRoot);
    refresh_root_menu();
    ui_frames(1);
    EXPECT_EQ(rows_of(root), kFullRoot);
}

TEST_F(RootMenuTest, FunctionButtonsShowTheirStationAndRebuildWithTheBrowserOpen) {
    const struct {
        odj_control_id_t button;
        odj_control_map_id_t active;
    } cases[] = {
        {ODJ_UI_CONTROL_FN_1_RELEASE_0, ODJ_CONTROL_MAP_STATION_1_TRIM},
        {ODJ_UI_CONTROL_FN_3_RELEASE_0, ODJ_CONTROL_MAP_STATION_2_SYNC},
        {ODJ_UI_CONTROL_FN_2_RELEASE_0, ODJ_CONTROL_MAP_STATION_EXT_TRIM},
    };
    // Each station remembers its own map; pressing a station's button must copy that one into
    // active_map.
    state->station_1.current_map = ODJ_CONTROL_MAP_STATION_1_TRIM;
    state->station_2.current_map = ODJ_CONTROL_MAP_STATION_2_SYNC;
    state->station_ext.current_map = ODJ_CONTROL_MAP_STATION_EXT_TRIM;
    odj_view_t *root = open_root();
    odj_control_set_map_listener([](odj_control_map_id_t map) { activated_maps().push_back(map); });
    std::vector<dj_test_song_t> songs;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.button);
        // A song arrives unseen; the button's rebuild shows it.
        songs.push_back({"A", "a"});
        add_songs({songs.back()});
        const int songs_before = odj_library_query_count_all_songs(db());
        press(c.button);
        EXPECT_EQ(state->active_map, c.active);
        EXPECT_TRUE(browser_open());
        // The same view is still on top, so the rebuild changed its rows in place instead of
        // pushing a second menu.
        EXPECT_EQ(top_menu(), root);
        EXPECT_EQ(rows_of(root), kFullRoot);
        EXPECT_GT(odj_library_query_count_all_songs(db()), songs_before);
    }
    EXPECT_TRUE(activated_maps().empty()) << "the browser keeps the controls";
}

TEST_F(RootMenuTest, EntriesOpenTheirMenusOrSayWhyNot) {
    add_songs({{"A", "a1", "Techno"}});
    const struct {
        const char *entry;
        const char *printed;  // null: a menu opens
        float menu_x;
        int32_t tag;
    } cases[] = {
        {"Playlists", nullptr, 73, 0}, {"Artists", nullptr, 50, 22}, {"Genre", nullptr, 73, 0},
        {"BPM", nullptr, 50, 22},      {"Key", nullptr, 50, 22},
    };
    odj_view_t *root = open_root();
    // The row search below has no end check, so every entry must be known to be listed first.
    ASSERT_EQ(rows_of(root), kFullRoot);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.entry);
        int index = 0;
        while (rows_of(root)[size_t(index)] != c.entry) ++index;
        // GoogleTest allows one stdout capture at a time, so each case ends its own before the
        // next begins.
        testing::internal::CaptureStdout();
        select_row(root, index);
        const std::string out = testing::internal::GetCapturedStdout();
        if (c.printed) {
            EXPECT_NE(out.find(c.printed), std::string::npos) << out;
            EXPECT_EQ(top_menu(), root);
            continue;
        }
        odj_view_t *menu = top_menu();
        ASSERT_NE(menu, root);
        EXPECT_EQ(menu->frame.x, c.menu_x);
        EXPECT_EQ(menu->tag, c.tag);
        odj_pop_subview_of(state->menu_stack, false);
        settle();
        ASSERT_EQ(top_menu(), root);
    }
}

TEST_F(RootMenuTest, BackClosesTheBrowserAndGivesThePlaybackScreenItsControls) {
    state->active_map = ODJ_CONTROL_MAP_STATION_2_EQ;
    odj_view_t *root = open_root();
    odj_control_set_map_listener([](odj_control_map_id_t map) { activated_maps().push_back(map); });
    testing::internal::CaptureStdout();
    // Row -1 stands for going back: it runs the menu's back handler instead of an entry.
    select_row(root, -1);
    const std::string out = testing::internal::GetCapturedStdout();
    char line[64];
    // The text of %p differs between platforms, so the expected line is formatted here from the
    // same pointer.
    std::snprintf(line, sizeof line, "root menu handle_back: %p\n", static_cast<void *>(state->menu_stack));
    EXPECT_NE(out.find(line), std::string::npos) << out;
    EXPECT_FALSE(browser_open());
    // Exactly one activation, and it is the map that was active before the browser opened.
    EXPECT_EQ(activated_maps(), std::vector<int>{ODJ_CONTROL_MAP_STATION_2_EQ});
}

}  // namespace

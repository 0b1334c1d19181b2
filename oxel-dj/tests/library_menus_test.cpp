/*
 * Checks the browser's artist, BPM, genre and genres menus: how they group and order songs, what
 * they say when there is nothing to list, and that building them leaves nothing allocated. Tests
 * add songs to the database and then use an open helper, which rebuilds the browse table before it
 * makes and pushes the menu. The rows are compared as texts, with "S:" before a section's title.
 * The second fixture adds a thousand songs whose order is the same in each song menu, so a scroll
 * index can be checked directly against the song added at that position.
 */
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "dj_library_fixture.h"
#include "library/dj_library_menus.h"
#include "library/dj_library_song_rows.h"
#include "support/odj_alloc_hook.h"

namespace {

using rows_t = std::vector<std::string>;

class LibraryMenusTest : public DjLibraryTest {
protected:
    // Like the other open helpers, refreshes the browse table first, as the menus read their songs
    // from there. Opening doesn't close what is already on the stack, so menus pile up until
    // close_menus().
    odj_view_t *open_artist_menu() {
        refresh_browse();
        odj_view_t *menu = new_library_artist_menu();
        push_menu(menu);
        return menu;
    }
    odj_view_t *open_bpm_menu() {
        refresh_browse();
        odj_view_t *menu = new_library_bpm_menu(state->library_id);
        push_menu(menu);
        return menu;
    }
    odj_view_t *open_genres_menu() {
        refresh_browse();
        odj_view_t *menu = new_library_genres_menu();
        push_menu(menu);
        return menu;
    }
    odj_view_t *open_genre_menu(const char *genre) {
        refresh_browse();
        // Needs at least one song in the genre: the constructor returns null for a genre without
        // music.
        odj_view_t *menu = new_library_genre_menu(state->library_id, genre);
        push_menu(menu);
        return menu;
    }
    void close_menus() {
        while (top_menu()) odj_remove_subview_of(state->menu_stack, top_menu());
        // Runs a frame with the stack empty, so a test goes on from a UI that has already drawn
        // without the menus.
        ui_frames(1);
    }
};

TEST_F(LibraryMenusTest, ArtistMenuGroupsSongsUnderTheirArtists) {
    add_songs({{"B", "b1"}, {"", "e1"}, {nullptr, "n1"}, {"A", "a1"}, {"B", "b2"}});
    odj_view_t *menu = open_artist_menu();
    // A null and an empty artist share one section, which comes before the named ones. Inside it
    // the null artist goes first, although e1 was added earlier; b1 and b2 share an artist and
    // keep the order they were added in.
    EXPECT_EQ(rows_of(menu), (rows_t{"S:No Artist", "n1", "e1", "S:A", "a1", "S:B", "b1", "b2"}));
    EXPECT_EQ(menu->tag, 22);
    EXPECT_EQ(odj_menu_view_state(menu)->scroll_index, 0);
}

TEST_F(LibraryMenusTest, ArtistMenuRebuildsWhenTheSongEditorAsks) {
    add_songs({{"A", "a1"}});
    odj_view_t *menu = open_artist_menu();
    ASSERT_EQ(rows_of(menu), (rows_t{"S:A", "a1"}));
    add_songs({{"B", "b1"}});
    refresh_browse();
    // Two frames pass without a change: unlike the BPM menu, this one doesn't follow a rebuilt
    // browse table by itself but waits for the explicit request.
    ui_frames(2);
    EXPECT_EQ(rows_of(menu), (rows_t{"S:A", "a1"}));
    rebuild_library_artist_menu();
    ui_frames(1);
    EXPECT_EQ(rows_of(menu), (rows_t{"S:A", "a1", "S:B", "b1"}));
    // Once the menu is gone the request has nothing to reach.
    close_menus();
    // The request takes no menu, so it has to cope with there being none. The frame after it would
    // run anything that was still queued for the closed menu.
    rebuild_library_artist_menu();
    ui_frames(1);
}

TEST_F(LibraryMenusTest, ArtistMenuOfALargeLibraryStopsAt20000RowsAndReleasesTheRest) {
    // 25,000 songs by 2,500 artists: 27,500 rows with their sections.
    std::vector<std::string> artists, titles;
    // Counting from 10000 gives each name five digits, so sorting the names as text also sorts
    // them by number.
    for (int i = 0; i < 2500; ++i) artists.push_back("Artist " + std::to_string(10000 + i));
    for (int i = 0; i < 25000; ++i) titles.push_back("Song " + std::to_string(i));
    std::vector<dj_test_song_t> songs;
    // The pointers are taken only after both string vectors are complete, since a growing vector
    // could move its strings. Song i goes to artist i % 2500, which gives each artist ten songs
    // spread over the whole insertion order.
    for (int i = 0; i < 25000; ++i) songs.push_back({artists[size_t(i % 2500)].c_str(), titles[size_t(i)].c_str()});
    add_songs(songs);
    odj_view_t *menu = open_artist_menu();
    const rows_t rows = rows_of(menu);
    ASSERT_EQ(rows.size(), 20000u);
    // 1,818 whole artists of 11 rows, then the 1,819th's section and one of its songs.
    EXPECT_EQ(item_count(menu), 20000 - 1819);
    // Artist number 1818, counted from 0, has song 1818 as its first, so that is the one song of
    // its section that still fits.
    EXPECT_EQ(rows.back(), "Song " + std::to_string(1818));
    EXPECT_EQ(rows[rows.size() - 2], "S:Artist 11818");
    EXPECT_EQ(left_allocated(new_library_artist_menu), 0);
}

TEST_F(LibraryMenusTest, BpmMenuPutsSongsUnderTheirRanges) {
    // Titles name the BPM; each range includes its upper bound, and an unknown BPM counts as low.
    std::vector<dj_test_song_t> songs;
    const std::vector<std::pair<double, const char *>> bpms = {
        {125, "125"}, {40.01, "40.01"}, {180, "180"}, {40, "40"}, {0, "0"}, {180.01, "180.01"}, {80, "80"}, {75, "75"}};
    // Added in mixed order, so the ascending order within and across the ranges has to come from
    // the menu.
    for (auto [bpm, title] : bpms) songs.push_back({"A", title, "House", bpm});
    add_songs(songs);
    odj_view_t *menu = open_bpm_menu();
    // 40 falls in the lowest range and 40.01 in the next; 180 and 180.01 are split the same way at
    // the top. Ranges without a song, such as 80 - 100, get no section.
    EXPECT_EQ(rows_of(menu), (rows_t{"S:<40 BPM", "0", "40", "S:40 - 80 BPM", "40.01", "75", "80", "S:120 - 140 BPM",
                                     "125", "S:160 - 180 BPM", "180", "S:>180 BPM", "180.01"}));
    EXPECT_EQ(menu->tag, 22);
}

TEST_F(LibraryMenusTest, AnOpenBpmMenuListsItsSongsAnewWhenTheBrowseTableIsBuiltAgain) {
    // The menu reads a song's row as it comes into view: rows of a table built since would be
    // other songs'.
    add_songs({{"A", "90", "House", 90}, {"A", "120", "House", 120}});
    odj_view_t *menu = open_bpm_menu();
    ui_frames(1);
    ASSERT_EQ(rows_of(menu), (rows_t{"S:80 - 100 BPM", "90", "S:100 - 120 BPM", "120"}));
    odj_menu_view_set_scroll_index(menu, 1);
    std::vector<dj_test_song_t> more;
    std::vector<std::string> titles;
    // The BPMs cycle through 95, 96 and 97. Over i = 0 to 19 that makes seven, seven and six
    // songs, all in the range 80 - 100.
    for (int i = 0; i < 20; ++i) titles.push_back(std::to_string(95 + i % 3));
    for (const std::string &t : titles) more.push_back({"B", t.c_str(), "House", std::stod(t)});
    add_songs(more);
    // Nothing else is asked of the menu: one frame after the rebuild it must have noticed the new
    // table on its own.
    refresh_browse();
    ui_frames(1);
    const rows_t rows = rows_of(menu);
    // Two sections and 22 songs: the two from before and the twenty new ones.
    ASSERT_EQ(rows.size(), 24u);
    EXPECT_EQ(rows.front(), "S:80 - 100 BPM");
    EXPECT_EQ(rows.back(), "120");
    EXPECT_EQ(std::count(rows.begin(), rows.end(), "96"), 7);
    // Only the index is kept. It pointed at the song with 120 BPM and now points at one of the new
    // songs, right after the one with 90.
    EXPECT_EQ(odj_menu_view_state(menu)->scroll_index, 1) << "the selection stays";
}

TEST_F(LibraryMenusTest, MenusWithoutMusicSayWhy) {
    testing::internal::CaptureStdout();
    // An empty library still gives a BPM menu, just one without rows, while a null library id or a
    // genre without songs gives no menu at all.
    odj_view_t *bpm = new_library_bpm_menu(state->library_id);
    EXPECT_EQ(new_library_bpm_menu(nullptr), nullptr);
    EXPECT_EQ(new_library_genre_menu(state->library_id, "House"), nullptr);
    odj_view_t *genres = new_library_genres_menu();
    odj_view_t *artists = new_library_artist_menu();
    // The menu is never pushed, so nothing else would run its layout. It happens inside the
    // capture so that what it prints is caught as well.
    artists->init_layout(artists);
    const std::string out = testing::internal::GetCapturedStdout();
    for (const char *line : {"No music in lib\n", "Couldn't retrieve lib id\n", "No music in genre: House\n"})
        EXPECT_NE(out.find(line), std::string::npos) << line;
    EXPECT_EQ(rows_of(bpm), rows_t{});
    // Of the three menus only this one fills the gap with a row that says so.
    EXPECT_EQ(rows_of(genres), rows_t{"No Genres in Library"});
    EXPECT_EQ(rows_of(artists), rows_t{});
    // None of these menus was given to the stack, so the test frees them.
    for (odj_view_t *menu : {bpm, genres, artists}) odj_free_view(menu);
}

TEST_F(LibraryMenusTest, SongsWithAnErrorAreHiddenUnlessTheSettingSaysToShowThem) {
    add_songs({{"A", "fine"}, {"A", "broken", "House", 120.0, true}});
    const struct {
        // The third state has no setting stored at all, and must act like "on": errors stay hidden
        // unless the setting is there and off.
        hide_errors_t setting;
        rows_t artist, bpm, genre;
    } cases[] = {
        {hide_errors_t::on, {"S:A", "fine"}, {"S:100 - 120 BPM", "fine"}, {"A - fine"}},
        {hide_errors_t::off,
         {"S:A", "fine", "broken"},
         {"S:100 - 120 BPM", "fine", "broken"},
         {"A - fine", "A - broken"}},
        {hide_errors_t::missing, {"S:A", "fine"}, {"S:100 - 120 BPM", "fine"}, {"A - fine"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(int(c.setting));
        // Has to come before the menus are opened, since each open helper rebuilds the browse
        // table and its menu under the setting in force then.
        set_hide_errors(c.setting);
        EXPECT_EQ(rows_of(open_artist_menu()), c.artist);
        EXPECT_EQ(rows_of(open_bpm_menu()), c.bpm);
        EXPECT_EQ(rows_of(open_genre_menu("House")), c.genre);
        close_menus();
    }
}

TEST_F(LibraryMenusTest, BrowseRowsThatShowNoSongAreReleased) {
    // Sections, songs hidden for their error, and the genres' names.
    add_songs({{"A", "a1"}, {"A", "a2", "House", 120.0, true}, {"B", "b1", "Techno", 90.0, true}, {nullptr, "n1", ""}});
    // The builders below are called directly rather than through the open helpers, so the table is
    // refreshed here, once for all four.
    refresh_browse();
    const struct {
        const char *menu;
        std::function<odj_view_t *()> build;
    } cases[] = {
        {"artist", new_library_artist_menu},
        {"bpm", [this] { return new_library_bpm_menu(state->library_id); }},
        {"genres", new_library_genres_menu},
        {"genre", [this] { return new_library_genre_menu(state->library_id, "House"); }},
    };
    // Zero means that building and freeing a menu gives back everything, including the rows that
    // were read but became no song item.
    for (const auto &c : cases) EXPECT_EQ(left_allocated(c.build), 0) << c.menu;
}

TEST_F(LibraryMenusTest, FunctionButtonsLoadTheSelectedSongOnlyInTheArtistMenu) {
    add_songs({{"A", "a1"}});
    const struct {
        const char *menu;
        odj_control_id_t button;
        int selected;  // -1: the back row
        odj_menu_item_action_t action;
        bool closes;
        odj_control_map_id_t active;
    } cases[] = {
        // A song loaded at a station shows that station's EQ page.
        {"artist", ODJ_UI_CONTROL_FN_3_RELEASE_0, 0, ODJ_MENU_ITEM_ACTION_LEAD_DECK_2, true,
         ODJ_CONTROL_MAP_STATION_2_EQ},
        {"artist", ODJ_UI_CONTROL_FN_1_RELEASE_0, 0, ODJ_MENU_ITEM_ACTION_LEAD_DECK_1, true,
         ODJ_CONTROL_MAP_STATION_1_EQ},
        {"artist", ODJ_UI_CONTROL_FN_2_RELEASE_0, 0, ODJ_MENU_ITEM_ACTION_SELECT, false,
         ODJ_CONTROL_MAP_STATION_EXT_EQ},
        {"artist", ODJ_UI_CONTROL_FN_3_RELEASE_0, -1, ODJ_MENU_ITEM_ACTION_SELECT, false,
         ODJ_CONTROL_MAP_STATION_2_TRIM},
        {"bpm", ODJ_UI_CONTROL_FN_3_RELEASE_0, 0, ODJ_MENU_ITEM_ACTION_SELECT, false, ODJ_CONTROL_MAP_STATION_2_TRIM},
        {"bpm", ODJ_UI_CONTROL_FN_1_RELEASE_0, 0, ODJ_MENU_ITEM_ACTION_SELECT, false, ODJ_CONTROL_MAP_STATION_1_LOOP},
        {"genre", ODJ_UI_CONTROL_FN_3_RELEASE_0, 0, ODJ_MENU_ITEM_ACTION_SELECT, false, ODJ_CONTROL_MAP_STATION_2_TRIM},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.menu) + " " + std::to_string(c.button) + " at " + std::to_string(c.selected));
        // Each case starts from the same pages (a load before it moved its station to the EQ page).
        state->station_1.current_map = ODJ_CONTROL_MAP_STATION_1_LOOP;
        state->station_2.current_map = ODJ_CONTROL_MAP_STATION_2_TRIM;
        state->station_ext.current_map = ODJ_CONTROL_MAP_STATION_EXT_EQ;
        state->active_map = ODJ_CONTROL_MAP_STATION_1_EMPTY;
        // A case that loaded a song has closed the browser, so it is opened again for the next
        // one.
        odj_menu_stack_deploy(state->menu_stack);
        odj_view_t *menu = std::string(c.menu) == "artist" ? open_artist_menu()
                           : std::string(c.menu) == "bpm"  ? open_bpm_menu()
                                                           : open_genre_menu("House");
        // Taken at index 0 and not at the selection, because in the back row case the selection is
        // no song. That case must show that this first song was left alone.
        odj_view_t *song = odj_menu_view_item_at_scroll_index(menu, 0);
        odj_menu_view_set_scroll_index(menu, c.selected);
        // A frame lets the new selection take effect before the button is pressed.
        ui_frames(1);
        press(c.button);
        // Read before close_menus() removes the menu that the song's row belongs to.
        EXPECT_EQ(odj_menu_item_state(song)->edit_action, c.action);
        EXPECT_EQ(browser_open(), !c.closes);
        EXPECT_EQ(state->active_map, c.active);
        close_menus();
    }
}

// A thousand songs: ten each by a hundred artists, in artist and BPM order as they were added.
class LongLibraryMenusTest : public LibraryMenusTest {
protected:
    // The base fixture comes first, since add_songs() needs its database. Song 573, for example,
    // is "t0573" by "Artist 057" at 60 + 57.3 = 117.3 BPM, and the zero padding makes text order
    // equal number order.
    void SetUp() override {
        LibraryMenusTest::SetUp();
        for (int i = 0; i < kSongs; ++i) {
            char artist[32], title[32];
            std::snprintf(artist, sizeof artist, "Artist %03d", i / 10);
            std::snprintf(title, sizeof title, "t%04d", i);
            artists.emplace_back(artist);
            titles.emplace_back(title);
        }
        // A second loop, because the first one still grows the vectors and could move the strings
        // that these pointers refer to.
        std::vector<dj_test_song_t> songs;
        for (int i = 0; i < kSongs; ++i)
            songs.push_back({artists[size_t(i)].c_str(), titles[size_t(i)].c_str(), "House", 60 + i * 0.1});
        add_songs(songs);
    }
    static constexpr int kSongs = 1000;
    // One entry per song in both, with artists repeated ten times, so a single index finds the
    // artist and the title. They stay members so that tests can look up what a row should say.
    std::vector<std::string> artists, titles;
};

TEST_F(LongLibraryMenusTest, SongMenusMakeOnlyTheRowsNearTheScreen) {
    const struct {
        const char *menu;
        std::function<odj_view_t *()> open;
        std::function<std::string(int)> title;  // of the song at a scroll index
    } cases[] = {
        {"artist", [this] { return open_artist_menu(); }, [this](int i) { return titles[size_t(i)]; }},
        {"bpm", [this] { return open_bpm_menu(); }, [this](int i) { return titles[size_t(i)]; }},
        {"genre", [this] { return open_genre_menu("House"); },
         [this](int i) { return artists[size_t(i)] + " - " + titles[size_t(i)]; }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.menu);
        odj_view_t *menu = c.open();
        // The menu knows all thousand songs from the start even though it makes views for only a
        // few of them.
        ASSERT_EQ(item_count(menu), kSongs);
        // To the end and back, with the frames that follow the selection; the rows drawn stay a
        // few screens' worth.
        for (int index : {0, 500, kSongs - 1, 0}) {
            // Jumps rather than steps, so the rows at the target can't be left over from the
            // position before; the frames give the list time to follow. The return to 0 checks
            // that rows given up earlier are made again.
            odj_menu_view_set_scroll_index(menu, index);
            ui_frames(40);
            const odj_view_t *row = odj_menu_view_item_at_current_scroll_index(menu);
            ASSERT_NE(row, nullptr) << index;
            EXPECT_EQ(std::string(odj_menu_item_state(const_cast<odj_view_t *>(row))->title), c.title(index));
            // A view for each song would mean at least a thousand, so this bound fails as soon as
            // rows pile up along the way.
            EXPECT_LT(odj_ui_view_count(), 150) << index;
        }
        close_menus();
    }
}

TEST_F(LongLibraryMenusTest, FunctionButtonsLoadASongFarDownTheArtistMenu) {
    odj_menu_stack_deploy(state->menu_stack);
    odj_view_t *menu = open_artist_menu();
    odj_menu_view_set_scroll_index(menu, 900);
    ui_frames(40);
    odj_view_t *song = odj_menu_view_item_at_current_scroll_index(menu);
    // The row is made on demand, so first make sure that it carries a song before its id is read.
    ASSERT_NE(dj_song_row_of(song), nullptr);
    // Songs were added in artist order, so index 900 in the menu is also the 901st song added, and
    // the button below must load that one.
    EXPECT_EQ(std::string(dj_song_row_of(song)->song_entity_id), ids[900]);
    press(ODJ_UI_CONTROL_FN_1_RELEASE_0);
    EXPECT_EQ(odj_menu_item_state(song)->edit_action, ODJ_MENU_ITEM_ACTION_LEAD_DECK_1);
    EXPECT_FALSE(browser_open());
    EXPECT_EQ(state->active_map, ODJ_CONTROL_MAP_STATION_1_EQ);
}

// The genres menu lists the named genres. A library whose songs carry only the empty genre (no
// tag) has a genre, so the menu does not say there is none; it lists nothing. Only songs without
// a catalog row (a NULL genre) leave the library without a genre.
TEST_F(LibraryMenusTest, TheGenresMenuListsNamedGenresAndSaysWhenThereIsNone) {
    const struct {
        const char *library;
        std::vector<dj_test_song_t> songs;
        rows_t rows;
    } cases[] = {
        {"no genre", {{"A", "a1", nullptr}}, {"No Genres in Library"}},
        {"only the empty genre", {{"A", "a1", ""}, {"B", "b1", ""}}, {}},
        {"the empty genre and a named one", {{"A", "a1", ""}, {"B", "b1", "Techno"}}, {"Techno"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.library);
        // The catalog rows go too: a genre left over from the case before would otherwise still
        // count as one of this library's genres.
        ASSERT_EQ(odj_sql_exec("DELETE FROM Song_Entity; DELETE FROM Catalog_Data_Entity;", db()), ODJ_SQL_OKAY);
        add_songs(c.songs);
        EXPECT_EQ(rows_of(open_genres_menu()), c.rows);
        close_menus();
    }
}

TEST_F(LibraryMenusTest, EveryGenreOpensItsOwnSongs) {
    // Quotes reach the library only as bound values; names longer than the genre row's short text
    // (31 characters) are looked up whole, even when two share that much.
    const std::string long_a = "Progressive Psychedelic Trance - Night Edition";
    const std::string long_b = "Progressive Psychedelic Trance - Day Edition";
    const std::vector<std::string> genres = {"Drum 'n' Bass", "12\" Vinyl", "x'); DROP TABLE Menu_Query; --", long_a,
                                             long_b};
    std::vector<dj_test_song_t> songs;
    // Each title equals its genre, so the single row a genre menu shows tells which genre was
    // really looked up. The loop takes references: c_str() of a copy would dangle after each pass.
    for (const std::string &g : genres) songs.push_back({"A", g.c_str(), g.c_str()});
    add_songs(songs);
    odj_view_t *list = open_genres_menu();
    ASSERT_EQ(item_count(list), int(genres.size()));
    for (const std::string &genre : genres) {
        SCOPED_TRACE(genre);
        const rows_t names = rows_of(list);
        // Searched by the full name, which the list's row text still holds. A missing name gives
        // names.size(), which the check below turns into a failure before the index is used.
        const int index = int(std::find(names.begin(), names.end(), genre) - names.begin());
        ASSERT_LT(index, int(names.size()));
        const char *shown = odj_menu_item_state(odj_menu_view_item_at_scroll_index(list, index))->data.c_val;
        // The row's own short value is cut at 31 characters, while shorter names come through
        // whole because substr() stops at the end.
        EXPECT_EQ(std::string(shown), genre.substr(0, 31));
        select_row(list, index);
        odj_view_t *menu = top_menu();
        ASSERT_NE(menu, list);
        // Exactly one row: a lookup by the shortened name would list the songs of both long
        // genres, or none.
        EXPECT_EQ(rows_of(menu), rows_t{"A - " + genre});
        odj_pop_subview_of(state->menu_stack, false);
        settle();
        // The same list must be on top again, as the next pass picks its row from it.
        ASSERT_EQ(top_menu(), list);
    }
}

}  // namespace

#include <cstdio>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "dj_library_fixture.h"
#include "library/dj_library_key_menu.h"
#include "oxeldj/signal/deck/odj_deck_manager.h"
#include "oxeldj/ui/toolkit/odj_scroll_view.h"
#include "support/odj_alloc_hook.h"

namespace {

using rows_t = std::vector<std::string>;
// A section's title ("S:<title>") with the padding above it.
using gaps_t = std::vector<std::pair<std::string, float>>;

// Height that one row adds to the list, section or song alike; the expected list heights are built
// from it and the 3 of padding per part.
constexpr float kRowHeight = 9;

// The key the song at station 1 has; read by the stand-in deck there.
odj_library_key_t g_playing_key = ODJ_LIBRARY_KEY_NONE;

class KeyMenuTest : public DjLibraryTest {
protected:
    void SetUp() override {
        DjLibraryTest::SetUp();
        decks_stepped_by_hand();
        // Cleared for each test, since a global would otherwise carry the last test's key into the
        // next one.
        g_playing_key = ODJ_LIBRARY_KEY_NONE;
    }
    // The decks stay listed to the end, as in the other library tests: a DJ deck that a song row
    // loads does not free its song with itself.

    // Loads a song of `key` at station 1: a deck without threads that only tells its song's key.
    void play_key(odj_library_key_t key) {
        // Set before the deck exists, so the deck can't report an old key. Decks made by earlier
        // calls read the same variable and change their answer too.
        g_playing_key = key;
        odj_deck_t *deck = odj_deck_manager_add_deck(ODJ_DECK_TYPE_TEST, ODJ_DECK_STATION_1, nullptr, 10);
        ASSERT_NE(deck, nullptr);
        deck->get_song_key = [](odj_deck_t *) { return g_playing_key; };
        // Proves that the deck manager sees the key, so a wrong grouping later points at the menu.
        // A failed ASSERT here leaves only play_key(), not the test that called it.
        ASSERT_EQ(odj_deck_manager_get_current_key(), key);
    }

    odj_view_t *open_key_menu() {
        // The browse table must hold the songs just added before the menu is built from it.
        refresh_browse();
        odj_view_t *menu = new_library_key_menu(state->library_id);
        push_menu(menu);
        return menu;
    }

    // One song a key, titled with the key's name.
    void add_song_of_every_key() {
        std::vector<dj_test_song_t> songs;
        // Relies on the key values from A to GM being consecutive and also being indexes into the
        // name table. It gives 24 songs, one for each key.
        for (int key = ODJ_LIBRARY_KEY_A; key <= ODJ_LIBRARY_KEY_GM; ++key)
            songs.push_back({"A", odj_library_key_name[key], "House", 120, false, key});
        add_songs(songs);
    }

    // Pairs each section with its padding by walking the menu's entries and the texts of rows_of()
    // by the same index, so both must list the same entries in the same order. A menu without a
    // source gives an empty list.
    static gaps_t section_gaps(odj_view_t *menu) {
        gaps_t out;
        const odj_menu_source_t *source = odj_menu_view_source(menu);
        if (!source) return out;
        const rows_t rows = rows_of(menu);
        for (int32_t i = 0; i < source->count(source->ctx); ++i) {
            const odj_menu_entry_t e = source->entry(source->ctx, i);
            if (e.kind == ODJ_MENU_ENTRY_SECTION) out.emplace_back(rows[size_t(i)], e.gap);
        }
        return out;
    }
    // The height of everything the menu lists, the padding at its end included.
    static float list_height(odj_view_t *menu) {
        return static_cast<odj_scroll_view_state_t *>(odj_menu_view_state(menu)->scroll_view->state)->scroll_size.y;
    }
    // The index counts songs and skips sections: 0 is the first song even though a section stands
    // above it, and -1 is the back row.
    static int32_t scroll_index(odj_view_t *menu) { return odj_menu_view_state(menu)->scroll_index; }
};

TEST_F(KeyMenuTest, WithoutACurrentKeyEveryKeyWithSongsIsListedInValueOrder) {
    // Added out of order; a song without a key is in no section.
    add_songs({{"X", "g", "House", 120, false, ODJ_LIBRARY_KEY_G},
               {"X", "a1", "House", 120, false, ODJ_LIBRARY_KEY_A},
               {"X", "none", "House", 120, false, ODJ_LIBRARY_KEY_NONE},
               {"X", "fs", "House", 120, false, ODJ_LIBRARY_KEY_FS},
               {"X", "cm", "House", 120, false, ODJ_LIBRARY_KEY_CM},
               {"X", "a2", "House", 120, false, ODJ_LIBRARY_KEY_A}});
    const rows_t want = {"S:A", "X - a1", "X - a2", "S:Cmin", "X - cm", "S:F#", "X - fs", "S:G", "X - g"};
    const gaps_t want_gaps = {{"S:A", 0}, {"S:Cmin", 3}, {"S:F#", 3}, {"S:G", 3}};
    // No song playing, and a song whose key counts as any key.
    for (bool any : {false, true}) {
        // The pass without a deck has to come first, because play_key() leaves its deck at station
        // 1 for the rest of the test.
        SCOPED_TRACE(any ? "any key" : "nothing playing");
        if (any) play_key(ODJ_LIBRARY_KEY_ANY);
        odj_view_t *menu = open_key_menu();
        EXPECT_EQ(rows_of(menu), want);
        EXPECT_EQ(section_gaps(menu), want_gaps);
        // Nine rows, padding between the four parts and after the last.
        EXPECT_EQ(list_height(menu), 9 * kRowHeight + 3 * 3 + 3);
        EXPECT_EQ(scroll_index(menu), 0);
        odj_pop_subview_of(state->menu_stack, false);
        settle();
    }
}

TEST_F(KeyMenuTest, IsASongMenuOfTheBrowser) {
    // Both constructor calls run inside the capture, one with a library id and one with null. The
    // output must hold the complaint about the null id but no trace of the layout being built.
    testing::internal::CaptureStdout();
    odj_view_t *menu = new_library_key_menu(state->library_id);
    EXPECT_EQ(new_library_key_menu(nullptr), nullptr);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("Couldn't retrieve lib id\n"), std::string::npos);
    EXPECT_EQ(out.find("library_key_menu init"), std::string::npos) << "built only when shown";
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->tag, 22);
    EXPECT_EQ(menu->map, ODJ_CONTROL_MAP_MENU_DJ_ROOT);
    EXPECT_EQ(menu->frame.x, 50);
    EXPECT_EQ(menu->frame.w, 78);
    EXPECT_EQ(menu->frame.h, 64);
    EXPECT_TRUE(menu->needs_layout_init);
    EXPECT_TRUE(odj_menu_view_state(menu)->edit_enabled);
    EXPECT_TRUE(odj_menu_view_state(menu)->has_back);
    // The menu was never pushed on the stack, so the test has to free it itself.
    odj_free_view(menu);
}

TEST_F(KeyMenuTest, WithACurrentKeyTheSongsAreGroupedByHowTheirKeysMix) {
    add_song_of_every_key();
    play_key(ODJ_LIBRARY_KEY_C);
    odj_view_t *menu = open_key_menu();
    // C major's relations: the two-key parts list their first key's songs first.
    const rows_t want = {
        "S:Perfect Match", "A - C",         "A - Emin",  "S:Energy +", "A - Db",      "A - G",     "S:Energy ++",
        "A - D",           "S:Energy -",    "A - B",     "A - F",      "S:Energy --", "A - Bb",    "S:Energy ???",
        "A - Amin",        "S:Mood Change", "A - Cmin",  "S:A",        "A - A",       "S:Ab",      "A - Ab",
        "S:Abmin",         "A - Abmin",     "S:Bmin",    "A - Bmin",   "S:Bbmin",     "A - Bbmin", "S:Dmin",
        "A - Dmin",        "S:Dbmin",       "A - Dbmin", "S:E",        "A - E",       "S:Eb",      "A - Eb",
        "S:Ebmin",         "A - Ebmin",     "S:Fmin",    "A - Fmin",   "S:F#",        "A - F#",    "S:F#min",
        "A - F#min",       "S:Gmin",        "A - Gmin",
    };
    // Seven relation parts hold ten of the songs, and each of the other fourteen keys gets a
    // section of its own in value order. No key appears twice: 10 + 14 songs are the 24 that were
    // added.
    EXPECT_EQ(rows_of(menu), want);
    EXPECT_EQ(scroll_index(menu), 0);
    const gaps_t gaps = section_gaps(menu);
    // 7 relation parts and 14 single keys. The count is an ASSERT because front() below needs at
    // least one element.
    ASSERT_EQ(gaps.size(), 21u);
    EXPECT_EQ(gaps.front().second, 0);
    for (size_t i = 1; i < gaps.size(); ++i) EXPECT_EQ(gaps[i].second, 3) << gaps[i].first;
}

TEST_F(KeyMenuTest, APartWithoutSongsLeavesNoSectionAndNoPadding) {
    // Playing C major: "Perfect Match" is C and Emin, "Energy +" Db and G, "Energy ++" D, A is
    // unrelated.
    using K = odj_library_key_t;
    const struct {
        const char *what;
        std::vector<K> keys;  // a song each
        gaps_t gaps;
    } cases[] = {
        {"the first part empty", {ODJ_LIBRARY_KEY_G, ODJ_LIBRARY_KEY_A}, {{"S:Energy +", 0}, {"S:A", 3}}},
        {"a part between empty",
         {ODJ_LIBRARY_KEY_EM, ODJ_LIBRARY_KEY_D, ODJ_LIBRARY_KEY_A},
         {{"S:Perfect Match", 0}, {"S:Energy ++", 3}, {"S:A", 3}}},
        {"only the last key", {ODJ_LIBRARY_KEY_A}, {{"S:A", 0}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // add_songs() adds to what is there, so the songs of the case before have to go first or
        // they would fill the parts this case wants empty.
        ASSERT_EQ(odj_sql_exec("DELETE FROM Song_Entity;", db()), ODJ_SQL_OKAY);
        std::vector<dj_test_song_t> songs;
        for (K key : c.keys) songs.push_back({"A", odj_library_key_name[key], "House", 120, false, key});
        add_songs(songs);
        play_key(ODJ_LIBRARY_KEY_C);
        odj_view_t *menu = open_key_menu();
        EXPECT_EQ(section_gaps(menu), c.gaps);
        // One row for each song and one for each section that is left. In the first case that is 2
        // + 2.
        const float rows = float(c.keys.size() + c.gaps.size());
        // Each part brings 3 of padding, either before the next part or at the end of the list.
        // The first case gives 4 * 9 + 3 * 2 = 42, the last 2 * 9 + 3 = 21; padding kept for an
        // empty part would make the list higher.
        EXPECT_EQ(list_height(menu), rows * kRowHeight + 3 * float(c.gaps.size()));
        odj_pop_subview_of(state->menu_stack, false);
        settle();
    }
}

TEST_F(KeyMenuTest, ShownAgainItFollowsTheKeyPlayingThen) {
    add_song_of_every_key();
    play_key(ODJ_LIBRARY_KEY_C);
    // The capture spans both showings, so the init lines counted at the end include the first one.
    testing::internal::CaptureStdout();
    odj_view_t *menu = open_key_menu();
    ASSERT_EQ(section_gaps(menu).front().first, "S:Perfect Match");
    ASSERT_EQ(rows_of(menu)[2], "A - Emin");
    // Closing the browser, loading a song in A major and opening the browser again.
    odj_menu_stack_retract(state->menu_stack);
    settle();
    play_key(ODJ_LIBRARY_KEY_A);
    odj_menu_stack_deploy(state->menu_stack);
    settle();
    const std::string out = testing::internal::GetCapturedStdout();
    // The same view object survives closing and reopening; only its content is made anew. That is
    // why the old pointer can still be read below.
    ASSERT_EQ(top_menu(), menu);
    // A major's perfect matches are A itself and Dbmin.
    const rows_t rows = rows_of(menu);
    // Guards begin() + 3 below, which must not go past the end of a shorter list.
    ASSERT_GE(rows.size(), 3u);
    EXPECT_EQ(rows_t(rows.begin(), rows.begin() + 3), (rows_t{"S:Perfect Match", "A - A", "A - Dbmin"}));
    EXPECT_EQ(scroll_index(menu), 0);
    size_t inits = 0;
    for (size_t at = out.find("library_key_menu init\n"); at != std::string::npos;
         at = out.find("library_key_menu init\n", at + 1))
        ++inits;
    // One init for the first showing and one for the second. A count of 1 would mean the old
    // grouping was reused.
    EXPECT_EQ(inits, 2u);
}

TEST_F(KeyMenuTest, AnOpenKeyMenuListsItsSongsAnewWhenTheBrowseTableIsBuiltAgain) {
    add_songs(
        {{"A", "a1", "House", 120, false, ODJ_LIBRARY_KEY_A}, {"A", "g1", "House", 120, false, ODJ_LIBRARY_KEY_G}});
    odj_view_t *menu = open_key_menu();
    ASSERT_EQ(rows_of(menu), (rows_t{"S:A", "A - a1", "S:G", "A - g1"}));
    // Index 1 is g1, the second song, as sections aren't counted.
    odj_menu_view_set_scroll_index(menu, 1);
    // Songs written before the ones listed change every row's key in the new table.
    ASSERT_EQ(odj_sql_exec("DELETE FROM Song_Entity;", db()), ODJ_SQL_OKAY);
    add_songs({{"B", "b1", "House", 120, false, ODJ_LIBRARY_KEY_B},
               {"A", "a2", "House", 120, false, ODJ_LIBRARY_KEY_A},
               {"A", "g2", "House", 120, false, ODJ_LIBRARY_KEY_G}});
    refresh_browse();
    ui_frames(1);
    EXPECT_EQ(rows_of(menu), (rows_t{"S:A", "A - a2", "S:B", "B - b1", "S:G", "A - g2"}));
    // What stays is the index, not the song: 1 was g1 and is now b1.
    EXPECT_EQ(scroll_index(menu), 1) << "the selection stays";
}

TEST_F(KeyMenuTest, WithoutSongsInAnyKeyTheBackRowIsSelected) {
    add_songs({{"A", "no key", "House", 120, false, ODJ_LIBRARY_KEY_NONE}});
    // The pass without a key comes first, while no deck is loaded. With C playing, the relation
    // parts must not leave empty sections behind either.
    for (odj_library_key_t playing : {ODJ_LIBRARY_KEY_NONE, ODJ_LIBRARY_KEY_C}) {
        SCOPED_TRACE(odj_library_key_name[playing]);
        if (playing != ODJ_LIBRARY_KEY_NONE) play_key(playing);
        odj_view_t *menu = open_key_menu();
        EXPECT_EQ(rows_of(menu), rows_t{});
        EXPECT_EQ(scroll_index(menu), -1);
        odj_pop_subview_of(state->menu_stack, false);
        settle();
    }
}

TEST_F(KeyMenuTest, SongRowsLoadAStationOrOpenTheEditorFromTheirOptionsStrip) {
    add_songs({{"A", "a1", "House", 120, false, ODJ_LIBRARY_KEY_A}});
    // The strip opens on station 1's deck; five jog steps move it one option.
    const struct {
        int steps;
        odj_menu_item_action_t action;
        bool closes;
        odj_control_map_id_t active;
        const char *says;
    } cases[] = {
        // A song loaded at a station shows that station's EQ page.
        {0, ODJ_MENU_ITEM_ACTION_LEAD_DECK_1, true, ODJ_CONTROL_MAP_STATION_1_EQ, nullptr},
        {5, ODJ_MENU_ITEM_ACTION_LEAD_DECK_2, true, ODJ_CONTROL_MAP_STATION_2_EQ, nullptr},
        // The song editor opens over the browser.
        {15, ODJ_MENU_ITEM_ACTION_EDIT, false, ODJ_CONTROL_MAP_STATION_1_EMPTY, nullptr},
        {25, ODJ_MENU_ITEM_ACTION_ADD_TO_PLAYLIST, false, ODJ_CONTROL_MAP_STATION_1_EMPTY, nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.action);
        // Put back for each case, because a load moves the active map to the station's EQ page and
        // the cases that leave the browser open expect it unchanged.
        state->active_map = ODJ_CONTROL_MAP_STATION_1_EMPTY;
        // A case that loads a song closes the browser, so it has to be deployed again before the
        // next one.
        odj_menu_stack_deploy(state->menu_stack);
        odj_view_t *menu = open_key_menu();
        // Starts after the menu is open, so the init line of that first layout is not in the text
        // searched below.
        testing::internal::CaptureStdout();
        press(ODJ_UI_CONTROL_JOG_RELEASE_0);
        ASSERT_EQ(odj_menu_view_state(menu)->input_mode, ODJ_MENU_INPUT_MODE_EDIT_ITEM_OPTIONS);
        // The strip already stands on the first option, so zero steps means no jog at all. 15
        // steps reach the third option after it and 25 the fifth.
        if (c.steps) press(ODJ_UI_CONTROL_JOG_ADJUST_0, c.steps);
        const odj_menu_item_view_state_t *song = odj_menu_item_state(odj_menu_view_item_at_current_scroll_index(menu));
        ASSERT_NE(song, nullptr);
        // The action is checked before the second release, which carries it out.
        EXPECT_EQ(song->edit_action, c.action);
        press(ODJ_UI_CONTROL_JOG_RELEASE_0);
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(browser_open(), !c.closes);
        EXPECT_EQ(state->active_map, c.active);
        if (c.says) {
            EXPECT_NE(out.find(c.says), std::string::npos);
        }
        EXPECT_EQ(out.find("library_key_menu init"), std::string::npos) << "not built again";
        if (c.action == ODJ_MENU_ITEM_ACTION_EDIT) {
            // The editor opens on the map of the station that played last, and the cases before
            // this one have loaded songs at both stations, so the expected map is asked for here.
            const odj_control_map_id_t edit = odj_deck_manager_get_recent_playback_station() == ODJ_DECK_STATION_2
                                                  ? ODJ_CONTROL_MAP_STATION_2_EDIT_SONG
                                                  : ODJ_CONTROL_MAP_STATION_1_EDIT_SONG;
            EXPECT_EQ(odj_active_control_map(), edit);
            press(ODJ_UI_CONTROL_NAV_RELEASE_0);  // its back
            EXPECT_EQ(odj_active_control_map(), menu->map);
        }
        while (top_menu()) odj_remove_subview_of(state->menu_stack, top_menu());
        ui_frames(1);
    }
}

TEST_F(KeyMenuTest, FunctionButtonsOnlySwitchTheStationShown) {
    add_songs({{"A", "a1", "House", 120, false, ODJ_LIBRARY_KEY_A}});
    const struct {
        // The button numbers don't follow the stations: FN 3 belongs to station 2 and FN 2 to the
        // external one.
        odj_control_id_t button;
        odj_control_map_id_t active;
    } cases[] = {
        {ODJ_UI_CONTROL_FN_1_RELEASE_0, ODJ_CONTROL_MAP_STATION_1_LOOP},
        {ODJ_UI_CONTROL_FN_3_RELEASE_0, ODJ_CONTROL_MAP_STATION_2_TRIM},
        {ODJ_UI_CONTROL_FN_2_RELEASE_0, ODJ_CONTROL_MAP_STATION_EXT_EQ},
    };
    odj_view_t *menu = open_key_menu();
    odj_view_t *song = odj_menu_view_item_at_scroll_index(menu, 0);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.button);
        state->station_1.current_map = ODJ_CONTROL_MAP_STATION_1_LOOP;
        state->station_2.current_map = ODJ_CONTROL_MAP_STATION_2_TRIM;
        state->station_ext.current_map = ODJ_CONTROL_MAP_STATION_EXT_EQ;
        // None of the expected maps is this one, so a button that did nothing would fail the case.
        state->active_map = ODJ_CONTROL_MAP_STATION_1_EMPTY;
        press(c.button);
        EXPECT_EQ(state->active_map, c.active);
        // The song keeps its plain select action, which shows that the button did not turn into a
        // load.
        EXPECT_EQ(odj_menu_item_state(song)->edit_action, ODJ_MENU_ITEM_ACTION_SELECT);
        EXPECT_TRUE(browser_open());
    }
}

TEST_F(KeyMenuTest, TheMenuReleasesWhatItUses) {
    // Shown and hidden songs with and without a key playing.
    add_song_of_every_key();
    // The broken song shares key C with a good one. If it were listed there would be one entry
    // more, 49 instead of 48 without a key playing.
    add_songs({{"A", "broken", "House", 120, true, ODJ_LIBRARY_KEY_C},
               {"A", "no key", "House", 120, false, ODJ_LIBRARY_KEY_NONE}});
    refresh_browse();
    // The song with an error stays hidden: a section and a song a key, or a section a part.
    const struct {
        odj_library_key_t playing;
        // Sections plus songs: 24 + 24 = 48 without a key, 21 + 24 = 45 with C playing.
        int entries;
    } cases[] = {{ODJ_LIBRARY_KEY_NONE, 24 + 24}, {ODJ_LIBRARY_KEY_C, 21 + 24}};
    for (const auto &c : cases) {
        SCOPED_TRACE(odj_library_key_name[c.playing]);
        if (c.playing != ODJ_LIBRARY_KEY_NONE) play_key(c.playing);
        int entries = 0;
        EXPECT_EQ(left_allocated([&] {
                      odj_view_t *menu = new_library_key_menu(state->library_id);
                      // The menu isn't pushed here, so its layout is run by hand. Without it no
                      // rows would be built, and the allocation check would cover only an empty
                      // menu.
                      if (menu) menu->init_layout(menu);
                      entries = odj_menu_view_entry_count(menu);
                      return menu;
                  }),
                  0);
        EXPECT_EQ(entries, c.entries);
    }
}

}  // namespace

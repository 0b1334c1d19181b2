// The playback screen's control handlers: which handler each map carries, what the function
// buttons, the jog and NAV do on each, the page order and the momentary EQ.
#include <map>
#include <string>

#include "playback_test_support.h"

namespace {

// A DJ deck record at a station, not listed with the manager: what the page order reads of it.
struct station_deck_t {
    // Declared before the deck because members are initialised in declaration order: the
    // constructor passes this song's address to odj_new_deck. Destruction runs the other way
    // round, so the song also outlives the deck.
    odj_library_song_t song{};
    odj_deck_ptr deck;
    station_deck_t(odj_deck_station_t station, bool loop, bool can_sync)
        : deck(odj_new_deck(ODJ_DECK_TYPE_DJ, station, &song, 10)) {
        // A deck that could not be created stays null here. A constructor has no result to return,
        // so the test that builds the record asserts on the pointer before using it.
        if (!deck) return;
        // The two inputs of the page order: the loop's state chooses between the LOOP_ON and
        // LOOP_OFF page, and can_sync decides whether the SYNC page is part of the ring.
        deck->controls.loop_state.is_enabled = loop;
        deck->can_sync = can_sync;
    }
};

}  // namespace

// Drives the handlers directly: a test puts a map in front with on(), sends one control event
// through the view and reads state->active_map, the event's blocked flag and the recorded station
// calls.
class PlaybackHandlers : public PlaybackTest {
protected:
    void SetUp() override {
        PlaybackTest::SetUp();
        bare_playback_view();
    }
    // Goes through the real switch instead of writing active_map, so the view also gets the map's
    // own handler. An event sent afterwards is then handled as it would be on that screen.
    void on(odj_control_map_id_t map) { switch_playback_map(map); }
};

TEST_F(PlaybackHandlers, EachMapCarriesItsScreensHandler) {
    // Maps with the same handler share a group name; every other map falls to station 1's empty one.
    const std::pair<int, const char *> cases[] = {
        {ODJ_CONTROL_MAP_STATION_1_EMPTY, "station 1 empty"},
        {ODJ_CONTROL_MAP_STATION_1_DELAY, "station 1 empty"},
        {ODJ_CONTROL_MAP_STATION_2_DELAY, "station 1 empty"},
        {ODJ_CONTROL_MAP_STATION_EXT_LOOP, "station 1 empty"},
        {ODJ_CONTROL_MAP_STATION_EXT_LOOP_ON, "station 1 empty"},
        {ODJ_CONTROL_MAP_STATION_EXT_LOOP_OFF, "station 1 empty"},
        {ODJ_CONTROL_MAP_LIB_SONG_DEBUG, "station 1 empty"},
        {ODJ_CONTROL_MAP_NONE, "station 1 empty"},
        {-1, "station 1 empty"},
        {ODJ_CONTROL_MAP_STATION_EXT_DELAY, "station 1 empty"},
        {1000, "station 1 empty"},
        {ODJ_CONTROL_MAP_STATION_1_MOM_EQ, "station 1 mom eq"},
        {ODJ_CONTROL_MAP_STATION_1_EQ, "station 1 pages"},
        {ODJ_CONTROL_MAP_STATION_1_TRIM, "station 1 pages"},
        {ODJ_CONTROL_MAP_STATION_1_LOOP, "station 1 pages"},
        {ODJ_CONTROL_MAP_STATION_1_LOOP_ON, "station 1 pages"},
        {ODJ_CONTROL_MAP_STATION_1_LOOP_OFF, "station 1 pages"},
        {ODJ_CONTROL_MAP_STATION_1_SYNC, "station 1 pages"},
        {ODJ_CONTROL_MAP_STATION_1_FILT, "station 1 pages"},
        {ODJ_CONTROL_MAP_STATION_2_EMPTY, "station 2 empty"},
        {ODJ_CONTROL_MAP_STATION_2_MOM_EQ, "station 2 mom eq"},
        {ODJ_CONTROL_MAP_STATION_2_EQ, "station 2 pages"},
        {ODJ_CONTROL_MAP_STATION_2_TRIM, "station 2 pages"},
        {ODJ_CONTROL_MAP_STATION_2_LOOP, "station 2 pages"},
        {ODJ_CONTROL_MAP_STATION_2_LOOP_ON, "station 2 pages"},
        {ODJ_CONTROL_MAP_STATION_2_LOOP_OFF, "station 2 pages"},
        {ODJ_CONTROL_MAP_STATION_2_SYNC, "station 2 pages"},
        {ODJ_CONTROL_MAP_STATION_2_FILT, "station 2 pages"},
        {ODJ_CONTROL_MAP_STATION_EXT_MOM_EQ, "external mom eq"},
        {ODJ_CONTROL_MAP_STATION_EXT_EQ, "external"},
        {ODJ_CONTROL_MAP_STATION_EXT_TRIM, "external"},
        {ODJ_CONTROL_MAP_STATION_EXT_SYNC, "external"},
        {ODJ_CONTROL_MAP_STATION_EXT_FILT, "external"},
    };
    // The groups are checked in both directions. The first map of a group sets its reference
    // handler, and the first group seen with a handler owns it. STATION_1_EQ stores the handler
    // for "station 1 pages", and STATION_1_TRIM must then return the same one. If STATION_2_EQ
    // returned it as well, the reverse lookup would give "station 1 pages" and the row would fail.
    std::map<std::string, odj_view_event_fn> group_handler;
    std::map<odj_view_event_fn, std::string> handler_group;
    for (const auto &[map, group] : cases) {
        odj_view_event_fn fn = playback_control_handler_for_map(map);
        // Fatal, because a null would otherwise be stored as its group's reference and match every
        // other null of that group.
        ASSERT_NE(fn, nullptr) << map;
        // The initial handler belongs to no map; tests that need it install it on the view by
        // hand.
        EXPECT_NE(fn, handle_init_map) << map;
        if (!group_handler.count(group)) group_handler[group] = fn;
        if (!handler_group.count(fn)) handler_group[fn] = group;
        EXPECT_EQ(fn, group_handler[group]) << "map " << map << " is not handled as " << group;
        EXPECT_EQ(handler_group[fn], group) << "map " << map << " shares the handler of " << handler_group[fn];
    }
    // Counts the distinct names in the table: empty, momentary EQ and pages for each of stations 1
    // and 2, and two for the external station. Together with the two-way check this means eight
    // different handlers.
    EXPECT_EQ(group_handler.size(), 8u);
}

TEST_F(PlaybackHandlers, SwitchingAMapLaysOutEveryStationAndInstallsTheMapsHandler) {
    switch_playback_map(ODJ_CONTROL_MAP_STATION_2_TRIM);
    EXPECT_EQ(state->active_map, ODJ_CONTROL_MAP_STATION_2_TRIM);
    // The handler has to change along with the map; otherwise the next button press would be read
    // by the rules of the screen just left.
    EXPECT_EQ(state->playback_view->handle_control_event,
              playback_control_handler_for_map(ODJ_CONTROL_MAP_STATION_2_TRIM));
    // All three stations are told, although the map belongs to station 2. The comparison is exact:
    // one call for each station, in the order 1, 2, 3, with no repeats.
    const std::vector<std::pair<int, int>> all_three = {
        {1, ODJ_CONTROL_MAP_STATION_2_TRIM}, {2, ODJ_CONTROL_MAP_STATION_2_TRIM}, {3, ODJ_CONTROL_MAP_STATION_2_TRIM}};
    EXPECT_EQ(station_ui_calls().switched, all_three);
    // The switch also makes the new map's controls active. FN 3's release is the sample here, the
    // button that steps to the next page on station 2.
    EXPECT_TRUE(odj_control_is_active(ODJ_UI_CONTROL_FN_3_RELEASE_0));
}

// Every handler leaves a blocked event alone, keeps what it acts on blocked and hands back the rest.
TEST_F(PlaybackHandlers, BlockedEventsAreLeftAloneAndUnhandledOnesHandedBack) {
    struct case_t {
        int map;  // 0: the initial handler
        odj_control_id_t handled;
    };
    // One row for the initial handler and one for each handler except the external momentary EQ.
    // Each control must lead to a different map, since the last check compares with the map before
    // it: FN 1 on station 1's EQ page steps to TRIM, and FN 2 on an empty station goes to the
    // external station.
    const case_t cases[] = {
        {0, ODJ_UI_CONTROL_FN_2_RELEASE_0},
        {ODJ_CONTROL_MAP_STATION_1_EMPTY, ODJ_UI_CONTROL_FN_2_RELEASE_0},
        {ODJ_CONTROL_MAP_STATION_2_EMPTY, ODJ_UI_CONTROL_FN_2_RELEASE_0},
        {ODJ_CONTROL_MAP_STATION_1_EQ, ODJ_UI_CONTROL_FN_1_RELEASE_0},
        {ODJ_CONTROL_MAP_STATION_2_EQ, ODJ_UI_CONTROL_FN_3_RELEASE_0},
        {ODJ_CONTROL_MAP_STATION_1_MOM_EQ, ODJ_UI_CONTROL_FN_1_RELEASE_0},
        {ODJ_CONTROL_MAP_STATION_2_MOM_EQ, ODJ_UI_CONTROL_FN_3_RELEASE_0},
        {ODJ_CONTROL_MAP_STATION_EXT_EQ, ODJ_UI_CONTROL_FN_2_RELEASE_0},
    };
    for (const case_t &c : cases) {
        SCOPED_TRACE(c.map);
        // Set again for every row, because the row before has moved between maps. The pages and
        // the saved maps all differ from the empty and momentary EQ maps, so a move away from
        // those shows as a change of active_map.
        state->station_1.current_map = ODJ_CONTROL_MAP_STATION_1_EQ;
        state->station_2.current_map = ODJ_CONTROL_MAP_STATION_2_EQ;
        state->station_1.saved_map = ODJ_CONTROL_MAP_STATION_1_TRIM;
        state->station_2.saved_map = ODJ_CONTROL_MAP_STATION_2_TRIM;
        if (c.map) {
            on(odj_control_map_id_t(c.map));
        } else {
            // No map leads to this handler, so it is put on the view directly. The active map is
            // then written by hand to give the row a known start, from which FN 2 must move away.
            state->playback_view->handle_control_event = handle_init_map;
            state->active_map = ODJ_CONTROL_MAP_STATION_1_EMPTY;
        }
        // Taken after the set-up above, so it holds the map the row starts on and not the one left
        // by the previous row.
        const int before = state->active_map;

        // The third argument sends the event already blocked. This goes first, while the map is
        // still the starting one, so that any move can be put down to this event.
        EXPECT_TRUE(send(c.handled, 0, true).blocked);
        EXPECT_EQ(state->active_map, before) << "a blocked event was acted on";
        EXPECT_FALSE(send(ODJ_UI_CONTROL_OUT_RELEASE_0).blocked) << "an event it does not handle stays blocked";
        EXPECT_FALSE(send(ODJ_UI_CONTROL_TONE_1_PRESS_0).blocked);
        // The same control as in the first send, now unblocked. That it moves the map this time
        // shows that the blocked flag alone held it back before.
        EXPECT_TRUE(send(c.handled).blocked);
        EXPECT_NE(state->active_map, before) << "the handled event did nothing";
    }
}

TEST_F(PlaybackHandlers, TheInitialScreensButtonsChooseAStationOrOpenTheLibrary) {
    const std::pair<odj_control_id_t, int> cases[] = {
        {ODJ_UI_CONTROL_FN_1_RELEASE_0, ODJ_CONTROL_MAP_STATION_1_EMPTY},
        {ODJ_UI_CONTROL_FN_2_RELEASE_0, ODJ_CONTROL_MAP_STATION_EXT_EQ},
        {ODJ_UI_CONTROL_FN_3_RELEASE_0, ODJ_CONTROL_MAP_STATION_2_EMPTY},
    };
    for (const auto &[id, map] : cases) {
        SCOPED_TRACE(id);
        // Installed anew for each button, because the press replaces it with the handler of the
        // map it moves to.
        state->playback_view->handle_control_event = handle_init_map;
        send(id);
        EXPECT_EQ(state->active_map, map);
        EXPECT_EQ(state->playback_view->handle_control_event, playback_control_handler_for_map(map));
    }
    // The last row left station 2's empty map handler on the view, so the initial one has to be
    // put back before NAV is tried.
    state->playback_view->handle_control_event = handle_init_map;
    // Checked first so that the menu seen after the NAV release can only have been opened by it.
    EXPECT_FALSE(menu_deployed());
    send(ODJ_UI_CONTROL_NAV_RELEASE_0);
    EXPECT_TRUE(menu_deployed());
}

TEST_F(PlaybackHandlers, JogAndNavOpenTheLibraryOnEveryStation) {
    // One map for each handler apart from the momentary EQ ones: the two empty stations, the pages
    // of station 1 and of station 2, and the external station.
    const int maps[] = {ODJ_CONTROL_MAP_STATION_1_EMPTY, ODJ_CONTROL_MAP_STATION_2_EMPTY,
                        ODJ_CONTROL_MAP_STATION_1_TRIM, ODJ_CONTROL_MAP_STATION_2_FILT,
                        ODJ_CONTROL_MAP_STATION_EXT_SYNC};
    for (int map : maps) {
        for (odj_control_id_t id : {ODJ_UI_CONTROL_JOG_RELEASE_0, ODJ_UI_CONTROL_NAV_RELEASE_0}) {
            SCOPED_TRACE(testing::Message() << "map " << map << " id " << id);
            // Closes the menu that the previous pass opened; without it every pass after the first
            // would find the menu deployed whatever the event did.
            odj_menu_stack_retract(state->menu_stack);
            on(odj_control_map_id_t(map));
            EXPECT_TRUE(send(id).blocked);
            EXPECT_TRUE(menu_deployed());
        }
    }
}

// The jog on an empty station moves to the other one only when that one is empty too; the turn
// is taken either way.
TEST_F(PlaybackHandlers, JogOnAnEmptyStationFocusesTheOtherEmptyStation) {
    // Steps are signed: a positive turn goes towards station 2, a negative one towards station 1.
    // A turn away from the other station therefore stays put, as -1 does on station 1.
    struct case_t {
        int from;
        int steps;
        bool other_loaded;
        int to;
    };
    const case_t cases[] = {
        {ODJ_CONTROL_MAP_STATION_1_EMPTY, 1, false, ODJ_CONTROL_MAP_STATION_2_EMPTY},
        {ODJ_CONTROL_MAP_STATION_1_EMPTY, -1, false, ODJ_CONTROL_MAP_STATION_1_EMPTY},
        {ODJ_CONTROL_MAP_STATION_1_EMPTY, 1, true, ODJ_CONTROL_MAP_STATION_1_EMPTY},
        {ODJ_CONTROL_MAP_STATION_2_EMPTY, -1, false, ODJ_CONTROL_MAP_STATION_1_EMPTY},
        {ODJ_CONTROL_MAP_STATION_2_EMPTY, 1, false, ODJ_CONTROL_MAP_STATION_2_EMPTY},
        {ODJ_CONTROL_MAP_STATION_2_EMPTY, -1, true, ODJ_CONTROL_MAP_STATION_2_EMPTY},
    };
    for (const case_t &c : cases) {
        SCOPED_TRACE(testing::Message() << c.from << " " << c.steps << " " << c.other_loaded);
        // Both stations start empty in each row, since an earlier row may have marked one as
        // loaded.
        state->station_1.current_map = ODJ_CONTROL_MAP_STATION_1_EMPTY;
        state->station_2.current_map = ODJ_CONTROL_MAP_STATION_2_EMPTY;
        on(odj_control_map_id_t(c.from));
        // Loaded means here that the other station's current map is a page and not its empty map;
        // no deck is attached. It is set after the switch, so the handler has to look at the other
        // station when the jog turns.
        if (c.other_loaded) {
            if (c.from == ODJ_CONTROL_MAP_STATION_1_EMPTY)
                state->station_2.current_map = ODJ_CONTROL_MAP_STATION_2_EQ;
            else
                state->station_1.current_map = ODJ_CONTROL_MAP_STATION_1_EQ;
        }
        EXPECT_TRUE(send(ODJ_UI_CONTROL_JOG_ADJUST_0, c.steps).blocked);
        EXPECT_EQ(state->active_map, c.to);
    }
}

TEST_F(PlaybackHandlers, FunctionButtonsMoveBetweenStationsToTheirCurrentPages) {
    struct case_t {
        int from;
        odj_control_id_t id;
        int to;
    };
    // The target is the page the other station was last on, not a fixed one. FN 1 from the
    // external station lands on TRIM because that is station 1's current map, and FN 3 lands on
    // SYNC because that is station 2's.
    const case_t cases[] = {
        {ODJ_CONTROL_MAP_STATION_1_EMPTY, ODJ_UI_CONTROL_FN_2_RELEASE_0, ODJ_CONTROL_MAP_STATION_EXT_FILT},
        {ODJ_CONTROL_MAP_STATION_2_EMPTY, ODJ_UI_CONTROL_FN_2_RELEASE_0, ODJ_CONTROL_MAP_STATION_EXT_FILT},
        {ODJ_CONTROL_MAP_STATION_1_TRIM, ODJ_UI_CONTROL_FN_2_RELEASE_0, ODJ_CONTROL_MAP_STATION_EXT_FILT},
        {ODJ_CONTROL_MAP_STATION_2_SYNC, ODJ_UI_CONTROL_FN_2_RELEASE_0, ODJ_CONTROL_MAP_STATION_EXT_FILT},
        {ODJ_CONTROL_MAP_STATION_EXT_FILT, ODJ_UI_CONTROL_FN_1_RELEASE_0, ODJ_CONTROL_MAP_STATION_1_TRIM},
        {ODJ_CONTROL_MAP_STATION_EXT_FILT, ODJ_UI_CONTROL_FN_3_RELEASE_0, ODJ_CONTROL_MAP_STATION_2_SYNC},
    };
    for (const case_t &c : cases) {
        SCOPED_TRACE(testing::Message() << c.from << " " << c.id);
        // Three different pages, so a handler that read the wrong station's current map would end
        // on a map that no row expects.
        state->station_1.current_map = ODJ_CONTROL_MAP_STATION_1_TRIM;
        state->station_2.current_map = ODJ_CONTROL_MAP_STATION_2_SYNC;
        state->station_ext.current_map = ODJ_CONTROL_MAP_STATION_EXT_FILT;
        on(odj_control_map_id_t(c.from));
        send(c.id);
        EXPECT_EQ(state->active_map, c.to);
    }
}

TEST_F(PlaybackHandlers, PagesFollowInOrderSkippingSyncOnADeckThatCannotSync) {
    struct case_t {
        int station;  // 3: the external station
        bool loop;
        bool can_sync;
        int from;
        bool next;
        int to;
    };
    // Each row is a single step. Next from TRIM with the loop off gives LOOP_OFF, and next from
    // there gives SYNC, or FILT when the deck cannot sync. The plain LOOP map counts as a loop
    // page as a starting point, but a step never ends on it.
    const case_t cases[] = {
        // Station 1, next: loop page by the loop's state, sync only on a deck that can follow it.
        {1, false, true, ODJ_CONTROL_MAP_STATION_1_EQ, true, ODJ_CONTROL_MAP_STATION_1_TRIM},
        {1, false, true, ODJ_CONTROL_MAP_STATION_1_TRIM, true, ODJ_CONTROL_MAP_STATION_1_LOOP_OFF},
        {1, true, true, ODJ_CONTROL_MAP_STATION_1_TRIM, true, ODJ_CONTROL_MAP_STATION_1_LOOP_ON},
        {1, false, true, ODJ_CONTROL_MAP_STATION_1_LOOP_OFF, true, ODJ_CONTROL_MAP_STATION_1_SYNC},
        {1, true, true, ODJ_CONTROL_MAP_STATION_1_LOOP_ON, true, ODJ_CONTROL_MAP_STATION_1_SYNC},
        {1, false, true, ODJ_CONTROL_MAP_STATION_1_LOOP, true, ODJ_CONTROL_MAP_STATION_1_SYNC},
        {1, false, false, ODJ_CONTROL_MAP_STATION_1_LOOP_OFF, true, ODJ_CONTROL_MAP_STATION_1_FILT},
        {1, false, true, ODJ_CONTROL_MAP_STATION_1_SYNC, true, ODJ_CONTROL_MAP_STATION_1_FILT},
        {1, false, true, ODJ_CONTROL_MAP_STATION_1_FILT, true, ODJ_CONTROL_MAP_STATION_1_EQ},
        // Station 1, previous.
        {1, false, true, ODJ_CONTROL_MAP_STATION_1_EQ, false, ODJ_CONTROL_MAP_STATION_1_FILT},
        {1, false, true, ODJ_CONTROL_MAP_STATION_1_FILT, false, ODJ_CONTROL_MAP_STATION_1_SYNC},
        {1, false, false, ODJ_CONTROL_MAP_STATION_1_FILT, false, ODJ_CONTROL_MAP_STATION_1_LOOP_OFF},
        {1, true, false, ODJ_CONTROL_MAP_STATION_1_FILT, false, ODJ_CONTROL_MAP_STATION_1_LOOP_ON},
        {1, true, true, ODJ_CONTROL_MAP_STATION_1_SYNC, false, ODJ_CONTROL_MAP_STATION_1_LOOP_ON},
        {1, false, true, ODJ_CONTROL_MAP_STATION_1_SYNC, false, ODJ_CONTROL_MAP_STATION_1_LOOP_OFF},
        {1, true, true, ODJ_CONTROL_MAP_STATION_1_LOOP_ON, false, ODJ_CONTROL_MAP_STATION_1_TRIM},
        {1, false, true, ODJ_CONTROL_MAP_STATION_1_LOOP, false, ODJ_CONTROL_MAP_STATION_1_TRIM},
        {1, false, true, ODJ_CONTROL_MAP_STATION_1_TRIM, false, ODJ_CONTROL_MAP_STATION_1_EQ},
        // Station 2 the same.
        {2, false, true, ODJ_CONTROL_MAP_STATION_2_EQ, true, ODJ_CONTROL_MAP_STATION_2_TRIM},
        {2, true, true, ODJ_CONTROL_MAP_STATION_2_TRIM, true, ODJ_CONTROL_MAP_STATION_2_LOOP_ON},
        {2, false, false, ODJ_CONTROL_MAP_STATION_2_TRIM, true, ODJ_CONTROL_MAP_STATION_2_LOOP_OFF},
        {2, false, false, ODJ_CONTROL_MAP_STATION_2_LOOP_OFF, true, ODJ_CONTROL_MAP_STATION_2_FILT},
        {2, true, true, ODJ_CONTROL_MAP_STATION_2_LOOP_ON, true, ODJ_CONTROL_MAP_STATION_2_SYNC},
        {2, false, true, ODJ_CONTROL_MAP_STATION_2_FILT, true, ODJ_CONTROL_MAP_STATION_2_EQ},
        {2, false, true, ODJ_CONTROL_MAP_STATION_2_EQ, false, ODJ_CONTROL_MAP_STATION_2_FILT},
        {2, false, false, ODJ_CONTROL_MAP_STATION_2_FILT, false, ODJ_CONTROL_MAP_STATION_2_LOOP_OFF},
        {2, true, true, ODJ_CONTROL_MAP_STATION_2_SYNC, false, ODJ_CONTROL_MAP_STATION_2_LOOP_ON},
        {2, false, true, ODJ_CONTROL_MAP_STATION_2_LOOP_OFF, false, ODJ_CONTROL_MAP_STATION_2_TRIM},
        // The external station: a fixed ring of four.
        {3, false, false, ODJ_CONTROL_MAP_STATION_EXT_EQ, true, ODJ_CONTROL_MAP_STATION_EXT_TRIM},
        {3, false, false, ODJ_CONTROL_MAP_STATION_EXT_TRIM, true, ODJ_CONTROL_MAP_STATION_EXT_SYNC},
        {3, false, false, ODJ_CONTROL_MAP_STATION_EXT_SYNC, true, ODJ_CONTROL_MAP_STATION_EXT_FILT},
        {3, false, false, ODJ_CONTROL_MAP_STATION_EXT_FILT, true, ODJ_CONTROL_MAP_STATION_EXT_EQ},
        {3, false, false, ODJ_CONTROL_MAP_STATION_EXT_EQ, false, ODJ_CONTROL_MAP_STATION_EXT_FILT},
        {3, false, false, ODJ_CONTROL_MAP_STATION_EXT_FILT, false, ODJ_CONTROL_MAP_STATION_EXT_SYNC},
        {3, false, false, ODJ_CONTROL_MAP_STATION_EXT_SYNC, false, ODJ_CONTROL_MAP_STATION_EXT_TRIM},
        {3, false, false, ODJ_CONTROL_MAP_STATION_EXT_TRIM, false, ODJ_CONTROL_MAP_STATION_EXT_EQ},
    };
    for (const case_t &c : cases) {
        SCOPED_TRACE(testing::Message() << "station " << c.station << " loop " << c.loop << " sync " << c.can_sync
                                        << " from " << c.from << (c.next ? " next" : " previous"));
        // A new deck for each row, so the loop state and the sync ability come from that row
        // alone. It lives until the end of the pass.
        station_deck_t at_station(odj_deck_station_t(c.station), c.loop, c.can_sync);
        // Fails before the station is given the pointer, so a deck that could not be made leaves
        // nothing behind on the station.
        ASSERT_TRUE(at_station.deck);
        dj_station(c.station)->deck = at_station.deck.get();
        on(odj_control_map_id_t(c.from));
        // Two entries for each station, next and then previous. Release 0 of the station's own
        // button steps forward and release 2 steps back; the external station uses FN 2.
        const odj_control_id_t button[] = {ODJ_UI_CONTROL_FN_1_RELEASE_0, ODJ_UI_CONTROL_FN_1_RELEASE_2,
                                           ODJ_UI_CONTROL_FN_3_RELEASE_0, ODJ_UI_CONTROL_FN_3_RELEASE_2,
                                           ODJ_UI_CONTROL_FN_2_RELEASE_0, ODJ_UI_CONTROL_FN_2_RELEASE_2};
        // The index is the station's pair plus the direction. Station 2, previous: (2 - 1) * 2 + 1
        // = 3, which is FN 3 release 2. Station 3, next: (3 - 1) * 2 + 0 = 4, which is FN 2
        // release 0.
        EXPECT_TRUE(send(button[(c.station - 1) * 2 + (c.next ? 0 : 1)]).blocked);
        EXPECT_EQ(state->active_map, c.to);
        // The station holds only a raw pointer, and at_station destroys its deck at the end of
        // this pass, so the pointer has to be cleared before that.
        dj_station(c.station)->deck = nullptr;
    }
}

// A held function button shows the other station's EQ; let go at once, the performer moves
// there; let go after the hold, the screen goes back and the held station shows its own page
// again (its strip is told so, not left on the EQ page while its encoders work that page).
TEST_F(PlaybackHandlers, MomentaryEqTapMovesAndHoldReturnsWithTheHeldStationsPageRestored) {
    // The held station is the one whose button is pressed and whose EQ is shown; the focus station
    // is the one the performer was on. RELEASE_0 is the quick tap and RELEASE_1 the release after
    // a hold.
    struct case_t {
        int focus_map;  // the station in front, on this page
        int other_map;  // the other station's page
        odj_control_id_t press, release;
        int mom_eq;
        int after;  // active map after the release
    };
    const case_t cases[] = {
        // Station 2's EQ from station 1's EQ page.
        {ODJ_CONTROL_MAP_STATION_1_EQ, ODJ_CONTROL_MAP_STATION_2_TRIM, ODJ_UI_CONTROL_FN_3_PRESS_0,
         ODJ_UI_CONTROL_FN_3_RELEASE_1, ODJ_CONTROL_MAP_STATION_2_MOM_EQ, ODJ_CONTROL_MAP_STATION_1_EQ},
        {ODJ_CONTROL_MAP_STATION_1_EQ, ODJ_CONTROL_MAP_STATION_2_TRIM, ODJ_UI_CONTROL_FN_3_PRESS_0,
         ODJ_UI_CONTROL_FN_3_RELEASE_0, ODJ_CONTROL_MAP_STATION_2_MOM_EQ, ODJ_CONTROL_MAP_STATION_2_TRIM},
        // Station 1's EQ from station 2's loop page.
        {ODJ_CONTROL_MAP_STATION_2_LOOP_OFF, ODJ_CONTROL_MAP_STATION_1_SYNC, ODJ_UI_CONTROL_FN_1_PRESS_0,
         ODJ_UI_CONTROL_FN_1_RELEASE_1, ODJ_CONTROL_MAP_STATION_1_MOM_EQ, ODJ_CONTROL_MAP_STATION_2_LOOP_OFF},
        {ODJ_CONTROL_MAP_STATION_2_LOOP_OFF, ODJ_CONTROL_MAP_STATION_1_SYNC, ODJ_UI_CONTROL_FN_1_PRESS_0,
         ODJ_UI_CONTROL_FN_1_RELEASE_0, ODJ_CONTROL_MAP_STATION_1_MOM_EQ, ODJ_CONTROL_MAP_STATION_1_SYNC},
        // From the other station's empty map.
        {ODJ_CONTROL_MAP_STATION_2_EMPTY, ODJ_CONTROL_MAP_STATION_1_TRIM, ODJ_UI_CONTROL_FN_1_PRESS_0,
         ODJ_UI_CONTROL_FN_1_RELEASE_1, ODJ_CONTROL_MAP_STATION_1_MOM_EQ, ODJ_CONTROL_MAP_STATION_2_EMPTY},
        {ODJ_CONTROL_MAP_STATION_1_EMPTY, ODJ_CONTROL_MAP_STATION_2_FILT, ODJ_UI_CONTROL_FN_3_PRESS_0,
         ODJ_UI_CONTROL_FN_3_RELEASE_1, ODJ_CONTROL_MAP_STATION_2_MOM_EQ, ODJ_CONTROL_MAP_STATION_1_EMPTY},
    };
    for (const case_t &c : cases) {
        SCOPED_TRACE(testing::Message() << "on " << c.focus_map << " release " << c.release);
        // Derived from the momentary map, so a row need not name its stations: STATION_2_MOM_EQ
        // gives held 2 and focus 1.
        const int held = odj_deck_manager_get_station_for_map(c.mom_eq);
        const int focus = held == 1 ? 2 : 1;
        // Only the held station's page is written by hand. The focus station's current map comes
        // from the switch on the next line, and the check after the release relies on that.
        dj_station(held)->current_map = odj_control_map_id_t(c.other_map);
        on(odj_control_map_id_t(c.focus_map));
        // Drops what earlier rows and the switch above may have recorded, leaving only the calls
        // that the press and the release cause.
        station_ui_calls().returned_from_mom_eq.clear();

        EXPECT_TRUE(send(c.press).blocked);
        EXPECT_EQ(state->active_map, c.mom_eq);
        // The press keeps the held station's page in saved_map while its EQ is in front. Both
        // kinds of release need it: a tap moves to that page, and a hold puts it back on the
        // station.
        EXPECT_EQ(dj_station(held)->saved_map, c.other_map);
        EXPECT_TRUE(send(c.release).blocked);
        EXPECT_EQ(state->active_map, c.after);
        EXPECT_EQ(state->playback_view->handle_control_event, playback_control_handler_for_map(c.after));
        // Holds after a tap as well as after a hold: the momentary EQ must not remain as the held
        // station's page, or a later move to that station would open the wrong one.
        EXPECT_EQ(dj_station(held)->current_map, c.other_map);
        EXPECT_EQ(dj_station(focus)->current_map, c.focus_map);
        const std::vector<std::pair<int, int>> returned = {{held, c.other_map}};
        const std::vector<std::pair<int, int>> none;
        // Read off the expected result: ending on the map the row began with means the button was
        // held. In the first row both are STATION_1_EQ, so it is a hold; the second ends on
        // STATION_2_TRIM, so it is a tap.
        const bool held_long = c.after == c.focus_map;
        // After a hold the held station's strip is told once, with the page to show again. After a
        // tap there must be no such call, since the switch to that station has already laid out
        // its page.
        EXPECT_EQ(station_ui_calls().returned_from_mom_eq, held_long ? returned : none);
    }
}

// Station 2 is not given a page here, so the press has no EQ to show. The focus moves on the press
// itself, to the empty map and not to STATION_2_MOM_EQ, without waiting for a release.
TEST_F(PlaybackHandlers, MomentaryEqOfAnEmptyStationFocusesIt) {
    state->station_1.current_map = ODJ_CONTROL_MAP_STATION_1_EQ;
    on(ODJ_CONTROL_MAP_STATION_1_EQ);
    send(ODJ_UI_CONTROL_FN_3_PRESS_0);
    EXPECT_EQ(state->active_map, ODJ_CONTROL_MAP_STATION_2_EMPTY);
}

// The tone encoders' releases go to the strip of the station in front, and to no other.
TEST_F(PlaybackHandlers, ToneReleasesGoToTheFocusedStationsStrip) {
    // Static because the handlers are plain function pointers: a lambda converts to one only when
    // it captures nothing, and a static can be used without a capture. Indexed by station number,
    // so entry 0 is not used.
    static int heard[3];
    // Statics keep their values between runs of the test in one process, so the counts are cleared
    // by hand.
    heard[1] = heard[2] = 0;
    odj_view_t strip_1{}, strip_2{};
    strip_1.handle_control_event = [](odj_view_t *, odj_control_event_t *) { ++heard[1]; };
    strip_2.handle_control_event = [](odj_view_t *, odj_control_event_t *) { ++heard[2]; };
    state->station_1.station_view = &strip_1;
    state->station_2.station_view = &strip_2;
    on(ODJ_CONTROL_MAP_STATION_1_TRIM);
    for (odj_control_id_t id :
         {ODJ_UI_CONTROL_TONE_1_RELEASE_0, ODJ_UI_CONTROL_TONE_2_RELEASE_0, ODJ_UI_CONTROL_TONE_3_RELEASE_0})
        send(id);
    on(ODJ_CONTROL_MAP_STATION_2_EQ);
    send(ODJ_UI_CONTROL_TONE_2_RELEASE_0);
    // Three releases were sent with station 1 in front and one with station 2. A release that
    // reached both strips would give 4 and 4, and one sent to the wrong strip would shift the
    // counts.
    EXPECT_EQ(heard[1], 3);
    EXPECT_EQ(heard[2], 1);
    // The strips are locals of this test, while the state still points to them; the pointers are
    // cleared before the strips go out of scope.
    state->station_1.station_view = state->station_2.station_view = nullptr;
}

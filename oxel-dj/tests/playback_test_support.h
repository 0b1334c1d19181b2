// Fixture of the playback screen's tests: the UI state with a stand-in playback view and library
// browser, the station views replaced by stand-ins that keep each station's current map as the
// strips do (a map that belongs to a station becomes its current map) and record the calls, and
// the deck manager without threads (a test steps it).
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "dj_test_support.h"
#include "oxeldj/library/odj_library_song.h"
#include "oxeldj/signal/deck/odj_deck_manager.h"
#include "oxeldj/signal/deck/odj_deck_test_hooks.h"
#include "oxeldj/ui/menu/odj_menu_stack.h"
#include "oxeldj/ui/odj_ui.h"
#include "oxeldj/ui/toolkit/odj_view_stack.h"
#include "playback/dj_playback_handlers.h"
#include "playback/dj_playback_test_hooks.h"

// What the stand-in strips heard: (station, map) per call.
struct station_ui_calls_t {
    std::vector<std::pair<int, int>> switched;
    std::vector<std::pair<int, int>> returned_from_mom_eq;
};
inline station_ui_calls_t &station_ui_calls() {
    static station_ui_calls_t calls;
    return calls;
}

inline void stand_in_follow(int station, odj_control_map_id_t map) {
    station_ui_calls().switched.emplace_back(station, map);
    if (odj_deck_manager_get_station_for_map(map) == station) dj_station(station)->current_map = map;
}

class PlaybackTest : public DjUiTest {
protected:
    void SetUp() override {
        DjUiTest::SetUp();
        decks_stepped_by_hand();
        station_ui_calls() = {};
        dj_station_ui_ops() = {
            {[](odj_control_map_id_t m) { stand_in_follow(1, m); },
             [](odj_control_map_id_t m) { stand_in_follow(2, m); },
             [](odj_control_map_id_t m) { stand_in_follow(3, m); }},
            [](int station, odj_control_map_id_t map) {
                station_ui_calls().returned_from_mom_eq.emplace_back(station, map);
                dj_station(station)->current_map = map;
            },
        };
        state->station_1.current_map = ODJ_CONTROL_MAP_STATION_1_EMPTY;
        state->station_2.current_map = ODJ_CONTROL_MAP_STATION_2_EMPTY;
        state->station_ext.current_map = ODJ_CONTROL_MAP_STATION_EXT_EQ;
        // The library browser, put away as after its retract.
        state->menu_stack = odj_new_menu_stack(odj_screen_rect(), nullptr, nullptr);
        odj_push_subview(odj_root_view(), state->menu_stack, false);
        odj_menu_stack_retract(state->menu_stack);
    }
    void TearDown() override {
        dj_station_ui_ops_reset();
        odj_deck_reset_for_test();
        DjUiTest::TearDown();
    }

    // A bare playback view carrying the handlers (the screen itself is built by the view tests).
    void bare_playback_view() {
        state->playback_view = odj_new_view(odj_screen_rect());
        state->playback_view->handle_control_event = handle_init_map;
        odj_push_subview(odj_root_view(), state->playback_view, false);
    }
    // The event as the playback view's handler leaves it.
    odj_control_event_t send(odj_control_id_t id, int32_t i_val = 0, bool blocked = false) {
        odj_control_event_t e{};
        e.id = id;
        e.i_val = i_val;
        e.blocked = blocked;
        odj_view_handle_control_event(state->playback_view, &e);
        return e;
    }
    bool menu_deployed() const { return odj_menu_stack_state(state->menu_stack)->is_enabled; }
};

/*
 * Decides which decks and whether the mixer should get a control event, and keeps the tempo sync
 * setting shared by all decks. Routing is a pure lookup of the event id in constant tables and
 * touches no deck. Enabling sync records the tempo in one global and then passes it to each listed
 * deck that can sync.
 */
#include "oxeldj/gen1/deck/odj_deck_manager.h"

#include <array>

#include "oxeldj/signal/deck/odj_deck_manager.h"

namespace odj_gen1 {
namespace deck_manager {
namespace {

// Both ends belong to the range.
struct id_range {
    odj_control_id_t first;
    odj_control_id_t last;
};

struct station_table {
    odj_deck_station_t station;
    std::array<id_range, 2> ranges;
};

// Each station has two ranges because the ids between EQ_HI and PFL_TRIM are not claimed for it by
// this table.
constexpr std::array<station_table, 2> kStationTables = {{
    {ODJ_DECK_STATION_1,
     {{{ODJ_DECK_1_CONTROL_FADE, ODJ_DECK_1_CONTROL_EQ_HI},
       {ODJ_DECK_1_CONTROL_PFL_TRIM, ODJ_DECK_1_CONTROL_HOTCUE_END}}}},
    {ODJ_DECK_STATION_2,
     {{{ODJ_DECK_2_CONTROL_FADE, ODJ_DECK_2_CONTROL_EQ_HI},
       {ODJ_DECK_2_CONTROL_PFL_TRIM, ODJ_DECK_2_CONTROL_HOTCUE_END}}}},
}};

// The crossfader and the sync controls reach the decks at every station.
constexpr std::array<odj_control_id_t, 4> kEveryStation = {
    ODJ_DECK_CONTROL_XFADE,
    ODJ_DECK_CONTROL_SYNC_TOGGLE,
    ODJ_DECK_CONTROL_SYNC_ENABLE,
    ODJ_DECK_CONTROL_SYNC_DISABLE,
};

constexpr std::array<odj_control_id_t, 3> kMixer = {
    ODJ_DECK_CONTROL_LR_VOL,
    ODJ_DECK_CONTROL_CUE_VOL,
    ODJ_DECK_CONTROL_TOGGLE_RECORD,
};

template <size_t N>
constexpr bool listed(const std::array<odj_control_id_t, N> &ids, int id) {
    for (odj_control_id_t listed_id : ids)
        if (listed_id == id) return true;
    return false;
}

// The three answers are worked out independently, so an id can set a flag and still have no
// station. An id found in no table gives ODJ_DECK_STATION_NONE with both flags false.
constexpr odj_deck_event_route_t route(int id) {
    odj_deck_event_route_t r{ODJ_DECK_STATION_NONE, listed(kEveryStation, id), listed(kMixer, id)};
    for (const station_table &t : kStationTables)
        for (const id_range &range : t.ranges)
            if (id >= range.first && id <= range.last) r.station = t.station;
    return r;
}

// The two stations' tables mirror each other id for id.
static_assert(ODJ_DECK_2_CONTROL_HOTCUE_END - ODJ_DECK_1_CONTROL_HOTCUE_END ==
              ODJ_DECK_2_CONTROL_FADE - ODJ_DECK_1_CONTROL_FADE);

odj_deck_manager_sync_t g_sync;

}  // namespace
}  // namespace deck_manager

odj_deck_manager_sync_t *odj_deck_manager_sync() { return &deck_manager::g_sync; }

odj_deck_event_route_t odj_deck_manager_route_event(int id) { return deck_manager::route(id); }

void odj_deck_manager_enable_sync(double bpm) {
    odj_deck_manager_sync_t &sync = deck_manager::g_sync;
    sync.enabled = true;
    sync.set_bpm = bpm;
    odj_deck_manager_t *m = odj_deck_manager();
    // Made before the list head is loaded and alive until the function returns, so it spans the
    // whole loop; keep it ahead of the load.
    odj_deck_walk walk;
    for (::odj_deck_t *d = m->decks.load(); d; d = d->next.load())
        if (d->can_sync) odj_deck_set_sync_bpm(d, bpm);
}

// Only the flag changes: set_bpm and the tempo already given to the decks stay as they are.
void odj_deck_manager_disable_sync() { deck_manager::g_sync.enabled = false; }

void odj_deck_manager_reset_sync_for_test() { deck_manager::g_sync = odj_deck_manager_sync_t{}; }

}  // namespace odj_gen1

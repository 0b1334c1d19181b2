// The deck manager: the list of decks and their life-cycle steps, the routing of deck events, global
// sync and the mixer-wide values.
//
// Freeing an unlinked deck. A walker counts itself in walkers[phase] before it reads the head and
// leaves the count when it is done. A walk that could have seen a deck began before the deck was
// unlinked, so it is counted in one of the two counters for as long as it lasts: once each counter
// has been seen at 0 after the unlink, every such walk has ended. The manager turns the phase
// before it looks, so the counter just left takes no new walkers and drains, and a busy control
// thread cannot keep a deck alive. Counts, links and the phase use sequentially consistent order:
// the manager's unlink is a store followed by a load of the counts, and a walker's count is a store
// followed by loads of the links; in that order at least one of the two sees the other.
#include "oxeldj/signal/deck/odj_deck_manager.h"

#include <array>
#include <cstdio>

#include "oxeldj/controls/odj_control_map.h"
#include "oxeldj/platform/odj_platform.h"
#include "oxeldj/signal/deck/odj_deck_generation.h"
#include "oxeldj/signal/deck/odj_deck_mixer_port.h"
#include "oxeldj/signal/deck/odj_deck_test_hooks.h"
#include "oxeldj/signal/deck/odj_dj_deck.h"
#include "oxeldj/signal/deck/odj_ext_deck.h"
#include "oxeldj/signal/pipeline/odj_pipeline_deck_port.h"
#include "oxeldj/system/odj_error.h"
#include "oxeldj/system/odj_generation_profile.h"
#include "oxeldj/system/odj_log.h"
#include "oxeldj/system/odj_rt_print.h"
#include "oxeldj/system/odj_thread.h"
#include "signal/deck/odj_deck_state.h"

namespace {

constexpr uint64_t kStepSleepNs = 250'000'000;

// The manager's part of the area's record.
odj_deck_state_t::manager_t &manager() { return odj_deck_state().manager; }

void *manager_thread_main(void *);

void set_marker(odj_error_marker_t marker) { odj_error_state()->marker.store(marker, std::memory_order_relaxed); }

// ---- Tables ---------------------------------------------------------------------------------------
template <typename Id>
struct station_range_t {
    Id first;
    Id last;
    odj_deck_station_t station;
};

template <typename Id, size_t N>
constexpr odj_deck_station_t station_in(const std::array<station_range_t<Id>, N> &table, int value) {
    for (const station_range_t<Id> &r : table)
        if (value >= r.first && value <= r.last) return r.station;
    return ODJ_DECK_STATION_NONE;
}

// The deck events each station's deck handles; the external station's tempo and transport ids
// (300-306) reach no deck.
constexpr std::array<station_range_t<odj_control_id_t>, 4> control_stations = {{
    {ODJ_DECK_1_CONTROL_TRIM, ODJ_DECK_1_CONTROL_HOTCUE_15, ODJ_DECK_STATION_1},
    {ODJ_DECK_2_CONTROL_TRIM, ODJ_DECK_2_CONTROL_HOTCUE_15, ODJ_DECK_STATION_2},
    {ODJ_DECK_EXT_CONTROL_TRIM, ODJ_DECK_EXT_CONTROL_SYNC_MULT, ODJ_DECK_STATION_EXT},
    {ODJ_DECK_XPORT_CONTROL_SCRUB, ODJ_DECK_XPORT_CONTROL_CUE_END, ODJ_DECK_STATION_XPORT},
}};
static_assert(station_in(control_stations, 144) == ODJ_DECK_STATION_1 &&
              station_in(control_stations, 204) == ODJ_DECK_STATION_1 &&
              station_in(control_stations, 205) == ODJ_DECK_STATION_NONE &&
              station_in(control_stations, 266) == ODJ_DECK_STATION_2 &&
              station_in(control_stations, 299) == ODJ_DECK_STATION_EXT &&
              station_in(control_stations, 300) == ODJ_DECK_STATION_NONE &&
              station_in(control_stations, 307) == ODJ_DECK_STATION_XPORT &&
              station_in(control_stations, 316) == ODJ_DECK_STATION_NONE);

// The mixer-wide controls; the record start and pause ids (137, 138) go nowhere.
struct control_range_t {
    odj_control_id_t first;
    odj_control_id_t last;
};
constexpr std::array<control_range_t, 3> mixer_controls = {{
    {ODJ_DECK_CONTROL_LR_VOL, ODJ_DECK_CONTROL_TOGGLE_RECORD},
    {ODJ_DECK_CONTROL_SYNC_TOGGLE, ODJ_DECK_1_CONTROL_FADE},
    {ODJ_DECK_2_CONTROL_FADE, ODJ_DECK_2_CONTROL_FADE},
}};
constexpr bool is_mixer_control(int id) {
    for (const control_range_t &r : mixer_controls)
        if (id >= r.first && id <= r.last) return true;
    return false;
}
static_assert(is_mixer_control(132) && is_mixer_control(136) && !is_mixer_control(137) && !is_mixer_control(138) &&
              is_mixer_control(139) && is_mixer_control(143) && !is_mixer_control(144) && is_mixer_control(205) &&
              !is_mixer_control(206));

// The station each control map belongs to; the external station's loop maps belong to none.
constexpr std::array<station_range_t<odj_control_map_id_t>, 4> map_stations = {{
    {ODJ_CONTROL_MAP_STATION_1_EMPTY, ODJ_CONTROL_MAP_STATION_1_DELAY, ODJ_DECK_STATION_1},
    {ODJ_CONTROL_MAP_STATION_2_EMPTY, ODJ_CONTROL_MAP_STATION_2_DELAY, ODJ_DECK_STATION_2},
    {ODJ_CONTROL_MAP_STATION_EXT_MOM_EQ, ODJ_CONTROL_MAP_STATION_EXT_TRIM, ODJ_DECK_STATION_EXT},
    {ODJ_CONTROL_MAP_STATION_EXT_SYNC, ODJ_CONTROL_MAP_STATION_EXT_DELAY, ODJ_DECK_STATION_EXT},
}};
static_assert(station_in(map_stations, 19) == ODJ_DECK_STATION_NONE &&
              station_in(map_stations, 20) == ODJ_DECK_STATION_1 &&
              station_in(map_stations, 39) == ODJ_DECK_STATION_2 &&
              station_in(map_stations, 42) == ODJ_DECK_STATION_EXT &&
              station_in(map_stations, 43) == ODJ_DECK_STATION_NONE &&
              station_in(map_stations, 45) == ODJ_DECK_STATION_NONE &&
              station_in(map_stations, 46) == ODJ_DECK_STATION_EXT);

// Today's routing, or the registered generation's own. An id outside the stations' ranges that the
// external deck acts on (the earlier generation's crossfader and play/pause) goes to it as well.
odj_deck_event_route_t route_event(const odj_deck_generation_t *generation, int id) {
    if (generation && generation->route_event) return generation->route_event(id);
    odj_deck_station_t station = station_in(control_stations, id);
    if (station == ODJ_DECK_STATION_NONE && odj_ext_deck_takes_control(id)) station = ODJ_DECK_STATION_EXT;
    return {station, false, is_mixer_control(id)};
}

// A ring index from any int, so a walk over the ring always ends.
constexpr int ring_index(int ind) {
    return ((ind % ODJ_CONTROL_RING_SLOTS) + ODJ_CONTROL_RING_SLOTS) % ODJ_CONTROL_RING_SLOTS;
}

// ---- The list -------------------------------------------------------------------------------------
// Calls f(deck) for every listed deck, newest first; f returns false to stop. Inside a walk, or on
// the manager thread.
template <typename F>
void for_each_deck(F &&f) {
    for (odj_deck_t *d = manager().record.decks.load(); d; d = d->next.load())
        if (!f(d)) return;
}

odj_deck_t *first_at_station(odj_deck_station_t station) {
    odj_deck_t *found = nullptr;
    for_each_deck([&](odj_deck_t *d) {
        if (d->station == station) found = d;
        return !found;
    });
    return found;
}

void push(odj_deck_t *deck) {
    deck->prev.store(nullptr);
    odj_deck_t *head = manager().record.decks.load();
    do {
        deck->next.store(head);
    } while (!manager().record.decks.compare_exchange_weak(head, deck));
}

// Manager thread. `kept` is the last deck of this walk left in the list (null: none yet). Only the
// manager changes links past the head, so kept->next is `deck`; a push may have moved the head,
// and then the deck's predecessor is the last deck pushed in front of it. The deck keeps its own
// next, so a walker standing on it still reaches the rest of the list.
void unlink(odj_deck_t *deck, odj_deck_t *kept) {
    odj_deck_t *next = deck->next.load();
    odj_deck_t *pred = kept;
    if (!pred) {
        odj_deck_t *head = deck;
        if (manager().record.decks.compare_exchange_strong(head, next)) {
            if (next) next->prev.store(nullptr);
            return;
        }
        pred = head;
        while (pred->next.load() != deck) pred = pred->next.load();
    }
    pred->next.store(next);
    if (next) next->prev.store(pred);
}

void retire(odj_deck_t *deck) {
    deck->retired_tick = manager().looks;
    deck->retired_next = manager().retired;
    manager().retired = deck;
}

void look_at_walkers() {
    ++manager().looks;
    const int left = manager().walk_phase.load();
    manager().walk_phase.store(1 - left);
    for (int i = 0; i < 2; ++i)
        if (manager().walkers[i].load() == 0) manager().last_seen_idle[i] = manager().looks;
}

bool nothing_uses(odj_deck_t *deck) {
    return manager().last_seen_idle[0] > deck->retired_tick && manager().last_seen_idle[1] > deck->retired_tick &&
           deck->hold_count.load(std::memory_order_acquire) == 0 && odj_deck_thread_has_ended(deck);
}

void free_retired() {
    if (!manager().retired) return;
    look_at_walkers();
    for (odj_deck_t **link = &manager().retired; *link;) {
        odj_deck_t *deck = *link;
        if (nothing_uses(deck)) {
            *link = deck->retired_next;
            odj_free_deck(deck);
        } else {
            link = &deck->retired_next;
        }
    }
}

void step_deck(odj_deck_t *deck) {
    if (deck->update_state) {
        deck->update_state(deck);
    } else if (deck->status.load() >= ODJ_DECK_STATUS_STOP_TRANSPORT) {
        // Without a life-cycle step nothing runs to spool down: the teardown ends at once.
        deck->status.store(ODJ_DECK_STATUS_IDLE);
    }
}

// What the pipeline's nodes read of decks.
bool sync_bpm(double *bpm) {
    if (!manager().started.load(std::memory_order_acquire)) return false;
    const odj_deck_manager_t &decks = manager().record;
    if (!decks.sync.active) return false;
    *bpm = decks.sync.set_bpm;
    return true;
}

constexpr odj_pipeline_deck_port_t kPipelinePort = {
    .published_head = odj_dj_deck_published_head_origin,
    .sync_bpm = sync_bpm,
};

void start() {
    if (manager().started.exchange(true)) return;
    odj_deck_register_pipeline_port();
    odj_control_set_deck_event_handler(odj_deck_manager_handle_events);
    odj_control_set_map_listener(
        [](odj_control_map_id_t map) { odj_deck_manager_set_recent_playback_station_for_map(map); });
    if (odj_deck_manager_launcher_t launch = odj_deck_test_hooks().manager_launcher.load())
        (void)launch(manager_thread_main, nullptr);  // a failed launch is printed by the launcher
}

}  // namespace

odj_deck_manager_t *odj_deck_manager() {
    if (!manager().started.load(std::memory_order_acquire)) {
        // The earlier generation says when a caller brings the manager up.
        const bool told = odj_generation_profile().trace.deck_manager_start;
        if (told) std::printf("odj_deck_manager( ) pre: %p\n", static_cast<void *>(nullptr));
        start();
        if (told) std::printf("odj_deck_manager( ) post: %p\n", static_cast<void *>(&manager().record));
    }
    return &manager().record;
}

void odj_deck_manager_init() { start(); }

void odj_deck_register_pipeline_port() { odj_pipeline_set_deck_port(&kPipelinePort); }

// ---- Walks ----------------------------------------------------------------------------------------
int odj_deck_manager_walk_begin() {
    const int walk = manager().walk_phase.load();
    manager().walkers[walk].fetch_add(1);
    return walk;
}

void odj_deck_manager_walk_end(int walk) { manager().walkers[walk].fetch_sub(1); }

// ---- Decks ----------------------------------------------------------------------------------------
odj_deck_t *odj_deck_manager_add_deck(odj_deck_type_t type, odj_deck_station_t station, void *resource,
                                      int window_buffer_count, odj_deck_ui_callbacks_t callbacks,
                                      odj_deck_resource_release_t release_resource) {
    odj_deck_manager();
    odj_deck_t *deck = odj_new_deck(type, station, resource, window_buffer_count, release_resource);
    if (!deck) return nullptr;
    // Before the push: from then on the manager thread reads them and may already step the deck.
    deck->ui_load_cb = callbacks.load;
    deck->ui_unload_cb = callbacks.unload;
    deck->ui_release_cb = callbacks.release;
    deck->ui_released = callbacks.released;
    {
        odj_deck_walk walk;
        if (odj_deck_t *old = first_at_station(station)) odj_deck_begin_teardown(old);
    }
    push(deck);
    if (odj_deck_manager_listed_hook_t hook = odj_deck_test_hooks().manager_listed_hook.load()) hook(deck);
    return deck;
}

void odj_deck_manager_remove_deck(odj_deck_t *deck) {
    odj_deck_manager();
    odj_deck_walk walk;
    for_each_deck([&](odj_deck_t *d) {
        if (d == deck) odj_deck_begin_teardown(d);
        return d != deck;
    });
}

odj_deck_t *odj_deck_manager_get_deck_for_station(odj_deck_station_t station) {
    odj_deck_manager();
    odj_deck_walk walk;
    return first_at_station(station);
}

odj_deck_t *odj_deck_manager_hold_deck_for_station(odj_deck_station_t station) {
    odj_deck_manager();
    odj_deck_walk walk;
    odj_deck_t *deck = first_at_station(station);
    if (deck) odj_deck_hold(deck);
    return deck;
}

// ---- The manager thread ------------------------------------------------------------------------------
void odj_deck_manager_step() {
    odj_deck_manager();
    set_marker(ODJ_ERROR_MARKER_DECK_UPDATE);
    odj_deck_t *kept = nullptr;
    for (odj_deck_t *deck = manager().record.decks.load(); deck;) {
        odj_deck_t *next = deck->next.load();
        step_deck(deck);
        if (deck->status.load() == ODJ_DECK_STATUS_IDLE) {
            unlink(deck, kept);
            retire(deck);
        } else {
            deck->prev.store(kept);
            kept = deck;
        }
        deck = next;
    }
    free_retired();
    set_marker(ODJ_ERROR_MARKER_UNCLAIMED);
}

bool odj_deck_manager_started() { return manager().started.load(std::memory_order_acquire); }

namespace {

// The thread's entry: pinned to CPU 0 with ordinary scheduling (the earlier generation's at the
// highest real-time priority), a step every 250 ms until a test's reset tells it to end.
void *manager_thread_main(void *) {
    const odj_generation_profile_t::signal_t &gen = odj_generation_profile().signal;
    odj_sched_set_current(gen.deck_manager_policy, gen.deck_manager_priority, gen.deck_manager_cpu, "deck manager");
    // A relative sleep: the period is 250 ms plus the step's own work.
    while (odj_thread_sleep_unless_stopped(kStepSleepNs, manager().stop)) odj_deck_manager_step();
    return nullptr;
}

}  // namespace

// ---- Stations and events ---------------------------------------------------------------------------
odj_deck_station_t odj_deck_manager_get_station_for_map(int map) { return station_in(map_stations, map); }

void odj_deck_manager_set_recent_playback_station_for_map(int map) {
    odj_deck_manager_t *m = odj_deck_manager();
    m->active_map = map;
    const odj_deck_station_t station = odj_deck_manager_get_station_for_map(map);
    if (station == ODJ_DECK_STATION_1 || station == ODJ_DECK_STATION_2) m->recent_station = station;
}

odj_deck_station_t odj_deck_manager_get_recent_playback_station() {
    return odj_deck_station_t(int(odj_deck_manager()->recent_station));
}

void odj_deck_manager_handle_events(int start_ind, int end_ind) {
    odj_deck_manager_t *m = odj_deck_manager();
    const int start = ring_index(start_ind), end = ring_index(end_ind);
    {
        odj_deck_walk walk;
        const odj_deck_mixer_port_t *mixer = odj_deck_mixer_port();
        const bool mixer_running = mixer && mixer->running();
        const odj_deck_generation_t *generation = odj_deck_registered_generation();
        for (int i = start; i != end;) {
            i = odj_control_ring_next(i);
            const odj_control_event_t *event = odj_deck_event(i);
            const odj_deck_event_route_t route = route_event(generation, event->id);
            if (route.station != ODJ_DECK_STATION_NONE || route.every_station)
                for_each_deck([&](odj_deck_t *d) {
                    auto handle = d->handle_control_event.load(std::memory_order_acquire);
                    if ((route.every_station || d->station == route.station) && handle &&
                        d->status.load() == ODJ_DECK_STATUS_RUNNING)
                        handle(d, event);
                    return true;
                });
            if (mixer_running && route.mixer) mixer->mixer_event(event);
        }
    }
    for (int i = start; i != end;) {
        i = odj_control_ring_next(i);
        const int id = odj_deck_event(i)->id;
        if (id >= 0 && id < ODJ_CONTROL_ID_COUNT) m->control_change_flags[id] = 1;
    }
}

void odj_deck_manager_control_update_cycle() {
    odj_deck_manager();
    odj_deck_walk walk;
    for_each_deck([](odj_deck_t *d) {
        if (d->generation && d->generation->control_update) {
            d->generation->control_update(d);
            return true;
        }
        odj_deck_update_platter_req(d);
        odj_deck_update_command_req(d);
        return true;
    });
}

void odj_deck_manager_clear_control_flags() {
    for (odj_relaxed<uint8_t> &flag : odj_deck_manager()->control_change_flags) flag = 0;
}

// ---- Sync -------------------------------------------------------------------------------------------
void odj_deck_manager_set_prefer_sync(bool prefer) {
    odj_deck_manager_t *m = odj_deck_manager();
    odj_rt_printf("odj_deck_manager_prefer_sync: %d\n", prefer);
    m->sync.preferred = prefer;
    if (!prefer) {
        odj_deck_manager_deactivate_sync();
        return;
    }
    if (!odj_deck_manager_can_activate_sync()) return;
    odj_deck_station_t source = odj_deck_manager_get_station_for_map(m->active_map);
    if (source == ODJ_DECK_STATION_EXT) source = ODJ_DECK_STATION_XPORT;  // the tempo clock
    if (source == ODJ_DECK_STATION_NONE) return;
    double bpm = 0.0;
    {
        odj_deck_walk walk;
        odj_deck_t *deck = first_at_station(source);
        if (!deck || !deck->get_set_bpm) return;
        bpm = deck->get_set_bpm(deck);
    }
    odj_deck_manager_set_sync(bpm);
}

bool odj_deck_manager_can_activate_sync() {
    odj_deck_manager();
    odj_deck_walk walk;
    bool can = true;
    for_each_deck([&](odj_deck_t *d) {
        if (d->type == ODJ_DECK_TYPE_DJ && d->status.load() == ODJ_DECK_STATUS_RUNNING && !d->can_sync) can = false;
        return can;
    });
    return can;
}

namespace {
void give_decks_sync_bpm(double bpm) {
    odj_deck_walk walk;
    for_each_deck([&](odj_deck_t *d) {
        if (d->can_sync) odj_deck_set_sync_bpm(d, bpm);
        return true;
    });
}
}  // namespace

void odj_deck_manager_set_sync(double bpm) {
    odj_deck_manager_t *m = odj_deck_manager();
    odj_log(ODJ_LOG_PLAYBACK, ODJ_LOG_MSG, "Set sync: %1.1f", bpm);
    if (m->decks.load() && !odj_deck_manager_can_activate_sync()) return;
    m->sync.set_bpm = bpm;
    m->sync.active = true;
    m->sync.locked = true;
    give_decks_sync_bpm(bpm);
}

void odj_deck_manager_deactivate_sync() {
    odj_deck_manager_t *m = odj_deck_manager();
    odj_rt_printf("odj_deck_manager_deactivate_sync");
    m->sync.active = false;
}

void odj_deck_manager_update_sync_bpm(double offset) {
    odj_deck_manager_t *m = odj_deck_manager();
    if (!m->sync.active) return;
    // Slowing down stops above 2 BPM.
    if (offset <= 0.0 && m->sync.set_bpm + offset <= 2.0) return;
    m->sync.locked = true;
    m->sync.set_bpm = m->sync.set_bpm + offset;
    give_decks_sync_bpm(m->sync.set_bpm);
}

// ---- Mixer-wide values ---------------------------------------------------------------------------------
void odj_deck_manager_update_xfade(float value) { odj_deck_manager()->xfade_val = value; }

void odj_deck_manager_update_fade(int fader, float value) {
    odj_deck_manager_t *m = odj_deck_manager();
    if (fader == 1) m->fade_1_val = value;
    if (fader == 2) m->fade_2_val = value;
}

int odj_deck_manager_get_xfade_deck() { return odj_deck_manager()->xfade_val < 0.5f ? 1 : 2; }

odj_library_key_t odj_deck_manager_get_current_key() {
    odj_deck_manager_t *m = odj_deck_manager();
    odj_deck_walk walk;
    odj_deck_t *deck_1 = first_at_station(ODJ_DECK_STATION_1);
    odj_deck_t *deck_2 = first_at_station(ODJ_DECK_STATION_2);
    if (!deck_1 && !deck_2) return ODJ_LIBRARY_KEY_NONE;
    if (!deck_1 || !deck_2) return odj_deck_song_key(deck_1 ? deck_1 : deck_2);
    const double xfade = m->xfade_val;
    double weight_1 = 1.0 - xfade, weight_2 = xfade;
    if (const odj_deck_mixer_port_t *mixer = odj_deck_mixer_port()) {
        weight_1 *= mixer->postfade_gain(ODJ_DECK_STATION_1);
        weight_2 *= mixer->postfade_gain(ODJ_DECK_STATION_2);
    }
    if (weight_1 == weight_2) return ODJ_LIBRARY_KEY_NONE;
    return odj_deck_song_key(weight_1 > weight_2 ? deck_1 : deck_2);
}

// ---- Tests ------------------------------------------------------------------------------------------
void odj_deck_manager_stop_for_test() {
    manager().stop.store(true, std::memory_order_release);
    (void)odj_thread_join_deck_manager_cycle();  // 0 at once when no thread was launched
    manager().stop.store(false, std::memory_order_relaxed);
}

void odj_deck_manager_reset_for_test() {
    // The thread steps the decks freed below, and would start a manager anew once `started` falls.
    odj_deck_manager_stop_for_test();
    for (odj_deck_t *d = manager().record.decks.exchange(nullptr); d;) {
        odj_deck_t *next = d->next.load();
        odj_free_deck(d);
        d = next;
    }
    while (odj_deck_t *d = manager().retired) {
        manager().retired = d->retired_next;
        odj_free_deck(d);
    }
    odj_deck_manager_t &m = manager().record;
    m.station_1 = m.station_2 = m.station_ext = nullptr;
    m.sync = odj_deck_manager_sync_t{.preferred = true, .set_bpm = 120.0};
    m.recent_station = ODJ_DECK_STATION_1;
    for (odj_relaxed<uint8_t> &flag : m.control_change_flags) flag = 0;
    m.xfade_val = m.fade_1_val = m.fade_2_val = 0.0f;
    m.active_map = ODJ_CONTROL_MAP_NONE;
    manager().walk_phase = 0;
    manager().walkers[0] = manager().walkers[1] = 0;
    manager().looks = 0;
    manager().last_seen_idle[0] = manager().last_seen_idle[1] = 0;
    odj_deck_test_hooks().manager_listed_hook = nullptr;
    manager().started = false;
}

// The deck area's process state in one record: the deck manager with its walks and retired decks,
// the stations' availability flags, the count of live decks and the mixer's registered port.
// Constant-initialised, so every thread may reach it without allocating or locking. Beside each
// field: the thread that writes it.
#pragma once

#include <atomic>
#include <cstdint>

#include "oxeldj/signal/deck/odj_deck.h"
#include "oxeldj/signal/deck/odj_deck_manager.h"
#include "oxeldj/signal/deck/odj_deck_mixer_port.h"

struct odj_deck_state_t {
    struct manager_t {
        // Exists before any thread asks for it: whichever thread comes first only starts it. Its
        // fields say who writes them (odj_deck_manager.h).
        odj_deck_manager_t record{
            .sync = {.preferred = true, .set_bpm = 120.0},
            .recent_station = ODJ_DECK_STATION_1,
        };
        // Raised by the first thread that asks for the manager; read by any before it reads the
        // record.
        std::atomic<bool> started{false};
        // Raised by a test's reset to end the manager thread (programs never end it); read by the
        // manager thread between its steps.
        std::atomic<bool> stop{false};
        // The walks: the phase turned by the manager thread, the counts kept by every walker.
        std::atomic<int> walk_phase{0};
        std::atomic<int> walkers[2]{};
        // Manager thread only: the unlinked decks not yet freed, and when each counter was last
        // seen at 0 (in looks at the counters, counted by `looks`).
        odj_deck_t *retired = nullptr;
        uint64_t looks = 0;
        uint64_t last_seen_idle[2] = {0, 0};
    } manager;

    // The stations' availability flags (1: no pipeline thread holds the station), for stations 1,
    // 2 and EXT. Taken by the deck (compare-and-swap, manager thread) before it starts its thread;
    // given back by that thread as it ends.
    std::atomic<uint8_t> station_available[3]{1, 1, 1};

    // Decks made and not yet freed: counted by the threads that make and free them (UI, manager).
    std::atomic<int> live_decks{0};

    // Registered by the mixer at its start-up; read by the decks on every thread.
    std::atomic<const odj_deck_mixer_port_t *> mixer_port{nullptr};

    // An earlier generation's decks (odj_deck_generation.h): registered once at start, read by
    // the deck constructor.
    std::atomic<const odj_deck_generation_t *> generation{nullptr};
};

// The one record. No allocation or lock on any call: the control, audio and pipeline threads
// reach it.
odj_deck_state_t &odj_deck_state();

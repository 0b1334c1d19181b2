// What tests put in place of the deck area's threads, and what they watch of it. Programs leave
// these alone; odj_deck_reset_for_test puts the defaults back.
#pragma once

#include <atomic>

#include "oxeldj/signal/deck/odj_deck_manager.h"
#include "oxeldj/signal/deck/odj_dj_deck.h"
#include "oxeldj/system/odj_thread.h"

// Each field is set by a test while none of the area's threads runs, and read by the area.
struct odj_deck_test_hooks_t {
    // How the manager's thread starts; null starts none (a test steps it with
    // odj_deck_manager_step).
    std::atomic<odj_deck_manager_launcher_t> manager_launcher{odj_thread_launch_deck_manager_cycle};
    // Called on the adding thread as soon as add_deck has listed a deck, before it returns (null:
    // none): a test steps the manager there, as the manager thread may.
    std::atomic<odj_deck_manager_listed_hook_t> manager_listed_hook{nullptr};
    // How a DJ deck starts its station's pipeline thread; null starts none (the deck counts its
    // thread as started, and a test runs the thread's work with odj_dj_deck_pipeline_thread_step).
    std::atomic<odj_dj_deck_thread_launcher_t> dj_deck_thread_launcher{odj_dj_deck_launch_station_thread};
};

odj_deck_test_hooks_t &odj_deck_test_hooks();

// Puts the area's state and these hooks back to their start-up values, freeing the decks the
// manager still lists; only between tests, while none of the area's threads runs.
void odj_deck_reset_for_test();

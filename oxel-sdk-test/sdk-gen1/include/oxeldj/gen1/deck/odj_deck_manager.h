// What this generation's deck manager does its own way: it routes events by per-station tables (the
// crossfader and the sync controls to the decks at every station, each station's fader-to-EQ and
// cue-trim-to-hot-cue ranges to that station's deck, three ids to the mixer), and it keeps a sync
// record of its own with separate enable and disable calls.
//
// Threads: routing runs on the control thread (no allocation, no lock); sync is called from the
// control or UI thread.
#pragma once

#include "oxeldj/controls/odj_control_id.h"
#include "oxeldj/signal/deck/odj_deck_generation.h"
#include "oxeldj/system/odj_relaxed.h"

namespace odj_gen1 {

// The last id of each station's hot cue range.
inline constexpr odj_control_id_t ODJ_DECK_1_CONTROL_HOTCUE_END = ODJ_DECK_1_CONTROL_HOTCUE_15;
inline constexpr odj_control_id_t ODJ_DECK_2_CONTROL_HOTCUE_END = ODJ_DECK_2_CONTROL_HOTCUE_15;

typedef struct {
    odj_relaxed<bool> enabled;
    odj_relaxed<bool> locked;
    odj_relaxed<double> set_bpm;
} odj_deck_manager_sync_t;

// The process's sync record.
odj_deck_manager_sync_t *odj_deck_manager_sync();

// Where an event goes in this generation (the generation record's route_event).
odj_deck_event_route_t odj_deck_manager_route_event(int id);

// Sync on at `bpm`: every listed deck that can sync is given the BPM.
void odj_deck_manager_enable_sync(double bpm);
void odj_deck_manager_disable_sync();

// The sync record as at start (tests).
void odj_deck_manager_reset_sync_for_test();

}  // namespace odj_gen1

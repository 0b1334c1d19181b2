// The deck manager: the process-wide list of decks. Its thread steps every deck's life cycle every
// 250 ms; it routes deck control events from the control thread to the deck at the right station
// and to the mixer, raises a change flag per control id, holds the global beat-sync state and a few
// mixer-wide values (crossfader, channel faders, the most recent playback station), and answers
// which musical key is currently audible.
#pragma once

#include <atomic>
#include <cstdint>

#include "oxeldj/controls/odj_control_id.h"
#include "oxeldj/library/odj_library_key.h"
#include "oxeldj/signal/deck/odj_deck.h"

typedef struct {
    odj_relaxed<bool> preferred;
    odj_relaxed<bool> active;
    odj_relaxed<bool> locked;
    odj_relaxed<double> set_bpm;
} odj_deck_manager_sync_t;

typedef struct {
    odj_deck_t *station_1;    // left null: lookups walk the list
    odj_deck_t *station_2;
    odj_deck_t *station_ext;
    std::atomic<odj_deck_t *> decks;  // head of the list, newest first
    odj_deck_manager_sync_t sync;
    odj_relaxed<int> recent_station;  // odj_deck_station_t
    odj_relaxed<uint8_t> control_change_flags[ODJ_CONTROL_ID_COUNT];
    odj_relaxed<float> xfade_val;
    odj_relaxed<float> fade_1_val;
    odj_relaxed<float> fade_2_val;
} odj_deck_manager_t;

// The manager, made on first use (and its thread started).
odj_deck_manager_t *odj_deck_manager();
void odj_deck_manager_init();

// ---- Decks ----------------------------------------------------------------------------------------
// A new deck at the head of the list; a deck already at `station` begins its teardown.
odj_deck_t *odj_deck_manager_add_deck(odj_deck_type_t type, odj_deck_station_t station, void *resource,
                                      int window_buffer_count);
void odj_deck_manager_remove_deck(odj_deck_t *deck);
// The newest deck at `station`, or null.
odj_deck_t *odj_deck_manager_get_deck_for_station(odj_deck_station_t station);

// ---- Stations and events ---------------------------------------------------------------------------
odj_deck_station_t odj_deck_manager_get_station_for_map(int map);
void odj_deck_manager_set_recent_playback_station_for_map(int map);
odj_deck_station_t odj_deck_manager_get_recent_playback_station();
void odj_deck_manager_handle_events(int start_ind, int end_ind);
void odj_deck_manager_control_update_cycle();
void odj_deck_manager_clear_control_flags();

// ---- Sync -------------------------------------------------------------------------------------------
void odj_deck_manager_set_prefer_sync(bool prefer);
bool odj_deck_manager_can_activate_sync();
void odj_deck_manager_set_sync(double bpm);
void odj_deck_manager_deactivate_sync();
void odj_deck_manager_update_sync_bpm(double offset);

// ---- Mixer-wide values ---------------------------------------------------------------------------------
void odj_deck_manager_update_xfade(float value);
void odj_deck_manager_update_fade(int fader, float value);
int odj_deck_manager_get_xfade_deck();
odj_library_key_t odj_deck_manager_get_current_key();

// The transport deck's state: the console's tempo clock, a deck without a song whose motor runs a
// transport position in bars and writes a pulse train into the Clock Out node. The mixer sets it
// up from the Clock In node's settings.
//
// Threads: the pulse block runs on the audio thread, the controls on the control thread and the
// mixer editor reads and sets the values on the UI thread, so every value they share is atomic.
#pragma once

#include <semaphore.h>

#include <atomic>

#include "oxeldj/signal/deck/odj_deck.h"
#include "oxeldj/system/odj_error.h"
#include "oxeldj/system/odj_relaxed.h"

typedef enum {
    ODJ_XPORT_DECK_DIRECTION_OUTPUT = 0,
    ODJ_XPORT_DECK_DIRECTION_INPUT = 1,
} odj_xport_deck_direction_t;

// Stored with the deck; the deck itself does not act on it.
typedef enum {
    ODJ_XPORT_DECK_SYNC_MODE_NORMAL = 0,
    ODJ_XPORT_DECK_SYNC_MODE_HALF = 1,
    ODJ_XPORT_DECK_SYNC_MODE_DOUBLE = 2,
    ODJ_XPORT_DECK_SYNC_MODE_OFF = 3,
} odj_xport_deck_sync_mode_t;

typedef struct {
    sem_t start_cycle;  // count 0, not waited on
    std::atomic<bool> thread_ready;
    std::atomic<bool> exit_thread;
    odj_relaxed<int> ppqn;       // pulses per quarter note
    odj_relaxed<bool> meter_on;  // the last sample's pulse state, for the clock meter
    int meter_counter;           // not set
    // The transport position, kept below a whole number of bars (the pulses depend on it only
    // modulo a bar): in samples at pitch 1, which the pulse block counts in, and in bars, for views.
    odj_relaxed<double> transport_d;
    odj_relaxed<double> transport_bg;
    odj_relaxed<odj_xport_deck_direction_t> direction;
    odj_relaxed<odj_xport_deck_sync_mode_t> sync_mode;
    odj_relaxed<double> set_bpm;  // 120.0 at creation
    odj_relaxed<int> sync_mult_ui_counter;
} odj_xport_deck_state_t;

// Samples of one bar at pitch 1.0.
inline constexpr double ODJ_XPORT_DECK_BAR_SAMPLES = 88200.0;
// The lowest BPM the transport runs at: every writer of set_bpm keeps it at or above this.
inline constexpr double ODJ_XPORT_DECK_MIN_BPM = 20.0;
// The BPM a new transport starts at.
inline constexpr double ODJ_XPORT_DECK_START_BPM = 120.0;

// The kind's constructor (deck kind XPORT): life cycle, edge callbacks, sync operations, motor
// step and state with set_bpm 120 and 4 pulses per quarter note (until the mixer configures it);
// a common BPM that global sync holds is adopted at once. ODJ_ERROR_SYS_ERROR when out of memory.
//
// The sync operations ignore a NaN or infinite value and keep set_bpm at or above
// ODJ_XPORT_DECK_MIN_BPM, so the motor's pitch is never NaN or 0. The earlier generation's
// transport has no request_sync_mult (its factor stays 1) and prints "clock deck offset bpm:
// <offset>" at every BPM offset.
[[nodiscard]] odj_error_type_t odj_new_xport_deck(odj_deck_t *deck, void *resource, int window_buffer_count);
// Does nothing.
void odj_xport_deck_reset_platter(odj_deck_t *deck);
// Starts the transport at its pitch setting, or stops it (its PLAY control). UI or control thread;
// the audio thread sees the motor's settings before it sees it run.
void odj_xport_deck_toggle_motor(odj_deck_t *deck);

// The deck's state (nullptr for a null deck or another kind's).
odj_xport_deck_state_t *odj_xport_deck_state(odj_deck_t *deck);

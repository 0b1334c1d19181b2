// The transport deck's state: the console's tempo clock, a deck without a song whose motor runs a
// transport position in bars and writes a pulse train into the Clock Out node. The mixer sets it
// up from the Clock In node's settings.
//
// Threads: the pulse block runs on the audio thread, the controls on the control thread and the
// mixer editor reads and sets the values on the UI thread, so every value they share is atomic.
#pragma once

#include <semaphore.h>

#include <atomic>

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
    odj_relaxed<int> ppqn;                 // pulses per quarter note
    odj_relaxed<bool> meter_on;            // the last sample's pulse state, for the clock meter
    int meter_counter;                     // not set
    odj_relaxed<double> transport_d;       // position, samples
    odj_relaxed<double> transport_bg;      // position, bars
    odj_relaxed<odj_xport_deck_direction_t> direction;
    odj_relaxed<odj_xport_deck_sync_mode_t> sync_mode;
    odj_relaxed<double> set_bpm;           // 120.0 at creation
    odj_relaxed<int> sync_mult_ui_counter;
} odj_xport_deck_state_t;

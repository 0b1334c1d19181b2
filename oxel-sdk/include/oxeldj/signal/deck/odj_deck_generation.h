// Where an earlier generation of the SDK runs its own DJ and transport decks: its requests, its
// platter model and its block length. The generation fills one record of functions and registers
// it once at start, before any deck is made; every deck made from then on keeps it for life (a
// deck made before keeps today's behaviour). Nothing registered: the decks run as they always have.
//
// Threads: registered on the main thread before any other; each deck reads its own copy of the
// pointer, set once at construction.
#pragma once

#include "oxeldj/signal/deck/odj_deck.h"
#include "oxeldj/signal/deck/odj_dj_deck.h"

// What the generation's platter asks of one pipeline cycle.
typedef struct {
    double head_transport;            // the play head after this cycle (play time): the window follows it
    odj_dj_deck_tsm_source_t source;  // the node that delivers the block
} odj_deck_generation_motion_t;

// Where one deck event goes: to the deck at `station`, or at every station, and to the mixer.
typedef struct {
    odj_deck_station_t station;  // ODJ_DECK_STATION_NONE: no deck
    bool every_station;
    bool mixer;
} odj_deck_event_route_t;

struct odj_deck_generation {
    int block_frames;           // frames a DJ deck's cycle produces and the mixer takes
    int stretch_process_limit;  // frames the stretcher takes per call, and so the most it is prepared for
    // The generation's own record onto a DJ or transport deck just made by its kind (manager or UI
    // thread); false when out of memory, and the deck is not made. release_extension runs when
    // the deck record is freed, also after an attach that failed.
    bool (*attach)(odj_deck_t *deck);
    void (*release_extension)(odj_deck_t *deck);
    // Manager thread, when a DJ deck becomes RUNNING, after today's quantize set-up: sets up the
    // generation's own control state and installs its control handler in place of today's, whose
    // requests this generation never reads. Unset: today's handler.
    void (*init_controls)(odj_deck_t *deck);
    // Control thread, once per control update cycle for every deck made with the generation, in
    // place of the platter and command request steps.
    void (*control_update)(odj_deck_t *deck);
    // Pipeline thread, at the start of every cycle: the stages and updates of the pending
    // requests. True when this cycle produces no block: the thread goes straight on to the next.
    bool (*run_requests)(odj_deck_t *deck);
    // Pipeline thread, in place of the current platter model: where the head goes this cycle. The
    // window follows through the decode node's move_window, which in this generation refills the
    // node's layers itself; a head that stays has them refreshed.
    odj_deck_generation_motion_t (*platter_output)(odj_deck_t *deck);
    // Pipeline thread, once the cycle's block is done.
    void (*cycle_done)(odj_deck_t *deck);
    // Audio thread, once per block of the transport deck, after its motor step.
    void (*xport_output)(odj_deck_t *deck);
    // Control thread: the routing of the deck manager's events while the generation is
    // registered. Unset: today's.
    odj_deck_event_route_t (*route_event)(int id);
};

// Registers `generation` (static storage; null: none) for the decks made from now on. Once, at
// start, before any thread; tests register and unregister between their own decks.
void odj_deck_register_generation(const odj_deck_generation_t *generation);
// The registered generation, or null.
const odj_deck_generation_t *odj_deck_registered_generation();

// A DJ deck's frames per cycle: the generation's block length, or ODJ_DJ_DECK_BLOCK_FRAMES.
int odj_dj_deck_block_frames(const odj_deck_t *deck);

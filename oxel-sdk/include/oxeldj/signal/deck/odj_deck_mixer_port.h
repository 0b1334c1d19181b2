// What the decks ask of the mixer. The mixer sits above the decks: it pulls their blocks and links
// them into its nodes, so the decks know nothing of its records. What a deck needs of it goes
// through this one record of functions, which the mixer registers at its start-up; until then (and
// while none is registered) a deck is linked nowhere and its knobs change nothing.
//
// Threads: registered before the decks' threads use it; read on the control thread (knobs, mixer
// events), the manager thread (link, forget) and the UI thread (channel gains).
#pragma once

#include "oxeldj/controls/odj_controls.h"
#include "oxeldj/signal/deck/odj_deck.h"

// The channel nodes of a station a knob acts on.
typedef enum {
    ODJ_DECK_CHANNEL_PREFADE = 0,
    ODJ_DECK_CHANNEL_CUE = 1,
} odj_deck_channel_node_t;

typedef enum {
    ODJ_DECK_KNOB_GAIN = 0,  // steps move the node's gain
    ODJ_DECK_KNOB_TOGGLE_MUTE = 1,
    ODJ_DECK_KNOB_EQ = 2,            // steps move EQ knob `knob`
    ODJ_DECK_KNOB_FILTER = 3,        // steps move filter knob `knob`
    ODJ_DECK_KNOB_FILTER_RESET = 4,  // filter knob `knob` back to 0
} odj_deck_knob_action_t;

// One knob change of a station's channel. A missing node, chain or stage changes nothing.
typedef struct {
    odj_deck_station_t station;
    odj_deck_channel_node_t node;
    odj_deck_knob_action_t action;
    int knob;
    int steps;
} odj_deck_knob_change_t;

typedef struct {
    // True while the mixer runs: while it reloads a preset its nodes are being rebuilt, and the
    // decks' control handlers and the mixer-wide events wait for it. Control thread.
    bool (*running)();
    // Every knob of a deck reaches the mixer's stages here. Control thread; no allocation, no lock.
    void (*knob)(const odj_deck_knob_change_t *change);
    // A mixer-wide control event (faders, crossfader, sync, ...), while the mixer runs.
    void (*mixer_event)(const odj_control_event_t *event);
    // The deck becomes RUNNING: the published mixer links its edges and sets its channel's
    // defaults. True when the deck is linked. Manager thread.
    bool (*link)(odj_deck_t *deck);
    // The deck leaves: every edge that is still its own is cleared. Manager thread.
    void (*forget)(odj_deck_t *deck);
    // The gain of a station's post-fade chain (1 without a mixer or chain). Any thread.
    double (*postfade_gain)(odj_deck_station_t station);
} odj_deck_mixer_port_t;

// The mixer registers its record (which must outlive every deck); null takes it away.
void odj_deck_set_mixer_port(const odj_deck_mixer_port_t *port);
// The registered record, or null.
const odj_deck_mixer_port_t *odj_deck_mixer_port();

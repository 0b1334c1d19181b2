// A deck: every sound source that plays into the mixer, of any kind (the DJ decks at stations 1
// and 2, the external line-input deck, the transport deck). One record with the kind's operations;
// an operation a kind does not set stays null and every caller skips it.
//
// Threads: the deck manager thread steps the life cycle, the control thread hands events to
// handle_control_event and writes the request records, the analog audio cycle thread runs the
// request steps and the mixer's edge callbacks, and a DJ deck has a pipeline thread of its own.
#pragma once

#include <atomic>

#include "oxeldj/controls/odj_controls.h"
#include "oxeldj/signal/deck/odj_deck_control_state.h"
#include "oxeldj/signal/pipeline/odj_pipeline_node.h"
#include "oxeldj/system/odj_relaxed.h"

typedef enum {
    ODJ_DECK_TYPE_DJ = 0,
    ODJ_DECK_TYPE_LIB = 1,
    ODJ_DECK_TYPE_EXTERNAL = 2,
    ODJ_DECK_TYPE_XPORT = 3,
    ODJ_DECK_TYPE_CV = 4,
    ODJ_DECK_TYPE_LOOP = 5,
    ODJ_DECK_TYPE_PLUGIN = 6,
    ODJ_DECK_TYPE_TEST = 7,
} odj_deck_type_t;

typedef enum {
    ODJ_DECK_STATION_NONE = 0,
    ODJ_DECK_STATION_1 = 1,
    ODJ_DECK_STATION_2 = 2,
    ODJ_DECK_STATION_EXT = 3,
    ODJ_DECK_STATION_XPORT = 4,
} odj_deck_station_t;

typedef enum {
    ODJ_DECK_STATUS_NEW = 0,
    ODJ_DECK_STATUS_MAKE_PIPELINE = 1,
    ODJ_DECK_STATUS_WAIT_THREAD_AVAIL = 2,
    ODJ_DECK_STATUS_WAIT_THREAD_READY = 3,
    ODJ_DECK_STATUS_RUNNING = 4,
    ODJ_DECK_STATUS_STOP_TRANSPORT = 5,
    ODJ_DECK_STATUS_WAIT_SPOOLDOWN = 6,
    ODJ_DECK_STATUS_IDLE = 7,
} odj_deck_status_t;

enum { ODJ_DECK_PLATTER_REQUEST_SLOTS = 8 };

typedef struct odj_deck odj_deck_t;

// The mixer pulls a deck's block through get_edge_data and pushes one through push_edge_data:
// (the deck, the mixer node's data pipe, the node's stereo flag).
typedef void (*odj_deck_edge_fn)(void *deck, odj_pipeline_node_t *data_pipe, int stereo);

struct odj_deck {
    odj_deck_type_t type;
    odj_deck_station_t station;
    std::atomic<odj_deck_status_t> status;
    odj_relaxed<bool> safe_to_deinit;  // the kind's model has come to rest; it may leave the mixer
    void (*update_state)(odj_deck_t *deck);    // one life-cycle step, on the manager thread
    void (*begin_teardown)(odj_deck_t *deck);
    void (*deinit)(odj_deck_t *deck);          // releases the kind's nodes
    odj_relaxed<bool> needs_ui_reset;          // the mixer rebuilt the deck's nodes
    void (*ui_load_cb)(odj_deck_t *deck);      // set by the application; on RUNNING
    void (*ui_unload_cb)(odj_deck_t *deck);    // set by the application; when teardown starts
    odj_deck_edge_fn get_edge_data;
    odj_deck_edge_fn push_edge_data;
    odj_deck_control_state_t controls;
    // The kind's control handler; set only while the deck is RUNNING.
    std::atomic<void (*)(odj_deck_t *deck, const odj_control_event_t *event)> handle_control_event;
    odj_deck_control_platter_request_t platter_reqs[ODJ_DECK_PLATTER_REQUEST_SLOTS];
    int platter_req_write_index;
    void (*update_platter_req)(odj_deck_t *deck);     // audio thread
    void (*update_platter_model)(odj_deck_t *deck);   // pipeline thread
    odj_deck_control_command_request_t command_req;
    void (*update_command_req)(odj_deck_t *deck);     // audio thread
    bool (*update_command_models)(odj_deck_t *deck);  // pipeline thread; true when one was pending
    odj_relaxed<bool> can_sync;      // the deck follows global sync
    odj_relaxed<double> sync_factor;  // tempo multiplier against the sync BPM (0.5, 1 or 2)
    void (*set_sync_bpm)(odj_deck_t *deck, double bpm);
    void (*offset_sync_bpm)(odj_deck_t *deck, double offset);
    void (*offset_pitch_setting)(odj_deck_t *deck, double offset);
    void (*request_sync_mult)(odj_deck_t *deck, float factor);
    void *state;  // the kind's record: odj_dj_deck_state_t, odj_ext_deck_state_t, odj_xport_deck_state_t
    int predelay_counter;
    std::atomic<odj_deck_t *> next;  // the manager's list
    std::atomic<odj_deck_t *> prev;
};

// A deck: every sound source that plays into the mixer, of any kind (the DJ decks at stations 1
// and 2, the external line-input deck, the transport deck). One record with the kind's operations;
// an operation a kind does not set stays null and every caller skips it.
//
// Threads: the deck manager thread steps the life cycle, the control thread hands events to
// handle_control_event and writes the request records, the analog audio cycle thread runs the
// request steps and the mixer's edge callbacks, and a DJ deck has a pipeline thread of its own.
#pragma once

#include <semaphore.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <new>

#include "oxeldj/controls/odj_controls.h"
#include "oxeldj/library/odj_library_key.h"
#include "oxeldj/signal/deck/odj_deck_control_state.h"
#include "oxeldj/signal/pipeline/odj_pipeline_node.h"
#include "oxeldj/system/odj_error.h"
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
typedef struct odj_deck_generation odj_deck_generation_t;  // odj_deck_generation.h

// What the application hears of a deck's life, on the manager thread: `load` once the deck is
// RUNNING, `unload` when its teardown starts, and `release(released)` once the deck record is
// freed, when nothing reads the resource it was given any more (a deck that could not be built
// runs none of them). Each may be null.
typedef struct {
    void (*load)(odj_deck_t *deck);
    void (*unload)(odj_deck_t *deck);
    void (*release)(void *released);
    void *released;
} odj_deck_ui_callbacks_t;

// Releases a resource a deck was given to own (a DJ deck's song graph), once, when the deck record
// is freed.
typedef void (*odj_deck_resource_release_t)(void *resource);

// The mixer pulls a deck's block through get_edge_data and pushes one through push_edge_data:
// (the deck, the mixer node's data pipe, the node's stereo flag).
typedef void (*odj_deck_edge_fn)(void *deck, odj_pipeline_node_t *data_pipe, int stereo);

struct odj_deck {
    odj_deck_type_t type;
    odj_deck_station_t station;
    std::atomic<odj_deck_status_t> status;
    odj_relaxed<bool> safe_to_deinit;        // the kind's model has come to rest; it may leave the mixer
    void (*update_state)(odj_deck_t *deck);  // one life-cycle step, on the manager thread
    void (*begin_teardown)(odj_deck_t *deck);
    void (*deinit)(odj_deck_t *deck);  // releases the kind's nodes
    odj_relaxed<bool> needs_ui_reset;  // the mixer rebuilt the deck's nodes
    // The application's, given to odj_deck_manager_add_deck and set before the deck is listed, so
    // the manager thread, which calls them, never sees them change.
    void (*ui_load_cb)(odj_deck_t *deck);    // on RUNNING
    void (*ui_unload_cb)(odj_deck_t *deck);  // when teardown starts
    void (*ui_release_cb)(void *released);   // when the record is freed
    void *ui_released;
    odj_deck_edge_fn get_edge_data;
    odj_deck_edge_fn push_edge_data;
    odj_deck_control_state_t controls;
    // The kind's control handler; set only while the deck is RUNNING.
    std::atomic<void (*)(odj_deck_t *deck, const odj_control_event_t *event)> handle_control_event;
    // The platter's request ring: the control thread is its one writer (platter_req_write_index),
    // the pipeline thread reads it in arrival order (platter_req_read_index, below).
    odj_deck_control_platter_request_t platter_reqs[ODJ_DECK_PLATTER_REQUEST_SLOTS];
    int platter_req_write_index;
    void (*update_platter_req)(odj_deck_t *deck);    // audio thread
    void (*update_platter_model)(odj_deck_t *deck);  // pipeline thread
    odj_deck_control_command_request_t command_req;
    void (*update_command_req)(odj_deck_t *deck);     // audio thread
    bool (*update_command_models)(odj_deck_t *deck);  // pipeline thread; true when one was pending
    odj_relaxed<bool> can_sync;                       // the deck follows global sync
    odj_relaxed<double> sync_factor;                  // tempo multiplier against the sync BPM (0.5, 1 or 2)
    void (*set_sync_bpm)(odj_deck_t *deck, double bpm);
    void (*offset_sync_bpm)(odj_deck_t *deck, double offset);
    void (*offset_pitch_setting)(odj_deck_t *deck, double offset);
    void (*request_sync_mult)(odj_deck_t *deck, float factor);
    void *state;  // the kind's record: odj_dj_deck_state_t, odj_ext_deck_state_t, odj_xport_deck_state_t
    int predelay_counter;
    std::atomic<odj_deck_t *> next;  // the manager's list; walkers go forward only
    std::atomic<odj_deck_t *> prev;  // written by the manager thread alone, refreshed on each step

    // The song's performance key (ODJ_LIBRARY_KEY_NONE when the song has no performance record).
    odj_library_key_t (*get_song_key)(odj_deck_t *deck);
    // The deck's own set BPM, which global sync adopts when the performer prefers sync.
    double (*get_set_bpm)(odj_deck_t *deck);
    // Releases the kind's state (its nodes, semaphore and state record) when the record is freed.
    void (*release_state)(odj_deck_t *deck);
    // True once the kind's own thread has ended and will not touch the deck again. Unset: the kind
    // has no thread of its own.
    bool (*thread_has_ended)(odj_deck_t *deck);
    // Holds taken by the UI (odj_deck_hold); an unlinked deck is freed only when none is left.
    std::atomic<int> hold_count;
    // The manager thread's own, from the moment it unlinks the deck until it frees it.
    odj_deck_t *retired_next;
    uint64_t retired_tick;
    // The pipeline thread's place in the platter ring: the slot it reads next.
    int platter_req_read_index;
    // The audio thread's stop at the song's end, kept out of the ring so the ring has one writer.
    std::atomic<bool> platter_end_of_song_stop;
    // The resource the deck owns and its release (null: the caller keeps what it gave), set once
    // the deck is built; odj_free_deck runs it after the kind's state, which reads it, is gone.
    void *owned_resource;
    odj_deck_resource_release_t release_resource;
    // The earlier SDK generation the deck was made with (null: the current one) and that
    // generation's own record of the deck (odj_deck_generation.h). Set at construction, constant
    // after, so every thread reads them freely.
    const odj_deck_generation_t *generation;
    void *generation_ext;
};

// A kind's constructor (odj_new_dj_deck, odj_new_extern_deck, odj_new_xport_deck): sets the kind's
// operations and state on the generic record. A kind that fails after allocating sets
// release_state first, so the record's free undoes it.
typedef odj_error_type_t (*odj_deck_kind_constructor_t)(odj_deck_t *deck, void *resource, int window_buffer_count);

// The generic constructor: a record in status NEW with the control-state defaults, the scratch
// override from setting 400 when that setting exists, then the kind's constructor by type; a type
// without one keeps the generic record with no operations. Reads the settings database, so never
// on a real-time thread. nullptr when memory runs out or the kind's constructor fails.
// Given `release_resource`, the deck owns `resource` once it is built and releases it with that
// when its record is freed; a deck that cannot be built releases nothing (the caller keeps it).
odj_deck_t *odj_new_deck(odj_deck_type_t type, odj_deck_station_t station, void *resource, int window_buffer_count,
                         odj_deck_resource_release_t release_resource = nullptr);
// Runs the kind's release_state, frees the record, then releases the resource the deck owns and
// runs the release callback. The deck manager calls it once nothing can reach the deck any more;
// an owner of a deck that was never listed may call it.
void odj_free_deck(odj_deck_t *deck);
struct odj_deck_deleter {
    void operator()(odj_deck_t *deck) const { odj_free_deck(deck); }
};
using odj_deck_ptr = std::unique_ptr<odj_deck_t, odj_deck_deleter>;
// Records made and not yet freed.
int odj_deck_live_count();

// The UI keeps a deck beyond a walk of the manager's list (a station view) by holding it; the
// manager frees an unlinked deck only once every hold is let go. Hold a deck found inside a walk
// (odj_deck_manager_hold_deck_for_station), or one whose teardown has not begun (a deck just
// returned by odj_deck_manager_add_deck): either cannot be freed meanwhile.
void odj_deck_hold(odj_deck_t *deck);
void odj_deck_let_go(odj_deck_t *deck);

// Starts the teardown: the kind's begin_teardown, or status STOP_TRANSPORT when it has none. A deck
// whose teardown has already begun is left to it, so the unload runs once.
void odj_deck_begin_teardown(odj_deck_t *deck);

// Moves the deck from `from` to `to` only if it is still at `from`: the manager steps a deck from
// the status it read, so a teardown begun meanwhile by another thread is never overwritten. True
// when it moved.
inline bool odj_deck_advance(odj_deck_t *deck, odj_deck_status_t from, odj_deck_status_t to) {
    return deck->status.compare_exchange_strong(from, to);
}

// ---- Operations, each skipped when the kind does not set it ----------------------------------------
inline void odj_deck_update_platter_req(odj_deck_t *deck) {
    if (deck->update_platter_req) deck->update_platter_req(deck);
}
inline void odj_deck_update_command_req(odj_deck_t *deck) {
    if (deck->update_command_req) deck->update_command_req(deck);
}
inline void odj_deck_set_sync_bpm(odj_deck_t *deck, double bpm) {
    if (deck->set_sync_bpm) deck->set_sync_bpm(deck, bpm);
}
inline odj_library_key_t odj_deck_song_key(odj_deck_t *deck) {
    return deck->get_song_key ? deck->get_song_key(deck) : ODJ_LIBRARY_KEY_NONE;
}
inline void odj_deck_release_state(odj_deck_t *deck) {
    if (deck->release_state) deck->release_state(deck);
}
inline bool odj_deck_thread_has_ended(odj_deck_t *deck) {
    return !deck->thread_has_ended || deck->thread_has_ended(deck);
}

// ---- Shared by the deck kinds ----------------------------------------------------------------------
// The sync multiplier encoder: `steps` collect in *counter until five have gathered either way;
// then the counter clears and the factor moves one rung along 0.5, 1, 2 in the direction of this
// event's own steps (at either end it stays). Returns the new factor, or 0 when it does not move.
float odj_deck_sync_mult_turn(int *counter, double factor, int steps);
// Encoder steps gathered into a running sum, kept within -INT_MAX ... INT_MAX: an event may carry any
// integer, and a sum that overflowed would turn round and point the other way.
int odj_deck_gather_steps(int sum, int steps);

// A kind without a thread of its own (the external and the transport deck) steps its life cycle
// here, one status per manager step: NEW, MAKE_PIPELINE and WAIT_THREAD_AVAIL each move on;
// WAIT_THREAD_READY links the deck into the mixer, runs `start` (the kind's channel set-up and its
// control handler) and becomes RUNNING; STOP_TRANSPORT takes the handler away; WAIT_SPOOLDOWN
// clears every mixer edge that still leads to the deck (the mixer keeps the clock and input edges
// when it unlinks a deck, and the deck is freed soon after), runs `stop` and becomes IDLE.
typedef struct {
    void (*start)(odj_deck_t *deck);
    void (*stop)(odj_deck_t *deck);
    bool ui_callbacks;  // ui_load_cb once RUNNING, ui_unload_cb when the teardown starts
} odj_deck_threadless_kind_t;
void odj_deck_threadless_step(odj_deck_t *deck, const odj_deck_threadless_kind_t *kind);

// The state record of a kind without a thread of its own: `State` has a semaphore `start_cycle`
// (count 0, posted once at the end for anyone waiting on it) and a flag `exit_thread`.
template <typename State>
struct odj_deck_threadless_state {
    // A cleared record onto the deck, with release_state and a deinit that has nothing to do.
    // ODJ_ERROR_SYS_ERROR when out of memory.
    static odj_error_type_t attach(odj_deck_t *deck) {
        auto *s = new (std::nothrow) State{};
        if (!s) return ODJ_ERROR_SYS_ERROR;
        if (sem_init(&s->start_cycle, 0, 0) != 0) {
            delete s;
            return ODJ_ERROR_SYS_ERROR;
        }
        deck->state = s;
        deck->release_state = release;
        deck->deinit = [](odj_deck_t *) {};
        return ODJ_ERROR_OKAY;
    }
    // The end of the life cycle: the exit flag raised and the semaphore posted.
    static void stop(odj_deck_t *deck) {
        State *s = static_cast<State *>(deck->state);
        s->exit_thread.store(true, std::memory_order_release);
        sem_post(&s->start_cycle);
    }
    static void release(odj_deck_t *deck) {
        State *s = static_cast<State *>(deck->state);
        if (!s) return;
        sem_destroy(&s->start_cycle);
        delete s;
        deck->state = nullptr;
    }
};

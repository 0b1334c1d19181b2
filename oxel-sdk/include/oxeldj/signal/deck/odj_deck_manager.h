// The deck manager: the process-wide list of decks. Its thread steps every deck's life cycle every
// 250 ms; it routes deck control events from the control thread to the deck at the right station
// and to the mixer, raises a change flag per control id, holds the global beat-sync state and a few
// mixer-wide values (crossfader, channel faders, the most recent playback station), and answers
// which musical key is currently audible.
//
// The list is lock-free. add_deck pushes at the head (compare-and-swap), only the manager thread
// unlinks, and the control, audio and UI threads walk it inside an odj_deck_walk. A deck the manager
// unlinks (it reached IDLE) is freed once every walk that could have seen it has ended, its kind's
// thread has ended and the UI has let go of it.
#pragma once

#include <atomic>
#include <cstdint>

#include "oxeldj/controls/odj_control_id.h"
#include "oxeldj/library/odj_library_key.h"
#include "oxeldj/signal/deck/odj_deck.h"
#include "oxeldj/system/odj_thread.h"

typedef struct {
    odj_relaxed<bool> preferred;
    odj_relaxed<bool> active;
    odj_relaxed<bool> locked;
    odj_relaxed<double> set_bpm;
} odj_deck_manager_sync_t;

typedef struct {
    odj_deck_t *station_1;  // left null: lookups walk the list
    odj_deck_t *station_2;
    odj_deck_t *station_ext;
    std::atomic<odj_deck_t *> decks;  // head of the list, newest first
    odj_deck_manager_sync_t sync;
    odj_relaxed<int> recent_station;  // odj_deck_station_t
    odj_relaxed<uint8_t> control_change_flags[ODJ_CONTROL_ID_COUNT];
    odj_relaxed<float> xfade_val;
    odj_relaxed<float> fade_1_val;
    odj_relaxed<float> fade_2_val;
    // The control map in front (odj_control_map_id_t), as the map listener last heard it: it names
    // the station whose BPM a preferred sync adopts.
    odj_relaxed<int> active_map;
} odj_deck_manager_t;

// Whether the manager has been started (any thread): a reader that must not start it asks first.
bool odj_deck_manager_started();

// The manager; the first call registers the deck-event handler and the map listener and starts
// the manager thread. odj_deck_manager_init does the same at start-up; once started, both only
// return the record.
odj_deck_manager_t *odj_deck_manager();
void odj_deck_manager_init();
// The deck area's start-up: registers what the pipeline's nodes read of decks (a deck's published
// head, the global sync tempo; odj_pipeline_deck_port.h). The manager's start calls it; a program
// or test that uses deck records without the manager calls it itself.
void odj_deck_register_pipeline_port();

// ---- Decks ----------------------------------------------------------------------------------------
// Builds the new deck with the application's `callbacks` and, once it is built, begins the teardown
// of the deck already at `station` (the first in list order) and puts the new one at the head of
// the list. The manager thread may step a listed deck to RUNNING before this returns: callbacks
// set on the deck afterwards could miss its load. nullptr, with the old deck left playing, when the
// new one cannot be built. UI thread.
// Given `release_resource`, the new deck owns `resource` (a DJ deck's song graph: pass
// odj_dj_deck_free_song_graph) and releases it when the manager frees the deck, once no thread
// uses it any more; without, the caller keeps the resource and it must outlive the deck. When
// nullptr is returned the caller keeps it either way.
odj_deck_t *odj_deck_manager_add_deck(odj_deck_type_t type, odj_deck_station_t station, void *resource,
                                      int window_buffer_count, odj_deck_ui_callbacks_t callbacks = {},
                                      odj_deck_resource_release_t release_resource = nullptr);
// Begins the teardown of `deck` when it is in the list.
void odj_deck_manager_remove_deck(odj_deck_t *deck);
// The newest deck at `station`, or null. The pointer is good for as long as the deck's teardown has
// not begun; to keep a deck beyond that, hold it.
odj_deck_t *odj_deck_manager_get_deck_for_station(odj_deck_station_t station);
// The same deck with a hold taken (odj_deck_let_go when done), or null.
odj_deck_t *odj_deck_manager_hold_deck_for_station(odj_deck_station_t station);

// ---- Walks ----------------------------------------------------------------------------------------
// A thread other than the manager's walks the list, or uses a deck it found there, inside a walk.
// Entering and leaving are two atomic counts (no lock, no allocation); walks may nest. The mixer
// calls a deck's edge callbacks inside one, so an unlinked deck outlives the block that used it.
int odj_deck_manager_walk_begin();
void odj_deck_manager_walk_end(int walk);
class odj_deck_walk {
public:
    odj_deck_walk() : walk_(odj_deck_manager_walk_begin()) {}
    ~odj_deck_walk() { odj_deck_manager_walk_end(walk_); }
    odj_deck_walk(const odj_deck_walk &) = delete;
    odj_deck_walk &operator=(const odj_deck_walk &) = delete;

private:
    int walk_;
};

// ---- The manager thread ------------------------------------------------------------------------------
// One step without the sleep (tests call it; one thread at a time): every deck's life-cycle step,
// the unlinking of decks that reached IDLE, and the freeing of unlinked decks nothing can use.
void odj_deck_manager_step();

// ---- Stations and events ---------------------------------------------------------------------------
odj_deck_station_t odj_deck_manager_get_station_for_map(int map);
// The map listener: remembers the map in front, and stations 1 and 2 as the recent playback station.
void odj_deck_manager_set_recent_playback_station_for_map(int map);
odj_deck_station_t odj_deck_manager_get_recent_playback_station();
// The deck-event handler: the deck ring's slots start_ind + 1 up to end_ind (modulo 24), on the
// control thread. Allocates nothing and takes no lock.
void odj_deck_manager_handle_events(int start_ind, int end_ind);
// Every deck's platter and command request steps, on the audio thread once per block (a deck made
// with an earlier generation runs that generation's control update instead). Allocates nothing and
// takes no lock.
void odj_deck_manager_control_update_cycle();
void odj_deck_manager_clear_control_flags();

// ---- Sync -------------------------------------------------------------------------------------------
// With `prefer`, adopts the BPM of the deck at the station of the map in front (the transport deck
// for the external station's maps); an empty station, or a deck without a set BPM, changes nothing.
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

// ---- Tests ------------------------------------------------------------------------------------------
// How the manager thread is started when the manager is first used (odj_thread_launch_deck_manager_
// cycle unless a test replaces it: odj_deck_test_hooks.h).
typedef int (*odj_deck_manager_launcher_t)(odj_thread_main fn, void *arg);
// What a test runs as soon as add_deck has listed a deck (odj_deck_test_hooks.h).
typedef void (*odj_deck_manager_listed_hook_t)(odj_deck_t *deck);
// Ends the manager thread, when one was launched, and waits for it to end. The manager stays
// started (only the reset below starts it anew on its next use), so nothing steps the decks until
// a test does.
void odj_deck_manager_stop_for_test();
// Ends the manager thread as above, then frees every deck, listed or unlinked, and returns the
// manager to its first state, not started and without a listed hook. No other thread may use the
// manager meanwhile.
void odj_deck_manager_reset_for_test();

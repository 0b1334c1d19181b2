// The DJ deck: one song played at station 1, station 2 or the external station. It owns a decode
// node, a varispeed node ("pitch") and a key-locked time-stretch node ("tempo"), and a real-time
// pipeline thread of its own that computes each 512-frame block one block ahead of the mixer: the
// mixer takes the finished block into the deck's edge node and posts the thread, which then
// computes the next one. The deck manager steps its life cycle every 250 ms.
//
// Threads: the manager thread runs the life cycle; the pipeline thread owns the nodes, the platter
// model and the command step once it runs; the control thread places platter and command requests
// and changes tempo; the audio thread takes the block (get_edge_data) and runs the request steps.
// The platter (odj_dj_deck_platter.h), the commands and loops (odj_dj_deck_commands.h), sync
// (odj_dj_deck_sync.h) and the control handler (odj_dj_deck_controls.h) have headers of their own.
#pragma once

#include <rubberband/rubberband-c.h>
#include <semaphore.h>

#include <atomic>
#include <cstdint>

#include "oxeldj/library/odj_library_song.h"
#include "oxeldj/signal/deck/odj_deck.h"
#include "oxeldj/signal/deck/odj_dj_deck_readout.h"
#include "oxeldj/signal/pipeline/node/audio/decode/odj_decode_discon.h"
#include "oxeldj/signal/pipeline/odj_pipeline_node.h"
#include "oxeldj/system/odj_relaxed.h"
#include "oxeldj/system/odj_thread.h"

typedef enum {
    ODJ_DECK_TSM_SOURCE_PITCH = 0,
    ODJ_DECK_TSM_SOURCE_TEMPO = 1,
} odj_dj_deck_tsm_source_t;

typedef enum {
    ODJ_DECK_TSM_TX_NONE = 0,
    ODJ_DECK_TSM_TX_TO_TEMPO = 1,
    ODJ_DECK_TSM_TX_TO_PITCH = 2,
} odj_dj_deck_tsm_tx_req_t;

// Frames per block of the deck and the mixer (a deck of an earlier generation runs that
// generation's own: odj_dj_deck_block_frames, odj_deck_generation.h).
inline constexpr int ODJ_DJ_DECK_BLOCK_FRAMES = 512;
// The motor's working range of pitch settings: every tempo and sync operation keeps the pitch in
// it (the key-locked stretcher is prepared for these rates; at or below 0 it would stand still).
inline constexpr double ODJ_DJ_DECK_PITCH_MIN = 0.25;
inline constexpr double ODJ_DJ_DECK_PITCH_MAX = 4.0;

typedef struct {
    odj_library_song_t *song;  // the deck record's own when it was given with a release
    odj_pipeline_node_t *tsm_pitch_node;
    odj_pipeline_node_t *tsm_tempo_node;
    odj_pipeline_node_t *decode_node;
    int decode_win_buf_count;  // window size in 512-frame buffers (10 for playback, 30 in the editor)
    bool slo_coder;            // scratching never switches to the varispeed source; stays false
    // Key lock allowed: the inverse of setting 401; an editor's preview deck turns it off once made.
    odj_relaxed<bool> tempo_tsm_enabled;
    odj_relaxed<odj_dj_deck_tsm_source_t> tsm_source;  // the node that delivers the block
    odj_dj_deck_tsm_tx_req_t tsm_tx_req;               // a source change for the next cycle
    sem_t start_cycle;                                 // posted by the mixer once per block
    std::atomic<bool> thread_ready;                    // the pipeline thread has finished its first block
    std::atomic<bool> exit_thread;                     // asks the pipeline thread to end
    odj_relaxed<double> set_bpm;                       // the deck's own BPM for sync
    int sync_mult_ui_counter;                          // control thread: sync multiplier steps collected

    RubberBandState stretcher;  // the time-stretch node's, owned by the deck
    // The block hand-over: the pipeline thread raises it (release) when the block is complete, the
    // mixer takes the block only when it sees it raised (acquire) and lowers it before posting, so
    // a late block is never read half written.
    std::atomic<bool> block_ready;
    // The head's song position after the last block, for the audio and UI threads.
    odj_relaxed<double> head_origin_d;
    // The pipeline thread: launched (manager thread), and ended for good (the thread's last act).
    std::atomic<bool> thread_started;
    std::atomic<bool> thread_ended;
    bool linked;          // manager thread: the deck's edge is in the mixer
    int spooldown_steps;  // manager thread: steps spent waiting for the spool-down
    // What views read of the deck (odj_dj_deck_readout.h): published by the pipeline thread.
    odj_dj_deck_readout_board_t readout;
} odj_dj_deck_state_t;

// A station's availability flag (1: no pipeline thread holds the station), or null for a station
// without a pipeline thread. A deck takes its station's flag before it starts its thread; the
// thread gives it back as it ends.
std::atomic<uint8_t> *odj_dj_deck_station_available(odj_deck_station_t station);

// The kind's constructor (through odj_new_deck): `resource` is the song (odj_library_song_t), which
// the deck reads on its threads until its record is freed: it outlives the deck, or the deck owns
// it (odj_new_deck's release); `window_buffer_count` the decode window in 512-frame buffers.
[[nodiscard]] odj_error_type_t odj_new_dj_deck(odj_deck_t *deck, void *resource, int window_buffer_count);

// The release of a song graph (odj_library_song_t) a DJ deck is given to own: frees the graph with
// odj_library_free_song_graph. Runs on the thread that frees the deck (the manager's).
void odj_dj_deck_free_song_graph(void *song);

// The DJ deck's state, or null for a deck of another kind.
odj_dj_deck_state_t *odj_dj_deck_state(odj_deck_t *deck);

// ---- Queries ---------------------------------------------------------------------------------------
bool odj_dj_deck_is_in_tempo_tsm_mode(odj_deck_t *deck);
bool odj_dj_deck_is_in_pitch_tsm_mode(odj_deck_t *deck);
bool odj_dj_deck_has_beatgrid(odj_deck_t *deck);  // the song has a performance record with a grid
bool odj_dj_deck_loop_is_enabled(odj_deck_t *deck);
bool odj_dj_deck_quantize_commands(odj_deck_t *deck);
bool odj_dj_deck_command_is_active(odj_deck_t *deck);  // always false

// ---- The pipeline thread's view of the song (pipeline thread) ---------------------------------------
// The song's length in samples (0 without a decode node).
double odj_dj_deck_song_length(odj_deck_t *deck);
// The play head: its song position (origin) and its play time since the last window reset
// (transport). 0 without a decode node.
double odj_dj_deck_head_origin(odj_deck_t *deck);
double odj_dj_deck_head_transport(odj_deck_t *deck);
// The song's BPM from its performance record, 0 when it has none.
double odj_dj_deck_song_bpm(odj_deck_t *deck);
// The song's sample rate (44100 when unknown).
double odj_dj_deck_song_sample_rate(odj_deck_t *deck);

// ---- Any thread ---------------------------------------------------------------------------------------
// The head's song position as the pipeline thread published it after its last block (0 for a
// null deck or another kind): what views and the audio thread read.
double odj_dj_deck_published_head_origin(odj_deck_t *deck);

// Hands a discontinuity request to the decode node. A RESET the deck performs itself (the node
// leaves it alone): the window starts afresh at reset_head_origin_d, and a loop the request
// enables is laid in again when the new head lies inside it.
void odj_dj_deck_request_discon(odj_deck_t *deck, odj_decode_discon_request_t *request);
// Resets the time-stretch node and sets the varispeed node's start and end to the head's play time.
void odj_dj_deck_reset_tsm_nodes(odj_deck_t *deck);

// ---- The pipeline thread ------------------------------------------------------------------------------
// One cycle: platter, source change, command, window move and decode, and the current source's block.
void odj_dj_deck_pipeline_cycle(odj_deck_t *deck);
// The thread's work between two waits: when exit_thread is set, the thread's ending (the station
// given back, thread_ended set) and false; otherwise one cycle, thread_ready and block_ready set,
// and true. The thread waits on start_cycle after each true; a stepped test calls it directly.
bool odj_dj_deck_pipeline_thread_step(odj_deck_t *deck);

// ---- Tests --------------------------------------------------------------------------------------------
// How a deck starts its station's pipeline thread (the station launchers of odj_thread.h unless a
// test replaces it: odj_deck_test_hooks.h).
typedef int (*odj_dj_deck_thread_launcher_t)(odj_deck_station_t station, odj_thread_main fn, void *arg);
// The default: the station's launcher of odj_thread.h; pthread_create's result, -1 for a station
// without a pipeline thread.
int odj_dj_deck_launch_station_thread(odj_deck_station_t station, odj_thread_main fn, void *arg);
// Every station available again (no thread may hold one).
void odj_dj_deck_reset_stations_for_test();

// The music import's engine, with no screen: one import at a time. An import scans (a folder or a
// rekordbox XML collection, on a thread), takes its options, analyses every song once on worker
// threads, stores finished songs one at a time, then the collection's playlists, and finishes. A
// helper thread starts the workers and stores the songs, so that no frame waits on a new thread
// or on the library's writes. The record below is the
// import; the add-music modal (dj_add_music_import.h) steps it once a frame and shows where it stands, and a test
// drives it alone.
//
// Threads and ownership: the UI thread owns the record and the song list, alone frees songs, and
// hands songs to worker slots and finished songs to be stored; the helper thread starts the slots'
// workers and stores. Every import thread is joinable and
// raises its `ended` flag (release) as its last act, so the UI learns that it has ended without blocking; stopping an
// import (back, cancel, a new import, the finish) raises `cancelled` and joins every thread before anything they use is
// freed. Values the threads write and the UI reads each frame are atomics.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "oxeldj/library/odj_library_db.h"
#include "oxeldj/library/odj_library_playlist.h"
#include "oxeldj/library/odj_library_song.h"
#include "oxeldj/system/odj_joinable_thread.h"

// The phase machine's states.
enum add_music_phase_t : int {
    ADD_MUSIC_PHASE_DIR_SCAN = 0,         // the folder scan runs
    ADD_MUSIC_PHASE_LIB_SCAN = 1,         // the collection scan runs
    ADD_MUSIC_PHASE_SINGLE_OPTIONS = 3,   // the single-file options are built on the first frame
    ADD_MUSIC_PHASE_BATCH_OPTIONS = 4,    // the batch options wait for "Begin Import"
    ADD_MUSIC_PHASE_SINGLE_ANALYSIS = 5,  // the one song is analysed
    ADD_MUSIC_PHASE_BATCH_ANALYSIS = 6,   // songs are analysed and stored, then playlists
    ADD_MUSIC_PHASE_CANCEL = 7,           // the user cancelled
    ADD_MUSIC_PHASE_FAILED = 8,           // the import cannot go on; the modal stays until left
    ADD_MUSIC_PHASE_FINISH = 9,           // the import ends on this frame
    ADD_MUSIC_PHASE_FINISHED = 10,
};

// Sub-steps of the batch analysis phase.
enum add_music_analysis_step_t : int {
    ADD_MUSIC_STEP_LIST = 3,       // the song list thread sorts the scanned songs
    ADD_MUSIC_STEP_SONGS = 4,      // songs are analysed and stored
    ADD_MUSIC_STEP_PLAYLISTS = 5,  // playlists are stored
    ADD_MUSIC_STEP_DONE = 6,
};

// Why a single-file import cannot go on.
enum add_music_failure_t : int {
    ADD_MUSIC_FAILURE_NONE = 0,
    ADD_MUSIC_FAILURE_MISSING = 3,     // the file is missing
    ADD_MUSIC_FAILURE_UNREADABLE = 4,  // it cannot be opened or read
};

// Option values (their labels and cycles are the options screens').
enum add_music_existing_option_t : int {
    ADD_MUSIC_EXISTING_OVERWRITE = 0,
    ADD_MUSIC_EXISTING_CREATE_NEW = 3,
    ADD_MUSIC_EXISTING_MERGE = 5,
    ADD_MUSIC_EXISTING_SKIP = 6,
};
enum add_music_playlist_option_t : int {
    ADD_MUSIC_PLAYLIST_UPDATE_EXISTING = 0,
    ADD_MUSIC_PLAYLIST_SKIP_EXISTING = 1,
    ADD_MUSIC_PLAYLIST_CREATE_NEW = 3,
};
enum add_music_source_t : int {
    ADD_MUSIC_SOURCE_FILE = 0,     // the collection (cue points: "XML") or the file's tags
    ADD_MUSIC_SOURCE_LIBRARY = 1,  // what the library holds
    ADD_MUSIC_SOURCE_ID3 = 2,
    ADD_MUSIC_SOURCE_ANALYZE = 4,  // not available
    ADD_MUSIC_SOURCE_MERGE = 5,    // cue points of both
};

// Songs the import takes at most, and songs of the scanned list it looks at.
inline constexpr int ADD_MUSIC_MAX_IMPORT = 15000;
inline constexpr int ADD_MUSIC_MAX_SCANNED = 20000;
// Space reserved for one imported song.
inline constexpr int64_t ADD_MUSIC_BYTES_PER_SONG = 200000;
inline constexpr int ADD_MUSIC_WORKER_COUNT = 5;

// One analysis worker slot.
enum add_music_slot_state_t : int {
    ADD_MUSIC_SLOT_FREE = 0,
    ADD_MUSIC_SLOT_BUSY = 1,
    ADD_MUSIC_SLOT_NO_MORE_WORK = 2,
};
struct add_music_worker_t {
    odj_joinable_thread_t thread;
    // Written by the UI thread when it starts the worker; the worker lowers it to FREE (release)
    // once it has closed its makers and let go of its song.
    std::atomic<int> busy{ADD_MUSIC_SLOT_FREE};
    odj_library_song_t *song = nullptr;  // written by the UI thread only
    struct dj_import_t *import = nullptr;
    // Raised (release) by the UI thread once it has handed `song` over; the helper thread lowers
    // it and starts the worker.
    std::atomic<bool> to_start{false};
};

// The hand-over of one finished song between the UI thread and the helper thread.
enum add_music_store_state_t : int {
    ADD_MUSIC_STORE_IDLE = 0,       // no song handed over
    ADD_MUSIC_STORE_REQUESTED = 1,  // the UI thread handed `store_song` over
    ADD_MUSIC_STORE_STORED = 2,     // stored whole: rows, link, cue points and waveform files
    ADD_MUSIC_STORE_FAILED = 3,     // not stored at all, its waveform work files removed
    ADD_MUSIC_STORE_STOP = 4,       // the helper thread ends
};

struct dj_import_t {
    char path[1024] = {};       // the file, folder or XML file to import (as the system names it)
    char scan_root[1024] = {};  // a collection's folder of audio files
    // Where the import takes files from, resolved: the console's storage and the drives mounted when
    // it began (the UI thread sets them before any thread starts); none set: the storage only.
    std::vector<std::string> music_roots;
    odj_library_import_type_t import_type = ODJ_LIBRARY_IMPORT_TYPE_UNKNOWN;

    // Written by the UI thread, and by the collection scan when the file is not a collection.
    std::atomic<int> phase{ADD_MUSIC_PHASE_FINISHED};
    // Written by the UI thread and by the song list thread (LIST -> SONGS, release).
    std::atomic<int> analysis_step{0};
    int64_t needed_bytes = 0;

    // Raised by the scan threads, read by the UI thread every frame.
    std::atomic<int> error_count{0};
    std::atomic<int> existing_count{0};
    std::atomic<int> song_count{0};
    std::atomic<int> track_total{0};
    std::atomic<int> playlist_count{0};
    std::atomic<int> playlist_announced{0};
    std::atomic<int> cuepoint_count{0};
    std::atomic<bool> not_a_collection{false};

    std::atomic<int> import_count{0};  // the options screen, then the song list thread
    int playlist_progress = 0;
    std::atomic<int> stored_count{0};    // the song list thread resets it, then the UI thread
    int failed_count = 0;                // songs that could not be stored (UI thread)
    std::atomic<bool> cancelled{false};  // written by the UI thread; threads stop at their next check
    add_music_failure_t failure = ADD_MUSIC_FAILURE_NONE;

    // The scanned songs, newest first (next, prev of the song graph). A scan thread builds the list;
    // the UI thread takes it over once the thread has ended.
    odj_library_song_t *song_head = nullptr;
    odj_library_song_t *next_to_start = nullptr;
    odj_library_song_t *song = nullptr;  // the single-file import's song

    // The library songs that a collection's tracks matched, by the id the scan gave each track's
    // song: a playlist row names the song its track became or matched. The collection scan fills
    // it; the UI thread reads it once the scan has ended.
    std::unordered_map<std::string, std::string> matched_songs;
    // A collection's playlists, rows naming songs by their new entity ids.
    odj_library_playlist_t *playlist_head = nullptr;
    odj_library_playlist_t *playlist_cursor = nullptr;
    odj_library_playlist_t *playlist_tail = nullptr;

    int existing_option = ADD_MUSIC_EXISTING_SKIP;
    int playlist_option = ADD_MUSIC_PLAYLIST_SKIP_EXISTING;
    int skip_errors = 1;
    int cuepoint_source = ADD_MUSIC_SOURCE_LIBRARY;
    int bpm_source = ADD_MUSIC_SOURCE_FILE;
    int key_source = ADD_MUSIC_SOURCE_FILE;

    int in_flight = 0;  // UI thread: songs handed to a worker and not yet taken off the list

    // The helper thread stores one song at a time. The UI thread sets `store_song`, then raises
    // `store_state` to REQUESTED (release); the helper stores the song and moves the state to
    // STORED or FAILED (release) as its last use of it; the UI thread then takes the song off the
    // list and frees it, and sets IDLE. STOP (the import stops) ends the helper.
    std::atomic<int> store_state{ADD_MUSIC_STORE_IDLE};
    odj_library_song_t *store_song = nullptr;
    // The UI thread counts it up (release, with a notify) after each hand-over; the helper waits
    // on it when it has nothing to do.
    std::atomic<unsigned> helper_wake{0};
    // The count of `helper_wake` the helper had seen when it last went idle (release): everything
    // handed over before it has been started or stored, and the workers' threads are the UI
    // thread's to join until the next hand-over.
    std::atomic<unsigned> helper_idle_at{0};
    odj_joinable_thread_t helper_thread;
    add_music_worker_t workers[ADD_MUSIC_WORKER_COUNT];
    int worker_count = 0;  // slots in use: 5 for a batch, 1 for a single file
    odj_joinable_thread_t scan_thread;
    odj_joinable_thread_t list_thread;
    odj_joinable_thread_t teardown_threads[2];
    bool active = false;  // the phase machine runs only while set

    // Raised by the collection scan once its tracks are read and its playlists are being read.
    std::atomic<bool> reading_playlists{false};
};

// ---- The record: its threads and lists (dj_import_record.cpp) -------------------------------------
// Raises `cancelled`, and joins the import's threads.
void add_music_stop_threads(dj_import_t *import);
// Frees the song list and the playlists on the two teardown threads (after the other threads
// have stopped).
void add_music_teardown(dj_import_t *import);
// The cancel "X" of the scan, analysis and playlist screens: `cancelled` and the cancel phase.
void add_music_request_cancel(dj_import_t *import);
// needed_bytes for `songs` songs.
void update_import_space(dj_import_t *import, int songs);
// import_count and needed_bytes from the counts and options.
void add_music_compute_import_count(dj_import_t *import);
// Stops an import's threads and frees every song and playlist it still holds; the record itself
// is its owner's to delete.
void dj_import_release(dj_import_t *import);
// A record made on its own (tests, benchmarks and fuzzers drive the engine without a screen).
struct dj_import_deleter {
    void operator()(dj_import_t *import) const {
        dj_import_release(import);
        delete import;
    }
};
using dj_import_ptr = std::unique_ptr<dj_import_t, dj_import_deleter>;
// Frees a list of song graphs linked by `next`.
void add_music_free_song_list(odj_library_song_t *head);
// Links `song` at the head of the import's song list.
void add_music_push_song(dj_import_t *import, odj_library_song_t *song);
// Takes `song` out of the import's list (moving song_head and next_to_start past it).
void add_music_unlink_song(dj_import_t *import, odj_library_song_t *song);
// Whether the import takes `song` by its options: not when it has an error and errors are skipped,
// nor when it matches an existing song and existing songs are skipped. (The caps on the number of
// songs are the caller's.)
bool add_music_keeps_song(const dj_import_t *import, const odj_library_song_t *song);

// ---- The scans (dj_import_folder_scan.cpp, dj_import_rb_xml.cpp) ----------------------------------
// Start the folder's or the collection's scan on its thread; a thread that cannot start leaves a
// scan that has ended at once, having found nothing.
void dj_import_start_folder_scan(dj_import_t *import);
void dj_import_start_collection_scan(dj_import_t *import);
// Whether the scan thread has ended; once it has, everything it wrote is seen.
bool dj_import_scan_ended(const dj_import_t *import);
// Joins the ended scan thread.
void dj_import_end_scan(dj_import_t *import);
// The scan threads' bodies; a test runs one on its own thread.
void add_music_audio_dir_scan(dj_import_t *import);
void add_music_rb_xml_scan(dj_import_t *import);
// Tests: called by the folder scan after each pattern's walk (null: none).
using add_music_scan_pattern_hook_t = void (*)(dj_import_t *import, const char *pattern);
void add_music_set_scan_pattern_hook_for_test(add_music_scan_pattern_hook_t hook);

// ---- Analysis and storing (dj_import_analysis.cpp) -------------------------------------------------
// Makes the single file's song anew and probes it: its stream, its tags and whether the library
// has it. NONE, or why the import cannot go on.
add_music_failure_t dj_import_probe_single_file(dj_import_t *import);
// The song list thread's body (the batch analysis starts it); a test may run it on its own thread.
void add_music_build_song_list(dj_import_t *import);
// Starts the batch analysis: five worker slots, the waveform folders, the helper thread and the
// song list thread (the list is built here when the thread cannot start).
void dj_import_start_batch_analysis(dj_import_t *import);
// Wakes the helper thread for what the UI thread has handed over (or for its stop).
void dj_import_wake_helper(dj_import_t *import);
// Ends the helper thread, letting it finish the song it is storing (the import stops, or a new
// batch begins).
void dj_import_stop_helper_thread(dj_import_t *import);
// Starts the single file's analysis on one worker.
void dj_import_start_single_analysis(dj_import_t *import);
// Whether songs are still to start or in flight.
bool dj_import_songs_left(const dj_import_t *import);
// Gives every free worker slot the next song to analyse (its worker started by the helper thread,
// or here when that thread is not running), or tells it there is no more work.
void dj_import_fill_slots(dj_import_t *import);
// Songs a step looks at from the list's head: the songs in flight are always among them.
inline constexpr int DJ_IMPORT_EXAMINED_PER_STEP = 11;
// The first finished song no worker holds among those a step looks at, or null.
odj_library_song_t *dj_import_finished_song(const dj_import_t *import);
// Whether a finished song can be handed over to be stored: none is being stored.
bool dj_import_can_store(const dj_import_t *import);
// Hands a song dj_import_finished_song gave over to be stored (its records, its waveform files),
// once dj_import_can_store: to the helper thread, or stored here when that thread is not running.
void dj_import_store_song(dj_import_t *import, odj_library_song_t *song);
// The song whose storing has ended, counted as stored or as failed and taken off the list; null
// while none has. The caller frees it (once its row is gone).
odj_library_song_t *dj_import_take_stored_song(dj_import_t *import);
// Every song is done with: the slots are told there is no more work, and the playlists come next.
void dj_import_end_songs(dj_import_t *import);
// Stores the next playlist; false, with the step DONE, when none is left.
bool dj_import_store_next_playlist(dj_import_t *import);
// Stores the single file's finished song (unless cancelled) and frees it, the phase then FINISH;
// false while the song is still being analysed.
bool dj_import_finish_single(dj_import_t *import);

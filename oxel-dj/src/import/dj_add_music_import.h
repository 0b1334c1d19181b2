// The music importer: one import at a time, shown as a modal on the library browser. An import
// scans (a folder or a rekordbox XML collection, on a thread), shows its options, analyses every
// song once on worker threads, stores finished songs one per frame on the UI thread, then the
// collection's playlists, and finishes. The record below is the import; the modal's draw step is
// its phase machine.
//
// Threads and ownership: the UI thread owns the record and alone stores, links and frees songs
// and starts threads. Every import thread is joinable and raises its `ended` flag (release) as its
// last act, so the UI learns that it has ended without blocking; stopping an import (back, cancel,
// a new import, the finish) raises `cancelled` and joins every thread before anything they use is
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
#include "oxeldj/ui/toolkit/odj_view.h"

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
    struct add_music_import_t *import = nullptr;
};

// The views of the current screen; each screen sets the ones it has and clears the rest (the
// modal's menu owns them).
struct add_music_screen_t {
    odj_view_t *progress_view = nullptr;
    odj_view_t *title_item = nullptr;      // "Scanning", "Parsing XML"
    odj_view_t *count_label = nullptr;     // the large count
    odj_view_t *stored_label = nullptr;    // songs stored (analysis screen)
    odj_view_t *new_item = nullptr;        // "New"
    odj_view_t *updates_item = nullptr;    // "Updates"
    odj_view_t *errors_item = nullptr;     // "Errors"
    odj_view_t *cancel_item = nullptr;     // the large "X"
    odj_view_t *import_label = nullptr;    // "IMPORT:" or "UPDATE:"
    odj_view_t *begin_item = nullptr;      // "Begin Import"
    odj_view_t *no_space_label = nullptr;  // "NOT ENOUGH SPACE FOR IMPORT"
    odj_view_t *space_item = nullptr;      // "Available:... / Needed:..."
    odj_view_t *errors_option = nullptr;
    odj_view_t *existing_option = nullptr;
    odj_view_t *playlists_option = nullptr;
    odj_view_t *cuepoint_option = nullptr;
    odj_view_t *bpm_option = nullptr;
    odj_view_t *key_option = nullptr;
    odj_view_t *ticker_view = nullptr;  // single-file analysis
};

struct add_music_import_t {
    char path[1024] = {};       // the file, folder or XML file to import (as the system names it)
    char scan_root[1024] = {};  // a collection's folder of audio files
    // Where the import takes files from, resolved: the console's storage and the drives mounted when
    // it began (the UI thread sets them before any thread starts); none set: the storage only.
    std::vector<std::string> music_roots;
    odj_view_t *modal_view = nullptr;
    odj_view_t *menu_view = nullptr;
    odj_view_t *header_view = nullptr;
    add_music_screen_t screen;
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

    int in_flight = 0;  // UI thread
    add_music_worker_t workers[ADD_MUSIC_WORKER_COUNT];
    int worker_count = 0;  // slots in use: 5 for a batch, 1 for a single file
    odj_joinable_thread_t scan_thread;
    odj_joinable_thread_t list_thread;
    odj_joinable_thread_t teardown_threads[2];
    bool active = false;  // the phase machine runs only while set

    // Raised by the collection scan once its tracks are read and its playlists are being read.
    std::atomic<bool> reading_playlists{false};

    // The analysis screen (UI thread only). The song rows are made once the list thread has handed
    // the list over.
    bool analysis_rows_made = false;
    // The number the screen's counter (screen.stored_label) shows, and where it stands.
    int analysis_shown_count = -1;
    odj_point_t analysis_counter_at{};
    bool analysis_counter_centred = false;
};

// ---- The import and its modal (dj_add_music_import.cpp) -------------------------------------------
// The current import (the process-wide import_modal_state), null before the first.
add_music_import_t *add_music_current_import();
// A new import of `path` (and, for a collection, its folder of audio files `scan_root`, may be null)
// with its modal, started by type; the previous import is stopped and released first. Returns the
// modal for the caller to push onto the library browser, or null when it cannot be made.
odj_view_t *new_add_music_import(odj_library_import_type_t type, const char *path, const char *scan_root);
// One frame of the phase machine (the modal's draw step runs it while `active`).
void add_music_step_phase(add_music_import_t *import);
// Stops and releases the current import (tests, and the application's end).
void add_music_release_import();

// ---- The import record: its threads and lists (dj_import_record.cpp) -----------------------------
// Raises `cancelled`, and joins the import's threads.
void add_music_stop_threads(add_music_import_t *import);
// Frees the song list and the playlists on the two teardown threads (after the other threads
// have stopped).
void add_music_teardown(add_music_import_t *import);
// The cancel "X" of the scan, analysis and playlist screens: `cancelled` and the cancel phase.
void add_music_request_cancel(add_music_import_t *import);
// needed_bytes for `songs` songs.
void update_import_space(add_music_import_t *import, int songs);
// Stops an import's threads and frees it with every song and playlist it still holds (an import
// that is not the current one: tests, benchmarks and fuzzers make their own).
void add_music_free_import(add_music_import_t *import);
struct add_music_import_deleter {
    void operator()(add_music_import_t *import) const { add_music_free_import(import); }
};
using add_music_import_ptr = std::unique_ptr<add_music_import_t, add_music_import_deleter>;
// Frees a list of song graphs linked by `next`.
void add_music_free_song_list(odj_library_song_t *head);
// Links `song` at the head of the import's song list.
void add_music_push_song(add_music_import_t *import, odj_library_song_t *song);
// Takes `song` out of the import's list (moving song_head and next_to_start past it).
void add_music_unlink_song(add_music_import_t *import, odj_library_song_t *song);
// Whether the import takes `song` by its options: not when it has an error and errors are skipped,
// nor when it matches an existing song and existing songs are skipped. (The caps on the number of
// songs are the caller's.)
bool add_music_keeps_song(const add_music_import_t *import, const odj_library_song_t *song);

// ---- The scans (dj_import_folder_scan.cpp, dj_import_scan_screen.cpp, dj_import_rb_xml.cpp) ------
void add_music_start_audio_dir_scan_ui(add_music_import_t *import);
void add_music_update_audio_dir_scan_ui(add_music_import_t *import);
void add_music_start_lib_file_scan_ui(add_music_import_t *import);
void add_music_update_lib_file_scan_ui(add_music_import_t *import);
// The scan threads' bodies (the screens start them); a test runs one on its own thread.
void add_music_audio_dir_scan(add_music_import_t *import);
// Tests: called by the folder scan after each pattern's walk (null: none).
using add_music_scan_pattern_hook_t = void (*)(add_music_import_t *import, const char *pattern);
void add_music_set_scan_pattern_hook_for_test(add_music_scan_pattern_hook_t hook);
void add_music_rb_xml_scan(add_music_import_t *import);

// ---- The options screens (dj_import_options.cpp) -------------------------------------------------
void add_music_build_batch_options_ui(add_music_import_t *import);
void add_music_build_single_file_options_ui(add_music_import_t *import);
// import_count and needed_bytes from the counts and options.
void add_music_compute_import_count(add_music_import_t *import);
void add_music_show_import_error(add_music_import_t *import, int code);
void add_music_build_free_space_error_ui(add_music_import_t *import);
// Tests: the free bytes the batch options see (negative: the music partition's own).
void add_music_set_free_space_for_test(int64_t bytes);
// Tests: "Begin Import" calls `start` instead of starting the analysis (null: the analysis again).
void add_music_set_begin_import_for_test(void (*start)(add_music_import_t *import));

// ---- Analysis and storing (dj_import_analysis.cpp) -----------------------------------------------
void add_music_start_batch_analyze_ui(add_music_import_t *import);
void add_music_update_batch_analyze_ui(add_music_import_t *import);
void add_music_start_single_file_analyze_ui(add_music_import_t *import);
void add_music_update_single_file_analyze_ui(add_music_import_t *import);
// The song list thread's body (the analysis screen starts it); a test may run it on its own thread.
void add_music_build_song_list(add_music_import_t *import);

// The library manager's music import without its screen: a phase machine (scan, merge, analysis,
// summary, commit) stepped once a frame on the UI thread, with the heavy work on threads the steps
// start. Whatever shows the import is told through an import_screen_t at the points the steps
// reach; stepped without one, the import runs the same with nothing shown.
//
// Threads and ownership: the UI thread owns the record. A scan, merge or commit thread writes the
// phase once, as its last act, and only in a phase whose next move is that thread's (the UI thread
// writes the phase that waits for a thread before it starts it, so a fast thread's end is never
// overwritten). Every thread is joinable: a new import joins the old one's threads before it frees
// anything they use. Values a thread writes and the UI reads each frame are atomics.
#pragma once

#include <atomic>
#include <memory>
#include <vector>

#include "oxeldj/library/odj_library_db.h"
#include "oxeldj/library/odj_library_song.h"
#include "oxeldj/system/odj_joinable_thread.h"

typedef enum {
    IMPORT_MODAL_STATE_DB_INIT_STANDUP = 0,
    IMPORT_MODAL_STATE_DB_INIT_PROCESSING = 1,
    IMPORT_MODAL_STATE_DB_INIT_PROCESSING_DONE = 2,
    IMPORT_MODAL_STATE_DB_INIT_MERGING = 3,
    IMPORT_MODAL_STATE_DB_INIT_SUCCESS = 4,
    IMPORT_MODAL_STATE_DB_INIT_ERROR = 5,
    IMPORT_MODAL_STATE_DB_INIT_TEARDOWN = 6,
    IMPORT_MODAL_STATE_ANALYZE_STANDUP = 7,
    IMPORT_MODAL_STATE_ANALYZE_PROCESSING = 8,
    IMPORT_MODAL_STATE_ANALYZE_SUCCESS = 9,
    IMPORT_MODAL_STATE_ANALYZE_ERROR = 10,
    IMPORT_MODAL_STATE_ANALYZE_TEARDOWN = 11,
    IMPORT_MODAL_STATE_POST_STANDUP = 12,
    IMPORT_MODAL_STATE_POST_OPTIONS = 13,
    IMPORT_MODAL_STATE_POST_PROCESSING = 14,
    IMPORT_MODAL_STATE_POST_SUCCESS = 15,
    IMPORT_MODAL_STATE_POST_ERROR = 16,
    IMPORT_MODAL_STATE_POST_TEARDOWN = 17,
    IMPORT_MODAL_STATE_DONE = 18,
    IMPORT_MODAL_STATE_IDLE = 19,
} import_modal_phase_t;

// Analysis workers that run at once.
inline constexpr int IMPORT_MAX_WORKERS = 5;

// What an import shows, told by the steps on the UI thread. Each does nothing unless a screen
// shows it.
class import_screen_t {
public:
    virtual ~import_screen_t() = default;
    // The scan's page: a waiting bar and "Found" with no songs yet.
    virtual void show_scan() {}
    // The page's status row counts `songs`.
    virtual void show_count(int /*songs*/) {}
    // The scan has ended: the status row says "Checking for Updates" while the merge runs.
    virtual void show_checking() {}
    // A stage's page taken down.
    virtual void clear_page() {}
    // The analysis page: the way back gone, a bar and a divider; then the songs' rows, once the
    // staging database has opened.
    virtual void show_analysis() {}
    virtual void show_analysis_songs(const std::vector<odj_library_song_graph_ptr> & /*songs*/) {}
    // A running song's row drawn anew; a finished song's row gone; the bar's share of finished songs.
    virtual void show_song_running(const odj_library_song_t * /*song*/) {}
    virtual void show_song_done(const odj_library_song_t * /*song*/) {}
    virtual void show_analysed(float /*share*/) {}
    // The summary: the way back gone and the "Import" button with the songs found; then, when the
    // library could be read, the details.
    virtual void show_summary(int /*songs*/) {}
    virtual void show_details(int /*added*/, int /*updated*/, int /*errors*/) {}
    // The commit's page: a waiting bar and "Processing" `songs`.
    virtual void show_commit(int /*songs*/) {}
    // The library database did not open again after the import.
    virtual void library_lost() {}
    // The import is over: the screen goes.
    virtual void close() {}
};

struct import_engine_t {
    char path[1024] = {};  // the file or folder chosen in the browser (as the system names it)
    odj_library_import_type_t type = ODJ_LIBRARY_IMPORT_TYPE_UNKNOWN;
    std::atomic<int> phase{IMPORT_MODAL_STATE_DB_INIT_STANDUP};
    // Written by the scan and merge threads, shown by the UI thread.
    std::atomic<int> song_tally{0};
    std::atomic<int> error_tally{0};
    int update_tally = 0;
    std::atomic<int> merge_tally{0};
    // The staging songs, loaded by the merge; the UI thread's once the merge has ended. An entry
    // may be empty (a song that could not be loaded).
    std::vector<odj_library_song_graph_ptr> song_dtos;
    int dto_count = 0;
    int active_dto_count = 0;
    int dto_index = 0;
    // The scan, merge or commit thread (one at a time), and one analysis worker per song.
    odj_joinable_thread_t thread;
    std::unique_ptr<odj_joinable_thread_t[]> workers;

    import_engine_t() = default;
    import_engine_t(const import_engine_t &) = delete;
    import_engine_t &operator=(const import_engine_t &) = delete;
    // Joins every thread before the songs go.
    ~import_engine_t();
};

// ---- Thread starts ---------------------------------------------------------------------------------
// Every thread of the import is started through the runner, so that a test can script what a thread
// does and when it ends. The default runner starts `body(arg)` on `thread`; false when it could not.
using import_thread_body_t = void (*)(void *arg);
using import_thread_runner_t = bool (*)(odj_joinable_thread_t *thread, import_thread_body_t body, void *arg);
bool import_start_thread(odj_joinable_thread_t *thread, import_thread_body_t body, void *arg);
// Tests: a runner of their own (null: the default again), kept in the program's state record.
void import_set_thread_runner_for_test(import_thread_runner_t runner);

// ---- The phase machine (lib_import_engine.cpp) -----------------------------------------------------
// One step of the phase machine, shown on `screen` (none: nothing shown). UI thread.
void import_engine_step(import_engine_t *engine, import_screen_t *screen);
// The summary's "Import": starts the commit, once (later presses do nothing). UI thread.
void import_engine_commit(import_engine_t *engine);

// ---- Scan and merge (lib_import_scan.cpp) ----------------------------------------------------------
// Thread bodies; their argument is the import record. Each writes the phase as its last act.
void _audio_dir_scan_thread_main(void *engine);
void _audio_file_scan_thread_main(void *engine);
void _library_file_scan_thread_main(void *engine);
void _library_dir_scan_thread_main(void *engine);
void _library_merge_thread_main(void *engine);
// Probes `path` and stores one song graph into the staging database, counting it.
void _handle_filename_match(const char *path, import_engine_t *engine);
// The folder scan's file patterns, in order.
inline constexpr const char *IMPORT_FILE_PATTERNS[] = {".mp3", ".MP3",  ".wav",  ".WAV", ".m4a",
                                                       ".M4A", ".flac", ".FLAC", ".aif", ".AIF"};

// ---- Analysis and commit (lib_import_analysis.cpp) -------------------------------------------------
// The analysis steps of the phase machine.
void add_music_import_analyze_standup(import_engine_t *engine, import_screen_t *screen);
void add_music_import_analyze_processing(import_engine_t *engine, import_screen_t *screen);
void add_music_import_analyze_success(import_engine_t *engine);
void add_music_import_analyze_error(import_engine_t *engine);
void add_music_import_analyze_teardown(import_engine_t *engine, import_screen_t *screen);
// One worker; its argument is the song record.
void _file_import_thread_main(void *song);
// The commit; its argument is the import record.
void _db_commit_thread_main(void *engine);

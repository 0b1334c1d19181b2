// The library manager's music import: one modal that walks a phase machine (scan, merge, analysis,
// summary, commit). The modal's draw runs one step of the machine a frame on the UI thread; the
// heavy work runs on threads the steps start.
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
#include "oxeldj/ui/screen/odj_file_browser_view.h"
#include "oxeldj/ui/toolkit/odj_view.h"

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

struct import_modal_state_t {
    char path[1024] = {};  // the file or folder chosen in the browser (as the system names it)
    odj_view_t *modal_view = nullptr;
    odj_view_t *menu_view = nullptr;    // the page of each phase
    odj_view_t *header_view = nullptr;  // "Scanning", the path below
    odj_view_t *progress_bar = nullptr;
    odj_view_t *status_item = nullptr;
    odj_library_import_type_t type = ODJ_LIBRARY_IMPORT_TYPE_UNKNOWN;
    std::atomic<int> phase{IMPORT_MODAL_STATE_DB_INIT_STANDUP};
    bool should_update = true;
    float progress = 0;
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

    import_modal_state_t() = default;
    import_modal_state_t(const import_modal_state_t &) = delete;
    import_modal_state_t &operator=(const import_modal_state_t &) = delete;
    // Joins every thread before the songs go.
    ~import_modal_state_t();
};

// The current import (import_modal_state), null before the first.
extern import_modal_state_t *import_modal_state;

// ---- Thread starts ---------------------------------------------------------------------------------
// Every thread of the import is started through the runner, so that a test can script what a thread
// does and when it ends. The default runner starts `body(arg)` on `thread`; false when it could not.
using import_thread_body_t = void (*)(void *arg);
using import_thread_runner_t = bool (*)(odj_joinable_thread_t *thread, import_thread_body_t body, void *arg);
bool import_start_thread(odj_joinable_thread_t *thread, import_thread_body_t body, void *arg);
// Tests: a runner of their own (null: the default again).
void import_set_thread_runner_for_test(import_thread_runner_t runner);

// ---- The modal and its phase machine (lib_import_modal.cpp) ----------------------------------------
// The add-music browser over /media/internal/music (made when missing), its choice going to
// _add_music_handle_browser_exit; null when it cannot be made.
odj_view_t *new_add_music_browser();
void _add_music_handle_browser_exit(odj_view_t *browser, odj_file_browser_exit_context_t *context);
// A new import of `path` with its modal (the previous import's threads joined and its record freed
// first); returns the modal for the caller to push, null when it cannot be made.
odj_view_t *new_add_music_import(odj_library_import_type_t type, const char *path);
void _import_draw(odj_view_t *view, odj_view_clip_t *clip);
// One step of the phase machine.
void _import_update(import_modal_state_t *state);
void _handle_import_cancel(odj_view_t *header);
// Empties the modal's menu and forgets the page's bar and status item.
void import_clear_page(import_modal_state_t *state);
// Hides the header's glyph from here to the end of the import, also when the list empties (a menu
// with a back row and no items selects the back row, which would show the glyph again).
void import_hide_back(import_modal_state_t *state);
// Frees the current import, joining its threads (tests, and the application's end).
void import_release_for_test();

// ---- Scan and merge (lib_import_scan.cpp) ----------------------------------------------------------
// Thread bodies; their argument is the import record. Each writes the phase as its last act.
void _audio_dir_scan_thread_main(void *state);
void _audio_file_scan_thread_main(void *state);
void _library_file_scan_thread_main(void *state);
void _library_dir_scan_thread_main(void *state);
void _library_merge_thread_main(void *state);
// Probes `path` and stores one song graph into the staging database, counting it.
void _handle_filename_match(const char *path, import_modal_state_t *state);
// The folder scan's file patterns, in order.
inline constexpr const char *IMPORT_FILE_PATTERNS[] = {".mp3", ".MP3",  ".wav",  ".WAV", ".m4a",
                                                       ".M4A", ".flac", ".FLAC", ".aif", ".AIF"};

// ---- Analysis and commit (lib_import_analysis.cpp) -------------------------------------------------
void add_music_import_analyze_standup(import_modal_state_t *state);
void add_music_import_analyze_processing(import_modal_state_t *state);
void add_music_import_analyze_success(import_modal_state_t *state);
void add_music_import_analyze_error(import_modal_state_t *state);
void add_music_import_analyze_teardown(import_modal_state_t *state);
// One worker; its argument is the song record.
void _file_import_thread_main(void *song);
// The commit; its argument is the import record.
void _db_commit_thread_main(void *state);

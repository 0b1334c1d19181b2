// The add-music modal: the screens of the current import (the scan's counts, the options, the
// analysis's progress), shown on the library browser. The modal's draw step is the import's phase
// machine: each frame it steps the engine (dj_import.h) and shows where it stands; the screens
// show progress and ask the options, and never run the work themselves. UI thread only.
#pragma once

#include <cstdint>
#include <memory>

#include "import/dj_import.h"
#include "oxeldj/ui/toolkit/odj_view.h"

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

// The import as the modal has it: the engine's record and the views of its screens.
struct add_music_import_t : dj_import_t {
    odj_view_t *modal_view = nullptr;
    odj_view_t *menu_view = nullptr;
    odj_view_t *header_view = nullptr;
    add_music_screen_t screen;

    // The analysis screen (UI thread only). The song rows are made once the list thread has handed
    // the list over.
    bool analysis_rows_made = false;
    // The number the screen's counter (screen.stored_label) shows, and where it stands.
    int analysis_shown_count = -1;
    odj_point_t analysis_counter_at{};
    bool analysis_counter_centred = false;
};

// Stops the import's threads and frees it with every song and playlist it still holds (an import
// that is not the current one: tests and benchmarks make their own).
inline void add_music_free_import(add_music_import_t *import) {
    if (!import) return;
    dj_import_release(import);
    delete import;
}
struct add_music_import_deleter {
    void operator()(add_music_import_t *import) const { add_music_free_import(import); }
};
using add_music_import_ptr = std::unique_ptr<add_music_import_t, add_music_import_deleter>;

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

// ---- The scans and their screens (dj_add_music_scan_screen.cpp) ------------------------------
void add_music_start_audio_dir_scan_ui(add_music_import_t *import);
void add_music_update_audio_dir_scan_ui(add_music_import_t *import);
void add_music_start_lib_file_scan_ui(add_music_import_t *import);
void add_music_update_lib_file_scan_ui(add_music_import_t *import);

// ---- The options screens (dj_add_music_options_screen.cpp) --------------------------------------
void add_music_build_batch_options_ui(add_music_import_t *import);
void add_music_build_single_file_options_ui(add_music_import_t *import);
void add_music_show_import_error(add_music_import_t *import, int code);
void add_music_build_free_space_error_ui(add_music_import_t *import);
// Tests: the free bytes the batch options see (negative: the music partition's own).
void add_music_set_free_space_for_test(int64_t bytes);
// Tests: "Begin Import" calls `start` instead of starting the analysis (null: the analysis again).
void add_music_set_begin_import_for_test(void (*start)(add_music_import_t *import));

// ---- The analysis screens (dj_add_music_analysis_screen.cpp) -------------------------------------
void add_music_start_batch_analyze_ui(add_music_import_t *import);
void add_music_update_batch_analyze_ui(add_music_import_t *import);
void add_music_start_single_file_analyze_ui(add_music_import_t *import);
void add_music_update_single_file_analyze_ui(add_music_import_t *import);

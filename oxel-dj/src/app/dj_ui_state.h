// The DJ application's state in one record: the UI state of the screens (made at start-up), the
// song editor's and the importer's records, the collection import's choices and the test hooks.
// Each field says which thread writes it; the UI thread is the one that runs the frames. The deck
// manager's thread writes a station's `deck` and `ui_loading` only through the load and unload
// callbacks, which hand their work to the UI thread.
#pragma once

#include <atomic>
#include <cstdint>

#include "editors/dj_song_edit_state.h"
#include "import/dj_add_music_menu.h"
#include "oxeldj/controls/odj_control_map.h"
#include "oxeldj/library/odj_library_song.h"
#include "oxeldj/signal/deck/odj_deck.h"
#include "oxeldj/ui/toolkit/odj_view.h"
#include "playback/dj_playback_test_hooks.h"

struct add_music_import_t;
struct dj_import_t;

// One of the playback screen's three stations.
struct dj_station_t {
    odj_deck_station_t station;        // 1, 2 or 3 (the external station)
    odj_view_t *station_view;          // the station's strip
    odj_deck_t *deck;                  // the deck at the station (held while here), null when none
    bool ui_loading;                   // the deck's views are being built: the strip draws nothing
    odj_control_map_id_t current_map;  // the station's page map, or its empty map
    odj_control_map_id_t saved_map;    // the page to return to after a momentary EQ
};

struct dj_ui_state_t {
    odj_control_map_id_t active_map;  // the playback screen's active control map
    dj_station_t station_1;
    dj_station_t station_2;
    dj_station_t station_ext;
    odj_view_t *menu_stack;     // the library browser
    odj_view_t *playback_view;  // the playback screen
    odj_view_t *bpm_view;       // the tempo read-out
    bool library_db_failed;     // set at start and when the library database fails to open
    char library_id[ODJ_LIBRARY_ID_SIZE];
};

struct dj_state_t {
    // The screens' state (UI thread: start-up, and tests for every case); null before start-up.
    dj_ui_state_t *ui = nullptr;
    // The open song editor (UI thread); all null while none is open.
    song_edit_view_state song_editor{};
    // The current import, null before the first (UI thread; import_modal_state).
    add_music_import_t *import = nullptr;
    // The choices the collection import has made so far (UI thread).
    add_music_rb_xml_selection_t rb_xml_selection{};
    // Lays the root menu out again (the library changed under it); set by the root menu when it is
    // made, so that the importer need not know the menus that open it (UI thread).
    void (*refresh_root_menu)() = nullptr;

    // ---- test hooks; programs leave them alone ----
    // What the playback handlers call of the station views (UI thread).
    dj_station_ui_ops_t station_ui_ops = dj_station_views_own_ops();
    // Called by the folder scan after each pattern's walk (null: none). Set by a test, read by the
    // scan thread.
    std::atomic<void (*)(dj_import_t *import, const char *pattern)> scan_pattern_hook{nullptr};
    // The free bytes the batch options see (negative: the music partition's own). Set by a test.
    std::atomic<int64_t> free_space_for_test{-1};
    // "Begin Import" calls this instead of starting the analysis (null: the analysis; UI thread).
    void (*begin_import_for_test)(add_music_import_t *import) = nullptr;
};

// The process's state record.
dj_state_t &dj_state();
// The screens' state; null before start-up.
inline dj_ui_state_t *dj_ui() { return dj_state().ui; }

// The record of station 1, 2 or 3 (the external station); null for any other number.
dj_station_t *dj_station(int station);

// Makes a fresh, zero-filled UI state with the start-up values (active map 20, stations 1, 2 and
// 3, library database failed) as dj_ui(), and returns it. Start-up calls it once (the earlier UI
// state is dropped, as views are after a view-stack reset).
dj_ui_state_t *dj_new_ui_state();
// Tests, for every case: the whole record back to its start values with a fresh UI state (the
// current import stays: its owner releases it, joining its threads).
void dj_state_reset();

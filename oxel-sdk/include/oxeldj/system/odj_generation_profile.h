// What sets one SDK generation apart, as data: one constant record per generation, chosen once
// when the program sets its generation (odj_set_sdk_generation). Components read the profile of
// the process's generation instead of asking which generation it is; a new difference is a new
// field here, filled in each generation's record (odj_generation.cpp).
// The profile sits in the system area: its fields are numbers, texts, flags and the system's own
// types. A difference in a higher area is a value that area reads (a flag, a period, a table index),
// never one of its types.
#pragma once

#include "oxeldj/platform/odj_platform.h"
#include "oxeldj/system/odj_generation.h"
#include "oxeldj/system/odj_mixer_page_profile.h"
#include "oxeldj/system/odj_stores.h"

#include <cstddef>
#include <cstdint>

// The periods the generations' records are made of, named for the areas that document them.
inline constexpr uint64_t ODJ_CONTROL_CYCLE_SLEEP_NS = 800000;
inline constexpr uint64_t ODJ_CONTROL_EARLIEST_CYCLE_SLEEP_NS = 400000;
inline constexpr uint64_t ODJ_CONTROL_EARLIER_CYCLE_SLEEP_NS = 400000;
inline constexpr uint64_t ODJ_IO_ANALOG_EARLIEST_POLL_SLEEP_NS = 50;
// The analog poll sleep that is one poll period of the block (odj_io_analog_poll_period_ns).
inline constexpr uint64_t ODJ_IO_ANALOG_POLL_SLEEP_ONE_PERIOD = UINT64_MAX;
// The earliest generation's databases hold only the first nine entity tables.
inline constexpr size_t ODJ_LIBRARY_EARLIEST_ENTITY_TABLE_COUNT = 9;
// Every entity table the library knows (odj_library_entity_tables).
inline constexpr size_t ODJ_LIBRARY_ALL_ENTITY_TABLES = SIZE_MAX;
// The lowest a DJ deck's own BPM goes through its BPM offset: today's, and the earlier generation's.
inline constexpr double ODJ_DECK_SYNC_BPM_FLOOR = 10.0;
inline constexpr double ODJ_DECK_EARLIER_SYNC_BPM_FLOOR = 0.01;
// Where screen captures go: the developer folder, or (the earlier generations) among the logs.
inline constexpr const char *ODJ_SCREENCAP_DIR = "/media/internal/.developer/screencap";
inline constexpr const char *ODJ_SCREENCAP_EARLIER_DIR = "/media/internal/logs";

// Which of the tables of a component a generation uses, where the component keeps one table per
// layout (its rows are in the component's own file).
enum odj_generation_layout_t {
    ODJ_GENERATION_LAYOUT_CURRENT = 0,
    ODJ_GENERATION_LAYOUT_EARLIER = 1,
    ODJ_GENERATION_LAYOUT_EARLIEST = 2,  // where a component's table has a row of its own for it
};

struct odj_generation_profile_t {
    odj_sdk_generation_t generation;
    // Frames of one audio cycle: what the M7 is asked for, pushed and pulled, and mixed.
    int audio_block_frames;

    // ---- system: stores, settings, registry, display, timing -------------------------------------
    struct system_t {
        const odj_stores_t *stores;        // where the databases and waveform folders are
        bool settings_earlier_rows;        // settings under the earlier ids, types kept, own defaults
        bool settings_apply_refresh_rate;  // opening the settings applies the stored refresh rate
        bool settings_get_needs_row;       // a get of a setting without a row gives no record
        bool os_registry_install_layout;   // the OS registry record is read in the installer's layout
        bool display_raw_pixel_bytes;      // the display takes a pixel's low byte as it is, never flipped
        bool log_plain_lines;              // no subject logger: each odj_log message a plain line on stdout
        bool battery_registers_gauge;      // the battery monitor loads the gauge's driver and registers it
        bool sql_prints_failures;          // a failed SQL statement prints its two error lines
        bool sql_flushes;                  // the SQL flush writes the cache out and syncs (else does nothing)
    } system;

    // ---- performance tags: which cycles are timed ---------------------------------------------------
    struct perf_t {
        bool control_cycle_always_timed;  // every control cycle is tagged, timing on or not
        bool mixer_cycle_timed;           // the mixer's cycles are tagged while timing is on
        bool ui_frame_timed;              // every UI frame is tagged
        bool deck_audio_array;            // the deck audio cycle has an array (and a thread) of tags
    } perf;

    // ---- controls -------------------------------------------------------------------------------------
    struct controls_t {
        uint64_t cycle_sleep_ns;         // the sleep between two control cycles
        bool edit_maps_take_jog_adjust;  // the beat-grid and cue-point edit maps take the jog's turn
        bool panel_keys_in_every_map;    // the debug/perf panel toggles and OUT work on every screen
        bool cycle_realtime;             // the control thread: highest real-time priority, CPU 0 alone
        bool cycle_counted;              // the control cycle counts itself (the perf widget's rate)
        bool any_held_input_modifies;    // any held input but FN 1-3 becomes a modifier (else NAV only)
    } controls;

    // ---- signal: the analog cycle, the mixer, the decks, the waveforms --------------------------------
    struct signal_t {
        uint64_t analog_poll_sleep_ns;           // between polls; ODJ_IO_ANALOG_POLL_SLEEP_ONE_PERIOD: a period
        bool eq_fixed_crossovers;                // the EQ keeps the crossovers it was made with
        bool gains_step_at_once;                 // EQ and channel gains jump to a new value, no ramp
        bool waveform_values_as_decoded;         // waveform makers apply no normaliser, whatever the codec
        odj_sched_policy_t deck_manager_policy;  // the deck manager thread's scheduling...
        int deck_manager_priority;               // ...its priority (-1: the policy's highest)...
        int deck_manager_cpu;                    // ...and its CPU (-1: any)
        bool deck_sync_multiplier;               // decks take a sync factor (request_sync_mult); else 1
        double dj_sync_bpm_floor;                // a DJ deck's BPM offset never goes below this
        bool ext_deck_eq_only;                   // the external deck works its EQ; the rest only print
        odj_generation_layout_t stretch_rates;   // the rates the time stretch takes (the stretcher's table)
        bool stretch_fades_out;                  // the time stretch ramps a block down when the deck asks
    } signal;

    // ---- mixer: its node numbering, preset records, factory presets and USB audio -------------------
    struct mixer_t {
        odj_generation_layout_t node_numbering;   // the nodes' numbers (stored link bitmaps), and which exist
        bool usb_preset_columns;                  // a preset holds the USB ports' columns and USB inputs' chains
        bool chain_previous_values;               // a chain keeps the last block's gain and pan (gain_n1, pan_n1)
        odj_generation_layout_t factory_presets;  // the factory presets' table
        bool usb_audio_admin_thread;              // start-up starts the USB audio admin thread
        odj_generation_layout_t level_controls;   // the mixer-wide controls it works (faders, sync, ...)
        bool xfade_tells_deck_manager;            // the crossfader's position also goes to the deck manager
    } mixer;

    // ---- library ------------------------------------------------------------------------------------
    struct library_t {
        size_t entity_table_count;                       // entity tables its databases hold, in creation order
        bool playlist_links_per_library;                 // each library has its own playlist links table
        bool open_makes_missing;                         // opening a missing library makes it, with its folders
        bool reset_empties_waveforms;                    // a reset also empties the waveform folders
        odj_generation_layout_t analysis_state_numbers;  // how song rows number the analysis states
        bool store_failure_marks_db_error;               // a failed graph store marks has_db_error (else has_error)
        bool graph_store_flushes;                        // a stored graph is flushed to the disk with its commit
        bool playback_fetch_loads_cuepoints;             // a deck's fetch of a song also loads its cue points
        odj_generation_layout_t cuepoint_layout;         // the cue point rows' columns and their fetch
    } library;

    // ---- UI: toolkit rates, menus, dialogs, panels, screens --------------------------------------------
    struct ui_t {
        float ticker_rate;                      // pixels a frame a ticker moves; 0: follows the refresh rate
        float scroll_ease;                      // share of the distance a scroll eases a frame; 0: refresh rate
        bool overlay_panels;                    // its own panels lie over the root layer: no panel or widget
                                                // layer, no special events, no crash log
        bool debug_widgets;                     // the crash, debug, log, notify and perf widgets exist
        bool renderer_failure_newline;          // the renderer failure message ends with a newline
        bool blink_counts_frames;               // a menu item's select blink counts frames, not time
        bool menu_edit_modes;                   // a menu's items have edit modes (else they get every jog id)
        int menu_edit_exit_option;              // option at which a strip leaves edit mode; -1: by strip type
        bool menu_section_jumps;                // turning while pressed jumps between sections
        bool menu_stack_relayout_on_deploy;     // a deployed menu stack lays its top view out again
        bool section_divider_after_caption;     // a section's divider starts at its caption's end
        bool keyboard_new_letter_at_a;          // past the text, the keyboard starts a new letter at "a"
        odj_generation_layout_t dialog_layout;  // the dialogs' buttons table
        bool dialog_default_yes_selected;       // a default-yes dialog opens on its Okay
        bool progress_bar_draws_itself;         // progress bars crawl the alert stripe, outline drawn by hand
        bool device_rows_as_icons;              // the device menu's rows are icon items ("MSD" for drives)
        struct {
            float x, y, w, h;           // the console's storage row
            float drive_x, drive_step;  // the first drive's x, and each next one's step
        } device_rows;
        bool scope_zoom_row;                     // the scope has a zoom row above a narrower waveform
        bool meter_fixed_clock_bpm;              // the clock meter shows a fixed BPM
        bool meters_read_usb_levels;             // USB meters show a level (else a blank)
        bool disconnected_meters;                // a missing source gets a disconnected meter (else none)
        odj_generation_layout_t panel_rotation;  // the panels' rotation table
        bool panel_scroll_control;               // the scroll encoder moves the panel index
        bool recording_take_name;                // the recording panel names the running take
        bool recording_title_overlay;            // the recording panel has a title overlay
        bool settings_ui_rows_only;              // the UI settings page only names what it would set
        bool os_install_offered;                 // the OS page's question installs (else only closes)
        bool screencap_by_uuid;                  // captures are written at once, named by a fresh UUID
        const char *screencap_dir;               // where numbered captures go
        odj_generation_layout_t anim_timing;     // the animations' lengths table: milliseconds, or fixed frames
        bool os_update_checks_bootloader;        // the OS page checks an update's bootloader image too
        bool os_update_checks_space;             // the OS page asks for room to install an update
        odj_generation_layout_t developer_rows;  // the developer page's sections table
    } ui;

    // ---- trace lines: which of the fixed lines print --------------------------------------------------
    struct trace_t {
        bool analog_configure;            // "odj_io_analog_configure"
        bool deck_manager_start;          // "odj_deck_manager( ) pre: ..." and "... post: ..."
        bool menu_entering_edit_mode;     // "menu entering edit mode"
        bool menu_handle_back;            // "handle_back"
        bool menu_back_jog_release;       // "handling back jog release"
        bool menu_nav_release;            // "handling nav release"
        bool menu_nav_input_mode;         // "nav menu input mode: N"
        bool menu_stack_retract_release;  // "handling retract release: P"
        bool device_browser_refresh;      // "odj_refresh_device_browser_menu"
        bool package_browser_exit;        // "_browser_exit!: ..." and "installer: ..."
        bool control_map_activation;      // "odj_activate_control_map: NAME", in place of the log line
        bool modifier_promotion;          // "promoting NAME to mod:BITMAP"
        bool dj_deck_offset_bpm;          // "dj deck offset bpm: ..." and "pitch set: ..."
        bool clock_deck_offset_bpm;       // "clock deck offset bpm: ..."
        bool decode_read_failure;         // "%p eof @pts: %lu" or "av_read_frame failed"
        bool stretch_missed_samples;      // "TSM Missed %d decode samples"
        bool view_pop;                    // "odj_pop_subview_of: ..."
        bool surface_format;              // "Surface format: ..."
    } trace;

    // ---- the mixer panel's pages ------------------------------------------------------------------
    odj_mixer_page_profile_t mixer_pages;
};

// The profile of each generation, and the one of this process's generation.
const odj_generation_profile_t &odj_generation_profile_of(odj_sdk_generation_t gen);
const odj_generation_profile_t &odj_generation_profile();

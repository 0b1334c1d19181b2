/*
 * Picks one of three constant tables of timings, layout choices and feature switches, and hands it
 * to the rest of the program. The tables are built at compile time and are not written afterwards;
 * the only thing that changes at run time is a pointer to one of them, kept in the shared system
 * state. A setter maps a generation value to its table and stores that pointer, and the getters
 * load it anew on each call. The pointer must therefore hold a table before a getter runs.
 * Compile-time checks keep the tables consistent with the largest audio block and with each
 * other's gain rules.
 */
#include "oxeldj/system/odj_generation.h"

#include "oxeldj/system/odj_generation_profile.h"

#include "oxeldj/platform/odj_m7_map.h"
#include "system/odj_mixer_page_profiles.h"
#include "system/odj_system_state.h"

#include <atomic>

// kEarlier takes this constant as its block length and kCurrent takes the M7 length itself, so
// storage sized for ODJ_M7_AUDIO_BLOCK_FRAMES also holds an earlier block. Equal lengths pass.
// Raising the earlier constant above the M7 one stops the build here instead of overrunning such
// storage at run time.
static_assert(ODJ_SDK_EARLIER_AUDIO_BLOCK_FRAMES <= ODJ_M7_AUDIO_BLOCK_FRAMES);
// The same bound for the length kEarliest uses. Each of the two constants is held against the M7
// length only, not against the other, so nothing may be concluded about which of those two blocks
// is longer.
static_assert(ODJ_SDK_EARLIEST_AUDIO_BLOCK_FRAMES <= ODJ_M7_AUDIO_BLOCK_FRAMES);

namespace {

// oxel-sdk-test.
constexpr odj_generation_profile_t kEarliest{
    .generation = ODJ_SDK_GEN_EARLIEST,
    .audio_block_frames = ODJ_SDK_EARLIEST_AUDIO_BLOCK_FRAMES,
    .system = {.stores = &ODJ_STORES_EARLIER,
               .settings_earlier_rows = false,
               .settings_apply_refresh_rate = true,
               .settings_get_needs_row = false,
               .os_registry_install_layout = true,
               .display_raw_pixel_bytes = true},
    .perf = {.control_cycle_always_timed = true,
             .mixer_cycle_timed = true,
             .ui_frame_timed = true,
             .deck_audio_array = false},
    .controls = {.cycle_sleep_ns = ODJ_CONTROL_EARLIEST_CYCLE_SLEEP_NS,
                 .edit_maps_take_jog_adjust = false,
                 .panel_keys_in_every_map = true},
    .signal = {.analog_poll_sleep_ns = ODJ_IO_ANALOG_EARLIEST_POLL_SLEEP_NS,
               .eq_fixed_crossovers = false,
               .gains_step_at_once = false,
               .waveform_values_as_decoded = false,
               .deck_manager_policy = ODJ_SCHED_OTHER,
               .deck_manager_priority = 0,
               .deck_manager_cpu = 0},
    .mixer = {.node_numbering = ODJ_GENERATION_LAYOUT_CURRENT,
              .usb_preset_columns = true,
              .chain_previous_values = true,
              .factory_presets = ODJ_GENERATION_LAYOUT_CURRENT,
              .usb_audio_admin_thread = true},
    .library = {.entity_table_count = ODJ_LIBRARY_EARLIEST_ENTITY_TABLE_COUNT,
                .playlist_links_per_library = false,
                .open_makes_missing = true,
                .reset_empties_waveforms = true,
                .analysis_state_numbers = ODJ_GENERATION_LAYOUT_CURRENT,
                .store_failure_marks_db_error = true,
                .graph_store_flushes = true,
                .playback_fetch_loads_cuepoints = true,
                .cuepoint_layout = ODJ_GENERATION_LAYOUT_CURRENT},
    .ui = {.ticker_rate = 0.3f,
           .scroll_ease = 0.2f,
           .overlay_panels = true,
           .debug_widgets = false,
           .renderer_failure_newline = true,
           .blink_counts_frames = true,
           .menu_edit_modes = false,
           .menu_edit_exit_option = -1,
           .menu_section_jumps = false,
           .menu_stack_relayout_on_deploy = false,
           .section_divider_after_caption = false,
           .keyboard_new_letter_at_a = true,
           .dialog_layout = ODJ_GENERATION_LAYOUT_CURRENT,
           .dialog_default_yes_selected = true,
           .progress_bar_draws_itself = true,
           .device_rows_as_icons = false,
           .device_rows = {.x = 9, .y = 5, .w = 40, .h = 0, .drive_x = 59, .drive_step = 50},
           .scope_zoom_row = true,
           .meter_fixed_clock_bpm = true,
           .meters_read_usb_levels = false,
           .disconnected_meters = false,
           .panel_rotation = ODJ_GENERATION_LAYOUT_CURRENT,
           .panel_scroll_control = false,
           .recording_take_name = true,
           .recording_title_overlay = true,
           .settings_ui_rows_only = false,
           .os_install_offered = true,
           .screencap_by_uuid = true,
           .screencap_dir = ODJ_SCREENCAP_DIR},
    .trace = {.analog_configure = true,
              .deck_manager_start = false,
              .menu_entering_edit_mode = false,
              .menu_handle_back = true,
              .menu_back_jog_release = true,
              .menu_nav_release = true,
              .menu_nav_input_mode = false,
              .menu_stack_retract_release = false,
              .device_browser_refresh = false,
              .package_browser_exit = false},
    .mixer_pages = odj_mixer_pages::kEarliest,
};

// oxel-lib, oxel-drive.
constexpr odj_generation_profile_t kEarlier{
    .generation = ODJ_SDK_GEN_EARLIER,
    .audio_block_frames = ODJ_SDK_EARLIER_AUDIO_BLOCK_FRAMES,
    .system = {.stores = &ODJ_STORES_EARLIER,
               .settings_earlier_rows = true,
               .settings_apply_refresh_rate = false,
               .settings_get_needs_row = true,
               .os_registry_install_layout = true,
               .display_raw_pixel_bytes = false},
    .perf = {.control_cycle_always_timed = false,
             .mixer_cycle_timed = false,
             .ui_frame_timed = false,
             .deck_audio_array = true},
    .controls = {.cycle_sleep_ns = ODJ_CONTROL_CYCLE_SLEEP_NS,
                 .edit_maps_take_jog_adjust = true,
                 .panel_keys_in_every_map = false},
    .signal = {.analog_poll_sleep_ns = 0,
               .eq_fixed_crossovers = true,
               .gains_step_at_once = true,
               .waveform_values_as_decoded = true,
               .deck_manager_policy = ODJ_SCHED_FIFO,
               .deck_manager_priority = -1,
               .deck_manager_cpu = 0},
    .mixer = {.node_numbering = ODJ_GENERATION_LAYOUT_EARLIER,
              .usb_preset_columns = false,
              .chain_previous_values = false,
              .factory_presets = ODJ_GENERATION_LAYOUT_EARLIER,
              .usb_audio_admin_thread = false},
    .library = {.entity_table_count = ODJ_LIBRARY_ALL_ENTITY_TABLES,
                .playlist_links_per_library = true,
                .open_makes_missing = false,
                .reset_empties_waveforms = false,
                .analysis_state_numbers = ODJ_GENERATION_LAYOUT_EARLIER,
                .store_failure_marks_db_error = false,
                .graph_store_flushes = false,
                .playback_fetch_loads_cuepoints = false,
                .cuepoint_layout = ODJ_GENERATION_LAYOUT_EARLIER},
    .ui = {.ticker_rate = 0.3f,
           .scroll_ease = 0.2f,
           .overlay_panels = false,
           .debug_widgets = false,
           .renderer_failure_newline = false,
           .blink_counts_frames = true,
           .menu_edit_modes = true,
           .menu_edit_exit_option = 8,
           .menu_section_jumps = false,
           .menu_stack_relayout_on_deploy = false,
           .section_divider_after_caption = true,
           .keyboard_new_letter_at_a = false,
           .dialog_layout = ODJ_GENERATION_LAYOUT_EARLIER,
           .dialog_default_yes_selected = false,
           .progress_bar_draws_itself = true,
           .device_rows_as_icons = true,
           .device_rows = {.x = 8, .y = 12, .w = 30, .h = 25, .drive_x = 50, .drive_step = 42},
           .scope_zoom_row = false,
           .meter_fixed_clock_bpm = false,
           .meters_read_usb_levels = false,
           .disconnected_meters = false,
           .panel_rotation = ODJ_GENERATION_LAYOUT_EARLIER,
           .panel_scroll_control = true,
           .recording_take_name = false,
           .recording_title_overlay = false,
           .settings_ui_rows_only = true,
           .os_install_offered = false,
           .screencap_by_uuid = false,
           .screencap_dir = ODJ_SCREENCAP_EARLIER_DIR},
    .trace = {.analog_configure = false,
              .deck_manager_start = true,
              .menu_entering_edit_mode = true,
              .menu_handle_back = false,
              .menu_back_jog_release = false,
              .menu_nav_release = false,
              .menu_nav_input_mode = true,
              .menu_stack_retract_release = true,
              .device_browser_refresh = true,
              .package_browser_exit = true},
    .mixer_pages = odj_mixer_pages::kEarlier,
};

// Every other program.
constexpr odj_generation_profile_t kCurrent{
    .generation = ODJ_SDK_GEN_CURRENT,
    .audio_block_frames = ODJ_M7_AUDIO_BLOCK_FRAMES,
    .system = {.stores = &ODJ_STORES_CURRENT,
               .settings_earlier_rows = false,
               .settings_apply_refresh_rate = true,
               .settings_get_needs_row = false,
               .os_registry_install_layout = false,
               .display_raw_pixel_bytes = false},
    .perf = {.control_cycle_always_timed = false,
             .mixer_cycle_timed = false,
             .ui_frame_timed = false,
             .deck_audio_array = true},
    .controls = {.cycle_sleep_ns = ODJ_CONTROL_CYCLE_SLEEP_NS,
                 .edit_maps_take_jog_adjust = false,
                 .panel_keys_in_every_map = false},
    .signal = {.analog_poll_sleep_ns = ODJ_IO_ANALOG_POLL_SLEEP_ONE_PERIOD,
               .eq_fixed_crossovers = false,
               .gains_step_at_once = false,
               .waveform_values_as_decoded = false,
               .deck_manager_policy = ODJ_SCHED_OTHER,
               .deck_manager_priority = 0,
               .deck_manager_cpu = 0},
    .mixer = {.node_numbering = ODJ_GENERATION_LAYOUT_CURRENT,
              .usb_preset_columns = true,
              .chain_previous_values = true,
              .factory_presets = ODJ_GENERATION_LAYOUT_CURRENT,
              .usb_audio_admin_thread = true},
    .library = {.entity_table_count = ODJ_LIBRARY_ALL_ENTITY_TABLES,
                .playlist_links_per_library = false,
                .open_makes_missing = true,
                .reset_empties_waveforms = true,
                .analysis_state_numbers = ODJ_GENERATION_LAYOUT_CURRENT,
                .store_failure_marks_db_error = true,
                .graph_store_flushes = true,
                .playback_fetch_loads_cuepoints = true,
                .cuepoint_layout = ODJ_GENERATION_LAYOUT_CURRENT},
    .ui = {.ticker_rate = 0.0f,
           .scroll_ease = 0.0f,
           .overlay_panels = false,
           .debug_widgets = true,
           .renderer_failure_newline = false,
           .blink_counts_frames = false,
           .menu_edit_modes = true,
           .menu_edit_exit_option = -1,
           .menu_section_jumps = true,
           .menu_stack_relayout_on_deploy = true,
           .section_divider_after_caption = false,
           .keyboard_new_letter_at_a = false,
           .dialog_layout = ODJ_GENERATION_LAYOUT_CURRENT,
           .dialog_default_yes_selected = true,
           .progress_bar_draws_itself = false,
           .device_rows_as_icons = false,
           .device_rows = {.x = 9, .y = 5, .w = 40, .h = 0, .drive_x = 59, .drive_step = 50},
           .scope_zoom_row = false,
           .meter_fixed_clock_bpm = false,
           .meters_read_usb_levels = true,
           .disconnected_meters = true,
           .panel_rotation = ODJ_GENERATION_LAYOUT_CURRENT,
           .panel_scroll_control = false,
           .recording_take_name = true,
           .recording_title_overlay = true,
           .settings_ui_rows_only = false,
           .os_install_offered = true,
           .screencap_by_uuid = false,
           .screencap_dir = ODJ_SCREENCAP_DIR},
    .trace = {.analog_configure = false,
              .deck_manager_start = false,
              .menu_entering_edit_mode = false,
              .menu_handle_back = false,
              .menu_back_jog_release = false,
              .menu_nav_release = false,
              .menu_nav_input_mode = false,
              .menu_stack_retract_release = false,
              .device_browser_refresh = false,
              .package_browser_exit = false},
    .mixer_pages = odj_mixer_pages::kCurrent,
};

// A gain ramps from the chain's last-block gain: a generation whose chains keep none steps it.
static_assert([] {
    // The list is written by hand: a further profile is checked only once its address is added
    // here. Pointers are listed so that the large structs are not copied. The two flags are tested
    // as a pair: kEarlier has chain_previous_values false and gains_step_at_once true, which
    // passes, while kEarliest and kCurrent have true and false, which passes too. Only false with
    // false fails the build.
    for (const odj_generation_profile_t *p : {&kEarliest, &kEarlier, &kCurrent})
        if (!p->mixer.chain_previous_values && !p->signal.gains_step_at_once) return false;
    // Reached when no listed profile has both flags false. The lambda runs entirely in the
    // compiler, which works because the profiles are constexpr, so the check costs nothing at run
    // time. A profile field that needed run-time initialisation would break this check as well as
    // the table.
    return true;
}());

}  // namespace

// A plain lookup that leaves the selected profile alone, so a caller can look into another
// generation's table without switching to it. The reference is to an object with static storage,
// so it stays valid for the whole run and its address may be kept.
const odj_generation_profile_t &odj_generation_profile_of(odj_sdk_generation_t gen) {
    // There is no default label, so a compiler that warns about unhandled enumerators can point
    // here when a generation is added. Without its own case, a new generation would quietly get
    // the current table.
    switch (gen) {
    case ODJ_SDK_GEN_EARLIEST: return kEarliest;
    case ODJ_SDK_GEN_EARLIER: return kEarlier;
    // Leaves the switch instead of returning, so that this generation and values that match no
    // case share the one return below.
    case ODJ_SDK_GEN_CURRENT: break;
    }
    // Also reached by a number cast to the enum that matches none of the cases. Ending in a return
    // for such values matters, because running off the end of a function that returns a reference
    // is undefined behaviour.
    return kCurrent;
}

// The profile is chosen here, once: every later read is one load of the pointer.
void odj_set_sdk_generation(odj_sdk_generation_t gen) {
    // Storing one pointer switches all the settings together: a thread reading at the same moment
    // gets the old table or the new one, not a mixture. Taking the address is sound because the
    // lookup returns a reference to a static table, not to a temporary.
    odj_system_state().profile.store(&odj_generation_profile_of(gen));
}

// A caller that keeps the returned reference goes on seeing the same table after a later
// odj_set_sdk_generation. Code that needs several settings to agree should take the reference once
// and read them all from it, since two calls with a switch between them can return different
// tables.
const odj_generation_profile_t &odj_generation_profile() {
    // Relaxed order is enough because the tables are constants fixed before the program runs, so
    // no writes have to become visible along with the pointer. Tables filled in at run time would
    // need an acquire load here. The pointer is dereferenced without a test, so it must not be
    // null.
    return *odj_system_state().profile.load(std::memory_order_relaxed);
}

// The number comes out of the selected table instead of a variable of its own, so it cannot
// disagree with the settings beside it. As a result, setting a value that matches no case reads
// back as ODJ_SDK_GEN_CURRENT, not as the value passed in.
odj_sdk_generation_t odj_sdk_generation() { return odj_generation_profile().generation; }

// The length is at most ODJ_M7_AUDIO_BLOCK_FRAMES for each of the three tables: the current one
// uses that constant and the assertions above bound the other two. Every call loads the pointer
// again, so code that sizes and then fills a block should call once and keep the result.
int odj_sdk_audio_block_frames() { return odj_generation_profile().audio_block_frames; }

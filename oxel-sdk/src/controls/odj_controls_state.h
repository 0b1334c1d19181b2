// The controls area's process state in one record: the active tables, the special handlers, the
// three event rings, the registered handler and listener, the requested map, the cycle counter,
// and the panel side (the HMI window, the input machines, the encoders' scans, the modifiers).
#pragma once

#include <atomic>
#include <cstdint>

#include "oxeldj/controls/hmi/odj_hmi_input.h"
#include "oxeldj/controls/odj_control_map.h"
#include "oxeldj/controls/odj_controls.h"

// No map is waiting to be activated.
inline constexpr int ODJ_CONTROL_NO_REQUESTED_MAP = -1;

struct odj_controls_state_t {
    // Two tables: the one in use and the one a map change builds aside. Single entries change in
    // place; a map change fills the spare and then switches tables in one store, so no moment
    // lacks a table. The switch word counts switches (bits 1 and up) besides naming the table
    // (bit 0), so a reader that raced with a later rebuild of the table it was reading notices and
    // reads again. Written by the UI thread, read by the control thread.
    odj_control_active_state_t tables[2];
    std::atomic<uint64_t> table_switch{0};

    odj_special_control_handler_t special_handlers[ODJ_SPECIAL_CONTROL_HANDLER_COUNT];  // UI thread

    odj_hmi_input_event_ring_t hmi_ring;  // control thread only
    odj_control_event_ring_t ui_ring;     // control thread writes, UI thread reads
    odj_control_event_ring_t deck_ring;   // control thread only (its deck handler reads)

    // Registered by the deck manager; called by the control thread.
    std::atomic<odj_deck_event_handler_t> deck_handler{nullptr};
    // Registered by the deck manager; told by the thread that activates a map (UI thread).
    std::atomic<odj_control_map_listener_t> map_listener{nullptr};
    // Written by any thread; taken by the UI thread at its next frame.
    std::atomic<int> requested_map{ODJ_CONTROL_NO_REQUESTED_MAP};
    // The map activated last (UI thread writes); the panel deck restores it when it retracts.
    std::atomic<int> active_map{ODJ_CONTROL_MAP_NONE};

    std::atomic<uint32_t> cycle_count{0};  // control thread; read by any
    std::atomic<bool> cycle_reset{false};  // raised by any thread, lowered by the control thread
    // Raised by a test's reset to end the control thread (programs never end it); read by the
    // control thread between its cycles.
    std::atomic<bool> cycle_stop{false};

    // Set by odj_control_hmi_input_init before the control thread starts; read by it.
    std::atomic<odj_hmi_m7_state_model_t *> window{nullptr};
    // Control thread, but for the faders' adjust_prev_val that any thread reads.
    odj_hmi_input_state_t inputs[ODJ_HMI_CONTROL_ID_COUNT];
    odj_hmi_enco_scan_model_t enco_scan[ODJ_HMI_ENCODER_COUNT];  // control thread
    uint16_t modifier_bitmap = 0;                                // control thread
};

// The one record, constant-initialised before any thread runs. The accessor is inline so that the
// control cycle reaches the record directly, with no allocation, lock or call.
extern constinit odj_controls_state_t odj_controls_state_record;
inline odj_controls_state_t &odj_controls_state() { return odj_controls_state_record; }

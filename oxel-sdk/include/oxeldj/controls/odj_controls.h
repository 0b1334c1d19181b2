// Control events, the active-control table, the special control handlers, the three event rings and
// the control cycle: every 800 us the control thread scans the panel, runs the input state machines,
// maps their events to control ids, queues UI events for the UI thread and hands deck events to
// the deck manager in the same cycle.
#pragma once

#include <atomic>
#include <cstdint>

#include "oxeldj/controls/hmi/odj_hmi_input.h"
#include "oxeldj/controls/odj_control_id.h"
#include "oxeldj/controls/odj_control_map.h"
#include "oxeldj/system/odj_error.h"
#include "oxeldj/system/odj_generation_profile.h"

// ---- Control events ------------------------------------------------------------------------------
struct odj_control_event_t {
    odj_control_id_t id;
    bool blocked;   // a UI handler that consumes the event sets it, so views further down skip it
    int32_t i_val;  // ADJUST: encoder steps of this cycle (signed), or the fader position 0-255
    double d_val;
    bool b_val;
};

constexpr bool odj_control_event_is_ui_control(const odj_control_event_t *event) {
    return odj_control_id_is_ui_control(event->id);
}
constexpr bool odj_control_event_is_deck_control(const odj_control_event_t *event) {
    return odj_control_id_is_deck_control(event->id);
}

// ---- The active-control table ----------------------------------------------------------------------
// One flag per control id; an input event maps only onto an active id. Written by the UI thread,
// read by the control thread.
struct odj_control_active_state_t {
    std::atomic<bool> active[ODJ_CONTROL_ID_COUNT];
};

void odj_activate_control(odj_control_id_t id);
void odj_deactivate_control(odj_control_id_t id);
void odj_deactivate_all_controls();
bool odj_control_is_active(int id);  // false for an id out of range

// ---- Special control handlers ------------------------------------------------------------------------
// Five process-wide slots binding a control id to a callback that the view stack runs before any
// view sees the event; every control-map change keeps their ids active.
typedef void (*odj_special_control_cb)(odj_control_event_t *event);
struct odj_special_control_handler_t {
    odj_control_id_t id;
    odj_special_control_cb cb;
    bool active;
};
inline constexpr int ODJ_SPECIAL_CONTROL_HANDLER_COUNT = 5;

// Fills slot `index` (0 to 4), marks it active and activates the id. Returns ODJ_ERROR_OKAY, or
// ODJ_ERROR_BAD_COMMAND for an index or id out of range (nothing changes).
odj_error_type_t odj_register_special_control_handler(int index, odj_control_id_t id, odj_special_control_cb cb);
// Slot `index` (0 to 4), or nullptr. UI thread.
odj_special_control_handler_t *odj_special_control_handler(int index);

// ---- Event rings ----------------------------------------------------------------------------------------
// 24 slots, one writer, one reader, no lock. The writer fills the slot after its write index and
// then publishes the advanced index (release); the reader loads the write index (acquire) and
// handles the slots after its read index up to and including the write index, and only then
// publishes that index as its read index (release), so that it may write into an event (its
// `blocked` flag) while it handles it. The writer takes a slot only after loading the read index
// (acquire): a slot the reader may still be using is never filled again. A ring holds at most 23
// unread events; a push into a full ring drops the new event.
inline constexpr int ODJ_CONTROL_RING_SLOTS = 24;

constexpr int odj_control_ring_next(int ind) { return (ind + 1) % ODJ_CONTROL_RING_SLOTS; }

template <typename Event>
struct odj_event_ring_t {
    Event slots[ODJ_CONTROL_RING_SLOTS];
    std::atomic<uint32_t> write_ind;
    std::atomic<uint32_t> read_ind;

    // Writer: queues a copy of `event`, whole, so that no value of an earlier event survives. False,
    // and the event dropped, when the reader has not yet finished with the slot it would take.
    [[nodiscard]] bool push(const Event &event) {
        const int next = odj_control_ring_next(int(write_ind.load(std::memory_order_relaxed)));
        // Acquire: the reader's last use of the slot happens before it is filled again.
        if (next == int(read_ind.load(std::memory_order_acquire))) return false;
        slots[next] = event;
        write_ind.store(uint32_t(next), std::memory_order_release);
        return true;
    }
    // Reader: calls f(slot index, event) for every unread event, oldest first, then marks them read.
    template <typename F>
    void consume(F &&f) {
        int r = int(read_ind.load(std::memory_order_relaxed));
        int w = int(write_ind.load(std::memory_order_acquire));
        for (int i = r; i != w;) {
            i = odj_control_ring_next(i);
            f(i, slots[i]);
        }
        read_ind.store(uint32_t(w), std::memory_order_release);
    }
    // Neither thread may use the ring meanwhile.
    void clear() {
        for (Event &e : slots) e = Event{};
        write_ind.store(0, std::memory_order_release);
        read_ind.store(0, std::memory_order_release);
    }
};
using odj_control_event_ring_t = odj_event_ring_t<odj_control_event_t>;
using odj_hmi_input_event_ring_t = odj_event_ring_t<odj_hmi_input_event_t>;

// The three process-wide rings: HMI input events (control thread only), UI events (control thread
// to UI thread) and deck events (control thread only).
odj_hmi_input_event_ring_t *odj_hmi_input_event_ring();
odj_control_event_ring_t *odj_ui_event_ring();
odj_control_event_ring_t *odj_deck_event_ring();

// The ring's next write position, (write index + 1) modulo 24.
int odj_get_next_ui_event_ind();
int odj_get_next_deck_event_ind();
int odj_get_next_hmi_input_event_ind();

// The UI ring for its reader, the view stack: `r` = odj_ui_event_read_ind(),
// `w` = odj_ui_event_write_ind(); handle odj_ui_event(i) for i = r + 1 ... w (modulo 24); then,
// once no handler uses those events any more, odj_set_ui_event_read_ind(w) (release): only from then
// on may the writer fill their slots again.
int odj_ui_event_read_ind();
int odj_ui_event_write_ind();  // acquire: the slots up to it are filled
void odj_set_ui_event_read_ind(int ind);
odj_control_event_t *odj_ui_event(int ind);  // slot `ind` modulo 24
// A deck ring slot, for the deck manager's handler (called with the indices it should handle).
odj_control_event_t *odj_deck_event(int ind);

// Zeroes the three rings and their indices.
void odj_clear_controls();

// ---- Deck event hand-over --------------------------------------------------------------------------------
// The deck manager registers odj_deck_manager_handle_events here; the control thread calls it with
// (read index, write index) of the deck ring in the cycle the events were produced, and the handler
// handles the slots start_ind + 1 up to end_ind, modulo 24. Without a handler deck events are dropped.
typedef void (*odj_deck_event_handler_t)(int start_ind, int end_ind);
void odj_control_set_deck_event_handler(odj_deck_event_handler_t handler);

// ---- The control cycle ---------------------------------------------------------------------------------------
// Maps the HMI window and creates the input states, zeroes the rings, the counter and the special
// handler slots, and starts the control cycle thread. Returns ODJ_ERROR_OKAY.
odj_error_type_t odj_controls_init();
// Tests, between tests while no control thread runs: the whole area as at start-up (no window, no
// active id, empty rings and slots, nothing registered or requested, the counter at 0).
void odj_controls_reset_for_test();
// The thread's entry: real-time scheduling on CPU 0 (the earlier generation's: ordinary, on any
// CPU), GPIO set-up, then a cycle every odj_control_cycle_sleep_ns (800 us; the earlier
// generations' 400 us).
void *odj_control_cycle_thread_main(void *arg);
// One cycle without the sleep (tests step this): count (not in the earlier generation), scan, run
// the machines, map the events, hand deck events on. The earliest generation stamps each cycle into
// the control thread's next performance tag (ODJ_PERF_TAG_CONTROL_CYCLE), whether timing is on or
// not.
void odj_control_cycle_step();
// Maps every unread HMI event into the UI or deck ring; unmapped and unrouted events are dropped.
void odj_control_transform_hmi_events();

// The sleep between two cycles in this process's generation (its profile's; the periods,
// ODJ_CONTROL_CYCLE_SLEEP_NS, ODJ_CONTROL_EARLIER_CYCLE_SLEEP_NS and
// ODJ_CONTROL_EARLIEST_CYCLE_SLEEP_NS, are named with the profiles).
uint64_t odj_control_cycle_sleep_ns();

// The cycle counter, shown by the performance widget as the cycle rate; a requested reset makes
// the next cycle's count 0. The earlier generation counts nothing: it stays 0.
uint32_t odj_control_cycle_count();
void odj_control_cycle_request_reset();

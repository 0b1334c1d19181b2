// The active-control table, the special control handlers, the event rings and the control cycle.
#include "oxeldj/controls/odj_controls.h"

#include <cstdio>

#include "controls/odj_controls_state.h"
#include "odj_control_table.h"
#include "oxeldj/controls/hmi/odj_hmi_state_machine.h"
#include "oxeldj/controls/odj_input_map.h"
#include "oxeldj/platform/odj_platform.h"
#include "oxeldj/system/odj_generation_profile.h"
#include "oxeldj/system/odj_perf.h"
#include "oxeldj/system/odj_rt_print.h"
#include "oxeldj/system/odj_thread.h"

namespace {

bool valid_id(int id) { return id >= 0 && id < ODJ_CONTROL_ID_COUNT; }

odj_control_active_state_t *active_table() {
    return &odj_controls_state().tables[odj_controls_state().table_switch.load(std::memory_order_acquire) & 1];
}

// A full ring drops the event: the reader is still busy with every slot.
void route(odj_control_event_ring_t &ring, const odj_control_event_t &event) { (void)ring.push(event); }

// The counter the performance widget shows as the cycle rate; a requested reset restarts it at 0.
void count_cycle() {
    if (odj_controls_state().cycle_reset.exchange(false, std::memory_order_acq_rel))
        odj_controls_state().cycle_count.store(0, std::memory_order_relaxed);
    else
        odj_controls_state().cycle_count.fetch_add(1, std::memory_order_relaxed);
}

}  // namespace

// ---- Active table ----------------------------------------------------------------------------------
void odj_activate_control(odj_control_id_t id) {
    if (valid_id(id)) active_table()->active[id].store(true, std::memory_order_release);
}

void odj_deactivate_control(odj_control_id_t id) {
    if (valid_id(id)) active_table()->active[id].store(false, std::memory_order_release);
}

void odj_deactivate_all_controls() {
    for (auto &a : active_table()->active) a.store(false, std::memory_order_release);
}

int odj_control_first_active(std::span<const odj_control_id_t> ids) {
    for (;;) {
        const uint64_t before = odj_controls_state().table_switch.load(std::memory_order_acquire);
        const odj_control_active_state_t &table = odj_controls_state().tables[before & 1];
        int found = -1;
        for (odj_control_id_t id : ids) {
            if (valid_id(id) && table.active[id].load(std::memory_order_relaxed)) {
                found = id;
                break;
            }
        }
        std::atomic_thread_fence(std::memory_order_acquire);
        if (odj_controls_state().table_switch.load(std::memory_order_relaxed) == before) return found;
    }
}

bool odj_control_is_active(int id) {
    const odj_control_id_t one = odj_control_id_t(id);
    return odj_control_first_active({&one, 1}) >= 0;
}

odj_control_active_state_t &odj_control_table_begin_replace() {
    // The spare may still be read by a lookup that started before the last switch; the fence
    // orders that switch before the clearing, so such a lookup sees the switch and reads again.
    std::atomic_thread_fence(std::memory_order_release);
    odj_control_active_state_t &spare =
        odj_controls_state().tables[(odj_controls_state().table_switch.load(std::memory_order_relaxed) & 1) ^ 1];
    for (auto &a : spare.active) a.store(false, std::memory_order_relaxed);
    return spare;
}

void odj_control_table_commit_replace(odj_control_active_state_t &next) {
    uint64_t s = odj_controls_state().table_switch.load(std::memory_order_relaxed);
    odj_controls_state().table_switch.store(((s >> 1) + 1) << 1 | uint64_t(&next == &odj_controls_state().tables[1]),
                                            std::memory_order_release);
}

// ---- Special handlers ------------------------------------------------------------------------------
odj_error_type_t odj_register_special_control_handler(int index, odj_control_id_t id, odj_special_control_cb cb) {
    if (index < 0 || index >= ODJ_SPECIAL_CONTROL_HANDLER_COUNT || !valid_id(id)) return ODJ_ERROR_BAD_COMMAND;
    odj_controls_state().special_handlers[index] = {id, cb, true};
    odj_activate_control(id);
    return ODJ_ERROR_OKAY;
}

odj_special_control_handler_t *odj_special_control_handler(int index) {
    if (index < 0 || index >= ODJ_SPECIAL_CONTROL_HANDLER_COUNT) return nullptr;
    return &odj_controls_state().special_handlers[index];
}

// ---- Rings ---------------------------------------------------------------------------------------------
odj_hmi_input_event_ring_t *odj_hmi_input_event_ring() { return &odj_controls_state().hmi_ring; }
odj_control_event_ring_t *odj_ui_event_ring() { return &odj_controls_state().ui_ring; }
odj_control_event_ring_t *odj_deck_event_ring() { return &odj_controls_state().deck_ring; }

int odj_get_next_ui_event_ind() { return odj_control_ring_next(int(odj_controls_state().ui_ring.write_ind.load())); }
int odj_get_next_deck_event_ind() {
    return odj_control_ring_next(int(odj_controls_state().deck_ring.write_ind.load()));
}
int odj_get_next_hmi_input_event_ind() {
    return odj_control_ring_next(int(odj_controls_state().hmi_ring.write_ind.load()));
}

int odj_ui_event_read_ind() { return int(odj_controls_state().ui_ring.read_ind.load(std::memory_order_relaxed)); }
int odj_ui_event_write_ind() { return int(odj_controls_state().ui_ring.write_ind.load(std::memory_order_acquire)); }
void odj_set_ui_event_read_ind(int ind) {
    odj_controls_state().ui_ring.read_ind.store(uint32_t(ind % ODJ_CONTROL_RING_SLOTS), std::memory_order_release);
}
odj_control_event_t *odj_ui_event(int ind) {
    return &odj_controls_state()
                .ui_ring.slots[((ind % ODJ_CONTROL_RING_SLOTS) + ODJ_CONTROL_RING_SLOTS) % ODJ_CONTROL_RING_SLOTS];
}
odj_control_event_t *odj_deck_event(int ind) {
    return &odj_controls_state()
                .deck_ring.slots[((ind % ODJ_CONTROL_RING_SLOTS) + ODJ_CONTROL_RING_SLOTS) % ODJ_CONTROL_RING_SLOTS];
}

void odj_clear_controls() {
    odj_controls_state().hmi_ring.clear();
    odj_controls_state().ui_ring.clear();
    odj_controls_state().deck_ring.clear();
}

void odj_control_set_deck_event_handler(odj_deck_event_handler_t handler) {
    odj_controls_state().deck_handler.store(handler, std::memory_order_release);
}

// ---- Control cycle ---------------------------------------------------------------------------------------
void odj_control_transform_hmi_events() {
    odj_controls_state().hmi_ring.consume([](int, const odj_hmi_input_event_t &in) {
        odj_control_event_t out{};
        if (!odj_control_map_hmi_input_event(&in, &out)) return;
        if (odj_control_event_is_ui_control(&out))
            route(odj_controls_state().ui_ring, out);
        else if (odj_control_event_is_deck_control(&out))
            route(odj_controls_state().deck_ring, out);
    });
}

uint64_t odj_control_cycle_sleep_ns() { return odj_generation_profile().controls.cycle_sleep_ns; }

void odj_control_cycle_step() {
    // The earliest generation times every cycle, whether timing is on or not.
    odj_perf_tag_t *tag = odj_generation_profile().perf.control_cycle_always_timed
                              ? odj_perf_cycle_begin(ODJ_SYSTEM_THREAD_CONTROL, ODJ_PERF_TAG_CONTROL_CYCLE)
                              : nullptr;
    // The earlier generation keeps no count: it has no performance widget to show a rate.
    if (odj_generation_profile().controls.cycle_counted) count_cycle();

    odj_control_scan_hmi_input();
    odj_control_process_hmi_input();
    odj_control_transform_hmi_events();

    // Deck events are handled in the cycle that produced them, before the next sleep.
    int r = int(odj_controls_state().deck_ring.read_ind.load(std::memory_order_relaxed));
    int w = int(odj_controls_state().deck_ring.write_ind.load(std::memory_order_acquire));
    if (r != w) {
        if (odj_deck_event_handler_t handler = odj_controls_state().deck_handler.load(std::memory_order_acquire))
            handler(r, w);
        odj_controls_state().deck_ring.read_ind.store(uint32_t(w), std::memory_order_release);
    }
    odj_perf_cycle_end(tag);
    odj_platform_note_panel_scan(odj_control_cycle_sleep_ns());
}

void *odj_control_cycle_thread_main(void *) {
    // Highest real-time priority, then CPU 0 alone; a thread that cannot be pinned runs anyway
    // (the platform layer says why). The earlier generation's cycle keeps ordinary scheduling on
    // any CPU.
    if (odj_generation_profile().controls.cycle_realtime) {
        odj_sched_set_current(ODJ_SCHED_FIFO, -1, -1, "control");
        odj_sched_set_current(ODJ_SCHED_OTHER, 0, 0, "control");
    }
    odj_control_prepare_hmi_input_scan();
    // A relative sleep: the period is 800 us (the earlier generations' 400 us) plus the cycle's
    // own work.
    while (odj_thread_sleep_unless_stopped(odj_control_cycle_sleep_ns(), odj_controls_state().cycle_stop))
        odj_control_cycle_step();
    return nullptr;
}

uint32_t odj_control_cycle_count() { return odj_controls_state().cycle_count.load(std::memory_order_relaxed); }
void odj_control_cycle_request_reset() { odj_controls_state().cycle_reset.store(true, std::memory_order_release); }

odj_error_type_t odj_controls_init() {
    odj_control_hmi_input_init();
    odj_clear_controls();
    odj_controls_state().cycle_count.store(0, std::memory_order_relaxed);
    odj_controls_state().cycle_reset.store(false, std::memory_order_relaxed);
    for (auto &h : odj_controls_state().special_handlers) h = {};
    odj_thread_launch_control_cycle(odj_control_cycle_thread_main, nullptr);
    return ODJ_ERROR_OKAY;
}

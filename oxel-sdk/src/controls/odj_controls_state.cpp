#include "controls/odj_controls_state.h"

#include <memory>

#include "oxeldj/system/odj_thread.h"

constinit odj_controls_state_t odj_controls_state_record{};

void odj_controls_reset_for_test() {
    // The control thread scans the panel window and walks the rings of the record renewed below.
    odj_controls_state_record.cycle_stop.store(true, std::memory_order_release);
    (void)odj_thread_join_control_cycle();  // 0 at once when no thread was launched
    std::destroy_at(&odj_controls_state_record);
    std::construct_at(&odj_controls_state_record);
}

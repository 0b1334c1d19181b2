#include "controls/odj_controls_state.h"

#include <memory>

constinit odj_controls_state_t odj_controls_state_record{};

void odj_controls_reset_for_test() {
    std::destroy_at(&odj_controls_state_record);
    std::construct_at(&odj_controls_state_record);
}

#include "controls/odj_controls_state.h"

#include <memory>

namespace {

// Constant-initialised before any thread runs.
constinit odj_controls_state_t g_state{};

}  // namespace

odj_controls_state_t &odj_controls_state() { return g_state; }

void odj_controls_reset_for_test() {
    std::destroy_at(&g_state);
    std::construct_at(&g_state);
}

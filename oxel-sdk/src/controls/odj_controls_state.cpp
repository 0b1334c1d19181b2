#include "controls/odj_controls_state.h"

namespace {

// Constant-initialised before any thread runs.
constinit odj_controls_state_t g_state{};

}  // namespace

odj_controls_state_t &odj_controls_state() { return g_state; }

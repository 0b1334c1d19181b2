#include "ui/odj_ui_state.h"

#include "oxeldj/ui/odj_ui_test_hooks.h"
#include "system/odj_never_destroyed.h"

namespace {

// Made before main, so that no first call on a real-time thread (the mixer's clip hook, a logged
// line) builds it under a lock, and never destroyed: threads may outlive main.
odj_never_destroyed<odj_ui_state_t> g_holder;

}  // namespace

odj_ui_state_t &odj_ui_state() { return g_holder.value; }

odj_ui_test_hooks_t &odj_ui_test_hooks() {
    static odj_ui_test_hooks_t hooks{};
    return hooks;
}

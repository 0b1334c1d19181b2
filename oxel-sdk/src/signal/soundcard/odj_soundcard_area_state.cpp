/*
 * Holds the mixer area's state and test hooks and hands them out by reference. Presets are
 * published with a release store and read with an acquire load, so a reader that sees the pointer
 * also sees the table behind it.
 */
#include "signal/soundcard/odj_soundcard_area_state.h"

#include <memory>

#include "oxeldj/signal/soundcard/odj_soundcard_lifecycle.h"
#include "oxeldj/signal/soundcard/odj_soundcard_test_hooks.h"
#include "system/odj_never_destroyed.h"

namespace {

// Made before main and never destroyed: threads may outlive main.
odj_never_destroyed<odj_soundcard_area_state_t> g_holder;

constinit odj_soundcard_test_hooks_t g_test_hooks{};

}  // namespace

odj_soundcard_area_state_t &odj_soundcard_area_state() { return g_holder.value; }

std::atomic<odj_soundcard_t *> &odj_soundcard() { return g_holder.value.published; }

odj_soundcard_test_hooks_t &odj_soundcard_test_hooks() { return g_test_hooks; }

void odj_soundcard_set_presets(const odj_soundcard_presets_t *presets) {
    g_holder.value.presets.store(presets, std::memory_order_release);
}

const odj_soundcard_presets_t *odj_soundcard_registered_presets() {
    return g_holder.value.presets.load(std::memory_order_acquire);
}

void odj_soundcard_reset_for_test() {
    // Must come first: rebuilding the state sets its record pointer back to null, after which the
    // soundcard could no longer be found through it.
    odj_soundcard_release_record_for_test();
    odj_soundcard_area_state_t &s = g_holder.value;
    // Rebuilt at the same address, so references obtained earlier still name the current state.
    std::destroy_at(&s);
    std::construct_at(&s);
    std::destroy_at(&g_test_hooks);
    std::construct_at(&g_test_hooks);
}

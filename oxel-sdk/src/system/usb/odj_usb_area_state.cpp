/*
 * Holds the USB area's process state and test hooks as constant-initialised globals, handed out by
 * reference through accessors that take no lock.
 */
#include "system/usb/odj_usb_area_state.h"

#include <memory>

#include "oxeldj/system/usb/odj_usb_test_hooks.h"
#include "system/odj_never_destroyed.h"

namespace {

// Constant-initialised before any thread runs, and never destroyed.
constinit odj_never_destroyed<odj_usb_area_state_t> g_holder;

constinit odj_usb_test_hooks_t g_test_hooks;

}  // namespace

odj_usb_area_state_t &odj_usb_area_state() { return g_holder.value; }

std::atomic<odj_usb_state_t *> &odj_usb_state() { return g_holder.value.published; }

odj_usb_test_hooks_t &odj_usb_test_hooks() { return g_test_hooks; }

void odj_usb_reset_for_test() {
    // Only unpublishes the record; it stays in the area's list, so a thread still using it is
    // unharmed.
    odj_usb_state().store(nullptr, std::memory_order_release);
    odj_usb_close_device_db();
    std::destroy_at(&g_test_hooks);
    std::construct_at(&g_test_hooks);
}

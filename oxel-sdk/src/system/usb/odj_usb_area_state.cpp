#include "system/usb/odj_usb_area_state.h"

namespace {

// Constant-initialised before any thread runs, and never destroyed.
union area_state_holder_t {
    constexpr area_state_holder_t() : state() {}
    ~area_state_holder_t() {}
    odj_usb_area_state_t state;
};
constinit area_state_holder_t g_holder;

}  // namespace

odj_usb_area_state_t &odj_usb_area_state() { return g_holder.state; }

std::atomic<odj_usb_state_t *> &odj_usb_state() { return g_holder.state.published; }

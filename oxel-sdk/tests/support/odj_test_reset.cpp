#include "support/odj_test_reset.h"

// Weak: a test program links only the areas it tests, and an area that is not linked has nothing
// to reset (its function is then null). The installer keeps no process state: it has no reset.
__attribute__((weak)) void odj_platform_reset_for_test();
__attribute__((weak)) void odj_system_reset_for_test();
__attribute__((weak)) void odj_usb_reset_for_test();
__attribute__((weak)) void odj_registry_reset_for_test();
__attribute__((weak)) void odj_controls_reset_for_test();
__attribute__((weak)) void odj_library_reset_for_test();
__attribute__((weak)) void odj_pipeline_reset_for_test();
__attribute__((weak)) void odj_deck_reset_for_test();
__attribute__((weak)) void odj_soundcard_reset_for_test();
__attribute__((weak)) void odj_ui_reset_for_test();
__attribute__((weak)) void odj_panel_reset_for_test();
// The earlier generation's USB front end runs threads of its own over the areas below.
namespace odj_gen2 {
__attribute__((weak)) void odj_usb_gen2_reset_for_test();
}  // namespace odj_gen2

void odj_reset_areas_for_test() {
    if (odj_gen2::odj_usb_gen2_reset_for_test) odj_gen2::odj_usb_gen2_reset_for_test();
    // From the top down, so an area is reset before the areas below it that it may still call.
    using reset_fn = void (*)();
    const reset_fn kResets[] = {
        odj_panel_reset_for_test,    odj_ui_reset_for_test,       odj_soundcard_reset_for_test,
        odj_deck_reset_for_test,     odj_pipeline_reset_for_test, odj_library_reset_for_test,
        odj_controls_reset_for_test, odj_registry_reset_for_test, odj_usb_reset_for_test,
        odj_system_reset_for_test,   odj_platform_reset_for_test,
    };
    for (reset_fn reset : kResets)
        if (reset) reset();
}

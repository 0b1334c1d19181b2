#include "sdk_test_app.h"

#include <cstdio>

#include "oxeldj/controls/odj_controls.h"
#include "oxeldj/gen1/odj_gen1.h"
#include "oxeldj/signal/soundcard/odj_soundcard_lifecycle.h"
#include "oxeldj/ui/odj_ui.h"

void sdk_test_app_start() {
    // The generation first: the panels, cycles and screens made from here on are the earliest ones.
    odj_gen1::odj_gen1_install();
    odj_ui_init();
    (void)odj_controls_init();  // without the panel there is nothing to steer, and nothing to say
    if (odj_soundcard_init(nullptr) != ODJ_ERROR_OKAY) std::puts("the mixer did not start");
    std::fputs("\n\n SDK MEM TEST START \n\n", stdout);
    std::fflush(stdout);
    (void)add_launch_view();
    add_tests_view();
}

uint64_t sdk_test_app_frame() {
    odj_ui_update();
    return SDK_TEST_APP_FRAME_NS;
}

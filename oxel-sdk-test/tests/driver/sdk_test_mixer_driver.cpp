// oxel-sdk-test's own start-up and frame, driven from outside for its end-to-end tests: once the
// program has started, the earliest mixer view is pushed on the root view, as a driver of the SDK
// pushes a view. The program itself opens no mixer view; this reaches the mixer's option pages on
// the console simulator without adding anything to it.
#include <csignal>
#include <cstdio>

#include "oxeldj/gen1/ui/odj_soundcard_view.h"
#include "oxeldj/platform/odj_platform.h"
#include "oxeldj/ui/odj_ui.h"
#include "oxeldj/ui/toolkit/odj_view_stack.h"
#include "sdk_test_app.h"

int main() {
    sdk_test_app_start();
    std::signal(SIGTERM, SIG_DFL);
    std::signal(SIGINT, SIG_DFL);
    odj_view_t *mixer = odj_gen1::odj_new_soundcard_view();
    if (!mixer) {
        std::puts("driver: no mixer view");
        return 1;
    }
    odj_push_subview(odj_root_view(), mixer, true);
    for (;;) odj_sleep_ns(sdk_test_app_frame());
}

// oxel-sdk-test. It takes no arguments and runs until OUT is pressed.
#include <csignal>

#include "oxeldj/platform/odj_platform.h"
#include "sdk_test_app.h"

int main() {
    sdk_test_app_start();
    // The UI's start-up lets SDL catch SIGTERM and SIGINT as quit events, which nothing here reads:
    // a program asked to end (by the launcher, or the simulator) must end at once.
    std::signal(SIGTERM, SIG_DFL);
    std::signal(SIGINT, SIG_DFL);
    for (;;) odj_sleep_ns(sdk_test_app_frame());
}

// oxel-lib, the library manager. It takes no arguments and runs until OUT is held or another
// program is launched.
#include <csignal>

#include "lib_app.h"
#include "oxeldj/platform/odj_platform.h"

int main() {
    lib_app_start();
    // The UI's start-up lets SDL catch SIGTERM and SIGINT as quit events, which nothing here reads:
    // a program asked to end (by the launcher, or the simulator) must end at once.
    std::signal(SIGTERM, SIG_DFL);
    std::signal(SIGINT, SIG_DFL);
    for (;;) odj_sleep_ns(lib_app_frame());
}

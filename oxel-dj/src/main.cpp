// oxel-dj: the DJ application. It takes no arguments and runs until OUT's long hold quits it, or
// until it is ended with SIGTERM or SIGINT.
#include <csignal>

#include "dj_app.h"
#include "oxeldj/platform/odj_platform.h"

int main() {
    dj_app_start();
    // The UI's start-up lets SDL catch SIGTERM and SIGINT as quit events, which nothing here reads:
    // a program asked to end (by the launcher, or the simulator) must end at once.
    std::signal(SIGTERM, SIG_DFL);
    std::signal(SIGINT, SIG_DFL);
    for (;;) odj_sleep_ns(dj_app_frame());
}

// oxel-install. It takes no arguments and runs until it hands the console on or is quit.
#include <csignal>

#include "install_app.h"
#include "oxeldj/platform/odj_platform.h"

int main() {
    install_app_start();
    // The UI's start-up lets SDL catch SIGTERM and SIGINT as quit events, which nothing here reads:
    // a program asked to end (by the launcher, or the simulator) must end at once.
    std::signal(SIGTERM, SIG_DFL);
    std::signal(SIGINT, SIG_DFL);
    for (;;) odj_sleep_ns(install_app_frame());
}

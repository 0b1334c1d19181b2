// The serial login consoles on the gadget's two ACM ports: one thread per port runs getty on it
// and waits until it ends; the fork, session and terminal live in the platform layer.
#include <pthread.h>

#include <atomic>
#include <string>
#include <vector>

#include "oxeldj/platform/odj_platform.h"
#include "oxeldj/system/odj_log.h"
#include "oxeldj/system/usb/odj_usb_driver.h"
#include "oxeldj/system/usb/odj_usb_test_hooks.h"

namespace {

constexpr const char *kGettyPath = "/sbin/getty";
constexpr const char *kPorts[] = {"ttyGS0", "ttyGS1"};

}  // namespace

std::vector<std::string> odj_usb_getty_argv(const char *port) {
    return {"getty", "-L", "115200", port ? port : "", "vt100"};
}

void *odj_usb_shell_thread_main(void *port) {
    const char *tty = static_cast<const char *>(port);
    odj_log(ODJ_LOG_USB, ODJ_LOG_MSG, "Launching geTTY: %s", tty);
    if (odj_sys_run_on_tty(tty, kGettyPath, odj_usb_getty_argv(tty)) < 0)
        odj_log(ODJ_LOG_USB, ODJ_LOG_ERROR, "geTTY %s failed", tty);
    return nullptr;
}

int odj_usb_shell_start_detached(void *(*fn)(void *), void *arg) {
    pthread_t thread;
    int rc = pthread_create(&thread, nullptr, fn, arg);
    if (rc == 0) pthread_detach(thread);
    return rc;
}

void odj_usb_shell_launch() {
    odj_usb_shell_launcher_t launch = odj_usb_test_hooks().shell_launcher.load(std::memory_order_acquire);
    if (!launch) return;
    for (const char *port : kPorts) {
        // The port names are static texts, so the detached thread never outlives its argument.
        if (launch(odj_usb_shell_thread_main, const_cast<char *>(port)) != 0)
            odj_log(ODJ_LOG_USB, ODJ_LOG_ERROR, "geTTY %s failed", port);
    }
}

bool odj_usb_shell_is_running() {
    // Only the logins on our own ports count: a getty on the debug UART or a VT is not ours.
    std::string out;
    int status = odj_sys_exec_capture({"pgrep", "-x", "-t", ODJ_USB_SHELL_TTYS, "getty"}, out);
    return status == 0 && out.find_first_not_of(" \t\r\n") != std::string::npos;
}

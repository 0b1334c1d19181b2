#include "oxeldj/system/odj_error.h"

#include "oxeldj/platform/odj_platform.h"
#include "oxeldj/system/odj_fs.h"

#include <execinfo.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace {

constexpr const char *kMarkerNames[] = {
    "unclaimed",   "add view",      "remove view",   "deinit view",    "draw view",
    "db access",   "deck init",     "deck update",   "decode update",  "decode window",
    "event handling", "debug",      "record update",
};
static_assert(std::size(kMarkerNames) == ODJ_ERROR_MARKER_COUNT);
static_assert(std::atomic<odj_error_marker_t>::is_always_lock_free, "read inside the signal handler");

constexpr int kBacktraceDepth = 100;

// Large enough for the handler, write(2) and backtrace_symbols_fd even under the sanitizers.
constexpr size_t kAltStackSize = 64 * 1024;

// Frees the thread's alternate stack when the thread ends, after switching it off.
struct alt_stack_t {
    std::unique_ptr<char[]> mem;
    ~alt_stack_t() {
        if (!mem) return;
        stack_t off{};
        off.ss_flags = SS_DISABLE;
        sigaltstack(&off, nullptr);
    }
};
thread_local alt_stack_t t_alt_stack;

void write_all(const char *text, size_t len) {
    while (len > 0) {
        ssize_t n = write(STDOUT_FILENO, text, len);
        if (n <= 0) return;
        text += n;
        len -= size_t(n);
    }
}

void write_text(const char *text) { write_all(text, std::strlen(text)); }

// Constant-initialised, so the handler can read it whatever happens to the rest of the process.
odj_error_state_t g_state{ODJ_ERROR_MARKER_UNCLAIMED};

bool install() {
    odj_error_thread_init();
    // backtrace loads its unwinder on first use, which is not safe inside a signal handler:
    // make that happen now.
    void *frames[1];
    backtrace(frames, 1);
    struct sigaction sa{};
    sa.sa_handler = _odj_error_sig;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_ONSTACK;
    sigaction(SIGSEGV, &sa, nullptr);
    return true;
}

}  // namespace

const char *odj_error_marker_name(odj_error_marker_t marker) {
    int m = int(marker);
    return m >= 0 && m < ODJ_ERROR_MARKER_COUNT ? kMarkerNames[m] : kMarkerNames[0];
}

void odj_error_thread_init() {
    if (t_alt_stack.mem) return;
    t_alt_stack.mem.reset(new char[kAltStackSize]);
    stack_t ss{};
    ss.ss_sp = t_alt_stack.mem.get();
    ss.ss_size = kAltStackSize;
    sigaltstack(&ss, nullptr);
}

odj_error_state_t *odj_error_state() {
    static const bool installed = install();
    (void)installed;
    return &g_state;
}

// Runs inside the signal: only async-signal-safe calls (write, backtrace_symbols_fd, _exit).
void _odj_error_sig(int signal) {
    if (signal != SIGSEGV) return;
    write_text("SIGSEGV during ");
    write_text(odj_error_marker_name(g_state.marker.load(std::memory_order_relaxed)));
    write_text(" process.\n");
    void *frames[kBacktraceDepth];
    int n = backtrace(frames, kBacktraceDepth);
    backtrace_symbols_fd(frames, n, STDOUT_FILENO);
    _exit(11);
}

void odj_error_init(const char *) {}

void odj_print_error(odj_error_type_t) {}

void odj_reset_logs() {
    std::string logs = odj_path("/media/internal/logs");
    odj_fs_remove_dir(logs.c_str());
    for (const char *sub : {"", "/crash", "/usb", "/activity", "/debug"}) {
        odj_fs_mkdir_p((logs + sub).c_str());
    }
    odj_sys_sync();
}

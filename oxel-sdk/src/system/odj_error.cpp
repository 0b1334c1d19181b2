#include "oxeldj/system/odj_error.h"

#include "oxeldj/platform/odj_platform.h"
#include "oxeldj/system/odj_fs.h"
#include "system/odj_error_handler.h"
#include "system/odj_system_state.h"

#include <execinfo.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr const char *kMarkerNames[] = {
    "unclaimed",   "add view",      "remove view",   "deinit view",    "draw view", "db access",     "deck init",
    "deck update", "decode update", "decode window", "event handling", "debug",     "record update",
};
static_assert(std::size(kMarkerNames) == ODJ_ERROR_MARKER_COUNT);
static_assert(std::atomic<odj_error_marker_t>::is_always_lock_free, "read inside the signal handler");

constexpr int kBacktraceDepth = 100;

// Large enough for the handler, write(2) and backtrace_symbols_fd even under the sanitizers.
constexpr size_t kAltStackSize = 64 * 1024;

// Each thread's alternate stack. A plain pointer: a thread_local with a destructor would make
// glibc register it at the first use, and a failed registration (memory short) aborts the process.
// The key's destructor (odj_system_state.h) frees the stack when the thread ends.
thread_local char *t_alt_stack = nullptr;

void free_alt_stack(void *mem) {
    stack_t off{};
    off.ss_flags = SS_DISABLE;
    sigaltstack(&off, nullptr);
    std::free(mem);
}

void make_alt_stack_key() {
    odj_system_state_t::error_t &error = odj_system_state().error;
    error.alt_stack_key_made = pthread_key_create(&error.alt_stack_key, free_alt_stack) == 0;
}

void write_all(const char *text, size_t len) {
    while (len > 0) {
        ssize_t n = write(STDOUT_FILENO, text, len);
        if (n <= 0) return;
        text += n;
        len -= size_t(n);
    }
}

void write_text(const char *text) { write_all(text, std::strlen(text)); }

bool install() {
    odj_error_thread_init();
    // backtrace loads its unwinder on first use, which is not safe inside a signal handler:
    // make that happen now.
    void *frames[1];
    backtrace(frames, 1);
    struct sigaction sa {};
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
    if (t_alt_stack) return;
    odj_system_state_t::error_t &error = odj_system_state().error;
    pthread_once(&error.alt_stack_key_once, make_alt_stack_key);
    // Short of memory the thread simply runs without one: the handler then uses its own stack.
    auto *mem = static_cast<char *>(std::malloc(kAltStackSize));
    if (!mem) return;
    stack_t ss{};
    ss.ss_sp = mem;
    ss.ss_size = kAltStackSize;
    if (sigaltstack(&ss, nullptr) != 0) {
        std::free(mem);
        return;
    }
    t_alt_stack = mem;
    // Without the key the stack stays until the process ends (a few kilobytes), never freed while
    // still in use.
    if (error.alt_stack_key_made) pthread_setspecific(error.alt_stack_key, mem);
}

odj_error_state_t *odj_error_state() {
    // The handler is installed once and stays for the life of the process.
    static const bool installed = install();
    (void)installed;
    return &odj_system_state().error.state;
}

// Runs inside the signal: only async-signal-safe calls (write, backtrace_symbols_fd, _exit).
void _odj_error_sig(int signal) {
    if (signal != SIGSEGV) return;
    write_text("SIGSEGV during ");
    write_text(odj_error_marker_name(odj_system_state().error.state.marker.load(std::memory_order_relaxed)));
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

// The parts of the platform layer that both sides share: the path root, the registry of mapped
// windows, exit, the clock and the lifting of the kernel's real-time throttling.
#include "oxeldj/platform/odj_platform.h"
#include "oxeldj/platform/odj_platform_test_hooks.h"
#include "platform/odj_platform_side.h"
#include "platform/odj_platform_state.h"

#include <sys/mman.h>
#include <sys/stat.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <map>
#include <mutex>

namespace {

std::string start_root() {
#ifdef ODJ_TARGET_CONSOLE
    return std::string();
#else
    const char *env = std::getenv("ODJ_ROOT");
    std::string r = env ? env : "";
    while (!r.empty() && r.back() == '/') r.pop_back();
    return r;
#endif
}

// "/a/./b/../c" -> "/a/c"; ".." at the top stays at the top.
std::string normal_absolute(std::string_view abs_path) {
    return std::filesystem::path(abs_path).lexically_normal().string();
}

bool needs_normalising(std::string_view p) {
    return p.find("/.") != std::string_view::npos || p.find("//") != std::string_view::npos;
}

// Constant-initialised: the clock reads it on every call, from any thread.
constinit odj_platform_test_hooks_t g_test_hooks;

// A program's standard output mostly goes to a pipe or a file (a launcher's log, the simulator's
// terminal through a pipe), which the C library fills in blocks. A program is usually ended by a
// signal (the launcher's or the simulator's SIGTERM), which flushes nothing: whatever it printed
// since the last block would be lost. Line by line, every line is out once printed. Set before main,
// before anything is printed.
[[maybe_unused]] const bool stdout_line_buffered = std::setvbuf(stdout, nullptr, _IOLBF, BUFSIZ) == 0;

}  // namespace

odj_platform_state_t &odj_platform_state() {
    // Never destroyed (see odj_platform_state.h).
    static odj_platform_state_t &state = *new odj_platform_state_t{.root = start_root()};
    return state;
}

odj_platform_test_hooks_t &odj_platform_test_hooks() { return g_test_hooks; }

void odj_platform_reset_for_test() {
    odj_platform_state_t &state = odj_platform_state();
    odj_platform_unmap_windows();
    odj_platform_side_reset_for_test();
    state.root = start_root();
    state.exit_hook.store(nullptr);
    state.rt_throttling_lifted.store(false);
    g_test_hooks.manual_clock.store(false);
    g_test_hooks.manual_now.store(odj_platform_test_hooks_t{}.manual_now.load());
}

const std::string &odj_path_root() { return odj_platform_state().root; }

void odj_platform_set_root(std::string_view root) {
    std::string r(root);
    while (!r.empty() && r.back() == '/') r.pop_back();
    odj_platform_state().root = r;
}

std::string odj_path(std::string_view abs_path) {
    const std::string &root = odj_platform_state().root;
    if (root.empty() || abs_path.empty() || abs_path.front() != '/') return std::string(abs_path);
    // A path already under the root is not prefixed twice; what follows the root is normalised
    // like any other path, so it cannot climb out either.
    if (abs_path.size() >= root.size() && abs_path.substr(0, root.size()) == root &&
        (abs_path.size() == root.size() || abs_path[root.size()] == '/')) {
        abs_path.remove_prefix(root.size());
        if (abs_path.empty()) return root;
    }
    std::string out;
    out.reserve(root.size() + abs_path.size());
    out += root;
    if (needs_normalising(abs_path)) {
        std::string normal = normal_absolute(abs_path);
        out += normal == "/" ? "" : normal;
    } else {
        out += abs_path;
    }
    return out;
}

std::string odj_path_unroot(std::string_view path) {
    const std::string &root = odj_platform_state().root;
    if (!root.empty() && path.size() > root.size() && path.substr(0, root.size()) == root && path[root.size()] == '/')
        return std::string(path.substr(root.size()));
    return std::string(path);
}

void *odj_platform_map_window(uint32_t phys_addr, size_t size) {
    odj_platform_state_t &state = odj_platform_state();
    std::lock_guard<std::mutex> lock(state.windows_mutex);
    auto it = state.windows.find(phys_addr);
    if (it != state.windows.end()) return size <= it->second.size ? it->second.addr : nullptr;
    void *addr = odj_platform_side_map_window(phys_addr, size);
    if (addr) state.windows[phys_addr] = odj_platform_window_mapping_t{addr, size};
    return addr;
}

void odj_platform_unmap_windows() {
    odj_platform_state_t &state = odj_platform_state();
    std::lock_guard<std::mutex> lock(state.windows_mutex);
    odj_platform_side_forget_windows();
    for (auto &[a, m] : state.windows) munmap(m.addr, m.size);
    state.windows.clear();
}

void odj_platform_set_exit_hook(odj_exit_hook_t hook) { odj_platform_state().exit_hook.store(hook); }

void odj_exit(int status) {
    if (odj_exit_hook_t hook = odj_platform_state().exit_hook.load()) hook(status);
    std::exit(status);
}

uint64_t odj_clock_ns() {
    if (g_test_hooks.manual_clock.load(std::memory_order_relaxed)) return g_test_hooks.manual_now.load();
    if (uint64_t now = 0; odj_platform_side_clock(now)) return now;
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return uint64_t(ts.tv_sec) * 1'000'000'000ull + uint64_t(ts.tv_nsec);
}

void odj_sleep_ns(uint64_t ns) {
    if (g_test_hooks.manual_clock.load(std::memory_order_relaxed)) {
        g_test_hooks.manual_now.fetch_add(ns);
        return;
    }
    if (odj_platform_side_sleep(ns)) return;
    timespec ts{time_t(ns / 1'000'000'000ull), long(ns % 1'000'000'000ull)};
    while (nanosleep(&ts, &ts) != 0) {
    }
}

void odj_platform_advance_clock(uint64_t ns) { g_test_hooks.manual_now.fetch_add(ns); }

int odj_configfs_mkdir(const char *path, unsigned mode) {
    if (!path || !*path) return -1;
    const std::string p(path);
    for (size_t i = 1; i <= p.size(); ++i) {
        if (i < p.size() && p[i] != '/') continue;
        const std::string part = p.substr(0, i);
        if (::mkdir(part.c_str(), mode_t(mode)) == 0) {
            odj_platform_side_configfs_item_made(part);
        } else if (errno != EEXIST) {
            return -1;
        }
    }
    struct stat st;
    return ::stat(path, &st) == 0 && S_ISDIR(st.st_mode) ? 0 : -1;
}

// The write goes through the kernel-tunable call, so a PC records it with the other machine actions
// and never touches its own kernel.
void odj_sched_lift_rt_throttling() {
    if (odj_platform_state().rt_throttling_lifted.exchange(true)) return;
    if (odj_sys_write_tunable("/proc/sys/kernel/sched_rt_runtime_us", "-1") != 0) std::perror("sched_rt_runtime_us");
}

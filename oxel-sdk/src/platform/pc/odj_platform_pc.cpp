// The PC stand-in for the console's machine. Windows are shared files under the root, the panel
// multiplexer is emulated from the panel window, commands and machine actions are recorded in
// <root>/.platform/commands.log and never run, real-time scheduling is applied only when asked.
// Under the console simulator the panel window also carries the counters of a lockstep run.
#include "oxeldj/platform/odj_platform_pc.h"
#include "oxeldj/platform/odj_platform.h"
#include "platform/odj_platform_sched.h"
#include "platform/odj_platform_side.h"
#include "platform/odj_platform_state.h"

#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <sstream>

namespace fs = std::filesystem;

namespace {

// Where a window's file lives under the root, by physical address.
constexpr const char *kWindowFile = "/dev/m7/%08x";

// Between two polls of a flag the M7 raises: far below a block (about 9 ms of the shortest), and
// far above what a poll costs.
constexpr uint64_t kPollPauseNs = 50'000;

void ensure_dir(const std::string &dir) {
    std::error_code ec;
    fs::create_directories(dir, ec);
}

void record(const std::string &kind, std::string_view text) {
    std::string dir = odj_path("/.platform");
    ensure_dir(dir);
    std::lock_guard<std::mutex> lock(odj_platform_state().commands_mutex);
    if (FILE *f = std::fopen((dir + "/commands.log").c_str(), "a")) {
        std::fprintf(f, "%s %.*s\n", kind.c_str(), int(text.size()), text.data());
        std::fclose(f);
    }
}

// The panel window. The scan makes it; the lockstep counters are published only where it exists
// already (the simulator or a test made it), and a window found missing is not looked for again
// until the windows are forgotten.
odj_pc_panel_window_t *panel(bool make = true) {
    odj_platform_state_t &state = odj_platform_state();
    if (odj_pc_panel_window_t *p = state.panel_cache.load(std::memory_order_acquire)) return p;
    if (!make) {
        // Looked up without allocating: the first look may come from a real-time thread.
        if (state.panel_missing.load(std::memory_order_relaxed)) return nullptr;
        char file[4096];
        const std::string &root = odj_path_root();
        size_t n = root.copy(file, sizeof file - 32);
        std::snprintf(file + n, 32, kWindowFile, ODJ_PC_PANEL_WINDOW_ADDR);
        if (root.empty() || n == sizeof file - 32 || ::access(file, F_OK) != 0) {
            state.panel_missing.store(true, std::memory_order_relaxed);
            return nullptr;
        }
    }
    auto *p = static_cast<odj_pc_panel_window_t *>(
        odj_platform_map_window(ODJ_PC_PANEL_WINDOW_ADDR, ODJ_PC_PANEL_WINDOW_SIZE));
    state.panel_cache.store(p, std::memory_order_release);
    return p;
}

bool on_main_thread() {
    static thread_local const bool main = gettid() == getpid();
    return main;
}

// In step with the simulator that started this program: a window left by an earlier run (or a
// simulator that has let go or is gone) must not hold a program up.
bool in_lockstep(const odj_pc_panel_window_t *p) {
    return p && p->lockstep.load(std::memory_order_acquire) == 1 &&
           p->simulator_pid.load(std::memory_order_acquire) == getppid();
}

// The calling thread's place in the lockstep clock, taken at its first sleep in a lockstep run and
// given up when the thread ends (the main thread's when the process ends).
struct lockstep_place {
    odj_pc_panel_window_t *window = nullptr;
    int member = -1;
    bool tried = false;  // every place was taken: this thread keeps the wall clock
    // Set field by field (a temporary's end would give the place up).
    void set(odj_pc_panel_window_t *w, int m, bool t) {
        window = w;
        member = m;
        tried = t;
    }
    // The main thread keeps its place to the end: the program's time stands still once it has
    // ended, until the simulator sees it.
    ~lockstep_place() {
        if (window && member > ODJ_PC_LOCKSTEP_MAIN) odj_pc_lockstep_leave(window, member);
    }
};
thread_local lockstep_place t_place;

int address_bit(int line) {
    switch (line) {
    case 12: return 1;  // A0
    case 8: return 2;   // A1
    case 10: return 4;  // A2
    default: return 0;
    }
}

int input_column(int line) {
    switch (line) {
    case 9: return 0;
    case 6: return 1;
    case 15: return 2;
    default: return -1;
    }
}

}  // namespace

std::string odj_platform_window_file(uint32_t phys_addr) {
    char name[32];
    std::snprintf(name, sizeof name, kWindowFile, phys_addr);
    return odj_path(name);
}

void *odj_platform_side_map_window(uint32_t phys_addr, size_t size) {
    // Never the real memory: the window is a file under the root.
    if (odj_path_root().empty()) return nullptr;  // no root, no windows
    std::string file = odj_platform_window_file(phys_addr);
    ensure_dir(fs::path(file).parent_path().string());
    int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) return nullptr;
    struct stat st {};
    if (fstat(fd, &st) != 0 || (size_t(st.st_size) < size && ftruncate(fd, off_t(size)) != 0)) {
        ::close(fd);
        return nullptr;
    }
    void *addr = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    ::close(fd);
    return addr == MAP_FAILED ? nullptr : addr;
}

void odj_platform_side_forget_windows() {
    odj_platform_state_t &state = odj_platform_state();
    t_place.set(nullptr, -1, false);
    state.panel_cache.store(nullptr, std::memory_order_release);
    state.panel_missing.store(false, std::memory_order_relaxed);
}

void odj_platform_side_reset_for_test() {
    odj_platform_state_t &state = odj_platform_state();
    odj_platform_clear_popen_answers();
    odj_platform_clear_exec_statuses();
    state.mux_address.store(0, std::memory_order_relaxed);
    const std::lock_guard<std::mutex> lock(state.sched_told_mutex);
    state.sched_told.clear();
    state.sched_requests.clear();
}

namespace {

bool still_in_lockstep(void *window) { return in_lockstep(static_cast<odj_pc_panel_window_t *>(window)); }

// Sleeps the calling thread until the lockstep clock reaches `wake_ns`: false when it keeps the
// wall clock (no lockstep, or no place left for it).
bool lockstep_sleep_until(odj_pc_panel_window_t *p, uint64_t wake_ns) {
    if (t_place.window != p) t_place.set(p, -1, false);
    if (t_place.member < 0) {
        if (t_place.tried) return false;
        t_place.tried = true;
        t_place.member = odj_pc_lockstep_join(p, on_main_thread());
        if (t_place.member < 0) return false;
    }
    // Woken, or let go at the end of the run (the program is to end) or by a simulator that is gone.
    (void)odj_pc_lockstep_sleep(p, t_place.member, wake_ns, nullptr, still_in_lockstep, p);
    return true;
}

}  // namespace

bool odj_platform_side_sleep(uint64_t ns) {
    odj_pc_panel_window_t *p = panel(false);
    if (!in_lockstep(p)) return false;
    // A settle (the panel scan's multiplexer, seven times a control cycle) stands for none of the
    // program's time, and the simulated panel needs none. A real sleep that short would still last
    // the kernel's timer slack, tens of microseconds: the run would spend most of its wall time
    // there. Nor is it a yield: on a loaded machine a yield waits out the other tasks' turns.
    if (ns < ODJ_PC_LOCKSTEP_SHORTEST_SLEEP_NS) return true;
    return lockstep_sleep_until(p, p->now_ns.load(std::memory_order_acquire) + ns);
}

bool odj_platform_side_clock(uint64_t &now) {
    odj_pc_panel_window_t *p = panel(false);
    if (!in_lockstep(p)) return false;
    now = p->now_ns.load(std::memory_order_acquire);
    return true;
}

void odj_platform_note_panel_scan(uint64_t period_ns) {
    if (odj_pc_panel_window_t *p = panel(false)) {
        p->scan_period_ns.store(period_ns, std::memory_order_relaxed);
        const uint32_t scans = p->scans.fetch_add(1, std::memory_order_acq_rel) + 1;
        // The simulator's script waits for this scan: woken while this thread is awake, so no time
        // passes between the scan and the script's next step.
        const uint32_t wake_at = p->scan_wake_at.load(std::memory_order_acquire);
        if (wake_at != 0 && int32_t(scans - wake_at) >= 0 && p->scan_wake_at.exchange(0) == wake_at)
            (void)odj_pc_lockstep_wake(p, p->scan_waiter.load(std::memory_order_acquire));
    }
}

void odj_platform_note_audio_cycle() {
    if (odj_pc_panel_window_t *p = panel(false)) p->audio_cycles.fetch_add(1, std::memory_order_release);
}

void odj_platform_poll_pause() {
    odj_pc_panel_window_t *p = panel(false);
    if (in_lockstep(p)) {
        // Until just after the M7 raises its next cycle: polls in between would find nothing.
        const uint64_t now = p->now_ns.load(std::memory_order_acquire);
        const uint64_t next = p->audio_next_ns.load(std::memory_order_acquire);
        if (lockstep_sleep_until(p, next > now ? next + 1 : now + kPollPauseNs)) return;
    }
    odj_sleep_ns(kPollPauseNs);
}

void odj_platform_await_frame_taken(int32_t *update_display_req) {
    if (!update_display_req || !in_lockstep(panel(false))) return;
    // The simulator is told at once, and the program goes on once it has the frame: the frame is
    // the program's at this moment of its time. A simulator that stops taking frames must not stop
    // the program: after a second it draws on.
    odj_pc_flag_wake(update_display_req);
    auto flag = std::atomic_ref<int32_t>(*update_display_req);
    for (int waited_ms = 0; flag.load(std::memory_order_acquire) != 0 && waited_ms < 1000; waited_ms += 10)
        odj_pc_flag_wait(update_display_req, 1, 10'000'000);
}

bool odj_platform_in_lockstep() { return in_lockstep(panel(false)); }

int odj_platform_reserve_time_place() {
    odj_pc_panel_window_t *p = panel(false);
    return in_lockstep(p) ? odj_pc_lockstep_join(p, false) : -1;
}

void odj_platform_take_time_place(int place) {
    if (place < 0) return;
    odj_pc_panel_window_t *p = panel(false);
    t_place.set(p, place, true);
    if (p) p->members[place].tid.store(int32_t(gettid()), std::memory_order_relaxed);
}

void odj_platform_cancel_time_place(int place) {
    if (odj_pc_panel_window_t *p = panel(false); p && place >= 0) odj_pc_lockstep_leave(p, place);
}

int odj_gpio_export(int line) { return panel() ? 0 : -1; }

int odj_gpio_set_direction(int line, const char *dir) { return panel() ? 0 : -1; }

int odj_gpio_write(int line, char value) {
    int bit = address_bit(line);
    if (!bit) return -1;
    std::atomic<int> &mux_address = odj_platform_state().mux_address;
    if (value == '1')
        mux_address.fetch_or(bit, std::memory_order_relaxed);
    else
        mux_address.fetch_and(~bit, std::memory_order_relaxed);
    return 0;
}

int odj_gpio_read(int line) {
    int col = input_column(line);
    odj_pc_panel_window_t *p = panel();
    if (col < 0 || !p) return -1;
    char c = p->line[odj_platform_state().mux_address.load(std::memory_order_relaxed) & 7][col].load(
        std::memory_order_relaxed);
    return c == '0' ? '0' : '1';  // an untouched (zero) window reads idle
}

int odj_sys_system(const char *cmd) {
    record("system", cmd ? cmd : "");
    return 0;
}

void odj_platform_set_popen_answer(std::string_view cmd_prefix, std::string_view output) {
    odj_platform_state_t &state = odj_platform_state();
    std::lock_guard<std::mutex> lock(state.commands_mutex);
    state.popen_answers[std::string(cmd_prefix)] = std::string(output);
}

void odj_platform_set_exec_status(std::string_view cmd_prefix, int status) {
    odj_platform_state_t &state = odj_platform_state();
    std::lock_guard<std::mutex> lock(state.commands_mutex);
    state.exec_statuses[std::string(cmd_prefix)] = status;
}

namespace {

// What is canned for a command line: the value of the registered prefix, or of the one filed under
// <root>/<dir> ("prefix\n" then the value), that matches longest; nullopt when none does.
std::optional<std::string> canned(const std::string &c, const std::map<std::string, std::string> &registered,
                                  const char *dir) {
    std::optional<std::string> out;
    size_t best = 0;
    auto consider = [&](const std::string &prefix, auto &&value) {
        if (c.compare(0, prefix.size(), prefix) == 0 && (!out || prefix.size() > best)) {
            best = prefix.size();
            out = value();
        }
    };
    for (const auto &entry : registered) consider(entry.first, [&] { return entry.second; });
    std::error_code ec;
    const std::string filed = odj_path(dir);
    if (fs::is_directory(filed, ec)) {
        for (auto &entry : fs::directory_iterator(filed, ec)) {
            std::ifstream in(entry.path());
            std::string prefix;
            if (!std::getline(in, prefix)) continue;
            consider(prefix, [&] {
                std::stringstream rest;
                rest << in.rdbuf();
                return rest.str();
            });
        }
    }
    return out;
}

// The canned answer for a command line, or an empty text.
std::string canned_answer(const std::string &c) {
    std::map<std::string, std::string> answers;
    {
        odj_platform_state_t &state = odj_platform_state();
        std::lock_guard<std::mutex> lock(state.commands_mutex);
        answers = state.popen_answers;
    }
    return canned(c, answers, "/.platform/popen").value_or("");
}

// The canned exit status for an argument list joined by spaces: 0 unless one is registered or filed.
int canned_status(const std::string &c) {
    std::map<std::string, std::string> statuses;
    {
        odj_platform_state_t &state = odj_platform_state();
        std::lock_guard<std::mutex> lock(state.commands_mutex);
        for (auto &[prefix, status] : state.exec_statuses) statuses[prefix] = std::to_string(status);
    }
    const std::optional<std::string> status = canned(c, statuses, "/.platform/exec-status");
    return status ? std::atoi(status->c_str()) : 0;
}

std::string joined(const std::vector<std::string> &argv) {
    std::string line;
    for (auto &a : argv) {
        if (!line.empty()) line += ' ';
        line += a;
    }
    return line;
}

}  // namespace

void odj_platform_clear_popen_answers() {
    odj_platform_state_t &state = odj_platform_state();
    std::lock_guard<std::mutex> lock(state.commands_mutex);
    state.popen_answers.clear();
}

void odj_platform_clear_exec_statuses() {
    odj_platform_state_t &state = odj_platform_state();
    std::lock_guard<std::mutex> lock(state.commands_mutex);
    state.exec_statuses.clear();
}

int odj_sys_popen(const char *cmd, std::string &out) {
    record("popen", cmd ? cmd : "");
    out = canned_answer(cmd ? cmd : "");
    return 0;
}

int odj_sys_exec(const std::vector<std::string> &argv) {
    const std::string line = joined(argv);
    record("exec", line);
    return canned_status(line);
}

int odj_sys_exec_capture(const std::vector<std::string> &argv, std::string &out) {
    const std::string line = joined(argv);
    record("exec", line);
    out = canned_answer(line);
    return canned_status(line);
}

int odj_sys_run_on_tty(const char *tty, const char *path, const std::vector<std::string> &argv) {
    record("tty", std::string(tty ? tty : "") + " " + (path ? path : "") + " " + joined(argv));
    return 0;
}

namespace {

// What configfs makes with an item: the attributes and default groups the system uses.
void make_configfs_item(const fs::path &item) {
    std::error_code ec;
    std::string parent = item.parent_path().filename().string();
    std::string name = item.filename().string();
    auto touch = [&](const fs::path &file, const char *text) {
        if (!fs::exists(file, ec)) std::ofstream(file) << text;
    };
    if (parent == "usb_gadget") {
        for (const char *group : {"configs", "functions", "strings"}) fs::create_directory(item / group, ec);
        touch(item / "UDC", "");
    } else if (parent == "functions" && name.rfind("mass_storage.", 0) == 0) {
        fs::create_directory(item / "lun.0", ec);
        touch(item / "lun.0" / "file", "");
        touch(item / "lun.0" / "ro", "0");
    }
}

// configfs's own groups inside an item, made and removed with it; any other folder is an item.
bool is_default_group(const std::string &name) {
    return name == "configs" || name == "functions" || name == "strings" || name == "lun.0";
}

// An item can go when it holds no link and no child item, in its default groups neither.
bool configfs_item_removable(const fs::path &item) {
    std::error_code ec;
    for (auto &entry : fs::directory_iterator(item, ec)) {
        if (entry.is_symlink(ec)) return false;
        if (entry.is_directory(ec) &&
            (!is_default_group(entry.path().filename().string()) || !configfs_item_removable(entry.path())))
            return false;
    }
    return true;
}

// Empties a removable item's folder: its attributes and default groups go, as configfs does.
void clear_configfs_item(const fs::path &item) {
    std::error_code ec;
    for (auto &entry : fs::directory_iterator(item, ec)) {
        if (entry.is_directory(ec)) {
            clear_configfs_item(entry.path());
            ::rmdir(entry.path().c_str());
        } else {
            fs::remove(entry.path(), ec);
        }
    }
}

}  // namespace

void odj_platform_side_configfs_item_made(const std::string &path) { make_configfs_item(path); }

int odj_configfs_rmdir(const char *path) {
    if (!path) return -1;
    struct stat st;
    if (::lstat(path, &st) != 0) return -1;
    if (!S_ISDIR(st.st_mode)) {
        errno = ENOTDIR;
        return -1;
    }
    if (!configfs_item_removable(path)) {
        errno = ENOTEMPTY;
        return -1;
    }
    clear_configfs_item(path);
    return ::rmdir(path);
}

void odj_sys_sync() { record("sync", ""); }

void odj_sys_reboot() { record("reboot", ""); }

int odj_sys_write_tunable(const char *path, const char *value) {
    record("write", std::string(path ? path : "") + " " + (value ? value : ""));
    return 0;
}

std::vector<std::string> odj_platform_recorded_commands() {
    std::vector<std::string> lines;
    std::lock_guard<std::mutex> lock(odj_platform_state().commands_mutex);
    std::ifstream in(odj_path("/.platform/commands.log"));
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    return lines;
}

std::vector<odj_pc_sched_request_t> odj_platform_sched_requests() {
    odj_platform_state_t &state = odj_platform_state();
    const std::lock_guard<std::mutex> lock(state.sched_told_mutex);
    return state.sched_requests;
}

int odj_sched_set_current(odj_sched_policy_t policy, int priority, int cpu, const char *thread_name) {
    odj_platform_mark_sched(policy);
    const char *name = thread_name ? thread_name : "";
    const char *rt = std::getenv("ODJ_RT");
    const bool asked = rt && std::strcmp(rt, "1") == 0;
    {
        // At a thread's start, before its steady state: the allocation here costs no cycle.
        odj_platform_state_t &state = odj_platform_state();
        const std::lock_guard<std::mutex> lock(state.sched_told_mutex);
        state.sched_requests.push_back({name, policy, priority, cpu});
        if (!asked) {
            if (state.sched_told.insert(name).second)
                std::printf("sched: %s keeps ordinary scheduling on this PC (set ODJ_RT=1 to ask)\n",
                            thread_name ? thread_name : "thread");
            return -1;
        }
    }
    return odj_platform_apply_sched(policy, priority, cpu, thread_name);
}

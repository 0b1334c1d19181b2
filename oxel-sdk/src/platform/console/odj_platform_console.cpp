// The console side of the platform layer: /dev/mem windows, sysfs GPIO, real commands.
#include "oxeldj/platform/odj_platform.h"
#include "platform/odj_platform_sched.h"
#include "platform/odj_platform_side.h"
#include "platform/odj_platform_state.h"

#include <fcntl.h>
#include <linux/reboot.h>
#include <pthread.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/reboot.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

namespace {

// A GPIO line's value file, opened at the first use (odj_platform_state.h).
int gpio_fd(int line, bool write) {
    // The `write` flag counts only when the file is first opened; later calls get the kept
    // descriptor whatever they ask for.
    odj_platform_state_t &state = odj_platform_state();
    std::atomic<int> *gpio_fds = state.gpio_fds;
    if (line < 0 || line >= odj_platform_state_t::kGpioLines) return -1;
    // A slot holds the descriptor plus one, so that 0 can mean "not opened": descriptor 5 is
    // stored as 6.
    if (int slot = gpio_fds[line].load(std::memory_order_acquire)) return slot - 1;
    std::lock_guard<std::mutex> lock(state.gpio_open_mutex);
    // Another thread may have opened the line while this one waited for the mutex; opening it
    // again would leak the first descriptor.
    if (int slot = gpio_fds[line].load(std::memory_order_acquire)) return slot - 1;
    char path[64];
    std::snprintf(path, sizeof path, "/sys/class/gpio/gpio%d/value", line);
    int fd = ::open(path, (write ? O_WRONLY : O_RDONLY) | O_CLOEXEC);
    // A failed open is not stored, so the next call tries again, for instance once the line has
    // been exported.
    if (fd >= 0) gpio_fds[line].store(fd + 1, std::memory_order_release);
    return fd;
}

}  // namespace

void *odj_platform_side_map_window(uint32_t phys_addr, size_t size) {
    int fd = ::open("/dev/mem", O_RDWR | O_SYNC | O_CLOEXEC);
    if (fd < 0) return nullptr;
    // The mapping outlives the descriptor, which can be closed at once. mmap needs an offset on a
    // page boundary, so an unaligned address yields nullptr.
    void *addr = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, off_t(phys_addr));
    ::close(fd);
    return addr == MAP_FAILED ? nullptr : addr;
}

// Nothing to forget: the shared code keeps the list of windows and unmaps them itself.
void odj_platform_side_forget_windows() {}

void odj_platform_side_reset_for_test() {
    odj_platform_state_t &state = odj_platform_state();
    const std::lock_guard<std::mutex> lock(state.gpio_open_mutex);
    // An unopened slot gives 0 - 1 = -1 and is passed over. The mutex holds off openers only, so
    // no other thread may be using a line meanwhile.
    for (std::atomic<int> &slot : state.gpio_fds) {
        if (int fd = slot.exchange(0) - 1; fd >= 0) ::close(fd);
    }
}
// False hands the work back to the shared code, which then calls nanosleep or clock_gettime
// itself.
bool odj_platform_side_sleep(uint64_t) { return false; }
bool odj_platform_side_clock(uint64_t &) { return false; }

// The console runs with the M7 itself: there is no simulator to keep in step with.
void odj_platform_note_panel_scan(uint64_t) {}
void odj_platform_note_audio_cycle() {}
void odj_platform_poll_pause() {}
void odj_platform_await_frame_taken(int32_t *) {}

bool odj_platform_in_lockstep() { return false; }
int odj_platform_reserve_time_place() { return -1; }
void odj_platform_take_time_place(int) {}
void odj_platform_cancel_time_place(int) {}

int odj_gpio_export(int line) {
    int fd = ::open("/sys/class/gpio/export", O_WRONLY | O_CLOEXEC);
    if (fd < 0) return -1;
    char text[8];
    int n = std::snprintf(text, sizeof text, "%d", line);
    // One-digit numbers go with their terminating NUL, as the kernel has always been given them.
    ssize_t w = ::write(fd, text, n < 2 ? 2 : n);
    ::close(fd);
    return w < 0 ? -1 : 0;
}

int odj_gpio_set_direction(int line, const char *dir) {
    char path[64];
    std::snprintf(path, sizeof path, "/sys/class/gpio/gpio%d/direction", line);
    int fd = ::open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0) return -1;
    ssize_t w = ::write(fd, dir, std::strlen(dir));
    ::close(fd);
    if (w < 0) return -1;
    // Opened only now, so that the kept descriptor has the mode this direction needs: exactly
    // "out" opens for writing, other text for reading.
    return gpio_fd(line, std::strcmp(dir, "out") == 0) < 0 ? -1 : 0;
}

// `value` is the character '0' or '1', not the number. Writing at offset 0 leaves the shared
// descriptor's file position alone.
int odj_gpio_write(int line, char value) {
    int fd = gpio_fd(line, true);
    if (fd < 0) return -1;
    return ::pwrite(fd, &value, 1, 0) == 1 ? 0 : -1;
}

// Returns the character read, so a low line gives '0' (48), not 0; -1 is a failure. Reading at
// offset 0 fetches the current value each time, where a plain read would reach the end of the file
// after the first.
int odj_gpio_read(int line) {
    int fd = gpio_fd(line, false);
    if (fd < 0) return -1;
    char c;
    return ::pread(fd, &c, 1, 0) == 1 ? c : -1;
}

int odj_sys_system(const char *cmd) { return std::system(cmd); }

// Returns 0 once the command's pipe was opened, whatever the command's own exit status. Only its
// standard output is collected.
int odj_sys_popen(const char *cmd, std::string &out) {
    out.clear();
    FILE *p = ::popen(cmd, "r");
    if (!p) return -1;
    char buf[256];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    ::pclose(p);
    return 0;
}

namespace {

// The argument list as exec wants it, built before fork: the child may only call
// async-signal-safe functions, so it must not allocate.
std::vector<char *> exec_args(const std::vector<std::string> &argv) {
    std::vector<char *> args;
    // The pointers lead into argv's own strings, so argv must stay unchanged until the exec.
    for (auto &a : argv) args.push_back(const_cast<char *>(a.c_str()));
    args.push_back(nullptr);
    return args;
}

// The child's exit code, or -1 when a signal ended it. An interrupted wait is repeated, or the
// child would stay unreaped.
int wait_status(pid_t pid) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Starts argv with its standard output and error on `out_fd` (-1: inherited). The child's pid, or -1.
pid_t spawn(const std::vector<std::string> &argv, int out_fd) {
    if (argv.empty()) return -1;
    std::vector<char *> args = exec_args(argv);
    pid_t pid = fork();
    if (pid == 0) {
        // dup2's copies do not inherit close-on-exec, so they survive the exec while the pipe's
        // own descriptors close.
        if (out_fd >= 0) {
            ::dup2(out_fd, STDOUT_FILENO);
            ::dup2(out_fd, STDERR_FILENO);
            ::close(out_fd);
        }
        execvp(args[0], args.data());
        // _exit skips the parent's exit handlers and buffered output, which the child holds copies
        // of. The caller sees 127 when the program could not be started.
        _exit(127);
    }
    return pid;
}

}  // namespace

int odj_sys_exec(const std::vector<std::string> &argv) {
    pid_t pid = spawn(argv, -1);
    return pid < 0 ? -1 : wait_status(pid);
}

int odj_sys_exec_capture(const std::vector<std::string> &argv, std::string &out) {
    out.clear();
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return -1;
    pid_t pid = spawn(argv, fds[1]);
    ::close(fds[1]);
    if (pid < 0) {
        ::close(fds[0]);
        return -1;
    }
    char buf[256];
    // Reads to the end before waiting: a child that fills the pipe blocks until someone reads, so
    // waiting first could hang. The end comes only when all write ends are closed, the parent's
    // own included.
    for (;;) {
        ssize_t n = ::read(fds[0], buf, sizeof buf);
        if (n > 0) {
            out.append(buf, size_t(n));
        } else if (n == 0 || errno != EINTR) {
            break;
        }
    }
    ::close(fds[0]);
    return wait_status(pid);
}

int odj_sys_run_on_tty(const char *tty, const char *path, const std::vector<std::string> &argv) {
    if (!tty || !path || argv.empty()) return -1;
    // Everything the child says or opens is made here: after fork only async-signal-safe calls.
    std::string dev = std::string("/dev/") + tty;
    std::string no_sid = std::string("geTTY ") + tty + " failed to set sid\n";
    std::string no_open = std::string("Failed to open TTY: ") + dev + "\n";
    std::string no_exec = std::string("geTTY ") + tty + " failed\n";
    std::vector<char *> args = exec_args(argv);
    char *empty_env[] = {nullptr};
    pid_t pid = fork();
    if (pid < 0) return -1;
    if (pid == 0) {
        // A process can take a controlling terminal only as the leader of a session that has none,
        // so the new session comes before the TIOCSCTTY below.
        if (setsid() < 0) {
            (void)!::write(STDERR_FILENO, no_sid.data(), no_sid.size());
            _exit(1);
        }
        int fd = ::open(dev.c_str(), O_RDWR);
        if (fd < 0) {
            (void)!::write(STDERR_FILENO, no_open.data(), no_open.size());
            _exit(1);
        }
        ::ioctl(fd, TIOCSCTTY, 0);
        ::dup2(fd, STDIN_FILENO);
        ::dup2(fd, STDOUT_FILENO);
        ::dup2(fd, STDERR_FILENO);
        // If a standard descriptor was closed at the fork, the terminal may itself have got a
        // number from 0 to 2 and must stay open.
        if (fd > STDERR_FILENO) ::close(fd);
        // `path` is used as given, without a PATH search, and the program starts with an empty
        // environment.
        execve(path, args.data(), empty_env);
        (void)!::write(STDERR_FILENO, no_exec.data(), no_exec.size());
        _exit(1);
    }
    return wait_status(pid);
}

// configfs itself makes an item's attributes and default groups.
void odj_platform_side_configfs_item_made(const std::string &) {}

int odj_configfs_rmdir(const char *path) { return ::rmdir(path); }

void odj_sys_sync() { ::sync(); }

// The sync comes first because the reboot call does not write out cached data itself.
void odj_sys_reboot() {
    ::sync();
    ::reboot(LINUX_REBOOT_CMD_RESTART);
}

int odj_sys_write_tunable(const char *path, const char *value) {
    int fd = ::open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0) return -1;
    ssize_t w = ::write(fd, value, std::strlen(value));
    ::close(fd);
    return w < 0 ? -1 : 0;
}

// The policy is marked whether or not applying it succeeds; the result is that of applying it.
int odj_sched_set_current(odj_sched_policy_t policy, int priority, int cpu, const char *thread_name) {
    odj_platform_mark_sched(policy);
    return odj_platform_apply_sched(policy, priority, cpu, thread_name);
}

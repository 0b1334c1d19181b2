// The platform layer: everything of the console's machine that is not ours (physical memory
// windows, front-panel GPIO, shell commands and machine actions, real-time scheduling, exit and
// the clock) goes through here. On the console each call is the real thing; on a PC it is a
// stand-in that keeps every effect inside the path root.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// ---- Paths ---------------------------------------------------------------------------------
// Every absolute path of the system goes through odj_path: on the console the root is "/", on a
// PC it comes from ODJ_ROOT (or odj_platform_set_root), so a test or a demo owns its own folder.
// Under a root the path is normalised first, so ".." never climbs out of the root ("/../etc" is
// <root>/etc).
std::string odj_path(std::string_view abs_path);
// The root in use, without a trailing slash ("" on the console).
const std::string &odj_path_root();
// Replaces the root (tests); call before any thread of the system starts.
void odj_platform_set_root(std::string_view root);
// Strips the root from a path made by odj_path (for texts shown to the user); a path outside the
// root comes back unchanged.
std::string odj_path_unroot(std::string_view path);

// ---- Physical memory windows (the M7's shared memory) ----------------------------------------
// Maps `size` bytes at physical address `phys_addr`, shared and read-write. The console maps
// /dev/mem; a PC maps the file <root>/dev/m7/<address in hex> that the console simulator maps too.
// Returns nullptr when the window cannot be mapped. The same address maps to the same bytes for
// the life of the process (later calls return the first mapping; a larger size than that is
// refused). The addresses and layouts are in odj_m7_map.h.
void *odj_platform_map_window(uint32_t phys_addr, size_t size);
// Forgets every mapping of this process (tests that start over in a fresh root).
void odj_platform_unmap_windows();

// ---- Front-panel GPIO ------------------------------------------------------------------------
// Sysfs GPIO lines. On a PC the multiplexer is emulated: the address lines select one of eight
// rows of the panel window (odj_platform_pc.h) that the simulator or a test writes, and the input
// lines read that row's characters ('0' active, '1' idle).
int odj_gpio_export(int line);                          // 0, or -1 when export cannot be opened
int odj_gpio_set_direction(int line, const char *dir);  // "in" / "out"; 0 or -1
int odj_gpio_write(int line, char value);               // '0' / '1'; 0 or -1
int odj_gpio_read(int line);                            // the character read, or -1

// ---- Lockstep with the console simulator -------------------------------------------------------
// On the console these do nothing. On a PC run by the console simulator they publish how far the
// program has come, so the simulator can hold its gestures, audio cycles and snaps until the
// program got there (its runs then do not depend on the machine's speed). None takes a lock or
// allocates once the panel window is mapped.
// A panel scan is complete and its events are handed on. `period_ns` is the time one scan stands
// for (the control cycle's period), or 0 for a scan that keeps no time (a bring-up scan flat out).
void odj_platform_note_panel_scan(uint64_t period_ns);
// An audio cycle is complete: the DAC window is written and the ADC window read.
void odj_platform_note_audio_cycle();
// Between two polls of a flag the M7 raises, for a poller that does not sleep: nothing on the
// console (the poller spins); a short sleep on a PC, where the M7 is a thread of the simulator that
// a spinning poller would hold back on a busy machine (in lockstep: until just after the M7's next
// audio cycle is due).
void odj_platform_poll_pause();
// After a display push (the flag raised): in a lockstep run, wakes the simulator and waits
// (bounded) until it has taken the frame, so the frame shown is the program's at this moment of its
// time and is never overwritten while it is read.
void odj_platform_await_frame_taken(int32_t *update_display_req);
// A thread that keeps the program's time (it steps on sleeps of its own) is about to be started by
// the calling thread: in a lockstep run the new thread's place in the program's clock is taken now,
// so that no time passes before its first sleep. Returns the place to hand to the new thread, or -1
// (the console, no lockstep run: nothing to hand).
int odj_platform_reserve_time_place();
// The new thread's first act: the place reserved for it becomes its own (-1: nothing to do).
void odj_platform_take_time_place(int place);
// The thread could not be started: the place reserved for it is given up.
void odj_platform_cancel_time_place(int place);
// True while a lockstep run goes on (never on the console). There the simulator waits for the
// program, so a real-time thread waits for the worker it depends on rather than play a gap that
// only a slow machine would have made.
bool odj_platform_in_lockstep();

// ---- Commands and machine actions --------------------------------------------------------------
// On the console these run; on a PC each one is appended as a line to <root>/.platform/commands.log
// and nothing is run, except where said (odj_platform_pc.h reads them back).
int odj_sys_system(const char *cmd);  // system(3); exit status
// popen(3) and read everything printed. On a PC the output is a canned answer (see
// odj_platform_pc.h), else empty. Returns 0, or -1 when the command cannot be started.
int odj_sys_popen(const char *cmd, std::string &out);
// exec with an argument list (no shell); waits; returns the exit status, or -1 when it cannot be
// started or does not end normally (a signal). On a PC the line is recorded as "exec ..." and the
// status is the canned one (odj_platform_pc.h), else 0.
int odj_sys_exec(const std::vector<std::string> &argv);
// The same, with what it printed on standard output and standard error together in `out`. On a PC
// `out` is the canned answer (as for odj_sys_popen, matched against the arguments joined by spaces).
int odj_sys_exec_capture(const std::vector<std::string> &argv, std::string &out);
// Runs the program at `path` with `argv` (argv[0] its name) as a login line on the terminal
// /dev/<tty>: in a session of its own, with the terminal as its controlling terminal and as its
// standard input, output and error, and an empty environment; waits until it ends. The child between
// fork and exec calls only async-signal-safe functions. Returns its exit status, or -1 when it cannot
// be started. A PC records "tty <tty> <path> <argv...>" and returns 0 at once.
int odj_sys_run_on_tty(const char *tty, const char *path, const std::vector<std::string> &argv);
void odj_sys_sync();    // sync(2); a PC records it
void odj_sys_reboot();  // reboot(RESTART); a PC records it and returns
// Writes a kernel tunable (/proc/sys, sysfs): a PC records the write and never touches the file.
int odj_sys_write_tunable(const char *path, const char *value);

// ---- configfs ----------------------------------------------------------------------------------
// Paths are rooted (odj_path) by the caller. In configfs making an item's folder makes its
// attributes and default groups, and removing it removes them; a PC, where the tree is plain folders
// under the root, plays that part for the items the system makes (a gadget's UDC and default groups,
// a mass-storage function's lun.0 with its file and ro attributes).
// Makes the folder and its missing parents (as mkdir -p): 0, or -1 with errno.
int odj_configfs_mkdir(const char *path, unsigned mode);
// Removes an item's folder: 0, or -1 with errno (ENOTEMPTY while it holds a link or a child item).
int odj_configfs_rmdir(const char *path);

// ---- Real-time scheduling ----------------------------------------------------------------------
// policy: ODJ_SCHED_FIFO or ODJ_SCHED_RR; priority -1 means the policy's highest; cpu -1 means no
// affinity. Applies to the calling thread. The console sets it; a PC does it only when ODJ_RT=1 and
// otherwise logs the refusal once per thread name. A refusal is always printed, never silent.
// Returns 0 when applied.
enum odj_sched_policy_t { ODJ_SCHED_OTHER = 0, ODJ_SCHED_FIFO = 1, ODJ_SCHED_RR = 2 };
int odj_sched_set_current(odj_sched_policy_t policy, int priority, int cpu, const char *thread_name);
// Whether the calling thread asked for FIFO or RR through odj_sched_set_current, granted or not: such
// a thread must never wait on anything another thread may hold, standard output included. A later
// ODJ_SCHED_OTHER call only pins the thread (its policy is left as it was), so it keeps the mark.
bool odj_sched_current_is_realtime();
// Lifts the kernel's real-time throttling (sched_rt_runtime_us -1), so that a real-time thread that
// needs a whole period is never paused. Written the first time it is asked, from the thread that
// asks (never a real-time one), as a kernel-tunable write: the console writes it, a PC records it.
void odj_sched_lift_rt_throttling();

// ---- Exit and clock ----------------------------------------------------------------------------
// exit(3) through a hook: a test installs a hook (which may throw) to catch a program's exit.
using odj_exit_hook_t = void (*)(int status);
[[noreturn]] void odj_exit(int status);
void odj_platform_set_exit_hook(odj_exit_hook_t hook);

// Monotonic nanoseconds, and a sleep. A test may switch to a manual clock
// (odj_platform_test_hooks.h): time then moves only through odj_platform_advance_clock and every
// sleep advances it at once. On a PC run by the console simulator in lockstep, both follow the
// program's time that the simulator keeps with the program's threads (odj_platform_pc.h): a sleep
// ends when that time has passed, and the time moves on as soon as every thread that keeps it
// sleeps, so a run takes what its threads compute, not the time it stands for.
uint64_t odj_clock_ns();
void odj_sleep_ns(uint64_t ns);
void odj_platform_advance_clock(uint64_t ns);

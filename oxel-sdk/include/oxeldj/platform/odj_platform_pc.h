// The PC stand-in's own hooks, for the console simulator and the tests only (the console has none
// of this): the panel window that plays the front panel's multiplexer and carries the lockstep
// counters, the files that stand in for the M7's windows, the scheduling the threads asked for, and
// the recorded commands with their canned answers.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "oxeldj/platform/odj_platform.h"

// ---- The panel window ----------------------------------------------------------------------------
// What the front panel shows the multiplexer: row = address A0 + 2*A1 + 4*A2, column 0, 1, 2 =
// input lines 9, 6, 15, '0' active and '1' idle (written by the simulator or a test, read by the
// GPIO stand-in). After the lines, the fields of a lockstep run: the program publishes how far it
// has come, and the clock of the program's time that the program and the simulator share (see
// "The lockstep clock" below).
inline constexpr uint32_t ODJ_PC_PANEL_WINDOW_ADDR = 0x0FA00000;
inline constexpr size_t ODJ_PC_PANEL_WINDOW_SIZE = 4096;

// One member of the lockstep clock: a thread of the program that keeps time by sleeping, or one of
// the simulator's own.
struct odj_pc_lockstep_member_t {
    std::atomic<uint32_t> state;    // odj_pc_member_state_t; the word an asleep member waits on
    std::atomic<int32_t> tid;       // the thread that holds the place (0: the main thread's, unclaimed)
    std::atomic<uint64_t> wake_ns;  // while asleep: the program time it sleeps until (or NO_END)
};
enum odj_pc_member_state_t : uint32_t { ODJ_PC_MEMBER_FREE = 0, ODJ_PC_MEMBER_AWAKE = 1, ODJ_PC_MEMBER_ASLEEP = 2 };
inline constexpr int ODJ_PC_LOCKSTEP_MEMBERS = 32;

struct odj_pc_panel_window_t {
    std::atomic<char> line[8][3];
    std::atomic<uint32_t> scans;           // program: panel scans completed, events handed on
    std::atomic<uint32_t> audio_cycles;    // program: audio cycles completed (DAC written, ADC read)
    std::atomic<uint32_t> lockstep;        // simulator: 1 while it runs in step with the program
    std::atomic<int32_t> simulator_pid;    // simulator: its process (the program's parent)
    std::atomic<uint64_t> scan_period_ns;  // program: what one scan stands for (0: no time)
    std::atomic<uint64_t> now_ns;          // the program's time: started by the simulator, moved by
                                           // the member that is the last to fall asleep
    std::atomic<uint64_t> audio_next_ns;   // simulator: when the M7 raises its next cycle (0: none due)
    std::atomic<uint32_t> clock_lock;      // held while a member falls asleep or wakes another
    std::atomic<uint32_t> scan_wake_at;    // simulator: wake member scan_waiter at this many scans (0: none)
    std::atomic<int32_t> scan_waiter;
    std::atomic<uint32_t> spare;
    odj_pc_lockstep_member_t members[ODJ_PC_LOCKSTEP_MEMBERS];
};
static_assert(std::atomic<char>::is_always_lock_free && std::atomic<uint64_t>::is_always_lock_free,
              "the window is shared with another process");
static_assert(offsetof(odj_pc_panel_window_t, scans) == 24);
static_assert(offsetof(odj_pc_panel_window_t, audio_cycles) == 28);
static_assert(offsetof(odj_pc_panel_window_t, lockstep) == 32);
static_assert(offsetof(odj_pc_panel_window_t, simulator_pid) == 36);
static_assert(offsetof(odj_pc_panel_window_t, scan_period_ns) == 40);
static_assert(offsetof(odj_pc_panel_window_t, now_ns) == 48);
static_assert(offsetof(odj_pc_panel_window_t, audio_next_ns) == 56);
static_assert(offsetof(odj_pc_panel_window_t, clock_lock) == 64);
static_assert(offsetof(odj_pc_panel_window_t, members) == 80);
static_assert(sizeof(odj_pc_lockstep_member_t) == 16);
static_assert(sizeof(odj_pc_panel_window_t) <= ODJ_PC_PANEL_WINDOW_SIZE);

// ---- The lockstep clock ----------------------------------------------------------------------------
// In a lockstep run the program's time is a clock in the panel window, not the wall clock:
// odj_clock_ns reads it and odj_sleep_ns waits until it reaches the sleep's end. Its members are
// the program's threads that keep time by sleeping (each joins at its first sleep; the main
// thread's place is kept from the start, so no time passes before the program is up) and the
// simulator's own (its script, the M7's audio clock). Time moves only while every member sleeps:
// the member that is the last to fall asleep moves the clock to the earliest end of a sleep and
// wakes the members that sleep until then, so a run costs what its threads compute, not the time
// it stands for, and the same run gives the same steps on an idle and on an overloaded machine. A
// member that waits for something other than time (a scan, a frame) sleeps with no end and is woken
// by whoever sees to it. Threads that never sleep (workers, the deck pipelines) are no members: they
// run as they do anywhere, and a member that waits for one of them holds the clock meanwhile.
inline constexpr uint64_t ODJ_PC_LOCKSTEP_EPOCH_NS = 1'000'000'000;  // the clock when a run starts
inline constexpr uint64_t ODJ_PC_LOCKSTEP_NO_END = UINT64_MAX;
// A sleep shorter than this is a settle or a yield (a multiplexer line, a spin's pause): it stands
// for no program time, and in lockstep it returns at once.
inline constexpr uint64_t ODJ_PC_LOCKSTEP_SHORTEST_SLEEP_NS = 10'000;
// The main thread's place.
inline constexpr int ODJ_PC_LOCKSTEP_MAIN = 0;

// Simulator: starts the clock at the epoch with every place free but the main thread's, which is
// kept awake for the program that is about to start.
void odj_pc_lockstep_start(odj_pc_panel_window_t *w);
// Simulator: ends the lockstep (the window's flag falls): every member wakes, and every sleep from
// then on keeps the wall clock.
void odj_pc_lockstep_end(odj_pc_panel_window_t *w);
// Takes a place for the calling thread, awake (the main thread of the program takes its own): its
// index, or -1 when every place is taken (the thread then keeps the wall clock).
int odj_pc_lockstep_join(odj_pc_panel_window_t *w, bool main_thread);
// Gives the place up (the thread ends): time may move on without it.
void odj_pc_lockstep_leave(odj_pc_panel_window_t *w, int member);
// What a member is asked while it waits, now and then (about every 20 ms of wall time): false gives
// the wait up (the run is over, the simulator is gone, or the wait has lasted too long).
using odj_pc_lockstep_go_on_t = bool (*)(void *context);
// Puts `member` to sleep until the clock reaches `wake_ns` (ODJ_PC_LOCKSTEP_NO_END: until another
// member wakes it; the clock's time now: until every other member sleeps). `ready`, when given, is
// asked under the clock's lock before the member falls asleep: true goes on at once (what its waker
// looks for holds already). True when woken (or ready); false when `go_on` gave the wait up.
bool odj_pc_lockstep_sleep(odj_pc_panel_window_t *w, int member, uint64_t wake_ns, odj_pc_lockstep_go_on_t ready,
                           odj_pc_lockstep_go_on_t go_on, void *context);
// Wakes `member` when it sleeps with no end; true when it did.
bool odj_pc_lockstep_wake(odj_pc_panel_window_t *w, int member);
// The members awake and asleep, for a look from outside (tests, a run that stopped answering).
int odj_pc_lockstep_members(const odj_pc_panel_window_t *w, uint32_t state);

// A flag of a shared window (the display's update_display_req) waited on across the two processes:
// waits while it holds `value`, for `timeout_ns` at most; and wakes whoever waits on it.
void odj_pc_flag_wait(int32_t *flag, int32_t value, long timeout_ns);
void odj_pc_flag_wake(int32_t *flag);

// ---- Window files --------------------------------------------------------------------------------
// The file under the root that stands in for the window at `phys_addr` (<root>/dev/m7/<address>).
std::string odj_platform_window_file(uint32_t phys_addr);

// ---- Scheduling asked for ------------------------------------------------------------------------------
// One call of odj_sched_set_current, whatever the PC granted: a test sees what a thread asked for
// without the machine's scheduling being touched.
struct odj_pc_sched_request_t {
    std::string thread;  // the name the thread gave
    odj_sched_policy_t policy;
    int priority;  // -1: the policy's highest
    int cpu;       // -1: any
};
// Every call since the platform's last reset, oldest first.
std::vector<odj_pc_sched_request_t> odj_platform_sched_requests();

// ---- Recorded commands -----------------------------------------------------------------------------
// Registers the output of the commands that start with `cmd_prefix` (odj_sys_popen answers from
// the longest registered prefix, or from the files under <root>/.platform/popen/, each "prefix\n"
// then the output).
void odj_platform_set_popen_answer(std::string_view cmd_prefix, std::string_view output);
// Forgets every registered answer (a test starts without the answers of the one before).
void odj_platform_clear_popen_answers();
// Registers the exit status that odj_sys_exec and odj_sys_exec_capture return for the commands whose
// arguments, joined by spaces, start with `cmd_prefix`: the longest registered prefix, or one from
// the files under <root>/.platform/exec-status/ (each "prefix\n" then the status), so that a program
// in its own process meets them too. -1 stands for a program that did not end normally. Any other
// command returns 0. The command is recorded either way.
void odj_platform_set_exec_status(std::string_view cmd_prefix, int status);
// Forgets every registered status.
void odj_platform_clear_exec_statuses();
// The recorded command lines of this root (<root>/.platform/commands.log), oldest first.
std::vector<std::string> odj_platform_recorded_commands();

// The PC stand-in's own hooks, for the console simulator and the tests only (the console has none
// of this): the panel window that plays the front panel's multiplexer and carries the lockstep
// counters, the files that stand in for the M7's windows, and the recorded commands with their
// canned answers.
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
// has come, and the simulator holds each gesture, audio cycle and snap until the program got there.
// The program's main (UI) thread keeps its time in its sleeps; in lockstep the simulator grants
// that time (the sleeps then wait for the grant instead of the wall clock), so frames pass only
// where a script lets time pass.
inline constexpr uint32_t ODJ_PC_PANEL_WINDOW_ADDR = 0x0FA00000;
inline constexpr size_t ODJ_PC_PANEL_WINDOW_SIZE = 4096;

struct odj_pc_panel_window_t {
    std::atomic<char> line[8][3];
    std::atomic<uint32_t> scans;                // program: panel scans completed, events handed on
    std::atomic<uint32_t> audio_cycles;         // program: audio cycles completed (DAC written, ADC read)
    std::atomic<uint32_t> lockstep;             // simulator: 1 while it runs in step with the program
    std::atomic<int32_t> simulator_pid;         // simulator: its process (the program's parent)
    std::atomic<uint64_t> scan_period_ns;       // program: what one scan stands for (0: no time)
    std::atomic<uint64_t> main_sleep_ns;        // program: time its main thread has slept in lockstep
    std::atomic<uint64_t> main_waiting_for_ns;  // program: main_sleep_ns its sleep waits to reach (0: none)
    std::atomic<uint64_t> main_grant_ns;        // simulator: how far main_sleep_ns may go in lockstep
};
static_assert(std::atomic<char>::is_always_lock_free && std::atomic<uint64_t>::is_always_lock_free,
              "the window is shared with another process");
static_assert(offsetof(odj_pc_panel_window_t, scans) == 24);
static_assert(offsetof(odj_pc_panel_window_t, audio_cycles) == 28);
static_assert(offsetof(odj_pc_panel_window_t, lockstep) == 32);
static_assert(offsetof(odj_pc_panel_window_t, simulator_pid) == 36);
static_assert(offsetof(odj_pc_panel_window_t, scan_period_ns) == 40);
static_assert(offsetof(odj_pc_panel_window_t, main_sleep_ns) == 48);
static_assert(offsetof(odj_pc_panel_window_t, main_waiting_for_ns) == 56);
static_assert(offsetof(odj_pc_panel_window_t, main_grant_ns) == 64);
static_assert(sizeof(odj_pc_panel_window_t) <= ODJ_PC_PANEL_WINDOW_SIZE);

// ---- Window files --------------------------------------------------------------------------------
// The file under the root that stands in for the window at `phys_addr` (<root>/dev/m7/<address>).
std::string odj_platform_window_file(uint32_t phys_addr);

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

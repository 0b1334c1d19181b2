// Diagnostic lines from the real-time threads. A blocked standard output (a full pipe, a slow
// terminal, a stopped reader) would stall a deck or the audio cycle, so a thread marked real-time
// (odj_sched_current_is_realtime) never writes it: its line is formatted into a slot of a lock-free
// ring and printed by the logger's writer thread. Any other thread prints at once, as printf, puts
// and perror do. The texts are the same either way.
#pragma once

#include <cstdarg>

// Lines waiting at most; a line posted to a full ring is dropped and counted, and the next write
// says how many were dropped.
inline constexpr unsigned ODJ_RT_PRINT_RING_LINES = 256;
// One line's text with its newline; a longer one is cut and still ends its line.
inline constexpr unsigned ODJ_RT_PRINT_LINE_BYTES = 512;

// printf, puts and perror for code that may run on a real-time thread. On such a thread they never
// block, lock or allocate; errno is read before anything else, as perror reads it.
void odj_rt_printf(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
void odj_rt_vprintf(const char *fmt, va_list ap) __attribute__((format(printf, 1, 0)));
void odj_rt_puts(const char *text);
void odj_rt_perror(const char *what);

// Starts the writer thread, once per process, and has the ring drained at exit. Call it from an
// ordinary thread before any real-time thread may print (the thread launchers and odj_log_init do);
// on a real-time thread it does nothing. The writer is never joined: like the other system threads
// it may outlive main.
void odj_rt_print_start();

// Writes every line posted before the call, then the count of lines dropped since the last write,
// and flushes. For tests and for the process's end; any number of ordinary threads may drain at
// once (they take turns with the writer). Does nothing on a real-time thread.
void odj_rt_print_drain();

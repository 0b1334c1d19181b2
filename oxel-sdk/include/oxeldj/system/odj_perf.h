// A monotonic nanosecond clock, and optional per-thread cycle tags folded into duration and
// cadence statistics.
#pragma once

#include "oxeldj/system/odj_error.h"

#include <atomic>
#include <cstdint>

typedef enum {
    ODJ_PERF_TAG_CONTROL_CYCLE = 0,
    ODJ_PERF_TAG_UI_CYCLE = 1,
    ODJ_PERF_TAG_AUDIO_BUF_CYCLE = 2,
    ODJ_PERF_TAG_DECK_MOVE = 3,
    ODJ_PERF_TAG_DECK_UPDATE = 4,
    ODJ_PERF_TAG_COUNT = 5,
} odj_perf_tag_name_t;

// The threads that take tags (the argument of odj_new_perf_tag_for_thread).
typedef enum {
    ODJ_SYSTEM_THREAD_CONTROL = 0,
    ODJ_SYSTEM_THREAD_UI = 1,
    ODJ_SYSTEM_THREAD_AUDIO_BUF = 2,
    ODJ_SYSTEM_THREAD_DECK_AUDIO_CYCLE = 3,
} odj_system_thread_t;

// Written by the tagging thread while the UI thread may read it for a report: atomic fields.
typedef struct {
    std::atomic<odj_perf_tag_name_t> name;
    std::atomic<uint64_t> start;
    std::atomic<uint64_t> end;  // 0 while open
} odj_perf_tag_t;

typedef struct odj_perf_report_line_t {
    odj_perf_tag_name_t name;
    uint32_t count;
    uint64_t max_dur, min_dur, avg_dur;
    uint32_t max_cadence, min_cadence, avg_cadence;
    struct odj_perf_report_line_t *next;
} odj_perf_report_line_t;

typedef struct {
    int line_count;
    odj_perf_report_line_t *lines;  // newest name first
    uint32_t cycle_count;           // not filled
    uint32_t miss_count;            // not filled
} odj_perf_report_t;

// CLOCK_MONOTONIC in nanoseconds.
uint64_t odj_perf_time();
// Six arrays of `tag_count` zeroed tags (at least 2), indices 0.
odj_error_type_t odj_perf_init(unsigned tag_count);
odj_error_type_t odj_enable_perf();
odj_error_type_t odj_disable_perf();
odj_error_type_t odj_reset_perf();
bool odj_perf_enabled();
// The next slot of the thread's array (the last slot once full); NULL for other threads or before
// odj_perf_init.
odj_perf_tag_t *odj_new_perf_tag_for_thread(unsigned thread);
// One cycle of a thread's work timed in the thread's next tag: begin takes the tag and stamps the
// name and the start (the end 0, open); end stamps the end. Begin gives NULL where the thread gets
// no tag, and end then does nothing. Neither allocates nor locks: real-time cycles use them.
odj_perf_tag_t *odj_perf_cycle_begin(unsigned thread, odj_perf_tag_name_t name);
void odj_perf_cycle_end(odj_perf_tag_t *tag);

odj_perf_report_t *odj_new_perf_report();
void odj_free_perf_report(odj_perf_report_t *report);
odj_perf_report_line_t *odj_perf_report_line_for_name(odj_perf_report_t *report, odj_perf_tag_name_t name);
void odj_perf_report_add_tag(odj_perf_report_t *report, const odj_perf_tag_t *tag, const odj_perf_tag_t *next_tag);
odj_perf_report_t *odj_perf_make_cycle_timing_report();

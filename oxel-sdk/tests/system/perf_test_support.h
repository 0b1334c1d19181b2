// What the tests of timed cycles read: the cycle timing report over the tags taken so far.
#pragma once

#include <gtest/gtest.h>

#include "oxeldj/system/odj_perf.h"

// `cycles` cycles were run: timed, they give one report line for `name` over cycles - 1 closed
// tags (the last tag only serves as successor); untimed, no line at all.
inline void odj_test_expect_timed_cycles(odj_perf_tag_name_t name, bool timed, unsigned cycles) {
    odj_perf_report_t *report = odj_perf_make_cycle_timing_report();
    ASSERT_NE(report, nullptr);
    EXPECT_EQ(report->line_count, timed ? 1 : 0);
    if (timed && report->lines) {
        EXPECT_EQ(report->lines->name, name);
        EXPECT_EQ(report->lines->count, cycles - 1);
        EXPECT_GT(report->lines->max_cadence, 0u) << "closed tags";
    }
    odj_free_perf_report(report);
}

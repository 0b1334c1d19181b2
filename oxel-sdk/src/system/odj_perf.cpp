/*
 * Records start and end times of thread cycles in fixed arrays of tags and condenses them into a
 * report with one line per tag name. odj_perf_init must allocate the arrays first; without them no
 * tags are handed out. A thread brackets its work with odj_perf_cycle_begin and
 * odj_perf_cycle_end, and odj_perf_make_cycle_timing_report later walks the arrays, pairing each
 * tag with its successor to get both duration and cadence. The arrays, their indexes and the
 * enabled flag sit in the shared system state.
 */
#include "oxeldj/system/odj_perf.h"

#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "oxeldj/system/odj_generation_profile.h"
#include "oxeldj/system/odj_rt_print.h"
#include "system/odj_system_state.h"

namespace {

// PERF_DECK_AUDIO must stay last: its value doubles as the array count for the generation that
// lacks it.
enum perf_array_t {
    PERF_HMI_SCAN,
    PERF_UI,
    PERF_MIXER_FAST,
    PERF_MIXER_SLOW,
    PERF_HMI_PROCESS,
    PERF_DECK_AUDIO,
    PERF_ARRAY_COUNT,
};

// The array each system thread takes its tags from.
constexpr perf_array_t kThreadArrays[] = {PERF_HMI_SCAN, PERF_UI, PERF_MIXER_FAST, PERF_DECK_AUDIO};
static_assert(std::size(kThreadArrays) == ODJ_SYSTEM_THREAD_DECK_AUDIO_CYCLE + 1);

// The order of the arrays in a report.
constexpr perf_array_t kReportOrder[] = {PERF_HMI_SCAN,   PERF_HMI_PROCESS, PERF_UI,
                                         PERF_MIXER_FAST, PERF_MIXER_SLOW,  PERF_DECK_AUDIO};
static_assert(std::size(kReportOrder) == PERF_ARRAY_COUNT);
static_assert(odj_system_state_t::perf_t::kArrays == PERF_ARRAY_COUNT);

// Folds `value` into a running max / min / mean over `count` tags (count already includes this
// one). A minimum of 0 means none yet: the first value seeds it.
template <typename T>
void fold(T &max, T &min, T &avg, uint32_t count, uint64_t value) {
    if (value > max) max = T(value);
    if (min == 0 || value < min) min = T(value);
    // Rebuilds the previous sum from the mean: a mean of 10 over two values, then 16 with count 3,
    // gives (10 * 2 + 16) / 3 = 12. The integer division drops the fraction at every step.
    avg = T((uint64_t(avg) * (count - 1) + value) / count);
}

// The earliest generation has no deck audio cycle array (the last one), so its fourth thread gets
// no tags.
int perf_array_count() { return odj_generation_profile().perf.deck_audio_array ? PERF_ARRAY_COUNT : PERF_DECK_AUDIO; }
unsigned perf_thread_count() {
    return odj_generation_profile().perf.deck_audio_array ? unsigned(std::size(kThreadArrays))
                                                          : unsigned(ODJ_SYSTEM_THREAD_DECK_AUDIO_CYCLE);
}

}  // namespace

uint64_t odj_perf_time() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return uint64_t(ts.tv_sec) * 1000000000ull + uint64_t(ts.tv_nsec);
}

odj_error_type_t odj_perf_init(unsigned tag_count) {
    if (tag_count < 2) tag_count = 2;  // a report needs a tag and its successor
    odj_system_state_t::perf_t &perf = odj_system_state().perf;
    perf.max_index.store(tag_count - 1, std::memory_order_relaxed);
    for (int i = 0; i < PERF_ARRAY_COUNT; ++i) {
        odj_perf_array_state_t &a = perf.arrays[i];
        // Frees the previous array, so no thread may still hold a tag from it. The new tags start
        // zeroed, and an array this generation lacks becomes null, which the tag and report
        // functions test for.
        a.tags.reset(i < perf_array_count() ? new odj_perf_tag_t[tag_count]() : nullptr);
        a.index.store(0, std::memory_order_relaxed);
    }
    return ODJ_ERROR_OKAY;
}

odj_error_type_t odj_enable_perf() {
    odj_system_state().perf.enabled.store(true, std::memory_order_relaxed);
    return ODJ_ERROR_OKAY;
}

odj_error_type_t odj_disable_perf() {
    odj_system_state().perf.enabled.store(false, std::memory_order_relaxed);
    return ODJ_ERROR_OKAY;
}

// Only the indexes go back to 0; old tags keep their contents until their slots are taken again.
odj_error_type_t odj_reset_perf() {
    for (odj_perf_array_state_t &a : odj_system_state().perf.arrays) a.index.store(0, std::memory_order_relaxed);
    return ODJ_ERROR_OKAY;
}

// The tag functions here do not test this flag themselves, so skipping the work is up to the
// caller.
bool odj_perf_enabled() { return odj_system_state().perf.enabled.load(std::memory_order_relaxed); }

odj_perf_tag_t *odj_new_perf_tag_for_thread(unsigned thread) {
    odj_rt_puts("new tag");
    if (thread >= perf_thread_count()) return nullptr;
    odj_system_state_t::perf_t &perf = odj_system_state().perf;
    odj_perf_array_state_t &a = perf.arrays[kThreadArrays[thread]];
    if (!a.tags) return nullptr;
    // A separate load and store, not an atomic increment, so each array relies on a single thread
    // taking its tags.
    unsigned index = a.index.load(std::memory_order_relaxed);
    unsigned max = perf.max_index.load(std::memory_order_relaxed);
    a.index.store(index + 1, std::memory_order_release);
    // A full array keeps handing out its last slot while the index goes on counting: with 4 slots,
    // indexes 3, 4 and 5 all get slot 3.
    return &a.tags[index < max ? index : max];
}

odj_perf_tag_t *odj_perf_cycle_begin(unsigned thread, odj_perf_tag_name_t name) {
    odj_perf_tag_t *tag = odj_new_perf_tag_for_thread(thread);
    if (!tag) return nullptr;
    tag->name.store(name, std::memory_order_relaxed);
    // Zero marks the cycle as unfinished, which matters when the slot held an earlier cycle.
    tag->end.store(0, std::memory_order_relaxed);
    tag->start.store(odj_perf_time(), std::memory_order_relaxed);
    return tag;
}

// Accepts null, so the result of odj_perf_cycle_begin can be passed on unchecked.
void odj_perf_cycle_end(odj_perf_tag_t *tag) {
    if (tag) tag->end.store(odj_perf_time(), std::memory_order_release);
}

odj_perf_report_t *odj_new_perf_report() {
    return static_cast<odj_perf_report_t *>(std::calloc(1, sizeof(odj_perf_report_t)));
}

void odj_free_perf_report(odj_perf_report_t *report) {
    if (!report) return;
    for (odj_perf_report_line_t *line = report->lines; line;) {
        odj_perf_report_line_t *next = line->next;
        std::free(line);
        line = next;
    }
    std::free(report);
}

odj_perf_report_line_t *odj_perf_report_line_for_name(odj_perf_report_t *report, odj_perf_tag_name_t name) {
    for (odj_perf_report_line_t *line = report->lines; line; line = line->next)
        if (line->name == name) return line;
    auto *line = static_cast<odj_perf_report_line_t *>(std::calloc(1, sizeof(odj_perf_report_line_t)));
    if (!line) return nullptr;
    line->name = name;
    // New names go to the front, so the report lists them in reverse order of first appearance.
    line->next = report->lines;
    report->lines = line;
    report->line_count++;
    return line;
}

void odj_perf_report_add_tag(odj_perf_report_t *report, const odj_perf_tag_t *tag, const odj_perf_tag_t *next_tag) {
    odj_perf_report_line_t *line = odj_perf_report_line_for_name(report, tag->name.load(std::memory_order_relaxed));
    if (!line) return;
    line->count++;
    uint64_t start = tag->start.load(std::memory_order_relaxed);
    uint64_t end = tag->end.load(std::memory_order_relaxed);
    if (end == 0) return;
    fold(line->max_dur, line->min_dur, line->avg_dur, line->count, end - start);
    // Cadence runs from start to start: with start 1000, end 1300 and the next start at 5000, the
    // duration is 300 and the cadence 4000.
    fold(line->max_cadence, line->min_cadence, line->avg_cadence, line->count,
         next_tag->start.load(std::memory_order_relaxed) - start);
}

odj_perf_report_t *odj_perf_make_cycle_timing_report() {
    odj_perf_report_t *report = odj_new_perf_report();
    if (!report) return nullptr;
    odj_system_state_t::perf_t &perf = odj_system_state().perf;
    long max = long(perf.max_index.load(std::memory_order_relaxed));
    for (perf_array_t which : kReportOrder) {
        odj_perf_array_state_t &a = perf.arrays[which];
        if (!a.tags) continue;
        // The newest tag has no successor yet, so it is left out, and the cap keeps clear of the
        // reused last slot: with 100 slots, tags 0 to 96 are read at most. Signed arithmetic lets
        // an unused array give -1 and skip the loop.
        long limit = std::min(long(a.index.load(std::memory_order_acquire)) - 1, max - 2);
        for (long i = 0; i < limit; ++i) odj_perf_report_add_tag(report, &a.tags[i], &a.tags[i + 1]);
    }
    return report;
}

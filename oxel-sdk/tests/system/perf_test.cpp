/*
 * Checks the timing tags that threads fill in and the report made from them. A tag comes from its
 * thread's array, gets a name and a start, and counts as open while its end is 0. The report takes
 * each tag together with its successor and gathers the results in one line per name. The fixture
 * sets the arrays up again before each test, with eight tags per thread.
 */
#include "oxeldj/system/odj_perf.h"

#include <gtest/gtest.h>

#include "oxeldj/system/odj_generation.h"
#include "system/odj_system_state.h"

namespace {

constexpr uint64_t kMs = 1000000;

class PerfTest : public ::testing::Test {
protected:
    void SetUp() override {
        odj_perf_init(8);
        testing::internal::CaptureStdout();  // every tag request prints "new tag"
    }
    void TearDown() override { testing::internal::GetCapturedStdout(); }
};

TEST_F(PerfTest, ReportOverThreeClosedTags) {
    // Three tags make two pairs. Each pair yields the duration of its first tag and a cadence, the
    // gap between both starts: 2 and 3 ms average 2.5, gaps of 10 and 15 ms average 12.5. The last
    // tag only closes the second gap, so its 4 ms appear nowhere and the count is 2.
    const uint64_t starts[] = {0, 10 * kMs, 25 * kMs}, durs[] = {2 * kMs, 3 * kMs, 4 * kMs};
    for (int i = 0; i < 3; ++i) {
        odj_perf_tag_t *tag = odj_new_perf_tag_for_thread(ODJ_SYSTEM_THREAD_UI);
        ASSERT_NE(tag, nullptr);
        tag->name = ODJ_PERF_TAG_UI_CYCLE;
        tag->start = starts[i];
        tag->end = starts[i] + durs[i];
    }
    odj_perf_report_t *report = odj_perf_make_cycle_timing_report();
    ASSERT_EQ(report->line_count, 1);
    const odj_perf_report_line_t *line = report->lines;
    EXPECT_EQ(line->name, ODJ_PERF_TAG_UI_CYCLE);
    EXPECT_EQ(line->count, 2u);
    EXPECT_EQ(line->min_dur, 2 * kMs);
    EXPECT_EQ(line->max_dur, 3 * kMs);
    EXPECT_EQ(line->avg_dur, 2500 * 1000u);
    EXPECT_EQ(line->min_cadence, 10 * kMs);
    EXPECT_EQ(line->max_cadence, 15 * kMs);
    EXPECT_EQ(line->avg_cadence, 12500 * 1000u);
    odj_free_perf_report(report);
}

TEST_F(PerfTest, TagsBeyondTheEndReuseTheLastSlot) {
    // Twelve requests meet eight slots: the last four get slot 7 again, not null or memory past
    // the end.
    odj_perf_tag_t *tags[12];
    for (odj_perf_tag_t *&t : tags) t = odj_new_perf_tag_for_thread(ODJ_SYSTEM_THREAD_CONTROL);
    for (int i = 8; i < 12; ++i) EXPECT_EQ(tags[i], tags[7]);
    EXPECT_NE(tags[6], tags[7]);
    EXPECT_EQ(odj_new_perf_tag_for_thread(4), nullptr);
    // Each system thread has its own array.
    EXPECT_NE(odj_new_perf_tag_for_thread(ODJ_SYSTEM_THREAD_DECK_AUDIO_CYCLE), tags[0]);
    // Reset goes back to the first slot of the same memory, so tag pointers from before it refer
    // to slots that will be handed out again.
    odj_reset_perf();
    EXPECT_EQ(odj_new_perf_tag_for_thread(ODJ_SYSTEM_THREAD_CONTROL), tags[0]);
}

// A timed cycle opens the thread's next tag with its name and closes it at the end; a thread that
// gets no tag is timed by nobody, and ending its cycle does nothing.
TEST_F(PerfTest, CycleTimingStampsTheThreadsNextTag) {
    odj_perf_tag_t *first = odj_perf_cycle_begin(ODJ_SYSTEM_THREAD_AUDIO_BUF, ODJ_PERF_TAG_AUDIO_BUF_CYCLE);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->name, ODJ_PERF_TAG_AUDIO_BUF_CYCLE);
    EXPECT_GT(first->start, 0u);
    EXPECT_EQ(first->end, 0u) << "open until the cycle ends";
    odj_perf_cycle_end(first);
    EXPECT_GE(first->end, first->start);
    odj_perf_tag_t *second = odj_perf_cycle_begin(ODJ_SYSTEM_THREAD_AUDIO_BUF, ODJ_PERF_TAG_AUDIO_BUF_CYCLE);
    EXPECT_EQ(second, first + 1);
    EXPECT_EQ(second->end, 0u);
    odj_perf_cycle_end(second);

    EXPECT_EQ(odj_perf_cycle_begin(4, ODJ_PERF_TAG_UI_CYCLE), nullptr);
    odj_perf_cycle_end(nullptr);
}

// The earliest generation keeps five arrays: nothing for the deck audio cycle, whose thread gets no
// tag, while the other three threads get theirs as in the current one.
TEST_F(PerfTest, EarliestGenerationHasNoDeckAudioCycleArray) {
    // The current generation comes last so that it stays set for later tests; the fixture doesn't
    // restore it.
    for (const odj_sdk_generation_t gen : {ODJ_SDK_GEN_EARLIEST, ODJ_SDK_GEN_CURRENT}) {
        SCOPED_TRACE(int(gen));
        odj_set_sdk_generation(gen);
        // Has to follow the switch, because the generation in force at init decides which arrays
        // exist.
        odj_perf_init(8);
        int arrays = 0;
        for (const odj_perf_array_state_t &a : odj_system_state().perf.arrays) arrays += a.tags != nullptr;
        EXPECT_EQ(arrays, gen == ODJ_SDK_GEN_EARLIEST ? 5 : 6);
        for (unsigned thread : {ODJ_SYSTEM_THREAD_CONTROL, ODJ_SYSTEM_THREAD_UI, ODJ_SYSTEM_THREAD_AUDIO_BUF})
            EXPECT_NE(odj_new_perf_tag_for_thread(thread), nullptr) << thread;
        EXPECT_EQ(odj_new_perf_tag_for_thread(ODJ_SYSTEM_THREAD_DECK_AUDIO_CYCLE) != nullptr,
                  gen == ODJ_SDK_GEN_CURRENT);
        odj_perf_report_t *report = odj_perf_make_cycle_timing_report();
        ASSERT_NE(report, nullptr);
        odj_free_perf_report(report);
    }
}

TEST_F(PerfTest, OpenTagsCountButAddNoDuration) {
    odj_perf_report_t *report = odj_new_perf_report();
    odj_perf_tag_t open_tag, next;
    open_tag.name = ODJ_PERF_TAG_DECK_MOVE;
    open_tag.start = 5;
    // An open tag still raises the count, but its duration must stay 0: end - start would be 0 -
    // 5, which wraps to a huge value in unsigned arithmetic.
    open_tag.end = 0;
    next.name = ODJ_PERF_TAG_DECK_MOVE;
    next.start = 50;
    next.end = 0;
    odj_perf_report_add_tag(report, &open_tag, &next);
    ASSERT_EQ(report->line_count, 1);
    EXPECT_EQ(report->lines->count, 1u);
    EXPECT_EQ(report->lines->max_dur, 0u);
    // Looking up a known name returns its line; an unknown one gets a new line, taking line_count
    // from 1 to 2.
    EXPECT_EQ(odj_perf_report_line_for_name(report, ODJ_PERF_TAG_DECK_MOVE), report->lines);
    EXPECT_NE(odj_perf_report_line_for_name(report, ODJ_PERF_TAG_DECK_UPDATE), nullptr);
    EXPECT_EQ(report->line_count, 2);
    odj_free_perf_report(report);
}

TEST(Perf, EnableFlagAndClock) {
    EXPECT_FALSE(odj_perf_enabled());
    EXPECT_EQ(odj_enable_perf(), ODJ_ERROR_OKAY);
    EXPECT_TRUE(odj_perf_enabled());
    EXPECT_EQ(odj_disable_perf(), ODJ_ERROR_OKAY);
    EXPECT_FALSE(odj_perf_enabled());
    // Two readings in a row may be equal, so the clock is only required not to run backwards.
    uint64_t a = odj_perf_time(), b = odj_perf_time();
    EXPECT_LE(a, b);
}

}  // namespace

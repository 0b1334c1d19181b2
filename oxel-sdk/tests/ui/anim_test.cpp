// Animations and frame timing: frame counts at the selectable rates, end frames and callback steps,
// and lengths of zero frames.
#include <gtest/gtest.h>

#include <cmath>
#include <iterator>
#include <string>

#include "oxeldj/system/odj_generation.h"
#include "oxeldj/ui/anim/odj_anim.h"
#include "ui_test_support.h"

namespace {

// One refresh rate with what the conversions must give for it: the length of a frame in
// nanoseconds and the whole frames that stand for 40, 50, 60, 90, 100 and 120 ms. The rows are
// filled by position, so a further length needs a member here, a column in kRates and an entry in
// both arrays of the test that reads them.
struct rate_row {
    int hz;
    uint64_t nanos;
    int frames_40, frames_50, frames_60, frames_90, frames_100, frames_120;
};

// The nanoseconds are 1,000,000,000 / hz cut to a whole number. The counts are rounded to the
// nearest frame, halves going up: at 115 Hz, 40 ms is 4.6 frames and gives 5; at 10 Hz, 50 ms is
// exactly half a frame and gives 1, while 40 ms gives 0. The last row pins a rate of 0 to zeros,
// where a plain division would have no result.
constexpr rate_row kRates[] = {
    {115, 8695652, 5, 6, 7, 10, 12, 14}, {62, 16129032, 2, 3, 4, 6, 6, 7},  {30, 33333333, 1, 2, 2, 3, 3, 4},
    {20, 50000000, 1, 1, 1, 2, 2, 2},    {10, 100000000, 0, 1, 1, 1, 1, 1}, {0, 0, 0, 0, 0, 0, 0, 0},
};

// What run() saw, with steps counted from 1. A step of -1 means that the event did not happen
// before the run ended.
struct run_result {
    int first_step_at_end = -1;  // the step after which the view first sat on its end point
    int callback_step = -1;
    int steps_at_start = 0;  // steps after which the view still sat on its start point
    // Goes false for good once a coordinate is NaN or infinite, which a division by a length of
    // zero frames could produce.
    bool finite = true;
};

// A global because the callback gets two views and no context of its own. It has to go back to 0
// before an animation is stepped, or the count of an earlier run would be read as part of this
// one.
int callbacks;
void count_callback(odj_view_t *, odj_view_t *) { ++callbacks; }

// Starts `type` on a view at `from` and steps it like the draw pass until it stops.
run_result run(odj_anim_type_t type, odj_point_t from, odj_point_t to, int max_steps = 200) {
    // Released when run() returns, and the animation is a member of the view and goes with it, so
    // what the tests need is copied into run_result.
    const odj_view_ptr view(odj_new_view(nullptr));
    odj_view_t *v = view.get();
    v->frame.x = from.x;
    v->frame.y = from.y;
    odj_anim_t *a = &v->in_anim;
    // Binding comes first because it supplies init_fn and update_fn. The position set above must
    // also be in place before init_fn runs, since several types take their start point from the
    // view.
    odj_set_anim(a, type);
    a->init_fn(a, v);
    a->superview = v;
    a->view = v;
    a->cb_fn = count_callback;
    callbacks = 0;
    run_result r;
    bool moved = false;
    // The run ends when the animation clears alive; max_steps keeps one that never stops from
    // hanging the test. The latest step the tables expect is 23, far below 200.
    for (int step = 1; step <= max_steps && a->alive; ++step) {
        a->update_fn(a, v);
        r.finite &= std::isfinite(v->frame.x) && std::isfinite(v->frame.y);
        const bool at_start = v->frame.x == from.x && v->frame.y == from.y;
        if (!at_start) moved = true;
        // Once the view has left its start, coming back to that point adds nothing. A view that
        // never leaves it, as with the header types, is counted at each step, so the rows for
        // those types give 0 and the count is not compared.
        if (at_start && !moved) r.steps_at_start = step;
        if (r.first_step_at_end < 0 && v->frame.x == to.x && v->frame.y == to.y) r.first_step_at_end = step;
        // Looks for a count of exactly one: a callback fired twice in its first step would take
        // the counter from 0 to 2 and leave callback_step at -1, which a row expecting a step then
        // reports.
        if (callbacks == 1 && r.callback_step < 0) r.callback_step = step;
    }
    return r;
}

}  // namespace

TEST_F(OdjViewTreeTest, MillisecondsToFramesAtEachRate) {
    for (const rate_row &row : kRates) {
        odj_ui_set_refresh_hz(row.hz);
        EXPECT_EQ(odj_ui_get_frame_nanos(), row.nanos) << row.hz;
        const int want[] = {row.frames_40, row.frames_50, row.frames_60, row.frames_90, row.frames_100, row.frames_120};
        // Same order as want, so index i pairs a length with its expected count.
        const int ms[] = {40, 50, 60, 90, 100, 120};
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ(odj_ui_msec_to_frames(ms[i]), want[i]) << row.hz << " Hz, " << ms[i] << " ms";
    }
}

TEST_F(OdjViewTreeTest, ShowWaitsMovesAndCompletesAt115And10Hz) {
    struct anim_case {
        int hz;
        odj_anim_type_t type;
        odj_point_t from, to;
        // For a type that moves its view over at least one frame, end_step is predelay plus
        // length, and a callback follows one step later. DJ_DECK_PAGE_SHOW at 115 Hz: 50 ms is 6
        // frames and 120 ms is 14, so the end comes at step 20.
        int steps_at_start, end_step, callback_step;  // callback_step -1: no callback
    };
    // The header rows animate a glyph and not the view, so from and to are both (0, 0) and
    // end_step is 1 whatever the length. Their length shows in the callback step: 40 ms is 5
    // frames at 115 Hz, with completion on step 6.
    const anim_case cases[] = {
        // 115 Hz: a 90 ms predelay (10 frames), 100 ms of movement (12), completion one step later.
        {115, ODJ_ANIM_VIEW_SHOW, {0, 65}, {0, 0}, 10, 22, 23},
        {115, ODJ_ANIM_VIEW_HIDE, {0, 0}, {0, 65}, 6, 18, 19},
        {115, ODJ_ANIM_MODAL_SHOW, {0, 65}, {0, 0}, 10, 22, 23},
        {115, ODJ_ANIM_DIALOG_SHOW, {15, 65}, {15, 9}, 10, 22, 23},
        {115, ODJ_ANIM_PANEL_IN_NEXT, {130, 0}, {0, 0}, 0, 12, 13},
        {115, ODJ_ANIM_HEADER_BACK_ACTIVATE, {0, 0}, {0, 0}, 0, 1, 6},
        {115, ODJ_ANIM_DJ_DECK_PAGE_SHOW, {-122, 0}, {0, 0}, 6, 20, -1},
        {115, ODJ_ANIM_DJ_DECK_PAGE_HIDE, {0, 0}, {-122, 0}, 0, 12, -1},
        // 10 Hz: 1 frame of predelay, 1 of movement, completion on the third step.
        {10, ODJ_ANIM_VIEW_SHOW, {0, 65}, {0, 0}, 1, 2, 3},
        {10, ODJ_ANIM_MENU_HIDE, {7, 0}, {7, 65}, 1, 2, 3},
        {10, ODJ_ANIM_PANEL_DEPLOY, {0, 66}, {0, 0}, 0, 1, 2},
        // 40 ms is no frame at 10 Hz: the glyph's step lands on the end point and completes.
        {10, ODJ_ANIM_HEADER_BACK_ACTIVATE, {0, 0}, {0, 0}, 0, 1, 1},
        // A rate of 0 gives no frames at all: the end point at the first step, never NaN.
        {0, ODJ_ANIM_VIEW_SHOW, {0, 65}, {0, 0}, 0, 1, 1},
        {0, ODJ_ANIM_DJ_DECK_PAGE_SHOW, {-122, 0}, {0, 0}, 0, 1, -1},
    };
    for (const anim_case &c : cases) {
        odj_ui_set_refresh_hz(c.hz);
        const run_result r = run(c.type, c.from, c.to);
        const std::string what = std::to_string(c.hz) + " Hz, type " + std::to_string(c.type);
        EXPECT_TRUE(r.finite) << what;
        EXPECT_EQ(r.first_step_at_end, c.end_step) << what;
        EXPECT_EQ(r.callback_step, c.callback_step) << what;
        // A 0 switches this check off; it stands in the rows without a predelay and in those where
        // the rate gives no frames.
        if (c.steps_at_start > 0) {
            EXPECT_EQ(r.steps_at_start, c.steps_at_start) << what;
        }
    }
}

// The same animations, run by each generation at the 10 Hz a program without settings keeps: the
// current one turns milliseconds into that rate's frames (about one), the earlier one counts fixed
// frames (10 by default, shows wait 12 and hides 5, a station page slides 12 after 5, a header's
// back glyph 6).
TEST_F(OdjViewTreeTest, TheEarlierGenerationCountsFixedFramesWhereTheCurrentOneConvertsMilliseconds) {
    struct gen_case {
        odj_sdk_generation_t gen;
        odj_anim_type_t type;
        odj_point_t from, to;
        int steps_at_start, end_step, callback_step;  // callback_step -1: no callback
    };
    // VIEW_SHOW shows the contrast: the current generation turns 90 ms and 100 ms into one frame
    // each, so the end comes at step 2 and the callback at 3; the earlier one waits 12 frames and
    // moves for 10, giving 22 and 23.
    const gen_case cases[] = {
        {ODJ_SDK_GEN_CURRENT, ODJ_ANIM_VIEW_SHOW, {0, 65}, {0, 0}, 1, 2, 3},
        {ODJ_SDK_GEN_EARLIER, ODJ_ANIM_VIEW_SHOW, {0, 65}, {0, 0}, 12, 22, 23},
        {ODJ_SDK_GEN_CURRENT, ODJ_ANIM_MENU_HIDE, {7, 0}, {7, 65}, 1, 2, 3},
        {ODJ_SDK_GEN_EARLIER, ODJ_ANIM_MENU_HIDE, {7, 0}, {7, 65}, 5, 15, 16},
        {ODJ_SDK_GEN_CURRENT, ODJ_ANIM_DJ_DECK_PAGE_SHOW, {-122, 0}, {0, 0}, 1, 2, -1},
        {ODJ_SDK_GEN_EARLIER, ODJ_ANIM_DJ_DECK_PAGE_SHOW, {-122, 0}, {0, 0}, 5, 17, -1},
        {ODJ_SDK_GEN_EARLIER, ODJ_ANIM_DJ_DECK_PAGE_HIDE, {0, 0}, {-122, 0}, 0, 10, -1},
        {ODJ_SDK_GEN_CURRENT, ODJ_ANIM_VOLUME_PANEL_SHOW, {130, 5}, {114, 5}, 0, 1, 2},
        {ODJ_SDK_GEN_EARLIER, ODJ_ANIM_VOLUME_PANEL_SHOW, {130, 5}, {114, 5}, 0, 10, 11},
        {ODJ_SDK_GEN_CURRENT, ODJ_ANIM_HEADER_BACK_ACTIVATE, {0, 0}, {0, 0}, 0, 1, 1},
        {ODJ_SDK_GEN_EARLIER, ODJ_ANIM_HEADER_BACK_ACTIVATE, {0, 0}, {0, 0}, 0, 1, 7},
        {ODJ_SDK_GEN_EARLIER, ODJ_ANIM_HEADER_CLOSE_DEACTIVATE, {0, 0}, {0, 0}, 0, 1, 7},
        // The earliest generation keeps milliseconds.
        {ODJ_SDK_GEN_EARLIEST, ODJ_ANIM_VIEW_SHOW, {0, 65}, {0, 0}, 1, 2, 3},
    };
    odj_ui_set_refresh_hz(10);
    for (const gen_case &c : cases) {
        // Must precede run(), because a length can already be fixed when the type is bound.
        odj_set_sdk_generation(c.gen);
        const run_result r = run(c.type, c.from, c.to);
        const std::string what = "generation " + std::to_string(c.gen) + ", type " + std::to_string(c.type);
        EXPECT_EQ(r.first_step_at_end, c.end_step) << what;
        EXPECT_EQ(r.callback_step, c.callback_step) << what;
        if (c.steps_at_start > 0) {
            EXPECT_EQ(r.steps_at_start, c.steps_at_start) << what;
        }
    }
    // The generation belongs to no view or row, so it is put back for whatever runs next. The
    // checks above are EXPECTs, which do not return early, so this line is reached even when one
    // of them fails.
    odj_set_sdk_generation(ODJ_SDK_GEN_CURRENT);
}

// The earlier generation's frames are fixed: the same at every rate, a rate of 0 too; the helpers
// that other components start their own animations with give them as well.
TEST_F(OdjViewTreeTest, TheEarlierGenerationsFramesDoNotFollowTheRate) {
    odj_set_sdk_generation(ODJ_SDK_GEN_EARLIER);
    for (const rate_row &row : kRates) {
        odj_ui_set_refresh_hz(row.hz);
        const std::string what = std::to_string(row.hz) + " Hz";
        // Predelays are negative frame numbers: an animation that starts at -12 counts up through
        // the wait before it moves.
        EXPECT_EQ(odj_anim_show_predelay(), -12) << what;
        EXPECT_EQ(odj_anim_hide_predelay(), -5) << what;
        EXPECT_EQ(odj_anim_show_hide_frames(), 10.0f) << what;
        const odj_view_ptr view(odj_new_view(nullptr));
        odj_anim_t *a = &view->in_anim;
        odj_set_anim(a, ODJ_ANIM_DIALOG_HIDE);
        // Checked on both sides of init_fn, because this type gets its length at binding and
        // starting must not replace it with a converted one. At 115 Hz, 100 ms would give 12 and
        // not 10.
        EXPECT_EQ(a->frames, 10.0f) << what;
        a->init_fn(a, view.get());
        EXPECT_EQ(a->frames, 10.0f) << what;
        EXPECT_EQ(a->frame, -5) << what;
    }
    odj_set_sdk_generation(ODJ_SDK_GEN_CURRENT);
}

// Every type's start operation: points, length and predelay, from a view at (kVx, kVy). `axes`
// says which coordinates the type sets (the header glyphs and the deck pages move one only).
constexpr float kVx = 7, kVy = 33;
enum axes_t { XY, X_ONLY, Y_ONLY };
// from and to are the points expected in the animation, not on the view. Length and predelay are
// in milliseconds and go through the same conversion as the code under test; callback is false for
// the two deck pages, which finish without calling cb_fn.
struct start_row {
    odj_anim_type_t type;
    odj_point_t from, to;
    int length_ms, predelay_ms;
    axes_t axes;
    bool callback;
};
// No fixed x in the table is 7 and no fixed y is 33, so a point taken from the view can be told
// from a constant: MENU_SHOW keeps x at 7, while MODAL_SHOW starts at x 0. For the back glyph, kVx
// - 14 gives -7. In rows with one axis the other coordinate is a filler and is not compared.
const start_row kStartRows[] = {
    {ODJ_ANIM_VIEW_SHOW, {kVx, kVy}, {0, 0}, 100, 90, XY, true},
    {ODJ_ANIM_VIEW_HIDE, {kVx, kVy}, {0, 65}, 100, 50, XY, true},
    {ODJ_ANIM_MENU_SHOW, {kVx, kVy}, {kVx, 0}, 100, 90, XY, true},
    {ODJ_ANIM_MENU_HIDE, {kVx, kVy}, {kVx, 65}, 100, 50, XY, true},
    {ODJ_ANIM_MENU_STACK_SHOW, {kVx, kVy}, {0, 0}, 100, 90, XY, true},
    {ODJ_ANIM_MENU_STACK_HIDE, {kVx, kVy}, {0, 65}, 100, 50, XY, true},
    {ODJ_ANIM_MODAL_SHOW, {0, kVy}, {0, 0}, 100, 90, XY, true},
    {ODJ_ANIM_MODAL_HIDE, {0, kVy}, {0, 65}, 100, 50, XY, true},
    {ODJ_ANIM_HEADER_BACK_ACTIVATE, {kVx - 14, 0}, {0, 0}, 40, 0, X_ONLY, true},
    {ODJ_ANIM_HEADER_BACK_DEACTIVATE, {0, 0}, {kVx - 14, 0}, 40, 0, X_ONLY, true},
    {ODJ_ANIM_HEADER_CLOSE_ACTIVATE, {0, 6}, {0, 0}, 60, 0, Y_ONLY, true},
    {ODJ_ANIM_HEADER_CLOSE_DEACTIVATE, {0, 0}, {0, 6}, 60, 0, Y_ONLY, true},
    {ODJ_ANIM_DIALOG_SHOW, {kVx, kVy}, {15, 9}, 100, 90, XY, true},
    {ODJ_ANIM_DIALOG_HIDE, {kVx, kVy}, {15, 65}, 100, 50, XY, true},
    {ODJ_ANIM_DJ_DECK_PAGE_SHOW, {-122, 0}, {0, 0}, 120, 50, X_ONLY, false},
    {ODJ_ANIM_DJ_DECK_PAGE_HIDE, {0, 0}, {-122, 0}, 100, 0, X_ONLY, false},
    {ODJ_ANIM_DEBUG_PANEL_SHOW, {-300, 0}, {0, 0}, 100, 0, XY, true},
    {ODJ_ANIM_DEBUG_PANEL_HIDE, {0, 0}, {-300, 0}, 100, 0, XY, true},
    {ODJ_ANIM_VOLUME_PANEL_SHOW, {130, 5}, {114, 5}, 100, 0, XY, true},
    {ODJ_ANIM_VOLUME_PANEL_HIDE, {114, 5}, {130, 5}, 100, 0, XY, true},
    {ODJ_ANIM_RECORD_PANEL_SHOW, {88, -8}, {88, 0}, 100, 0, XY, true},
    {ODJ_ANIM_RECORD_PANEL_HIDE, {88, 0}, {88, -8}, 100, 0, XY, true},
    {ODJ_ANIM_RECORD_WIDGET_SHOW, {94, -12}, {94, 1}, 100, 0, XY, true},
    {ODJ_ANIM_RECORD_WIDGET_HIDE, {94, 1}, {94, -12}, 100, 0, XY, true},
    {ODJ_ANIM_DEBUG_WIDGET_SHOW, {88, 66}, {88, 56}, 100, 0, XY, true},
    {ODJ_ANIM_DEBUG_WIDGET_HIDE, {88, 56}, {88, 66}, 100, 0, XY, true},
    {ODJ_ANIM_PERF_WIDGET_SHOW, {0, 66}, {0, 56}, 100, 0, XY, true},
    {ODJ_ANIM_PERF_WIDGET_HIDE, {0, 56}, {0, 66}, 100, 0, XY, true},
    {ODJ_ANIM_NOTIFY_WIDGET_SHOW, {0, 66}, {0, 56}, 100, 0, XY, true},
    {ODJ_ANIM_NOTIFY_WIDGET_HIDE, {0, 56}, {0, 66}, 100, 0, XY, true},
    {ODJ_ANIM_CRASH_WIDGET_SHOW, {10, 66}, {10, 7}, 100, 0, XY, true},
    {ODJ_ANIM_CRASH_WIDGET_HIDE, {10, 7}, {10, 66}, 100, 0, XY, true},
    {ODJ_ANIM_LOG_WIDGET_SHOW, {10, 66}, {10, 7}, 100, 0, XY, true},
    {ODJ_ANIM_LOG_WIDGET_HIDE, {10, 7}, {10, 66}, 100, 0, XY, true},
    {ODJ_ANIM_SLEEP_WIDGET_SHOW, {10, 66}, {10, 7}, 100, 0, XY, true},
    {ODJ_ANIM_SLEEP_WIDGET_HIDE, {10, 7}, {10, 66}, 100, 0, XY, true},
    {ODJ_ANIM_PANEL_IN_NEXT, {130, 0}, {0, 0}, 100, 0, XY, true},
    {ODJ_ANIM_PANEL_OUT_NEXT, {0, 0}, {-129, 0}, 100, 0, XY, true},
    {ODJ_ANIM_PANEL_IN_PREV, {-129, 0}, {0, 0}, 100, 0, XY, true},
    {ODJ_ANIM_PANEL_OUT_PREV, {0, 0}, {130, 0}, 100, 0, XY, true},
    {ODJ_ANIM_PANEL_DEPLOY, {0, 66}, {0, 0}, 100, 0, XY, true},
    {ODJ_ANIM_PANEL_RETRACT, {0, 0}, {0, 66}, 100, 0, XY, true},
};
// Compares numbers of rows, 42 against 46 types less 4, so adding a type breaks the build until it
// has a row or is left out here on purpose.
static_assert(std::size(kStartRows) == ODJ_ANIM_TYPE_COUNT - 4, "every type but NONE, EMPTY and the two header ones");

TEST_F(OdjViewTreeTest, EveryTypeStartsFromItsPointsWithItsLengthAndPredelay) {
    odj_ui_set_refresh_hz(115);
    for (const start_row &row : kStartRows) {
        const std::string what = "type " + std::to_string(row.type);
        const odj_view_ptr view(odj_new_view(nullptr));
        odj_view_t *v = view.get();
        v->frame.x = kVx;
        v->frame.y = kVy;
        odj_anim_t *a = &v->in_anim;
        odj_set_anim(a, row.type);
        // ASSERT and not EXPECT, since both pointers are called further down.
        ASSERT_NE(a->init_fn, nullptr) << what;
        ASSERT_NE(a->update_fn, nullptr) << what;
        a->init_fn(a, v);
        EXPECT_TRUE(a->alive) << what;
        EXPECT_EQ(a->frames, float(odj_ui_msec_to_frames(row.length_ms))) << what;
        // Starting leaves frame at minus the predelay: 90 ms at 115 Hz gives -10.
        EXPECT_EQ(a->frame, -odj_ui_msec_to_frames(row.predelay_ms)) << what;
        if (row.axes != Y_ONLY) {
            EXPECT_EQ(a->start_point.x, row.from.x) << what;
            EXPECT_EQ(a->end_point.x, row.to.x) << what;
        }
        if (row.axes != X_ONLY) {
            EXPECT_EQ(a->start_point.y, row.from.y) << what;
            EXPECT_EQ(a->end_point.y, row.to.y) << what;
        }
        a->superview = v;
        a->view = v;
        a->cb_fn = count_callback;
        callbacks = 0;
        // The longest rows need 23 steps (10 waiting, 12 moving, 1 to complete), so an animation
        // still alive after 100 is one that does not stop.
        for (int step = 0; step < 100 && a->alive; ++step) a->update_fn(a, v);
        EXPECT_FALSE(a->alive) << what;
        EXPECT_EQ(callbacks, row.callback ? 1 : 0) << what;
    }
    // The dialog's hide keeps the length it was bound with, whatever the rate when it starts.
    odj_ui_set_refresh_hz(10);
    odj_anim_t hide{};
    odj_set_anim(&hide, ODJ_ANIM_DIALOG_HIDE);
    odj_ui_set_refresh_hz(115);
    const odj_view_ptr v(odj_new_view(nullptr));
    hide.init_fn(&hide, v.get());
    EXPECT_EQ(hide.frames, 1.0f);
    // Unlike the length, the predelay is converted at the start: 50 ms is 6 frames at the 115 Hz
    // now set. The length of 1 is 100 ms at the 10 Hz in force when the type was bound.
    EXPECT_EQ(hide.frame, -6);
}

TEST_F(OdjViewTreeTest, HeaderGlyphAnimationsMoveTheBackGlyph) {
    // Static so that the lookup below can reach it without a capture; a lambda with captures would
    // not convert to a plain function pointer.
    static odj_view_t *glyph;
    const odj_view_ptr header_view(odj_new_view(nullptr)), glyph_view(odj_new_view(nullptr));
    odj_view_t *header = header_view.get();
    glyph = glyph_view.get();
    header->frame.x = 20;
    odj_anim_set_header_glyph_lookup([](odj_view_t *) { return glyph; });
    odj_anim_t *a = &header->in_anim;
    odj_set_anim(a, ODJ_ANIM_HEADER_BACK_ACTIVATE);
    a->init_fn(a, header);
    a->update_fn(a, header);
    // The first step shows the start point, 20 - 14 = 6. This needs a rate at which 40 ms is at
    // least one frame, since with a length of zero the first step lands on the end.
    EXPECT_EQ(glyph->frame.x, 6) << "starts at header x - 14";
    while (a->alive) a->update_fn(a, header);
    EXPECT_EQ(glyph->frame.x, 0);
    EXPECT_EQ(header->frame.x, 20) << "the header itself never moves";

    odj_set_anim(a, ODJ_ANIM_HEADER_CLOSE_DEACTIVATE);
    a->init_fn(a, header);
    while (a->alive) a->update_fn(a, header);
    EXPECT_EQ(glyph->frame.y, 6);
    // The glyph view is released when the test returns, so the lookup is taken back first;
    // otherwise a later header animation would be handed a dangling pointer.
    odj_anim_set_header_glyph_lookup(nullptr);
}

TEST_F(OdjViewTreeTest, HeaderActivateNeverMovesNorStops) {
    const odj_view_ptr view(odj_new_view(nullptr));
    odj_view_t *v = view.get();
    v->frame = {3, 4, 5, 6};
    for (odj_anim_type_t type : {ODJ_ANIM_HEADER_ACTIVATE, ODJ_ANIM_HEADER_DEACTIVATE}) {
        odj_anim_t *a = &v->in_anim;
        odj_set_anim(a, type);
        // Set by hand so that the check after the steps has something to lose: 50 updates must
        // leave it true.
        a->alive = true;
        a->init_fn(a, v);
        for (int i = 0; i < 50; ++i) a->update_fn(a, v);
        EXPECT_TRUE(a->alive);
        EXPECT_EQ(v->frame.x, 3);
        EXPECT_EQ(v->frame.y, 4);
    }
}

TEST_F(OdjViewTreeTest, BindingNoneEmptyAndUnknownTypes) {
    odj_anim_t a{};
    odj_set_anim(&a, ODJ_ANIM_NONE);
    EXPECT_EQ(a.type, ODJ_ANIM_NONE);
    EXPECT_EQ(a.ease, nullptr);

    odj_set_anim(&a, ODJ_ANIM_VIEW_SHOW);
    // Taken from a bound type, so that a change made by EMPTY would show.
    const odj_anim_fn init = a.init_fn;
    odj_set_anim(&a, ODJ_ANIM_EMPTY);
    EXPECT_EQ(a.update_fn, nullptr);
    EXPECT_EQ(a.init_fn, init) << "EMPTY leaves the start operation as it was";

    odj_set_anim(&a, ODJ_ANIM_MODAL_HIDE);
    // 46 equals ODJ_ANIM_TYPE_COUNT, the 42 rows above plus the 4 types left out. An unknown type
    // leaves the previous binding, here MODAL_HIDE, in place. Of the rates in kRates only 115 Hz
    // turns its 100 ms into 12 frames, and this test relies on that rate without setting it.
    odj_set_anim(&a, static_cast<odj_anim_type_t>(46));
    EXPECT_EQ(a.update_fn, odj_anim_update_modal);
    EXPECT_EQ(a.frames, 12.0f);
}

TEST_F(OdjViewTreeTest, EasingsAtZeroLengthGiveTheEnd) {
    // The arguments are the current frame and the length. 0 of 0 must give 1, which puts a view on
    // its end point, where a bare division would give NaN.
    for (auto ease : {odj_ease_out_quart, odj_ease_linear, odj_ease_in_quart}) {
        EXPECT_EQ(ease(0, 0), 1.0f);
        EXPECT_EQ(ease(4, 4), 1.0f);
        EXPECT_EQ(ease(0, 4), 0.0f);
    }
    // Halfway the two curves mirror each other: this one gives 0.5 to the fourth power, 0.0625,
    // and the next gives 1 - 0.0625 = 0.9375.
    EXPECT_FLOAT_EQ(odj_ease_out_quart(1, 2), 0.0625f);
    EXPECT_FLOAT_EQ(odj_ease_in_quart(1, 2), 0.9375f);
}

TEST_F(OdjViewTreeTest, AnAnimatedPushRunsThroughTheDrawPass) {
    // The numbers are those of the VIEW_SHOW row at 115 Hz, with the draw pass doing the stepping:
    // 10 frames of waiting, frame 11 between the points, frame 22 on the end with the animation
    // still alive, and frame 23 to complete it.
    odj_ui_set_refresh_hz(115);
    odj_view_t *v = odj_test_probe_view({0, 65, 128, 64});
    odj_set_anim(&v->in_anim, ODJ_ANIM_VIEW_SHOW);
    odj_set_anim(&v->out_anim, ODJ_ANIM_VIEW_HIDE);
    odj_push_subview(odj_root_view(), v, true);
    frames(10);
    EXPECT_EQ(v->frame.y, 65);
    frames(1);
    EXPECT_GT(v->frame.y, 0);
    EXPECT_LT(v->frame.y, 65);
    frames(11);
    EXPECT_EQ(v->frame.y, 0);
    EXPECT_TRUE(v->in_anim.alive);
    frames(1);
    EXPECT_FALSE(v->in_anim.alive);
}

// View constructors on a machine out of memory: whichever allocation fails, a constructor gives
// back nullptr or a whole view, and nothing it allocated outlives the view.
#include <gtest/gtest.h>

#include <functional>

#include "oxeldj/ui/asset/odj_ui_asset.h"
#include "oxeldj/ui/toolkit/odj_asset_view.h"
#include "oxeldj/ui/toolkit/odj_flag_view.h"
#include "oxeldj/ui/toolkit/odj_knob_view.h"
#include "oxeldj/ui/toolkit/odj_label_view.h"
#include "oxeldj/ui/toolkit/odj_modal_view.h"
#include "oxeldj/ui/toolkit/odj_texture_view.h"
#include "support/odj_alloc_hook.h"
#include "ui_test_support.h"

namespace {

using odj_test::AllocCounts;
using odj_test::count_calls;

// Each allocation of a constructor fails in turn, one per run, until a run sees none fail. Without
// a renderer the labels and flags render no text, so the views' own allocations are all there is.
TEST_F(OdjViewTreeTest, AFailedAllocationLeavesNothingBehind) {
    if (!odj_test::kAllocHooked) GTEST_SKIP() << "allocations are failed in the plain build";
    static const odj_rect_t frame{0, 0, 48, 5};
    struct Kind {
        const char *name;
        std::function<odj_view_t *()> make;
        int parts;  // the subviews of a whole view
    };
    const Kind kinds[] = {
        {"asset",
         [] {
             return odj_new_asset_view_at(odj_ui_assets[ODJ_UI_ASSET_BLACK], nullptr, {1, 2});
         },
         0},
        {"unity knob", [] { return odj_new_knob_view(ODJ_KNOB_TYPE_DET_UNITY, &frame); }, 4},
        {"filter knob", [] { return odj_new_knob_view(ODJ_KNOB_TYPE_FILT_BI, &frame); }, 2},
        {"modal", [] { return odj_new_modal_view(&frame); }, 0},
        {"label", [] { return odj_new_label_view("A", ODJ_FONT_6, ODJ_JUSTIFY_LEFT, 0xFFFFFFFF); }, 0},
        {"flag", [] { return odj_new_flag_view(ODJ_FLAG_TYPE_BAR, "12"); }, 0},
        {"texture", [] { return odj_new_texture_view(nullptr, 4, 4); }, 0},
    };
    constexpr int kLimit = 100;
    for (const Kind &k : kinds) {
        int nth = 1;
        for (; nth < kLimit; ++nth) {
            bool made = false;
            const AllocCounts c = count_calls(
                [&] {
                    odj_view_ptr view(k.make());
                    made = view != nullptr;
                    if (made) {
                        EXPECT_EQ(view->subview_count, k.parts) << k.name << ", allocation " << nth;
                    }
                },
                nth);
            EXPECT_EQ(c.allocs, c.frees) << k.name << " with allocation " << nth << " failing";
            if (nth <= 2) {
                EXPECT_FALSE(made) << k.name << " without its record or its state";
            }
            if (!c.failed) break;  // every allocation has failed once
        }
        EXPECT_LT(nth, kLimit) << k.name;
        EXPECT_GT(nth, 2) << k.name;
    }
    EXPECT_EQ(odj_view_delete_stack_head(), nullptr);
}

}  // namespace

// oxel-lib's widgets on the console simulator in lockstep: this generation has the main-volume meter
// and the recording indicator only. A turn of the volume encoder slides the meter in at the right
// edge; a hundred frames after the last turn it slides out again, and the screen is as before.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "sim_test_frames.h"
#include "sim_test_program_run.h"
#include "sim_test_run.h"
#include "support/odj_test_root.h"

namespace lib_widgets_e2e {
namespace {

using sim_test::ProgramRun;

// Where the meter's container rests on screen: x 114 to the edge, y 5 for 48 rows.
constexpr int kX0 = 114, kY0 = 5, kX1 = 128, kY1 = 53;

class LibWidgets : public OdjRootTest {};

TEST_F(LibWidgets, TheVolumeMeterComesWithATurnOfTheVolumeAndLeavesAfterIt) {
    const std::string g =
        "wait 1500\nsnap before\n"
        "turn VOL +3\nwait 400\nsnap turned\n"
        // 100 frames of 8 ms after the turn, and the slide out.
        "wait 1500\nsnap after\n"
        "press NAV\nwait 50\npress VOL\nwait 1000\nrelease VOL\nrelease NAV\nwait 600000\n";
    const ProgramRun run = ProgramRun::start(ODJ_OXEL_LIB_EXE, root(), g);
    EXPECT_EQ(sim_test_wait(run.pid, std::chrono::seconds(300)), 0);
    const sim_test::Frame before = run.frame("before"), turned = run.frame("turned"), after = run.frame("after");
    ASSERT_FALSE(before.grey.empty());
    ASSERT_FALSE(turned.grey.empty());
    ASSERT_FALSE(after.grey.empty());
    // The meter's black box covers what was there; its outline and bars are lit.
    EXPECT_NE(sim_test::lit_pixels(turned, kX0, kY0, kX1, kY1), sim_test::lit_pixels(before, kX0, kY0, kX1, kY1))
        << sim_test::as_text(before) << sim_test::as_text(turned);
    EXPECT_EQ(after.grey, before.grey) << sim_test::as_text(before) << sim_test::as_text(after);
    EXPECT_NE(run.printed().find("Surface format: "), std::string::npos) << run.printed();
}

}  // namespace
}  // namespace lib_widgets_e2e

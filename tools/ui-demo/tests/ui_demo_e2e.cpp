// The toolkit's demo screen on the console simulator: the frame reaches the display window and
// follows the panel.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "demo_readme_run.h"
#include "sim_test_frames.h"
#include "sim_test_run.h"
#include "support/odj_test_root.h"

namespace fs = std::filesystem;

namespace sim_test {

class UiDemoOnSimulator : public OdjRootTest {};

TEST_F(UiDemoOnSimulator, ScreenOfBasicViewsFollowsTheJog) {
    std::string console_root = root() + "/console", frames = root() + "/frames";
    std::error_code ec;
    fs::create_directories(console_root + "/root", ec);
    fs::copy(ODJ_RES_DIR, console_root + "/root/res", fs::copy_options::recursive, ec);
    ASSERT_FALSE(ec) << "the built resources are needed: " << ODJ_RES_DIR;
    std::string script = root() + "/gestures.txt";
    std::ofstream(script) << "wait 1500\nsnap start\nturn JOG -4\nwait 300\nsnap turned\n";
    ASSERT_EQ(sim_test_run({ODJ_CONSOLE_SIM_EXE, "--root", console_root, "--headless", "--script", script, "--frames",
                            frames, "--", ODJ_UI_DEMO_EXE}),
              0);
    Frame start = read_png(frames + "/start.png"), turned = read_png(frames + "/turned.png");
    ASSERT_FALSE(start.grey.empty());
    ASSERT_FALSE(turned.grey.empty());
    // The header row (sprite and capitals) and the two label rows are drawn.
    EXPECT_GT(lit_pixels(start, 0, 0, 128, 10), 100);
    EXPECT_GT(lit_pixels(start, 0, 12, 128, 20), 40);
    // The jog moved the trim bar and nothing else of the top half.
    int changed_bar = 0, changed_top = 0;
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 128; ++x) {
            bool differs = start.at(x, y) != turned.at(x, y);
            (y >= 16 ? changed_bar : changed_top) += differs;
        }
    EXPECT_EQ(changed_top, 0);
    int bar_changes = 0;
    for (int y = 32; y < 42; ++y)
        for (int x = 0; x < 60; ++x) bar_changes += start.at(x, y) != turned.at(x, y);
    EXPECT_GT(bar_changes, 0);
}

// The README's command on a root that starts empty: the resources are put in place as it says,
// the demo draws its screen, and nothing on the way reports a failure it did not have.
TEST_F(UiDemoOnSimulator, RunsAsTheReadmeGivesItOnAFreshRoot) {
    expect_readme_run_draws_cleanly(root(), ODJ_UI_DEMO_EXE);
}

}  // namespace sim_test

// The toolkit's menus end to end on the console simulator, in lockstep: a crate of forty rows in
// sections scrolls with the jog, a dialog opens over it and is answered, and a new name is typed on
// the on-screen keyboard. The test checks the snapped frames and what the program reports, and
// prints the frames when a check fails.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <utility>

#include "demo_readme_run.h"
#include "sim_test_frames.h"
#include "sim_test_run.h"
#include "support/odj_test_root.h"

namespace fs = std::filesystem;

namespace sim_test {

namespace {

int differing_pixels(const Frame &a, const Frame &b, int x0, int y0, int x1, int y1) {
    int n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) n += a.at(x, y) != b.at(x, y);
    return n;
}

}  // namespace

class MenuDemoOnSimulator : public OdjRootTest {};

TEST_F(MenuDemoOnSimulator, ScrollsAnswersADialogAndTypesAName) {
    const std::string console_root = root() + "/console", frames = root() + "/frames";
    std::error_code ec;
    fs::create_directories(console_root + "/root", ec);
    fs::copy(ODJ_RES_DIR, console_root + "/root/res", fs::copy_options::recursive, ec);
    ASSERT_FALSE(ec) << "the built resources are needed: " << ODJ_RES_DIR;

    const std::string script = root() + "/gestures.txt";
    // A turn of 4 quadrature states is one encoder step, and a step of the jog moves the
    // selection one row or key. Turning far past either end stops at it.
    std::ofstream(script) << "wait 1000\nsnap top\n"
                             "turn JOG 40\nwait 500\nsnap scrolled\n"          // ten rows down
                             "turn JOG -400\nwait 500\nsnap backrow\n"         // up to the back row
                             "turn JOG 8\nwait 300\npress JOG\nrelease JOG\n"  // "Clear crate"
                             "wait 500\nsnap dialog\n"
                             "turn JOG 4\nwait 300\npress JOG\nrelease JOG\n"  // "Okay"
                             "wait 500\nsnap answered\n"
                             "turn JOG -4\nwait 300\npress JOG\nrelease JOG\n"  // "Name"
                             "wait 500\nsnap keyboard\n"
                             "press JOG\nrelease JOG\nwait 300\n"                // the space key
                             "turn JOG -76\nwait 300\npress JOG\nrelease JOG\n"  // back to "1"
                             "wait 300\nsnap typed\n"
                             "turn JOG 400\nwait 300\npress JOG\nrelease JOG\n"  // "Okay"
                             "wait 500\nsnap renamed\n";
    const std::string out = root() + "/out.txt";
    ASSERT_EQ(sim_test_run({ODJ_CONSOLE_SIM_EXE, "--root", console_root, "--headless", "--script", script, "--frames",
                            frames, "--", ODJ_MENU_DEMO_EXE},
                           out),
              0);
    std::stringstream printed;
    printed << std::ifstream(out).rdbuf();
    SCOPED_TRACE(printed.str());

    auto snap = [&](const char *name) {
        Frame f = read_png(frames + "/" + name + ".png");
        EXPECT_FALSE(f.grey.empty()) << name;
        return f;
    };
    const Frame top = snap("top"), scrolled = snap("scrolled"), backrow = snap("backrow"), dialog = snap("dialog"),
                answered = snap("answered"), keyboard = snap("keyboard"), typed = snap("typed"),
                renamed = snap("renamed");
    if (HasFailure()) return;

    // What the performer decided reached the program.
    EXPECT_NE(printed.str().find("dialog: okay\n"), std::string::npos);
    EXPECT_NE(printed.str().find("name: Friday 1\n"), std::string::npos);

    // The header's bar across the top; the first row highlighted (a white bar) under it.
    EXPECT_GT(lit_pixels(top, 0, 0, 116, 5), 116 * 4);
    EXPECT_GT(lit_pixels(top, 0, 6, 128, 14), 128 * 8 / 2);
    EXPECT_GT(lit_pixels(top, 0, 15, 128, 64), 300);  // rows of text below
    // Scrolling moved the list and left the header as it was.
    EXPECT_EQ(differing_pixels(top, scrolled, 0, 0, 128, 5), 0);
    EXPECT_GT(differing_pixels(top, scrolled, 0, 6, 128, 64), 500);
    // On the back row the back glyph has slid into the header and no row is highlighted.
    EXPECT_GT(differing_pixels(top, backrow, 0, 0, 16, 5), 5);
    EXPECT_LT(lit_pixels(backrow, 0, 6, 128, 14), 128 * 8 / 2);

    // The dialog: a box over the dimmed list, with its two lines and two buttons.
    EXPECT_GT(differing_pixels(answered, dialog, 15, 9, 115, 57), 500);
    EXPECT_GT(lit_pixels(dialog, 20, 20, 110, 35), 100);  // the question
    EXPECT_GT(lit_pixels(dialog, 55, 37, 110, 48), 60);   // the buttons
    // Answered, the list is back as it was with "Clear crate" selected.
    EXPECT_EQ(differing_pixels(answered, top, 0, 0, 128, 5), 0);
    EXPECT_GT(lit_pixels(answered, 0, 15, 128, 23), 128 * 8 / 2);

    // The editor: the name in large type above the keyboard's four rows of keys.
    EXPECT_GT(lit_pixels(keyboard, 0, 0, 60, 20), 150);
    for (int row = 0; row < 4; ++row) EXPECT_GT(lit_pixels(keyboard, 0, 23 + 9 * row, 90, 31 + 9 * row), 40) << row;
    // Typing changed the name line and moved the selection onto the "1" key.
    EXPECT_GT(differing_pixels(keyboard, typed, 0, 0, 128, 22), 50);
    EXPECT_GT(differing_pixels(keyboard, typed, 0, 40, 8, 49), 10);

    // Renamed: the list again, its first row showing the new name; the rest as before.
    EXPECT_GT(differing_pixels(top, renamed, 60, 6, 128, 14), 10);
    EXPECT_EQ(differing_pixels(top, renamed, 0, 15, 128, 64), 0);

    if (HasFailure())
        for (const auto &[name, frame] : {std::pair{"top", &top},
                                          {"scrolled", &scrolled},
                                          {"backrow", &backrow},
                                          {"dialog", &dialog},
                                          {"answered", &answered},
                                          {"keyboard", &keyboard},
                                          {"typed", &typed},
                                          {"renamed", &renamed}})
            std::printf("%s:%s", name, as_text(*frame).c_str());
}

// The README's command on a root that starts empty: the resources are put in place as it says,
// the demo draws its screen, and nothing on the way reports a failure it did not have.
TEST_F(MenuDemoOnSimulator, RunsAsTheReadmeGivesItOnAFreshRoot) {
    expect_readme_run_draws_cleanly(root(), ODJ_MENU_DEMO_EXE);
}

}  // namespace sim_test

// oxel-dev on the console simulator, headless: panel gestures from a script, frames as PNG.
#include <gtest/gtest.h>
#include <zlib.h>

#include <array>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "sim_test_frames.h"
#include "sim_test_program_run.h"
#include "sim_test_run.h"
#include "support/odj_test_root.h"

namespace fs = std::filesystem;

namespace sim_test {
namespace {

class OxelDevOnSimulator : public OdjRootTest {
protected:
    void SetUp() override {
        OdjRootTest::SetUp();
        frames = root() + "/frames";
        console_root = root() + "/console";
        // The programs find their resources under <root>/root/res, as a run prepares them.
        std::error_code ec;
        if (fs::exists(std::string(ODJ_RES_DIR) + "/fonts/pixelated.ttf")) {
            fs::create_directories(console_root + "/root/res", ec);
            fs::copy(std::string(ODJ_RES_DIR) + "/fonts", console_root + "/root/res/fonts", fs::copy_options::recursive,
                     ec);
            with_font = !ec;
        }
    }

    int run_script(const std::string &script) {
        std::string file = root() + "/gestures.txt";
        std::ofstream(file) << script;
        return sim_test_run({ODJ_CONSOLE_SIM_EXE, "--root", console_root, "--headless", "--script", file, "--frames",
                             frames, "--", ODJ_OXEL_DEV_EXE});
    }
    Frame frame(const std::string &name) { return read_png(frames + "/" + name + ".png"); }

    std::string frames, console_root;
    bool with_font = false;
};

// The marker of an encoder row (y = 5 x encoder) or a fader row: the one white column.
int marker_x(const Frame &f, int y) {
    int found = -1;
    for (int x = 20; x <= 88; ++x)
        if (f.at(x, y) == WHITE) found = found < 0 ? x : -2;
    return found;
}

TEST_F(OxelDevOnSimulator, ShowsTurnsPressesAndFadersAndQuitsOnALongOutHold) {
    int status = run_script(
        "wait 1000\n"
        "snap start\n"
        "turn TONE1 61\n"
        "turn JOG -1\n"
        "turn TONE3 +1\n"
        "fader CH1 255\n"
        "press FN2\n"
        "wait 150\n"
        "snap moved\n"
        "release FN2\n"
        // Three holds of half a second of oxel-dev's time (62 frames of 8 ms): none reaches 101
        // frames, and each release starts the count again.
        "press VOL\nwait 500\nrelease VOL\nwait 100\n"
        "press VOL\nwait 500\nrelease VOL\nwait 100\n"
        "press VOL\nwait 500\nsnap held\nrelease VOL\nwait 100\n"
        "snap still-running\n"
        "press VOL\n"
        "wait 15000\n"
        "snap never\n");
    EXPECT_EQ(status, 0) << "oxel-dev quits with status 0 once OUT is held past 100 frames";

    Frame start = frame("start"), moved = frame("moved"), held = frame("held");
    ASSERT_FALSE(start.grey.empty());
    ASSERT_FALSE(moved.grey.empty());
    ASSERT_FALSE(held.grey.empty());
    EXPECT_TRUE(fs::exists(frames + "/still-running.png")) << "a hold of 500 ms must not quit";
    EXPECT_FALSE(fs::exists(frames + "/never.png")) << "the run ends when the program does";

    struct Row {
        const char *what;
        int y;
        int at_start;
        int moved;
    };
    const Row rows[] = {
        {"OUT", 0, 25, 25},     {"JOG", 5, 25, 24},   {"TONE 1", 10, 25, 26}, {"TONE 2", 15, 25, 25},
        {"TONE 3", 20, 25, 26}, {"CH 1", 30, 25, 85}, {"CH 2", 35, 25, 25},   {"XFADE", 40, 25, 25},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.what);
        EXPECT_EQ(marker_x(start, r.y + 2), r.at_start);
        EXPECT_EQ(marker_x(moved, r.y + 2), r.moved);
    }
    // The track is grey where there is no marker.
    EXPECT_EQ(moved.at(60, 12), GREY);
    // Buttons at x 0-5: FN 2 (y 30) is white while held, FN 1 and FN 3 stay grey.
    EXPECT_EQ(moved.at(2, 32), WHITE);
    EXPECT_EQ(moved.at(2, 27), GREY);
    EXPECT_EQ(moved.at(2, 37), GREY);
    EXPECT_EQ(start.at(2, 32), GREY);
    // The OUT switch box (x 14-19, y 0) while held; the gap between boxes stays black.
    EXPECT_EQ(start.at(16, 2), GREY);
    EXPECT_EQ(held.at(16, 2), WHITE);
    EXPECT_EQ(held.at(6, 2), BLACK);
    // After one step back from rest JOG shows phase A idle and phase B active.
    EXPECT_EQ(moved.at(2, 7), GREY);
    EXPECT_EQ(moved.at(9, 7), WHITE);

    if (with_font) {
        int lit = 0;
        for (int y = 0; y < 10; ++y)
            for (int x = 90; x < W; ++x) lit += start.at(x, y) == WHITE;
        EXPECT_GT(lit, 5) << "the scan rate is written at (90, 0)";
    }
}

TEST_F(OxelDevOnSimulator, ScriptMistakesStopTheRunBeforeTheProgramStarts) {
    // No more than a panel can do: a turn of 2^31 steps would run for 300 days.
    const char *bad[] = {"turn PLAY 3\n",  "turn VOL +-1\n",    "fader CH1 256\n", "snap ../outside\n",
                         "wait\n",         "jump 1\n",          "turn JOG 1001\n", "turn JOG -2147483648\n",
                         "wait 3600001\n", "hold ../outside\n", "hold\n"};
    for (const char *line : bad) {
        SCOPED_TRACE(line);
        EXPECT_EQ(run_script(line), 2);
        EXPECT_FALSE(fs::exists(root() + "/console/dev/m7")) << "nothing was started or mapped";
    }
    // A script that is not a file (a folder) runs nothing and says so.
    fs::create_directories(root() + "/a-folder");
    EXPECT_EQ(sim_test_run({ODJ_CONSOLE_SIM_EXE, "--root", console_root, "--headless", "--script", root() + "/a-folder",
                            "--", ODJ_OXEL_DEV_EXE}),
              2);
    EXPECT_FALSE(fs::exists(root() + "/console/dev/m7"));
}

TEST_F(OxelDevOnSimulator, TurnsArriveExactlyEveryOne) {
    // 61 steps right, then 3 back and 1 more forward: the marker sits at 25 + position % 60.
    int status = run_script("turn TONE1 61\nturn JOG -3\nturn JOG 1\nsnap turned\n");
    EXPECT_EQ(status, 0);
    Frame turned = frame("turned");
    ASSERT_FALSE(turned.grey.empty());
    EXPECT_EQ(marker_x(turned, 12), 26);     // TONE 1 at 61
    EXPECT_EQ(marker_x(turned, 7), 25 - 2);  // JOG at -2
}

TEST_F(OxelDevOnSimulator, AHoldStandsTheRunStillUntilItsMarkerIsRemoved) {
    const std::string file = root() + "/gestures.txt", marker = frames + "/held.hold";
    // OUT is held across the hold: had the program's time gone on meanwhile, 100 frames of it
    // would have quit oxel-dev.
    std::ofstream(file) << "turn JOG 3\npress VOL\nwait 100\nhold held\nrelease VOL\nturn JOG 2\nsnap after\n";
    const pid_t sim = sim_test_start({ODJ_CONSOLE_SIM_EXE, "--root", console_root, "--headless", "--script", file,
                                      "--frames", frames, "--", ODJ_OXEL_DEV_EXE});
    while (!fs::exists(marker) && waitpid(sim, nullptr, WNOHANG) == 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(fs::exists(marker)) << "the run stops at the hold and says so";
    // A second of wall time is more than a free-running oxel-dev needs for its 100 frames.
    std::this_thread::sleep_for(std::chrono::seconds(1));
    EXPECT_FALSE(fs::exists(frames + "/after.png")) << "nothing after the hold runs while it holds";
    EXPECT_EQ(waitpid(sim, nullptr, WNOHANG), 0) << "the run waits";
    fs::remove(marker);
    EXPECT_EQ(sim_test_wait(sim, std::chrono::seconds(120)), 0) << "the script runs to its end";
    const Frame after = frame("after");
    ASSERT_FALSE(after.grey.empty());
    EXPECT_EQ(marker_x(after, 7), 25 + 5) << "the turns before and after the hold, every step";
}

TEST_F(OxelDevOnSimulator, AStepAtAHoldPassesJustThatMuchOfTheProgramsTime) {
    // OUT is held from the hold on: oxel-dev quits once it has seen it held past 100 frames of 8 ms.
    const ProgramRun run =
        ProgramRun::start(ODJ_OXEL_DEV_EXE, root(), "press VOL\nhold held\nsnap never\n", root() + "/stepped");
    ASSERT_TRUE(run.reached("held"));
    EXPECT_TRUE(run.step("held", 400)) << "half of it passes and the run holds again";
    std::this_thread::sleep_for(std::chrono::seconds(1));
    EXPECT_TRUE(run.running()) << "a free-running oxel-dev would have quit in this second";
    EXPECT_FALSE(run.step("held", 600)) << "the rest passes in the step, and oxel-dev quits";
    EXPECT_EQ(sim_test_wait(run.pid, std::chrono::seconds(120)), 0);
    EXPECT_FALSE(fs::exists(run.frames + "/never.png")) << "nothing after the hold ran";
}

}  // namespace
}  // namespace sim_test

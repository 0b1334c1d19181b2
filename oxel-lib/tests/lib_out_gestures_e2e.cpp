// oxel-lib's OUT gestures on the console simulator in lockstep: OUT pressed and released with NAV
// held saves a numbered screenshot among this generation's logs; OUT held alone leaves the program
// running; NAV held with OUT held long ends it with status 0.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "sim_test_program_run.h"
#include "sim_test_run.h"
#include "support/odj_test_root.h"

namespace lib_out_gestures_e2e {
namespace {

namespace fs = std::filesystem;
using sim_test::ProgramRun;

class LibOutGestures : public OdjRootTest {};

TEST_F(LibOutGestures, ShiftedReleaseSavesAScreenshotAndOnlyTheShiftedLongPressEnds) {
    const std::string g =
        "wait 1000\n"
        "press NAV\nwait 50\npress VOL\nwait 50\nrelease VOL\nwait 50\nrelease NAV\nwait 500\n"
        "hold captured\n"
        "press VOL\nwait 3000\nrelease VOL\nwait 500\n"
        "hold out-alone\n"
        "press NAV\nwait 50\npress VOL\nwait 1000\nrelease VOL\nrelease NAV\nwait 600000\n";
    const ProgramRun run = ProgramRun::start(ODJ_OXEL_LIB_EXE, root() + "/console", g, root() + "/run");
    run.at_hold("captured", [&] {
        EXPECT_TRUE(fs::exists(root() + "/console/media/internal/logs/oxel_screencap_001.bmp")) << run.printed();
    });
    run.at_hold("out-alone", [&] { EXPECT_TRUE(run.running()) << "OUT held alone leaves the program running"; });
    EXPECT_EQ(sim_test_wait(run.pid, std::chrono::seconds(300)), 0);
    EXPECT_NE(run.printed().find("out button shift long press"), std::string::npos) << run.printed();
}

}  // namespace
}  // namespace lib_out_gestures_e2e

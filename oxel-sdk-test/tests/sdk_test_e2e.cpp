// oxel-sdk-test end to end on the console simulator in lockstep: the launch view and the text input
// over it, a word typed, the volume panel sliding in on a turn of VOL and out again, the debug and
// performance panels held open with FN 1 and FN 2, and OUT ending the program. The run plays its
// 256-frame cycles without a miss, about 172 of them a second.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>

#include "sim_test_frames.h"
#include "sim_test_program_run.h"
#include "sim_test_run.h"
#include "support/odj_test_root.h"

namespace sdk_test_e2e {
namespace {

using sim_test::lit;
using sim_test::ProgramRun;
using sim_test::tap;

// Milliseconds of program time the script lets pass: the sum of its waits.
long long waited_ms(const std::string &script) {
    std::istringstream in(script);
    std::string word;
    long long ms = 0;
    while (in >> word)
        if (word == "wait") {
            long long n = 0;
            in >> n;
            ms += n;
        }
    return ms;
}

// Typing `word` (lower-case letters) on a text input that has just opened, then Okay. This
// generation's keyboard starts on the space key and goes back to "a" after every key typed at the
// end of the text.
std::string type_word(const std::string &word) {
    std::string s;
    int at = sim_test::kKeySpace;
    for (char c : word) {
        s += sim_test::jog_rows(sim_test::keyboard_index(c) - at) + tap("JOG");
        at = sim_test::keyboard_index('a');
    }
    return s + sim_test::jog_rows(sim_test::kKeyOkay - at) + tap("JOG") + "wait 400\n";
}

class SdkTestOnSimulator : public OdjRootTest {};

TEST_F(SdkTestOnSimulator, TheShellTypesShowsItsPanelsAndEndsOnOut) {
    std::string g = "wait 1500\nsnap text\n";
    g += type_word("dj") + "snap typed\n";
    // VOL turned: the volume panel slides in at the right edge, and out 100 frames later.
    g += "turn VOL 8\nwait 400\nsnap volume\nwait 2500\nsnap volume-gone\n";
    // FN 1 held: the debug panel; FN 2 held: the performance panel, after its first report.
    g += "press FN1\nwait 1500\nrelease FN1\nwait 1500\nsnap debug\n";
    g += "press FN2\nwait 1500\nrelease FN2\nwait 2000\nsnap perf\n";
    const std::string before_out = g;
    g += "press VOL\nwait 100\nrelease VOL\nwait 600000\n";

    // The debug panel reads the process's status where every absolute path lies: under the root.
    write_file("/proc/self/status", "Name:\toxel-sdk-test\nVmSize:\t  345678 kB\n");
    const ProgramRun run = ProgramRun::start(ODJ_OXEL_SDK_TEST_EXE, root(), g);
    EXPECT_EQ(sim_test_wait(run.pid, std::chrono::seconds(300)), 0) << "OUT ends the program with 0";

    const std::string printed = run.printed();
    EXPECT_NE(printed.find("\n\n SDK MEM TEST START \n\n"), std::string::npos) << printed;
    EXPECT_NE(printed.find("quiting oxel-sdk-test\n"), std::string::npos) << printed;
    // The program keeps no settings: no settings database, where any generation would keep one.
    for (const char *db : {"/etc/oxel_data/settings.db", "/media/internal/.system/settings.db"})
        EXPECT_FALSE(std::filesystem::exists(rooted(db))) << db;

    const auto [missed, cycles] = sim_test_missed_cycles(run.err);
    ASSERT_GT(cycles, 0) << "the run reports its audio cycles";
    EXPECT_EQ(missed, 0);
    // 44100 / 256 cycles a second of program time, up to the press of OUT.
    const double seconds = double(waited_ms(before_out)) / 1000.0;
    EXPECT_NEAR(double(cycles) / seconds, 44100.0 / 256.0, 8.0) << cycles << " cycles in " << seconds << " s";

    // "TEST" over the keyboard; then the typed word after it.
    EXPECT_GT(lit(run, "text", 0, 0, 40, 16), 60) << sim_test::as_text(run.frame("text"));
    EXPECT_GT(lit(run, "text", 0, 20, 90, 64), 150) << sim_test::as_text(run.frame("text"));
    EXPECT_GT(lit(run, "typed", 40, 0, 70, 16), lit(run, "text", 40, 0, 70, 16) + 10)
        << sim_test::as_text(run.frame("typed"));
    // The volume panel's meter at the right edge, and gone again.
    EXPECT_GT(lit(run, "volume", 114, 5, 128, 53) + 0, 0) << sim_test::as_text(run.frame("volume"));
    EXPECT_EQ(lit(run, "volume-gone", 114, 5, 128, 53), lit(run, "typed", 114, 5, 128, 53))
        << sim_test::as_text(run.frame("volume-gone"));
    // The debug panel's two rows at the top left, the memory figure at the end of the first; the
    // performance panel's four lines.
    EXPECT_GT(lit(run, "debug", 0, 0, 100, 20), 40) << sim_test::as_text(run.frame("debug"));
    EXPECT_GT(lit(run, "debug", 70, 2, 100, 9), 30) << sim_test::as_text(run.frame("debug"));
    EXPECT_GT(lit(run, "perf", 0, 0, 100, 40), 120) << sim_test::as_text(run.frame("perf"));
}

}  // namespace
}  // namespace sdk_test_e2e

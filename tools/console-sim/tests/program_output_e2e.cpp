// What a program prints reaches the run's standard output however the run ends: the simulator ends
// the program with SIGTERM, which flushes nothing, so a line must be out as soon as it is printed.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "sim_test_run.h"
#include "support/odj_test_root.h"

namespace fs = std::filesystem;

namespace {

class ProgramOutput : public OdjRootTest {};

// The lines of `file`.
std::vector<std::string> lines_of(const std::string &file) {
    std::vector<std::string> out;
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

bool has_line_starting(const std::vector<std::string> &lines, const std::string &start) {
    for (const std::string &l : lines)
        if (l.rfind(start, 0) == 0) return true;
    return false;
}

// The library manager on an empty root prints, while it starts, how it made its first library; the
// run then ends in each of the ways a run ends from outside the program.
TEST_F(ProgramOutput, TheProgramsLinesArriveWhateverEndsTheRun) {
    struct Case {
        const char *how;
        const char *script;
        bool sigterm_at_hold;  // the test sends the simulator SIGTERM once the script holds
    };
    const Case cases[] = {
        {"the script quits", "wait 500\nquit\n", false},
        {"the script ends", "wait 500\n", false},
        {"the simulator gets SIGTERM", "wait 500\nhold started\nwait 600000\n", true},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.how);
        const std::string run = root() + "/run" + std::to_string(n++), console = run + "/console";
        const std::string frames = run + "/frames", out = run + "/stdout.txt", script = run + "/script.txt";
        std::error_code ec;
        fs::create_directories(console + "/root", ec);
        fs::create_directories(frames, ec);
        fs::copy(ODJ_RES_DIR, console + "/root/res", fs::copy_options::recursive, ec);
        ASSERT_FALSE(ec) << "the built resources are needed: " << ODJ_RES_DIR;
        std::ofstream(script) << c.script;
        const pid_t simulator = sim_test_start({ODJ_CONSOLE_SIM_EXE, "--root", console, "--headless", "--script",
                                                script, "--frames", frames, "--", ODJ_OXEL_LIB_EXE},
                                               out);
        if (c.sigterm_at_hold) {
            const std::string hold = frames + "/started.hold";
            while (!fs::exists(hold) && waitpid(simulator, nullptr, WNOHANG) == 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            ASSERT_TRUE(fs::exists(hold)) << "the run ended before its script reached its hold";
            kill(simulator, SIGTERM);
        }
        EXPECT_EQ(sim_test_wait(simulator, std::chrono::seconds(120)), 0) << "ended by the run, status 0";
        const std::vector<std::string> lines = lines_of(out);
        EXPECT_TRUE(has_line_starting(lines, "lib new: INSERT INTO Library_Entity"));
        EXPECT_TRUE(has_line_starting(lines, "odj_library_config_set_current_library_id"));
    }
}

}  // namespace

// The program under the simulator ends the way the run says, whatever the program does: a crash or
// a hang comes back as a status, and a simulator that is killed takes its program with it.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "sim_test_run.h"
#include "support/odj_test_root.h"

namespace {

class SimulatedProgram : public OdjRootTest {
protected:
    std::string script(const std::string &text) {
        std::string file = root() + "/gestures.txt";
        std::ofstream(file) << text;
        return file;
    }
    // A shell keeps none of the program clocks that lockstep waits for, so these runs keep the wall
    // clock unless a case asks for lockstep.
    std::vector<std::string> sim(const std::string &script_file, const std::string &shell_line, bool lockstep = false,
                                 const std::vector<std::string> &options = {}) {
        std::vector<std::string> a = {ODJ_CONSOLE_SIM_EXE, "--root",      root() + "/console",
                                      "--headless",        "--audio-out", audio_out()};
        if (!lockstep)
            a.push_back("--realtime");
        else
            a.insert(a.end(), {"--answer-timeout", "300"});
        if (!script_file.empty()) a.insert(a.end(), {"--script", script_file, "--frames", root() + "/frames"});
        a.insert(a.end(), options.begin(), options.end());
        a.insert(a.end(), {"--", "/bin/sh", "-c", shell_line});
        return a;
    }
    std::string audio_out() const { return root() + "/out.wav"; }
};

// The sizes a WAV file's header gives (RIFF chunk, data chunk) against the file's own.
::testing::AssertionResult wav_sizes_hold(const std::string &path) {
    std::ifstream f(path, std::ios::binary | std::ios::ate);
    if (!f) return ::testing::AssertionFailure() << "no " << path;
    const uint64_t size = uint64_t(f.tellg());
    uint8_t h[44] = {};
    f.seekg(0);
    if (size < sizeof h || !f.read(reinterpret_cast<char *>(h), sizeof h))
        return ::testing::AssertionFailure() << "no header, " << size << " bytes";
    auto le32 = [&](int at) {
        return uint32_t(h[at]) | uint32_t(h[at + 1]) << 8 | uint32_t(h[at + 2]) << 16 | uint32_t(h[at + 3]) << 24;
    };
    if (le32(4) != size - 8 || le32(40) != size - 44)
        return ::testing::AssertionFailure()
               << "the header says " << le32(40) << " bytes of data, the file holds " << size - 44;
    return ::testing::AssertionSuccess();
}

// Whether the program's standard output (in `file`) comes to have `line` before the run ends.
bool program_says(const std::string &file, const std::string &line, pid_t simulator) {
    for (;;) {
        const bool running = waitpid(simulator, nullptr, WNOHANG) == 0;
        std::ifstream in(file);
        for (std::string got; std::getline(in, got);)
            if (got == line) return true;
        if (!running) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

TEST_F(SimulatedProgram, ReportsTheProgramsEndAsAShellWould) {
    const std::string probe = std::string("exec '") + ODJ_AUDIO_PROBE_EXE + "' 100000000";
    struct Case {
        const char *what, *script;
        std::string program;
        int status;
        bool lockstep = false;
        std::vector<std::string> options = {};
        bool ended_when_ready = false;  // the test asks the simulator to end once the program says "ready"
    };
    const Case cases[] = {
        {"own status", "", "exit 7", 7},
        {"crash", "", "kill -SEGV $$", 128 + SIGSEGV},
        {"ended by the script", "wait 50\n", "exec sleep 600", 0},
        // Ignores the request to end: killed after the grace period, reported as killed. The run is
        // asked to end only once the shell has set its trap (a request before it ends the shell).
        {"hang", "", "trap '' TERM; echo ready; exec sleep 600", 128 + SIGKILL, false, {}, true},
        {"not found", "", "exec /nonexistent-program", 127},
        // A time limit that passes in the middle of the script cuts the run short, and says so.
        {"cut short by the time limit", "wait 3600000\n", "exec sleep 600", 124, false, {"--time-limit", "1"}},
        // In lockstep a program whose clocks never move is ended, with a status of the run's own.
        {"not answering a wait", "wait 50\n", "exec sleep 600", 124, true},
        {"not answering a snap", "snap x\n", "exec sleep 600", 124, true},
        {"not answering a press", "press PLAY\n", "exec sleep 600", 124, true},
        // Audio that keeps running is no answer: neither sleeps granted to a program that never
        // draws, nor cycles a program runs while its main thread never comes back to its sleep.
        {"sleeping and never drawing, audio running", "snap x\n", probe, 124, true},
        {"main thread stuck, audio running", "wait 50\n", probe + " --stuck-ui", 124, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::string file = *c.script ? script(c.script) : "";
        auto started = std::chrono::steady_clock::now();
        const std::string said = root() + "/program-out.txt";
        pid_t simulator = sim_test_start(sim(file, c.program, c.lockstep, c.options), said);
        if (c.ended_when_ready) {
            if (program_says(said, "ready", simulator))
                kill(simulator, SIGTERM);  // asked to end, as when its window is closed
            else
                ADD_FAILURE() << "the run ended before the program got ready";
        }
        // The program would sleep for ten minutes: a run that ends in half of that was ended by the
        // simulator, however loaded the machine.
        EXPECT_EQ(sim_test_wait(simulator, std::chrono::seconds(300)), c.status);
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(300)) << "the run never hangs";
        // However the run ended, the sound written so far is a whole WAV file.
        EXPECT_TRUE(wav_sizes_hold(audio_out()));
    }
}

TEST_F(SimulatedProgram, DiesWithAKilledSimulator) {
    // Orphans come to this process, so it can see how the program ended.
    ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    pid_t simulator = sim_test_start(sim("", "exec sleep 60"));
    // Wait until the program runs: the simulator's child, once it has become the program (a child
    // killed with its parent before its exec never starts the program at all).
    pid_t program = -1;
    auto started = [&] {
        std::ifstream children("/proc/" + std::to_string(simulator) + "/task/" + std::to_string(simulator) +
                               "/children");
        if (!(children >> program)) return false;
        std::string comm;
        std::ifstream(("/proc/" + std::to_string(program) + "/comm")) >> comm;
        return comm == "sleep";
    };
    while (!started() && waitpid(simulator, nullptr, WNOHANG) == 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(started()) << "the run ended before the program started";
    kill(simulator, SIGKILL);
    int w = 0;
    ASSERT_EQ(waitpid(simulator, &w, 0), simulator);
    ASSERT_EQ(waitpid(program, &w, 0), program);
    EXPECT_TRUE(WIFSIGNALED(w) && WTERMSIG(w) == SIGTERM);
    prctl(PR_SET_CHILD_SUBREAPER, 0);
}

}  // namespace

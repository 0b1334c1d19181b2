// For the demos' end-to-end tests: a demo run the way the README gives it, on a root that starts
// as an empty folder. The resources are put in place by the same script the README calls, and
// the run's whole output (the simulator's and the program's, standard output and error) is kept,
// so a test can tell a clean start from one that printed a failure.
#pragma once

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "sim_test_frames.h"
#include "support/odj_test_root.h"

struct demo_readme_run_result {
    int status = -1;     // the exit status; -1 when it did not exit
    std::string output;  // standard output and error together
};

// Runs argv (argv[0] a path) with standard output and error both going to `log`.
inline demo_readme_run_result demo_readme_run_logged(const std::vector<std::string> &argv,
                                                     const std::vector<std::string> &env, const std::string &log) {
    std::vector<char *> a;
    for (const auto &s : argv) a.push_back(const_cast<char *>(s.c_str()));
    a.push_back(nullptr);
    demo_readme_run_result r;
    const pid_t pid = fork();
    if (pid == 0) {
        const int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        if (fd < 0 || dup2(fd, STDOUT_FILENO) < 0 || dup2(fd, STDERR_FILENO) < 0) _exit(126);
        close(fd);
        for (const auto &e : env) putenv(const_cast<char *>(e.c_str()));
        execv(a[0], a.data());
        _exit(127);
    }
    int w = 0;
    if (pid > 0 && waitpid(pid, &w, 0) == pid && WIFEXITED(w)) r.status = WEXITSTATUS(w);
    std::ifstream in(log);
    std::ostringstream text;
    text << in.rdbuf();
    r.output = text.str();
    return r;
}

// `root` is made as an empty folder, readied with scripts/prepare-root.sh as the README says (from
// this build's resources), and the simulator then runs `program` on it headless, through
// `script`, snapping into `frames`.
// The status is the preparation's when that failed, else the simulator's.
inline demo_readme_run_result demo_readme_run(const std::string &root, const std::string &script,
                                              const std::string &frames, const std::string &program) {
    std::filesystem::create_directories(root);
    const std::string log = root + ".log";
    demo_readme_run_result prepared =
        demo_readme_run_logged({"/bin/bash", odj_test_source_dir() + "/scripts/prepare-root.sh", root},
                               {"ODJ_BUILD_DIR=" + std::filesystem::path(ODJ_RES_DIR).parent_path().string()}, log);
    if (prepared.status != 0) return prepared;
    return demo_readme_run_logged(
        {ODJ_CONSOLE_SIM_EXE, "--root", root, "--headless", "--script", script, "--frames", frames, "--", program}, {},
        log);
}

// The check each demo makes of its README command: run on a fresh root under `test_root`, the
// demo exits 0, draws its screen, and nothing on the way reports a failure it did not have.
inline void expect_readme_run_draws_cleanly(const std::string &test_root, const std::string &program) {
    const std::string script = test_root + "/readme.txt", frames = test_root + "/readme-frames";
    std::ofstream(script) << "wait 500\nsnap readme\n";
    const demo_readme_run_result run = demo_readme_run(test_root + "/fresh", script, frames, program);
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_GT(sim_test::lit_pixels(sim_test::read_png(frames + "/readme.png"), 0, 0, 128, 64), 100) << run.output;
    EXPECT_EQ(run.output.find("failed"), std::string::npos) << run.output;
}

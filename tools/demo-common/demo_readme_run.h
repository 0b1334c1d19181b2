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

#include "support/odj_test_root.h"

struct demo_readme_run_result {
    int status = -1;     // the exit status; -1 when it did not exit
    std::string output;  // standard output and error together
};

// Runs argv (argv[0] a path) with standard output and error both going to `log`.
inline demo_readme_run_result demo_readme_run_logged(const std::vector<std::string> &argv,
                                                     const std::vector<std::string> &env,
                                                     const std::string &log) {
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
    return demo_readme_run_logged({ODJ_CONSOLE_SIM_EXE, "--root", root, "--headless", "--script", script,
                                   "--frames", frames, "--", program},
                                  {}, log);
}

// Runs a program of the build for the simulator's end-to-end tests.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

// Starts argv[0] (a path) with its arguments; returns its process id.
inline pid_t sim_test_start(const std::vector<std::string> &argv) {
    std::vector<char *> a;
    for (const auto &s : argv) a.push_back(const_cast<char *>(s.c_str()));
    a.push_back(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        execv(a[0], a.data());
        _exit(127);
    }
    return pid;
}

// Runs argv[0] (a path) with its arguments and returns its exit status (-1 when it did not exit).
inline int sim_test_run(const std::vector<std::string> &argv) {
    pid_t pid = sim_test_start(argv);
    int w = 0;
    waitpid(pid, &w, 0);
    return WIFEXITED(w) ? WEXITSTATUS(w) : -1;
}

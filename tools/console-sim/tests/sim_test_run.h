// Runs a program of the build for the simulator's end-to-end tests.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <utility>
#include <vector>

// Starts argv[0] (a path) with its arguments; returns its process id. With `stdout_path` its
// standard output (and that of the programs it starts) goes to that file.
inline pid_t sim_test_start(const std::vector<std::string> &argv, const std::string &stdout_path = "") {
    std::vector<char *> a;
    for (const auto &s : argv) a.push_back(const_cast<char *>(s.c_str()));
    a.push_back(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        if (!stdout_path.empty()) {
            int fd = open(stdout_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (fd < 0 || dup2(fd, STDOUT_FILENO) < 0) _exit(126);
            close(fd);
        }
        execv(a[0], a.data());
        _exit(127);
    }
    return pid;
}

// Runs argv[0] (a path) with its arguments and returns its exit status (-1 when it did not exit);
// `stdout_path` as for sim_test_start.
inline int sim_test_run(const std::vector<std::string> &argv, const std::string &stdout_path = "") {
    pid_t pid = sim_test_start(argv, stdout_path);
    int w = 0;
    waitpid(pid, &w, 0);
    return WIFEXITED(w) ? WEXITSTATUS(w) : -1;
}

// Waits for the process `pid` to exit and returns its status; one still running after `limit` (a
// run that would never end) is killed, and the result is -1.
inline int sim_test_wait(pid_t pid, std::chrono::seconds limit) {
    const auto until = std::chrono::steady_clock::now() + limit;
    int w = 0;
    while (waitpid(pid, &w, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > until) {
            kill(pid, SIGKILL);
            waitpid(pid, &w, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return WIFEXITED(w) ? WEXITSTATUS(w) : -1;
}

// The missed-cycle line of a run's standard error: {missed, cycles}, or {-1, -1} when absent.
inline std::pair<long long, long long> sim_test_missed_cycles(const std::string &err_file) {
    std::ifstream in(err_file);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    long long missed = -1, cycles = -1;
    size_t at = text.find("console-sim: the program missed ");
    if (at == std::string::npos ||
        std::sscanf(text.c_str() + at, "console-sim: the program missed %lld of %lld audio cycles", &missed, &cycles) !=
            2)
        return {-1, -1};
    return {missed, cycles};
}

// The trace lines that the code under measure prints on standard output, kept out of a benchmark's
// figures: from its making until end(), standard output goes to a file (in the benchmark's work
// folder), and end() puts it back and counts the lines, for the benchmark to print the count.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>

class bench_trace_file {
public:
    explicit bench_trace_file(std::string path) : path_(std::move(path)) {
        std::fflush(stdout);
        const int fd = open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0) return;  // nothing redirected: the trace stays in the output
        saved_ = dup(STDOUT_FILENO);
        if (saved_ >= 0) dup2(fd, STDOUT_FILENO);
        close(fd);
    }
    bench_trace_file(const bench_trace_file &) = delete;
    bench_trace_file &operator=(const bench_trace_file &) = delete;
    ~bench_trace_file() { (void)end(); }

    // Standard output as it was; the number of lines the trace file holds (0 once ended before).
    long end() {
        if (saved_ < 0) return 0;
        std::fflush(stdout);
        dup2(saved_, STDOUT_FILENO);
        close(saved_);
        saved_ = -1;
        std::ifstream in(path_);
        return long(std::count(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>(), '\n'));
    }

private:
    std::string path_;
    int saved_ = -1;
};

// A benchmark's work folder under the temporary folder ($TMPDIR, else /tmp), removed with all it
// holds when the run ends, a failed run too, so that runs leave nothing behind.
// ODJ_KEEP_BENCH_ROOT=1 keeps it, to look at afterwards.
#pragma once

#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <utility>

class bench_work_dir {
public:
    // Takes over a folder made elsewhere (an empty path: none).
    explicit bench_work_dir(std::filesystem::path path) : path_(std::move(path)) {}
    // A new folder "odj-<name>-XXXXXX"; an empty path when it cannot be made.
    static bench_work_dir make(const char *name) {
        const char *tmp = std::getenv("TMPDIR");
        std::string tmpl = std::string(tmp && *tmp ? tmp : "/tmp") + "/odj-" + name + "-XXXXXX";
        return bench_work_dir(mkdtemp(tmpl.data()) ? std::filesystem::path(tmpl) : std::filesystem::path());
    }
    bench_work_dir(const bench_work_dir &) = delete;
    bench_work_dir &operator=(const bench_work_dir &) = delete;
    bench_work_dir(bench_work_dir &&other) noexcept : path_(std::exchange(other.path_, {})) {}
    ~bench_work_dir() { remove(); }

    // Removes it now: before a std::_Exit, which runs no destructor.
    void remove() {
        std::error_code ec;
        if (!path_.empty() && !std::getenv("ODJ_KEEP_BENCH_ROOT")) std::filesystem::remove_all(path_, ec);
        path_.clear();
    }

    const std::filesystem::path &path() const { return path_; }
    bool empty() const { return path_.empty(); }

private:
    std::filesystem::path path_;
};

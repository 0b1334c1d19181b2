// A program whose thread calls odj_path after main has returned, while the program's static
// objects are being destroyed: what the SDK's threads do when a program exits under them.
// Usage: odj-path-at-exit-probe ROOT. Exits 0 when the late path still lands under ROOT.
#include "oxeldj/platform/odj_platform.h"

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

namespace {

class LateCaller {
public:
    LateCaller() : thread_([this] { run(); }) {}
    // Runs after every static object made later than this one is gone: only then does the thread
    // call odj_path, and the process waits for its answer.
    ~LateCaller() {
        {
            std::lock_guard<std::mutex> lock(m_);
            go_ = true;
        }
        cv_.notify_one();
        thread_.join();
        if (got_ != expected_) {
            std::fprintf(stderr, "odj_path at exit: \"%s\", not \"%s\"\n", got_.c_str(), expected_.c_str());
            std::_Exit(1);
        }
    }
    void expect(std::string path) { expected_ = std::move(path); }

private:
    void run() {
        std::unique_lock<std::mutex> lock(m_);
        cv_.wait(lock, [this] { return go_; });
        got_ = odj_path("/media/internal/late.txt");
    }

    std::mutex m_;
    std::condition_variable cv_;
    bool go_ = false;
    std::string expected_, got_;
    std::thread thread_;  // last: starts once the rest is made
};

}  // namespace

int main(int argc, char **argv) {
    if (argc != 2) return 2;
    // Made before the root is first used, so destroyed after it would be.
    static LateCaller caller;
    odj_platform_set_root(argv[1]);
    caller.expect(odj_path("/media/internal/late.txt"));
    return 0;
}

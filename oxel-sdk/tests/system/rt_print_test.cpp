// Lines printed from real-time threads: they never wait for standard output, and come out whole,
// in order and with the texts plain stdio would print.
#include "oxeldj/system/odj_rt_print.h"

#include "oxeldj/platform/odj_platform.h"
#include "oxeldj/system/odj_log.h"
#include "oxeldj/system/odj_settings.h"

#include "support/odj_alloc_hook.h"
#include "support/odj_test_root.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

// Runs `work` on a thread marked real-time the way the control, audio and deck threads mark
// themselves.
template <typename F>
void on_rt_thread(F &&work) {
    std::thread t([&] {
        odj_sched_set_current(ODJ_SCHED_FIFO, -1, -1, "rt print test");
        work();
    });
    t.join();
}

// Standard output or error sent into a pipe. A full pipe is filled to the brim first and read by
// nobody until `collect`, so that any write to it blocks; an open one is read all along.
class StreamPipe {
public:
    StreamPipe(int fd, bool full) : fd_(fd) {
        std::fflush(stdout);
        std::fflush(stderr);
        int ends[2];
        if (pipe(ends) != 0) std::abort();
        read_end_ = ends[0];
        if (full) {
            fcntl(ends[1], F_SETFL, O_NONBLOCK);
            static const char zeros[4096] = {};
            for (size_t chunk : {sizeof zeros, size_t(1)})
                while (write(ends[1], zeros, chunk) == ssize_t(chunk)) filler_ += chunk;
            fcntl(ends[1], F_SETFL, 0);  // a write now waits for a reader
        }
        saved_ = dup(fd_);
        dup2(ends[1], fd_);
        close(ends[1]);
        if (!full) start_reader();
    }
    ~StreamPipe() { collect(); }

    // Waits until `text` has reached the pipe (an open one).
    void wait_for(const std::string &text) {
        std::unique_lock lock(m_);
        cv_.wait(lock, [&] { return got_.find(text) != std::string::npos; });
    }

    // Reads the pipe, drains the ring, puts the stream back and returns what reached the pipe
    // after the filler.
    std::string collect() {
        if (saved_ < 0) return result_;
        if (!reader_.joinable()) start_reader();
        odj_rt_print_drain();
        std::fflush(fd_ == STDERR_FILENO ? stderr : stdout);
        dup2(saved_, fd_);  // closes the pipe's last write end: the reader sees its end
        close(saved_);
        saved_ = -1;
        reader_.join();
        close(read_end_);
        result_ = got_.size() >= filler_ ? got_.substr(filler_) : std::string("(filler lost)");
        return result_;
    }

private:
    void start_reader() {
        reader_ = std::thread([this] {
            char buf[4096];
            for (ssize_t n; (n = read(read_end_, buf, sizeof buf)) > 0;) {
                const std::lock_guard lock(m_);
                got_.append(buf, size_t(n));
                cv_.notify_all();
            }
        });
    }

    int fd_;
    int saved_ = -1;
    int read_end_ = -1;
    size_t filler_ = 0;
    std::thread reader_;
    std::mutex m_;
    std::condition_variable cv_;
    std::string got_;
    std::string result_;
};

class RtPrint : public OdjRootTest {
protected:
    void SetUp() override {
        OdjRootTest::SetUp();
        unsetenv("ODJ_RT");
        // Line-buffered, as on a terminal: a line a real-time thread printed through stdio would
        // reach the stream at once, and block on a full pipe, rather than wait in the buffer.
        std::fflush(stdout);
        std::setvbuf(stdout, nullptr, _IOLBF, BUFSIZ);
        rooted("/media/internal/.system/settings.db", true);
        testing::internal::CaptureStdout();
        ASSERT_EQ(odj_settings_init(), ODJ_ERROR_OKAY);
        ASSERT_EQ(odj_setting_set_bool(ODJ_SETTING_LOG_PRINTF, true), ODJ_ERROR_OKAY);
        odj_log_init();  // starts the writer, as the programs do
        // The PC's one notice that the test thread keeps ordinary scheduling goes out now, not
        // into a test's pipe.
        on_rt_thread([] {});
        odj_rt_print_drain();
        testing::internal::GetCapturedStdout();
    }
};

// The number in `line` when it reads `before`, the number, `after`; else -1.
int number_in(const std::string &line, const std::string &before, const std::string &after) {
    if (line.size() <= before.size() + after.size() || line.compare(0, before.size(), before) != 0) return -1;
    const std::string digits = line.substr(before.size(), line.size() - before.size() - after.size());
    if (digits.find_first_not_of("0123456789") != std::string::npos || digits.size() > 9) return -1;
    if (line.compare(line.size() - after.size(), after.size(), after) != 0) return -1;
    return std::stoi(digits);
}

struct PrintCase {
    const char *name;
    int fd;
    void (*print)();
    const char *want;
};

const PrintCase kCases[] = {
    {"printf, one line in two calls", STDOUT_FILENO,
     [] {
         odj_rt_printf("hotcue: %d\n", 3);
         odj_rt_printf("odj_deck_manager_deactivate_sync");
         odj_rt_printf(" %1.3f\n", 1.5);
     },
     "hotcue: 3\nodj_deck_manager_deactivate_sync 1.500\n"},
    {"puts", STDOUT_FILENO,
     [] {
         odj_rt_puts("Skip set origin");
         odj_rt_puts("");
         odj_rt_puts("HIT ITER LIMIT (Groom Existing Layers)");
     },
     "Skip set origin\n\nHIT ITER LIMIT (Groom Existing Layers)\n"},
    {"perror, on standard error", STDERR_FILENO,
     [] {
         errno = EPERM;
         odj_rt_perror("set affinity failed");
         errno = 0;
         odj_rt_perror("");
         errno = 4242;
         odj_rt_perror(nullptr);
     },
     "set affinity failed: Operation not permitted\nSuccess\nUnknown error 4242\n"},
    {"odj_log with the printf setting on", STDOUT_FILENO,
     [] { odj_log(ODJ_LOG_ANY, ODJ_LOG_MSG, "Set sync: %1.1f", 120.0); }, "[ANY] Set sync: 120.0\n"},
};

// The same calls print at once on an ordinary thread; on a real-time thread they return while the
// output is full and unread (were they to wait, the test would hang), and come out after a drain.
TEST_F(RtPrint, ARealTimeLineNeverWaitsForTheOutputAndComesOutAsStdioPrintsIt) {
    for (const PrintCase &c : kCases) {
        SCOPED_TRACE(c.name);
        std::string ordinary, realtime;
        {
            StreamPipe out(c.fd, false);
            c.print();
            ordinary = out.collect();
        }
        {
            StreamPipe out(c.fd, true);
            on_rt_thread(c.print);
            realtime = out.collect();
        }
        EXPECT_EQ(ordinary, c.want);
        EXPECT_EQ(realtime, c.want);
    }
}

TEST_F(RtPrint, TheRealTimeSideNeitherAllocatesNorLocks) {
    if (!odj_test::kAllocHooked) GTEST_SKIP() << "allocations are counted in the plain build";
    for (const PrintCase &c : kCases) {
        SCOPED_TRACE(c.name);
        odj_test::AllocCounts probe{}, counts{};
        StreamPipe out(c.fd, true);
        on_rt_thread([&] {
            // The counter must see this thread's allocations, or the test proves nothing.
            probe = odj_test::count_calls([] {
                void *volatile block = std::malloc(64);
                std::free(block);
            });
            counts = odj_test::count_calls(c.print);
        });
        EXPECT_EQ(out.collect(), c.want);
        EXPECT_EQ(probe.allocs, 1);
        EXPECT_EQ(counts.allocs, 0);
        EXPECT_EQ(counts.locks, 0);
    }
}

// Posted far faster than anything is written: while the output is full and unread the ring fills,
// and every line after that is dropped. Each line comes out whole and in order or is counted in a
// drop report (the writer may have taken some before it blocked, so where the reports fall
// depends on when it ran), and a count is reported once.
TEST_F(RtPrint, AFullRingDropsLinesAndTheNextWriteCountsThem) {
    // Far more than the ring and the writer's stdio buffer can take in before the writer blocks.
    constexpr int kPosted = 16 * int(ODJ_RT_PRINT_RING_LINES);
    std::string got;
    {
        StreamPipe out(STDOUT_FILENO, true);
        on_rt_thread([] {
            for (int i = 0; i < kPosted; ++i) odj_rt_printf("line %d\n", i);
        });
        got = out.collect();
    }
    std::vector<int> printed;
    int dropped = 0, reports = 0;
    size_t at = 0;
    while (at < got.size()) {
        const size_t end = got.find('\n', at);
        ASSERT_NE(end, std::string::npos) << "a cut line at " << at;
        const std::string line = got.substr(at, end - at);
        at = end + 1;
        if (const int n = number_in(line, "line ", ""); n >= 0) {
            printed.push_back(n);
        } else if (const int d = number_in(line, "rt print: ", " lines dropped"); d > 0) {
            dropped += d;
            ++reports;
        } else {
            ADD_FAILURE() << "not a line of this test: " << line;
        }
    }
    ASSERT_GE(printed.size(), size_t(ODJ_RT_PRINT_RING_LINES));
    // Nothing is refused before the ring is full.
    for (int i = 0; i < int(ODJ_RT_PRINT_RING_LINES); ++i) EXPECT_EQ(printed[size_t(i)], i);
    for (size_t i = 1; i < printed.size(); ++i) EXPECT_LT(printed[i - 1], printed[i]) << "order, no repeats";
    EXPECT_GE(reports, 1);
    EXPECT_EQ(int(printed.size()) + dropped, kPosted) << "every line printed or counted";

    StreamPipe again(STDOUT_FILENO, false);
    on_rt_thread([] { odj_rt_puts("after"); });
    EXPECT_EQ(again.collect(), "after\n") << "a count is reported once";
}

TEST_F(RtPrint, ALineLongerThanASlotIsCutAndStillEndsItsLine) {
    const std::string longer(2 * ODJ_RT_PRINT_LINE_BYTES, 'x');
    StreamPipe out(STDOUT_FILENO, false);
    on_rt_thread([&] {
        odj_rt_printf("%s\n", longer.c_str());
        odj_rt_puts(longer.c_str());
        odj_rt_puts("next");
    });
    const std::string cut = std::string(ODJ_RT_PRINT_LINE_BYTES - 2, 'x') + "\n";
    EXPECT_EQ(out.collect(), cut + cut + "next\n");
}

// Nobody drains here: the writer thread prints the line by itself.
TEST_F(RtPrint, TheWriterPrintsWithoutBeingAsked) {
    StreamPipe out(STDOUT_FILENO, false);
    on_rt_thread([] { odj_rt_printf("from the %s\n", "writer"); });
    out.wait_for("from the writer\n");
    EXPECT_EQ(out.collect(), "from the writer\n");
}

// Drains on several threads at once, the writer's among them, take turns at the ring's one taking
// end: every line comes out once, in the order it was posted.
TEST_F(RtPrint, ConcurrentDrainsWriteEveryLineOnceInOrder) {
    constexpr int kBatches = 40, kBatch = 50;
    static_assert(kBatch < int(ODJ_RT_PRINT_RING_LINES), "a batch never fills the ring");
    std::string want;
    for (int i = 0; i < kBatches * kBatch; ++i) want += "line " + std::to_string(i) + "\n";
    StreamPipe out(STDOUT_FILENO, false);
    std::atomic<bool> posting{true};
    std::vector<std::thread> drainers;
    for (int t = 0; t < 3; ++t)
        drainers.emplace_back([&] {
            while (posting.load()) odj_rt_print_drain();
        });
    on_rt_thread([&] {
        for (int b = 0; b < kBatches; ++b) {
            for (int i = b * kBatch; i < (b + 1) * kBatch; ++i) odj_rt_printf("line %d\n", i);
            // The next batch waits for this one, however slow the drainers are.
            out.wait_for("line " + std::to_string((b + 1) * kBatch - 1) + "\n");
        }
    });
    posting = false;
    for (std::thread &t : drainers) t.join();
    EXPECT_EQ(out.collect(), want);
}

}  // namespace

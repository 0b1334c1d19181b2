#include "oxeldj/system/odj_thread.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <string>

namespace {

std::atomic<int> g_ran{0};

void *record_arg(void *arg) {
    g_ran.fetch_add(*static_cast<int *>(arg));
    return nullptr;
}

TEST(ThreadLaunchers, EveryLauncherRunsItsEntryWithItsArgument) {
    static int one = 1;
    g_ran = 0;
    odj_thread_launch_control_cycle(record_arg, &one);
    EXPECT_EQ(odj_thread_launch_ui_cycle(record_arg, &one), 0);
    EXPECT_EQ(odj_thread_launch_audio_buf_cycle(record_arg, &one), 0);
    EXPECT_EQ(odj_thread_launch_deck_manager_cycle(record_arg, &one), 0);
    odj_thread_launch_deck_station_1_cycle(record_arg, &one);
    odj_thread_launch_deck_station_2_cycle(record_arg, &one);
    odj_thread_launch_deck_station_ext_cycle(record_arg, &one);
    // Bounded only against a hang: a loaded machine may take its time to run seven threads.
    for (int i = 0; i < 60'000 && g_ran.load() < 7; ++i) usleep(1000);
    EXPECT_EQ(g_ran.load(), 7);
}

#if !defined(__SANITIZE_ADDRESS__)
// A thread that cannot be started is reported, not silent. The child's address space is limited
// so that no new thread stack fits. A suite of its own, so that its process has started no thread
// before it forks: ThreadSanitizer refuses new threads in the child of a threaded process.
TEST(ThreadLaunchersInAForkedChild, FailedStartIsPrinted) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    fflush(stdout);
    pid_t pid = fork();
    if (pid == 0) {
        dup2(fds[1], STDOUT_FILENO);
        struct rlimit lim;
        getrlimit(RLIMIT_AS, &lim);
        lim.rlim_cur = 64 << 20;
        setrlimit(RLIMIT_AS, &lim);
        int rc = 0;
        for (int i = 0; i < 64 && rc == 0; ++i)
            rc = odj_thread_launch_deck_manager_cycle(
                [](void *) -> void * {
                    pause();
                    return nullptr;
                },
                nullptr);
        _exit(rc == 0 ? 1 : 0);
    }
    close(fds[1]);
    std::string out;
    char buf[512];
    ssize_t n;
    while ((n = read(fds[0], buf, sizeof buf)) > 0) out.append(buf, size_t(n));
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "every thread started";
    EXPECT_NE(out.find("failed to start the deck manager thread: "), std::string::npos) << out;
}
#endif

}  // namespace

#include "oxeldj/platform/odj_platform.h"
#include "oxeldj/platform/odj_platform_pc.h"
#include "oxeldj/platform/odj_platform_test_hooks.h"
#include "platform/odj_platform_state.h"
#include "support/odj_test_root.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

class PlatformTest : public OdjRootTest {};

TEST_F(PlatformTest, PathsLandBelowTheRoot) {
    EXPECT_EQ(odj_path("/media/internal/.system/settings.db"), root() + "/media/internal/.system/settings.db");
    EXPECT_EQ(odj_path(odj_path("/etc/registry")), root() + "/etc/registry");  // never twice
    EXPECT_EQ(odj_path("relative/x"), "relative/x");
    EXPECT_EQ(odj_path_unroot(root() + "/media/internal/music"), "/media/internal/music");
    EXPECT_EQ(odj_path_unroot("/elsewhere"), "/elsewhere");
}

TEST_F(PlatformTest, PathsThatClimbStayUnderTheRoot) {
    struct Case {
        std::string in, out;
    };
    const Case cases[] = {
        {"/media/internal/../../etc/passwd", "/etc/passwd"},
        {"/../../..", ""},
        {"/media/./internal//x", "/media/internal/x"},
        {root() + "/../outside", "/outside"},
        {root() + "/media/../../../x", "/x"},
        {"/media/internal/.system/settings.db", "/media/internal/.system/settings.db"},
        {"/media/internal/..name/x", "/media/internal/..name/x"},
    };
    for (const Case &c : cases) EXPECT_EQ(odj_path(c.in), root() + c.out) << c.in;
}

// The system's threads may still call odj_path while a program exits: the root outlives every
// static object of the program. The probe's thread asks for a path once the objects made after
// its own are destroyed; the root is long enough to live on the heap.
TEST_F(PlatformTest, TheRootOutlivesTheProgramsStaticObjects) {
    const std::string probe_root = root() + "/a-root-longer-than-any-short-string";
    fflush(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        execl(ODJ_PATH_AT_EXIT_PROBE_EXE, ODJ_PATH_AT_EXIT_PROBE_EXE, probe_root.c_str(), (char *)nullptr);
        _exit(127);
    }
    ASSERT_GT(pid, 0);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status)) << "the probe ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST_F(PlatformTest, WindowIsAFileThatAnotherMappingSees) {
    auto *w = static_cast<volatile uint32_t *>(odj_platform_map_window(0x55A72000, 4096));
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(odj_platform_map_window(0x55A72000, 4096), (void *)w);
    w[1] = 0xCAFEu;
    // What the console simulator does: map the same file on its own.
    int fd = open(odj_platform_window_file(0x55A72000).c_str(), O_RDWR);
    ASSERT_GE(fd, 0);
    void *other = mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    close(fd);
    ASSERT_NE(other, MAP_FAILED);
    EXPECT_EQ(static_cast<uint32_t *>(other)[1], 0xCAFEu);
    munmap(other, 4096);
    // A larger view of a window than was first mapped is refused, not overrun.
    EXPECT_EQ(odj_platform_map_window(0x55A72000, 8192), nullptr);
}

TEST_F(PlatformTest, MultiplexerRowFollowsTheAddressLines) {
    auto *panel = static_cast<odj_pc_panel_window_t *>(
        odj_platform_map_window(ODJ_PC_PANEL_WINDOW_ADDR, ODJ_PC_PANEL_WINDOW_SIZE));
    ASSERT_NE(panel, nullptr);
    for (int row = 0; row < 8; ++row)
        for (int col = 0; col < 3; ++col) panel->line[row][col] = '1';
    panel->line[3][1] = '0';  // A0=1, A1=1, A2=0: the second input line
    ASSERT_EQ(odj_gpio_write(12, '1'), 0);
    ASSERT_EQ(odj_gpio_write(8, '1'), 0);
    ASSERT_EQ(odj_gpio_write(10, '0'), 0);
    EXPECT_EQ(odj_gpio_read(9), '1');
    EXPECT_EQ(odj_gpio_read(6), '0');
    EXPECT_EQ(odj_gpio_read(15), '1');
    odj_gpio_write(8, '0');
    EXPECT_EQ(odj_gpio_read(6), '1');
    EXPECT_EQ(odj_gpio_read(7), -1);  // not an input line
}

TEST_F(PlatformTest, CommandsAreRecordedNotRun) {
    std::string marker = root() + "/should-not-exist";
    odj_sys_system(("touch " + marker).c_str());
    odj_sys_reboot();
    odj_sys_write_tunable("/proc/sys/kernel/sched_rt_runtime_us", "-1");
    EXPECT_NE(access(marker.c_str(), F_OK), 0);
    auto lines = odj_platform_recorded_commands();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "system touch " + marker);
    EXPECT_EQ(lines[1], "reboot ");
    EXPECT_EQ(lines[2], "write /proc/sys/kernel/sched_rt_runtime_us -1");
}

// Threads that turn real-time ask for the lift each time; the kernel needs it written once, and a
// PC only records it.
TEST_F(PlatformTest, RealTimeThrottlingIsLiftedOnceAndOnlyRecorded) {
    odj_sched_lift_rt_throttling();
    odj_sched_lift_rt_throttling();
    EXPECT_EQ(odj_platform_recorded_commands(),
              std::vector<std::string>{"write /proc/sys/kernel/sched_rt_runtime_us -1"});
}

TEST_F(PlatformTest, PopenAnswersFromTheLongestCannedPrefix) {
    odj_platform_set_popen_answer("crc32", "aaaaaaaa  x\n");
    odj_platform_set_popen_answer("crc32 /media", "12345678  /media/x\n");
    write_file("/.platform/popen/findmnt", "findmnt\n/dev/sda1 /media/usb\n");
    std::string out;
    EXPECT_EQ(odj_sys_popen("crc32 /media/internal/x.img", out), 0);
    EXPECT_EQ(out, "12345678  /media/x\n");
    odj_sys_popen("findmnt -n", out);
    EXPECT_EQ(out, "/dev/sda1 /media/usb\n");
    odj_sys_popen("unknown", out);
    EXPECT_EQ(out, "");
}

// A script's exit status, canned by prefix as the answers are: registered by a test, or filed
// under the root for a program in its own process. The command is recorded whatever it returns.
TEST_F(PlatformTest, ExecReturnsTheCannedStatusOfTheLongestPrefix) {
    odj_platform_set_exec_status("/root/boot/install", 2);
    odj_platform_set_exec_status("/root/boot/install_uboot.sh --dry", -1);
    write_file("/.platform/exec-status/mount", "/root/boot/mount_reset_partition.sh\n32\n");
    struct Case {
        std::vector<std::string> argv;
        int status;
    };
    const Case cases[] = {
        {{"/root/boot/install_uboot.sh"}, 2},
        {{"/root/boot/install_uboot.sh", "--dry"}, -1},
        {{"/root/boot/mount_reset_partition.sh", "/media/internal/installers/os.img"}, 32},
        {{"/root/boot/unmount_reset_partition.sh"}, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.argv.front());
        EXPECT_EQ(odj_sys_exec(c.argv), c.status);
        std::string out;
        EXPECT_EQ(odj_sys_exec_capture(c.argv, out), c.status);
    }
    EXPECT_EQ(odj_platform_recorded_commands().size(), 2 * std::size(cases));
    odj_platform_clear_exec_statuses();
    EXPECT_EQ(odj_sys_exec({"/root/boot/install_uboot.sh"}), 0);
    EXPECT_EQ(odj_sys_exec({"/root/boot/mount_reset_partition.sh"}), 32) << "a filed status stays";
}

TEST_F(PlatformTest, ExitGoesThroughTheHook) {
    try {
        odj_exit(7);
        FAIL() << "exit returned";
    } catch (const OdjExitCalled &e) {
        EXPECT_EQ(e.status, 7);
    }
}

TEST_F(PlatformTest, ManualClockMovesOnlyWhenAsked) {
    odj_platform_test_hooks().manual_clock.store(true);
    uint64_t t0 = odj_clock_ns();
    EXPECT_EQ(odj_clock_ns(), t0);
    odj_sleep_ns(800'000);
    EXPECT_EQ(odj_clock_ns(), t0 + 800'000);
    odj_platform_advance_clock(5);
    EXPECT_EQ(odj_clock_ns(), t0 + 800'005);
}

// Between tests everything the layer keeps goes back to how a fresh process finds it.
TEST_F(PlatformTest, ResetForTestReturnsTheLayerToItsStartUpState) {
    odj_platform_test_hooks().manual_clock.store(true);
    odj_platform_advance_clock(5);
    odj_platform_set_popen_answer("uname", "console\n");
    odj_platform_set_exec_status("/root/boot/install_uboot.sh", 2);
    ASSERT_NE(odj_platform_map_window(ODJ_PC_PANEL_WINDOW_ADDR, ODJ_PC_PANEL_WINDOW_SIZE), nullptr);
    odj_gpio_write(12, '1');
    unsetenv("ODJ_RT");
    testing::internal::CaptureStdout();
    odj_sched_set_current(ODJ_SCHED_FIFO, -1, -1, "reset test");
    testing::internal::GetCapturedStdout();
    setenv("ODJ_ROOT", (root() + "/started/").c_str(), 1);

    odj_platform_reset_for_test();
    unsetenv("ODJ_ROOT");
    const odj_platform_state_t &state = odj_platform_state();
    EXPECT_EQ(odj_path_root(), root() + "/started");
    EXPECT_TRUE(state.windows.empty());
    EXPECT_EQ(state.panel_cache.load(), nullptr);
    EXPECT_EQ(state.exit_hook.load(), nullptr);
    EXPECT_TRUE(state.popen_answers.empty());
    EXPECT_TRUE(state.exec_statuses.empty());
    EXPECT_EQ(state.mux_address.load(), 0);
    EXPECT_TRUE(state.sched_told.empty());
    EXPECT_TRUE(state.sched_requests.empty());
    EXPECT_FALSE(odj_platform_test_hooks().manual_clock.load());
    EXPECT_EQ(odj_platform_test_hooks().manual_now.load(), odj_platform_test_hooks_t{}.manual_now.load());
    odj_platform_set_root(root());
}

// The mark that keeps a thread off standard output: FIFO or RR set it whether or not the PC grants
// them, a later OTHER only pins the thread (as the control thread does after FIFO) and keeps it.
TEST_F(PlatformTest, AThreadIsMarkedRealTimeByThePolicyItAsksFor) {
    unsetenv("ODJ_RT");
    struct Case {
        const char *name;
        std::vector<odj_sched_policy_t> asked;
        bool marked;
    };
    const Case cases[] = {
        {"nothing asked", {}, false},
        {"FIFO", {ODJ_SCHED_FIFO}, true},
        {"RR", {ODJ_SCHED_RR}, true},
        {"OTHER alone", {ODJ_SCHED_OTHER}, false},
        {"FIFO, then pinned with OTHER", {ODJ_SCHED_FIFO, ODJ_SCHED_OTHER}, true},
    };
    std::vector<bool> marked;
    const bool mine = odj_sched_current_is_realtime();
    testing::internal::CaptureStdout();  // the PC's refusals
    for (const Case &c : cases) {
        std::thread([&] {
            for (odj_sched_policy_t policy : c.asked) odj_sched_set_current(policy, -1, 0, "mark test");
            marked.push_back(odj_sched_current_is_realtime());
        }).join();
    }
    testing::internal::GetCapturedStdout();
    for (size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(marked[i], cases[i].marked) << cases[i].name;
    EXPECT_EQ(odj_sched_current_is_realtime(), mine) << "another thread's mark is its own";
}

// What each thread asked for is kept, in the order asked, whatever the PC granted: a test reads
// the scheduling of a thread it cannot look at from outside.
TEST_F(PlatformTest, EverySchedulingRequestIsKeptAsAsked) {
    unsetenv("ODJ_RT");
    testing::internal::CaptureStdout();  // the PC's notices
    std::thread([] {
        odj_sched_set_current(ODJ_SCHED_FIFO, -1, -1, "first");
        odj_sched_set_current(ODJ_SCHED_OTHER, 0, 2, "first");
    }).join();
    std::thread([] { odj_sched_set_current(ODJ_SCHED_RR, 5, 3, nullptr); }).join();
    testing::internal::GetCapturedStdout();
    const std::vector<odj_pc_sched_request_t> asked = odj_platform_sched_requests();
    ASSERT_EQ(asked.size(), 3u);
    const struct {
        const char *thread;
        odj_sched_policy_t policy;
        int priority, cpu;
    } want[] = {{"first", ODJ_SCHED_FIFO, -1, -1}, {"first", ODJ_SCHED_OTHER, 0, 2}, {"", ODJ_SCHED_RR, 5, 3}};
    for (size_t i = 0; i < asked.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(asked[i].thread, want[i].thread);
        EXPECT_EQ(asked[i].policy, want[i].policy);
        EXPECT_EQ(asked[i].priority, want[i].priority);
        EXPECT_EQ(asked[i].cpu, want[i].cpu);
    }
}

TEST_F(PlatformTest, SchedulingRefusalIsReportedOnAPc) {
    unsetenv("ODJ_RT");
    testing::internal::CaptureStdout();
    EXPECT_EQ(odj_sched_set_current(ODJ_SCHED_FIFO, -1, 0, "control"), -1);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("control"), std::string::npos);
}

// Pinning, once asked for on a PC: a pin that holds prints nothing, one the system refuses is
// printed with the system's reason. The callers print nothing of their own.
TEST_F(PlatformTest, PinningPrintsOnlyARefusalWithItsReason) {
    setenv("ODJ_RT", "1", 1);
    cpu_set_t allowed;
    ASSERT_EQ(sched_getaffinity(0, sizeof allowed, &allowed), 0);
    int usable = 0;
    while (usable < CPU_SETSIZE - 1 && !CPU_ISSET(usable, &allowed)) ++usable;
    struct Case {
        const char *name;
        int cpu;
        int result;
        std::string printed;
    };
    const Case cases[] = {
        {"a CPU the thread may use", usable, 0, ""},
        {"a CPU the machine does not have", CPU_SETSIZE - 1, -1,
         "sched: pin test could not be pinned to CPU " + std::to_string(CPU_SETSIZE - 1) + ": Invalid argument\n"},
    };
    for (const Case &c : cases) {
        int result = 1;
        testing::internal::CaptureStdout();
        std::thread([&] { result = odj_sched_set_current(ODJ_SCHED_OTHER, 0, c.cpu, "pin test"); }).join();
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.printed) << c.name;
        EXPECT_EQ(result, c.result) << c.name;
    }
    unsetenv("ODJ_RT");
}

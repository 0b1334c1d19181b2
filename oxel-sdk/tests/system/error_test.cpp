#include "oxeldj/system/odj_error.h"
#include "oxeldj/system/odj_sql.h"
#include "oxeldj/system/odj_thread.h"
#include "system/odj_error_handler.h"

#include "oxeldj/platform/odj_platform.h"
#include "oxeldj/platform/odj_platform_pc.h"
#include "support/odj_test_root.h"

#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <type_traits>

namespace {

struct child_result_t {
    int exit_status = -1;  // -1 when it did not exit normally
    std::string out;       // what it printed on standard output
};

// Runs `body` in a forked child whose standard output is captured through a pipe.
child_result_t run_in_child(const std::function<void()> &body) {
    int fds[2];
    EXPECT_EQ(pipe(fds), 0);
    fflush(stdout);
    pid_t pid = fork();
    if (pid == 0) {
        dup2(fds[1], STDOUT_FILENO);
        close(fds[0]);
        close(fds[1]);
        body();
        fflush(stdout);
        _exit(0);
    }
    close(fds[1]);
    child_result_t r;
    char buf[4096];
    ssize_t n;
    while ((n = read(fds[0], buf, sizeof buf)) > 0) r.out.append(buf, size_t(n));
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (WIFEXITED(status)) r.exit_status = WEXITSTATUS(status);
    return r;
}

// A real invalid access (not a raised signal): a write to a page that may not be touched.
void fault() {
    void *page = mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    *static_cast<volatile int *>(page) = 1;
}

// Unbounded recursion: the fault happens with the thread's stack used up.
int overflow(int depth) {
    volatile char pad[1024];
    pad[0] = char(depth);
    if (depth < 0) return 0;  // never: keeps the compiler from seeing an endless recursion
    return overflow(depth + 1) + pad[0];
}

TEST(ErrorCrashHandler, FaultUnderAMarkerPrintsItsNameAndExits11) {
    struct case_t {
        odj_error_marker_t marker;
        const char *line;
    };
    const case_t cases[] = {
        {ODJ_ERROR_MARKER_DECODE_UPDATE, "SIGSEGV during decode update process.\n"},
        {ODJ_ERROR_MARKER_UNCLAIMED, "SIGSEGV during unclaimed process.\n"},
        {ODJ_ERROR_MARKER_RECORD_UPDATE, "SIGSEGV during record update process.\n"},
    };
    for (const case_t &c : cases) {
        child_result_t r = run_in_child([&] {
            odj_error_state()->marker = c.marker;
            fault();
        });
        EXPECT_EQ(r.exit_status, 11) << r.out;
        EXPECT_EQ(r.out.rfind(c.line, 0), 0u) << r.out;
        EXPECT_GT(r.out.size(), std::string(c.line).size()) << "no backtrace";
    }
}

TEST(ErrorCrashHandler, StateBeforeAnyMarkerIsUnclaimed) {
    child_result_t r = run_in_child([] {
        odj_error_state();
        fault();
    });
    EXPECT_EQ(r.exit_status, 11);
    EXPECT_EQ(r.out.rfind("SIGSEGV during unclaimed process.\n", 0), 0u) << r.out;
}

#if !defined(__SANITIZE_ADDRESS__)
// The handler runs on the alternate stack, so even a stack overflow in a launched thread reports.
TEST(ErrorCrashHandler, StackOverflowInASystemThreadStillReports) {
    child_result_t r = run_in_child([] {
        odj_error_state()->marker = ODJ_ERROR_MARKER_DECK_UPDATE;
        odj_thread_launch_deck_station_1_cycle(
            [](void *) -> void * {
                overflow(0);
                return nullptr;
            },
            nullptr);
        pause();
    });
    EXPECT_EQ(r.exit_status, 11) << r.out;
    EXPECT_EQ(r.out.rfind("SIGSEGV during deck update process.\n", 0), 0u) << r.out;
}
#endif

TEST(ErrorCrashHandler, OtherSignalsReturnAtOnce) {
    child_result_t r = run_in_child([] { _odj_error_sig(SIGUSR1); });
    EXPECT_EQ(r.exit_status, 0);
    EXPECT_EQ(r.out, "");
}

TEST(ErrorMarkers, NamesAndCodes) {
    EXPECT_STREQ(odj_error_marker_name(ODJ_ERROR_MARKER_HANDLE_EVENT), "event handling");
    EXPECT_STREQ(odj_error_marker_name(ODJ_ERROR_MARKER_DB), "db access");
    EXPECT_STREQ(odj_error_marker_name(ODJ_ERROR_MARKER_COUNT), "unclaimed");
    EXPECT_EQ(odj_result_code(ODJ_ERROR_SOUNDCARD_DB_NO_RECORD), 44);
    EXPECT_EQ(odj_result_code(ODJ_HEALTH_STATUS_MISSING_SONG), 28);
    EXPECT_EQ(odj_result_code(ODJ_ERROR_OKAY), odj_result_code(ODJ_HEALTH_STATUS_OKAY));
}

class ResetLogsTest : public OdjRootTest {};

TEST_F(ResetLogsTest, RecreatesTheFolders) {
    write_file("/media/internal/logs/crash/crash_log_001.txt", "old");
    write_file("/media/internal/logs/other/x", "old");
    for (int pass = 0; pass < 2; ++pass) {  // with and without an existing tree
        odj_reset_logs();
        for (const char *sub : {"", "/crash", "/usb", "/activity", "/debug"})
            EXPECT_TRUE(std::filesystem::is_directory(rooted(std::string("/media/internal/logs") + sub))) << sub;
        EXPECT_FALSE(std::filesystem::exists(rooted("/media/internal/logs/crash/crash_log_001.txt")));
        EXPECT_FALSE(std::filesystem::exists(rooted("/media/internal/logs/other")));
        std::filesystem::remove_all(rooted("/media/internal/logs"));
    }
    bool synced = false;
    for (const std::string &c : odj_platform_recorded_commands()) synced |= c.find("sync") != std::string::npos;
    EXPECT_TRUE(synced);
}

}  // namespace

// The two result families share names but not values, so neither may pass for the other, nor for a
// bare number, without a written conversion.
template <typename A, typename B>
concept odj_comparable = requires(A a, B b) {
    a == b;
};
static_assert(!std::is_convertible_v<odj_error_type_t, odj_health_status_t>);
static_assert(!std::is_convertible_v<odj_health_status_t, odj_error_type_t>);
static_assert(!std::is_convertible_v<odj_error_type_t, int>);
static_assert(!std::is_convertible_v<odj_health_status_t, int>);
static_assert(!std::is_convertible_v<int, odj_error_type_t>);
static_assert(!std::is_convertible_v<int, odj_health_status_t>);
static_assert(!odj_comparable<odj_error_type_t, odj_health_status_t>);
static_assert(!odj_comparable<odj_error_type_t, int>);
static_assert(!odj_comparable<odj_health_status_t, int>);
// The SQL layer's results are SQLite's numbers, so they must not pass for either family above (whose
// OKAY is 1, SQLite's ERROR), nor for a bare int, nor be compared with one.
static_assert(!std::is_convertible_v<odj_sql_result_t, odj_error_type_t>);
static_assert(!std::is_convertible_v<odj_error_type_t, odj_sql_result_t>);
static_assert(!std::is_convertible_v<odj_sql_result_t, odj_health_status_t>);
static_assert(!std::is_convertible_v<odj_health_status_t, odj_sql_result_t>);
static_assert(!std::is_convertible_v<odj_sql_result_t, int>);
static_assert(!std::is_convertible_v<int, odj_sql_result_t>);
static_assert(!odj_comparable<odj_sql_result_t, odj_error_type_t>);
static_assert(!odj_comparable<odj_sql_result_t, odj_health_status_t>);
static_assert(!odj_comparable<odj_sql_result_t, int>);
// Each value is SQLite's own code, a code without a name included, both ways.
static_assert(odj_result_code(ODJ_SQL_OKAY) == SQLITE_OK && odj_result_code(ODJ_SQL_ERROR) == SQLITE_ERROR);
static_assert(odj_result_code(ODJ_SQL_MISUSE) == SQLITE_MISUSE && odj_result_code(ODJ_SQL_RANGE) == SQLITE_RANGE);
static_assert(odj_sql_result(SQLITE_BUSY) == ODJ_SQL_BUSY && odj_sql_result(SQLITE_OK) == ODJ_SQL_OKAY);
static_assert(odj_result_code(odj_sql_result(SQLITE_IOERR_WRITE)) == SQLITE_IOERR_WRITE);
static_assert(odj_sql_ok(ODJ_SQL_OKAY) && !odj_sql_ok(odj_sql_result(SQLITE_DONE)));
// Records store a health status in an int32_t field; the number itself stays what it was.
static_assert(sizeof(odj_health_status_t) == sizeof(int32_t));
static_assert(odj_result_code(ODJ_HEALTH_STATUS_ROLLBACK) == 22 && odj_result_code(ODJ_ERROR_ROLLBACK) == 25);

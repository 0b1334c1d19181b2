/*
 * Sends messages through odj_log and checks what comes out at two ends: the sink that fills
 * g_lines, and captured standard output. The base fixture brings up settings and the sink; one
 * child also starts the logger, while the other leaves that to the test and switches SDK
 * generations. Tests that change a setting call odj_log_init or odj_log_refresh_settings before
 * they log. The last tests work on numbered log files under the test root instead.
 */
#include "oxeldj/system/odj_generation.h"
#include "oxeldj/system/odj_log.h"
#include "oxeldj/system/odj_settings.h"

#include "support/odj_test_root.h"

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

// Guards appends to g_lines, since one test logs from four threads at once. Tests read and clear
// the vector without it, so no other thread may be logging then.
std::mutex g_lines_lock;
std::vector<std::string> g_lines;

void keep_line(const char *line) {
    std::lock_guard lock(g_lines_lock);
    g_lines.emplace_back(line);
}

// Fresh settings, and every line the logger hands its widget kept in g_lines.
class LogSinkTest : public OdjRootTest {
protected:
    void SetUp() override {
        OdjRootTest::SetUp();
        rooted("/media/internal/.system/settings.db", true);
        // Anything printed by settings start-up is dropped. The capture must end before a test
        // starts its own, because GoogleTest allows one stdout capture at a time.
        testing::internal::CaptureStdout();
        ASSERT_EQ(odj_settings_init(), ODJ_ERROR_OKAY);
        testing::internal::GetCapturedStdout();
        g_lines.clear();
        odj_log_set_line_sink(keep_line);
    }
    void TearDown() override {
        odj_log_set_line_sink(nullptr);
        OdjRootTest::TearDown();
    }
};

class LogTest : public LogSinkTest {
protected:
    void SetUp() override {
        LogSinkTest::SetUp();
        odj_log_init();
    }
};

TEST_F(LogTest, FreshSettingsPassOnlySubjectAny) {
    odj_log(ODJ_LOG_ANY, ODJ_LOG_DEBUG, "any %d", 1);
    odj_log(ODJ_LOG_UI, ODJ_LOG_ERROR, "ui %d", 2);
    EXPECT_EQ(g_lines, (std::vector<std::string>{"[ANY] any 1"}));
}

// The level setting is an inclusive minimum: with 3, ODJ_LOG_ERROR (3) and ODJ_LOG_CRASH (4) pass
// and the other three don't. The second loop sends every subject at crash level, so only the
// subject mask can reject, which leaves ANY (0) and USB (3).
TEST_F(LogTest, LevelAndSubjectFilter) {
    ASSERT_EQ(odj_setting_set_int(ODJ_SETTING_LOG_LEVEL, 3), ODJ_ERROR_OKAY);
    ASSERT_EQ(odj_setting_set_bool(ODJ_SETTING_LOG_USB, true), ODJ_ERROR_OKAY);
    ASSERT_EQ(odj_setting_set_bool(ODJ_SETTING_LOG_DEBUG, true), ODJ_ERROR_OKAY);    // not part of the mask
    ASSERT_EQ(odj_setting_set_bool(ODJ_SETTING_LOG_TO_FILE, true), ODJ_ERROR_OKAY);  // changes nothing
    odj_log_refresh_settings();
    const odj_log_level_t levels[] = {ODJ_LOG_NONE, ODJ_LOG_DEBUG, ODJ_LOG_MSG, ODJ_LOG_ERROR, ODJ_LOG_CRASH};
    for (odj_log_level_t level : levels) odj_log(ODJ_LOG_USB, level, "level %d", int(level));
    for (int subject = 0; subject < ODJ_LOG_SUBJECT_COUNT; ++subject)
        odj_log(odj_log_subject_t(subject), ODJ_LOG_CRASH, "subject %d", subject);
    EXPECT_EQ(g_lines,
              (std::vector<std::string>{"[USB] level 3", "[USB] level 4", "[ANY] subject 0", "[USB] subject 3"}));
}

TEST_F(LogTest, EverySubjectHasItsTagAndSetting) {
    const struct {
        int setting;
        odj_log_subject_t subject;
        const char *tag;
    } rows[] = {
        {ODJ_SETTING_LOG_PLAYBACK, ODJ_LOG_PLAYBACK, "[PLY]"},
        {ODJ_SETTING_LOG_UI, ODJ_LOG_UI, "[UI]"},
        {ODJ_SETTING_LOG_LIBRARY, ODJ_LOG_LIBRARY, "[LIB]"},
        {ODJ_SETTING_LOG_INIT, ODJ_LOG_INIT, "[INI]"},
        {ODJ_SETTING_LOG_FS, ODJ_LOG_FS, "[FS]"},
        {ODJ_SETTING_LOG_RECORD, ODJ_LOG_RECORDING, "[RCD]"},
        {ODJ_SETTING_LOG_MIXER, ODJ_LOG_MIXER, "[MIX]"},
    };
    // Switches stay on from row to row. Clearing g_lines after the refresh leaves just this row's
    // message to compare.
    for (const auto &r : rows) {
        ASSERT_EQ(odj_setting_set_bool(r.setting, true), ODJ_ERROR_OKAY);
        odj_log_refresh_settings();
        g_lines.clear();
        odj_log(r.subject, ODJ_LOG_MSG, "m");
        EXPECT_EQ(g_lines, (std::vector<std::string>{std::string(r.tag) + " m"})) << r.tag;
    }
    // ODJ_SETTING_LOG_CRASH switches the subject ANY, not the crash level: with it off, an ANY
    // message is dropped even at ODJ_LOG_CRASH.
    ASSERT_EQ(odj_setting_set_bool(ODJ_SETTING_LOG_CRASH, false), ODJ_ERROR_OKAY);
    odj_log_refresh_settings();
    g_lines.clear();
    odj_log(ODJ_LOG_ANY, ODJ_LOG_CRASH, "m");
    EXPECT_TRUE(g_lines.empty());
}

TEST_F(LogTest, PrintfSettingAndLongLines) {
    testing::internal::CaptureStdout();
    odj_log(ODJ_LOG_ANY, ODJ_LOG_MSG, "quiet");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    ASSERT_EQ(odj_setting_set_bool(ODJ_SETTING_LOG_PRINTF, true), ODJ_ERROR_OKAY);
    odj_log_refresh_settings();
    testing::internal::CaptureStdout();
    odj_log(ODJ_LOG_ANY, ODJ_LOG_MSG, "loud %s", "line");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "[ANY] loud line\n");

    // An overlong message is cut, not split or dropped: one line of 8195 characters arrives, 6 for
    // "[ANY] " and 8189 of the 20000 x's.
    std::string huge(20000, 'x');
    g_lines.clear();
    testing::internal::CaptureStdout();
    odj_log(ODJ_LOG_ANY, ODJ_LOG_MSG, "%s", huge.c_str());
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(g_lines.size(), 1u);
    EXPECT_EQ(g_lines[0].size(), 8195u);
}

// In a freshly started copy of this program: no logger is set up there, whatever ran before here.
TEST(LogBeforeInit, DropsEverything) {
    // This style runs the binary again for the child instead of just forking. The child's g_lines
    // can't be seen from here, so the verdict comes back as its exit code, 0 for no lines.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            g_lines.clear();
            odj_log_set_line_sink(keep_line);
            odj_log(ODJ_LOG_ANY, ODJ_LOG_CRASH, "dropped");
            std::exit(g_lines.empty() ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

// Lines formatted on several threads at once never mix (each call has its own buffer).
TEST_F(LogTest, ConcurrentCallsKeepTheirOwnLines) {
    constexpr int kThreads = 4, kLines = 500;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t] {
            std::string body(200, char('a' + t));
            for (int i = 0; i < kLines; ++i) odj_log(ODJ_LOG_ANY, ODJ_LOG_MSG, "%d %s", t, body.c_str());
        });
    }
    for (std::thread &t : threads) t.join();
    ASSERT_EQ(g_lines.size(), size_t(kThreads * kLines));
    for (const std::string &line : g_lines) {
        // Index 6 is the first character after "[ANY] ", the thread number, which must stay a
        // single digit. The whole line is rebuilt from it, so the order in which the threads'
        // lines arrived doesn't matter.
        int t = line[6] - '0';
        EXPECT_EQ(line, "[ANY] " + std::to_string(t) + " " + std::string(200, char('a' + t)));
    }
}

// The earlier generation (oxel-lib, oxel-drive) has no subject logger: its components print on
// standard output, so a message given to odj_log is its own plain line there (as given, with its
// newline) wherever it comes from, and reaches no widget. This generation's logger stays as it is.
class LogGenerationTest : public LogSinkTest {
protected:
    void TearDown() override {
        odj_set_sdk_generation(ODJ_SDK_GEN_CURRENT);
        LogSinkTest::TearDown();
    }

    // An empty printed or widget value means that this output must stay silent for the message.
    struct Case {
        odj_sdk_generation_t gen;
        odj_log_subject_t subject;
        odj_log_level_t level;
        const char *printed;
        std::vector<std::string> widget;
    };
    // Logs one message under each case's generation: what it printed and handed the widget.
    void expect_each(const std::vector<Case> &cases) {
        for (const Case &c : cases) {
            SCOPED_TRACE(testing::Message() << "generation " << c.gen << " subject " << c.subject);
            odj_set_sdk_generation(c.gen);
            g_lines.clear();
            testing::internal::CaptureStdout();
            odj_log(c.subject, c.level, "Record take not moved to %s: %s", "/recordings/tmp", "gone");
            EXPECT_EQ(testing::internal::GetCapturedStdout(), c.printed);
            EXPECT_EQ(g_lines, c.widget);
        }
    }
};

// The filled-in format without a tag. The format in expect_each has no newline, so the logger adds
// this one.
constexpr const char *kPlainLine = "Record take not moved to /recordings/tmp: gone\n";

// Nothing here calls odj_log_init, so the current generation drops even an ANY message, which
// fresh settings let through once the logger is started.
TEST_F(LogGenerationTest, WithoutAStartedLoggerOnlyTheEarlierGenerationsPrint) {
    expect_each({
        {ODJ_SDK_GEN_CURRENT, ODJ_LOG_ANY, ODJ_LOG_CRASH, "", {}},
        {ODJ_SDK_GEN_EARLIER, ODJ_LOG_RECORDING, ODJ_LOG_ERROR, kPlainLine, {}},
        {ODJ_SDK_GEN_EARLIEST, ODJ_LOG_USB, ODJ_LOG_DEBUG, kPlainLine, {}},
    });
}

TEST_F(LogGenerationTest, TheEarlierGenerationsPrintWhatTheSubjectLoggerWouldFilterOrTag) {
    // Both settings are written before odj_log_init and no refresh follows, so init itself has to
    // read them. Without the printf setting, the current generation's line would reach only the
    // sink.
    ASSERT_EQ(odj_setting_set_int(ODJ_SETTING_LOG_LEVEL, 3), ODJ_ERROR_OKAY);
    ASSERT_EQ(odj_setting_set_bool(ODJ_SETTING_LOG_PRINTF, true), ODJ_ERROR_OKAY);
    odj_log_init();
    expect_each({
        // This generation's logger: tagged, filtered by level and subject.
        {ODJ_SDK_GEN_CURRENT,
         ODJ_LOG_ANY,
         ODJ_LOG_ERROR,
         "[ANY] Record take not moved to /recordings/tmp: gone\n",
         {"[ANY] Record take not moved to /recordings/tmp: gone"}},
        {ODJ_SDK_GEN_CURRENT, ODJ_LOG_RECORDING, ODJ_LOG_ERROR, "", {}},  // outside the subject mask
        {ODJ_SDK_GEN_CURRENT, ODJ_LOG_ANY, ODJ_LOG_DEBUG, "", {}},        // below the level
        // No subject logger: every message, untagged, on standard output only.
        {ODJ_SDK_GEN_EARLIER, ODJ_LOG_RECORDING, ODJ_LOG_ERROR, kPlainLine, {}},
        {ODJ_SDK_GEN_EARLIER, ODJ_LOG_ANY, ODJ_LOG_DEBUG, kPlainLine, {}},
        {ODJ_SDK_GEN_EARLIEST, ODJ_LOG_USB, ODJ_LOG_DEBUG, kPlainLine, {}},
    });
}

TEST_F(LogTest, LogFileNumbers) {
    EXPECT_EQ(odj_cur_log_num(ODJ_LOG_UI), 0);
    EXPECT_EQ(odj_new_log_num(ODJ_LOG_UI), 0);
    EXPECT_EQ(odj_cur_log_num(ODJ_LOG_USB), 0);
    EXPECT_TRUE(std::filesystem::is_directory(rooted("/media/internal/logs/usb")));
    // The count file holds the last number as four raw bytes, not as text. Asking for a new number
    // turns 41 into 42; asking for the current one then gives 42 without advancing.
    int32_t start = 41;
    write_file("/media/internal/logs/activity/.count", std::string(reinterpret_cast<char *>(&start), 4));
    EXPECT_EQ(odj_new_log_num(ODJ_LOG_LIBRARY), 42);
    EXPECT_EQ(odj_cur_log_num(ODJ_LOG_LIBRARY), 42);

    write_file("/media/internal/logs/crash/lib_log_042.txt", "one\ntwo\nthree\nfour\n");
    char l1[512] = "", l3[512] = "";
    testing::internal::CaptureStdout();
    // A null pointer skips its line but still consumes it, so l3 gets the third line. Copied lines
    // keep their newline.
    odj_put_cur_log(ODJ_LOG_LIBRARY, l1, nullptr, l3);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "reading log: " + rooted("/media/internal/logs/crash/lib_log_042.txt") + "\n");
    EXPECT_STREQ(l1, "one\n");
    EXPECT_STREQ(l3, "three\n");
}

TEST_F(LogTest, CrashLogBecomesSymbolNames) {
    int32_t n = 3;
    write_file("/media/internal/logs/activity/.count", std::string(reinterpret_cast<char *>(&n), 4));
    write_file("/media/internal/logs/crash/crash_log_003.txt",
               "SIGSEGV during draw view process.\n"
               "/usr/bin/oxel-dj(+0x1050) [0x5555]\n"
               "/usr/bin/oxel-dj(+0x2100) [0x5556]\n"
               "/usr/bin/oxel-dj(+0x3010) [0x5557]\n");
    // Each frame goes to the entry with the highest hexadecimal start not above its offset: 0x1050
    // lands in draw_view (0x1000) with 0x50 left over, 0x3010 in main (0x3000) with 0x10. The
    // signal line and the 0x2100 frame, which falls in _odj_error_sig, are left out of the text
    // that replaces the log.
    write_file("/usr/bin/oxel-dj/oxel-dj.remap",
               "1000 oxel-dj draw_view\n"
               "2000 oxel-dj _odj_error_sig\n"
               "3000 oxel-dj main\n"
               "4000 oxel-dj end\n");
    testing::internal::CaptureStdout();
    odj_process_latest_crash_log_file();
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(read_file("/media/internal/logs/crash/crash_log_003.txt"),
              "draw_view( )    [oxel-dj/0x1050 (0x1000 + 0x50)]\n"
              "main( )    [oxel-dj/0x3010 (0x3000 + 0x10)]\n");

    // Without the remap file no address can be resolved, and the second run has to say so.
    std::filesystem::remove(rooted("/usr/bin/oxel-dj/oxel-dj.remap"));
    testing::internal::CaptureStdout();
    odj_process_latest_crash_log_file();
    EXPECT_NE(testing::internal::GetCapturedStdout().find("FAILED TO OPEN REMAP!!!\n"), std::string::npos);
}

}  // namespace

// The log view: how a line becomes a row, lines of any length, file names that look like shell
// commands, following a growing (or cleared) log, the last lines of a file, a file of megabytes read
// in bounded steps, a file without end read only as far as its start, files it refuses, and its
// controls.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "oxeldj/controls/odj_control_id.h"
#include "oxeldj/platform/odj_platform_pc.h"
#include "oxeldj/ui/screen/odj_log_view.h"
#include "oxeldj/ui/toolkit/odj_label_view.h"
#include "oxeldj/ui/toolkit/odj_scroll_view.h"
#include "support/odj_alloc_hook.h"
#include "ui_test_support.h"

namespace {

odj_log_view_state_t *log_of(odj_view_t *view) { return static_cast<odj_log_view_state_t *>(view->state); }

class LogViewTest : public OdjUiTest {
protected:
    void SetUp() override {
        OdjUiTest::SetUp();
        start_ui();
        // The screen the log view is opened from; it counts the events the log view leaves it.
        below = odj_test_probe_view({0, 0, 128, 64});
        below->handle_control_event = [](odj_view_t *v, odj_control_event_t *e) {
            if (!e->blocked) probe(v)->events++;
        };
        odj_push_subview(odj_root_view(), below, false);
    }

    // Opens the file below the root in a log view pushed on the root layer.
    odj_view_t *open(const std::string &abs_path, odj_log_view_type_t type) {
        odj_view_t *view = odj_new_log_view(rooted(abs_path).c_str(), type, odj_root_view(), odj_modal_rect());
        if (view) odj_push_subview(odj_root_view(), view, false);
        return view;
    }

    // The texts of the rows shown, top down, checking that they stack downwards at x 1.
    static std::vector<std::string> rows(odj_view_t *view) {
        std::vector<std::string> texts;
        float y = 0;
        for (odj_view_t *row = log_of(view)->scroll_view->subviews; row; row = row->next) {
            EXPECT_EQ(row->frame.x, 1);
            EXPECT_EQ(row->frame.y, y) << "row " << texts.size();
            y += row->frame.h;
            texts.push_back(static_cast<odj_label_state_t *>(row->state)->str);
        }
        return texts;
    }

    // Writes the file, then opens it.
    odj_view_t *open(const std::string &abs_path, const std::string &content, odj_log_view_type_t type) {
        write_file(abs_path, content);
        return open(abs_path, type);
    }

    void append(const std::string &abs_path, const std::string &text) {
        std::ofstream out(rooted(abs_path), std::ios::binary | std::ios::app);
        out << text;
    }

    void press(odj_control_id_t id, int32_t i_val = 0) {
        odj_test_post_ui_event(id, i_val);
        odj_ui_update();
    }

    void frames(int n) {
        for (int i = 0; i < n; ++i) odj_ui_update();
    }

    odj_view_t *below = nullptr;
};

TEST_F(LogViewTest, EachLineBecomesARowWithoutItsTimeStamp) {
    struct row_case {
        const char *what;
        const char *line;
        const char *shown;  // the newline becomes a blank; an empty text a lone blank
    };
    const row_case cases[] = {
        {"a bracketed 13-character stamp and its blank", "[12:34:56.78] started", "started "},
        {"a stamp alone", "[12:34:56.78]", " "},
        {"a short \"[\" line, which has no stamp to lose", "[short", "[short "},
        {"a lone bracket", "[", "[ "},
        {"no bracket", "no stamp here", "no stamp here "},
        {"a bracket later in the line", "x [12:34:56.78] y", "x [12:34:56.78] y "},
        {"an empty line", "", " "},
        {"a line ended by CR LF", "dos\r", "dos  "},
    };
    std::string text;
    for (const row_case &c : cases) text += std::string(c.line) + "\n";
    odj_view_t *view = open("/media/internal/logs/debug/rows.txt", text, ODJ_LOG_VIEW_TYPE_CAT);
    ASSERT_NE(view, nullptr);
    frames(1);
    const std::vector<std::string> shown = rows(view);
    ASSERT_EQ(shown.size(), std::size(cases));
    for (std::size_t i = 0; i < shown.size(); ++i) EXPECT_EQ(shown[i], cases[i].shown) << cases[i].what;
}

TEST_F(LogViewTest, LongLinesStayOneRowAndNothingOverruns) {
    const std::string longest(1023, 'y'), overlong(3000, 'x');
    odj_view_t *view = open("/media/internal/logs/long.txt", overlong + "\n[12:34:56.78] after\n" + longest + "\n",
                            ODJ_LOG_VIEW_TYPE_CAT);
    ASSERT_NE(view, nullptr);
    frames(1);
    const std::vector<std::string> shown = rows(view);
    ASSERT_EQ(shown.size(), 3u) << "the rest of an overlong line is not a row of its own";
    EXPECT_EQ(shown[0].substr(0, 10), std::string(10, 'x'));
    EXPECT_EQ(shown[1], "after ") << "the line after an overlong one is read from its start";
    EXPECT_EQ(shown[2].substr(0, 10), std::string(10, 'y'));
    EXPECT_EQ(std::string(log_of(view)->log_line), longest) << "a line of 1023 characters is read whole";
}

TEST_F(LogViewTest, FileNamesThatLookLikeCommandsAreOnlyOpened) {
    const std::string dir = "/media/internal/logs/usb/";
    const std::vector<std::string> names = {"x; touch pwned", "$(touch pwned)", "`touch pwned`", "it's \"quoted\"",
                                            "two words | touch pwned &"};
    for (const odj_log_view_type_t type : {ODJ_LOG_VIEW_TYPE_CAT, ODJ_LOG_VIEW_TYPE_TAIL, ODJ_LOG_VIEW_TYPE_LOG}) {
        for (const std::string &name : names) {
            odj_view_t *view = open(dir + name, "text of " + name + "\n", type);
            ASSERT_NE(view, nullptr) << name;
            frames(2);
            EXPECT_EQ(rows(view), std::vector<std::string>{"text of " + name + " "}) << name << " as type " << type;
            EXPECT_STREQ(log_of(view)->log_path, rooted(dir + name).c_str());
        }
    }
    EXPECT_FALSE(std::filesystem::exists("pwned"));
    EXPECT_FALSE(std::filesystem::exists(rooted(dir + "pwned")));
    EXPECT_TRUE(odj_platform_recorded_commands().empty()) << "no command was run";
}

TEST_F(LogViewTest, ALogFillsLineByLineThenAddsOnlyWhatIsWrittenSince) {
    const std::string log = "/media/internal/logs/activity/log";
    odj_view_t *view = open(log, "[00:00:01.00] one\n[00:00:02.00] two\n", ODJ_LOG_VIEW_TYPE_LOG);
    ASSERT_NE(view, nullptr);
    frames(1);
    EXPECT_EQ(rows(view), std::vector<std::string>{"one "}) << "one line per frame";
    frames(1);
    EXPECT_EQ(rows(view), (std::vector<std::string>{"one ", "two "}));
    frames(1);  // the end of the file

    // A line being written shows once its newline is there, whole.
    append(log, "three\nfou");
    frames(100);
    EXPECT_EQ(rows(view).size(), 2u) << "the file is looked at again only every 122 frames";
    frames(30);
    EXPECT_EQ(rows(view), (std::vector<std::string>{"one ", "two ", "three "}));
    append(log, "r\n");
    frames(130);
    EXPECT_EQ(rows(view), (std::vector<std::string>{"one ", "two ", "three ", "four "}));
    frames(400);
    EXPECT_EQ(rows(view).size(), 4u) << "nothing is shown twice";

    // The bottom row is kept at the bottom of the screen as rows arrive.
    odj_point_t end{};
    odj_scroll_view_get_size(log_of(view)->scroll_view, &end);
    EXPECT_EQ(log_of(view)->scroll_view->subview_clip.scroll_offset.set_y, -(end.y - 64));
}

TEST_F(LogViewTest, ALogThatIsClearedIsShownFromItsNewStart) {
    const std::string log = "/media/internal/logs/debug/log";
    odj_view_t *view = open(log, "old 1\nold 2\nold 3\n", ODJ_LOG_VIEW_TYPE_LOG);
    ASSERT_NE(view, nullptr);
    frames(5);
    ASSERT_EQ(rows(view).size(), 3u);

    write_file(log, "new\n");
    frames(130);
    EXPECT_EQ(rows(view), std::vector<std::string>{"new "});
}

TEST_F(LogViewTest, TailShowsTheLastTwentyLines) {
    std::string text;
    for (int i = 1; i <= 30; ++i) text += "line " + std::to_string(i) + "\n";
    odj_view_t *view = open("/media/internal/logs/crash/report", text + "unfinished", ODJ_LOG_VIEW_TYPE_TAIL);
    ASSERT_NE(view, nullptr);
    frames(3);
    std::vector<std::string> want;
    for (int i = 12; i <= 30; ++i) want.push_back("line " + std::to_string(i) + " ");
    want.push_back("unfinished");
    EXPECT_EQ(rows(view), want);
}

// The bytes this thread has read from files so far, as the kernel counts them (what the test reads
// of this count adds a few hundred).
int64_t bytes_read_by_this_thread() {
    std::ifstream io("/proc/thread-self/io");
    std::string key;
    int64_t value = 0;
    while (io >> key >> value)
        if (key == "rchar:") return value;
    return -1;
}

// A log of about 5 MB: line i is "[stamp] line <i, six digits> ..." with a tail that varies its
// length, so the row of any line says which one it is.
class LogViewLongFileTest : public LogViewTest {
protected:
    static constexpr int kLines = 80000;
    // What any one frame may read and how many rows may exist at once, whatever the file's size:
    // a few screens' worth, against the megabytes of the whole file.
    static constexpr int64_t kFrameReadBound = 256 * 1024;
    static constexpr int32_t kRowBound = 64;

    static std::string line_text(int i) {
        char text[80];
        static const std::string dots(50, '.');
        std::snprintf(text, sizeof text, "line %06d %.*s", i, 38 + i % 13, dots.c_str());
        return text;
    }

    void SetUp() override {
        LogViewTest::SetUp();
        std::string text;
        text.reserve(size_t(kLines) * 64);
        for (int i = 0; i < kLines; ++i) text += "[00:00:00.00] " + line_text(i) + "\n";
        ASSERT_GT(text.size(), 5u * 1024 * 1024);
        write_file(kPath, text);
        // The font reads a glyph from its file the first time it draws it: that is done once for
        // the whole UI, not the log view's work.
        SDL_Texture *tex = nullptr;
        int32_t w = 0, h = 0;
        ASSERT_TRUE(odj_render_text(line_text(1234567890).c_str(), ODJ_FONT_6, 0xFFFFFFFF, &tex, &w, &h));
        SDL_DestroyTexture(tex);
    }

    // One frame, checking that it did a bounded amount of work.
    void bounded_frame(odj_view_t *view) {
        const int64_t before = bytes_read_by_this_thread();
        ASSERT_GE(before, 0) << "the kernel's read count is needed";
        odj_ui_update();
        ASSERT_LE(bytes_read_by_this_thread() - before, kFrameReadBound) << "read in one frame";
        ASSERT_LE(log_of(view)->scroll_view->subview_count, kRowBound) << "rows made";
    }

    // Every row made shows the line of its place in the column; returns the visible ones' lines.
    static std::vector<int> check_rows(odj_view_t *view) {
        std::vector<int> seen;
        for (odj_view_t *row = log_of(view)->scroll_view->subviews; row; row = row->next) {
            EXPECT_GT(row->frame.h, 0);
            const int line = int(row->frame.y / row->frame.h);
            EXPECT_EQ(row->frame.y, float(line) * row->frame.h);
            EXPECT_EQ(std::string(static_cast<odj_label_state_t *>(row->state)->str), line_text(line) + " ");
            if (row->is_visible) seen.push_back(line);
        }
        return seen;
    }

    static constexpr const char *kPath = "/media/internal/logs/debug/big.log";
};

TEST_F(LogViewLongFileTest, ItOpensAtOnceAndIsReadInBoundedFramesToItsLastLine) {
    odj_view_t *view = open(kPath, ODJ_LOG_VIEW_TYPE_CAT);
    ASSERT_NE(view, nullptr);
    ASSERT_NO_FATAL_FAILURE(bounded_frame(view));
    std::vector<int> seen = check_rows(view);
    ASSERT_FALSE(seen.empty()) << "the first frame shows the file's start";
    EXPECT_EQ(seen.front(), 0);

    // The whole file becomes reachable in a bounded number of frames.
    const float row_h = log_of(view)->scroll_view->subviews->frame.h;
    odj_point_t end{};
    int frame = 0;
    for (; frame < 400 && end.y < float(kLines) * row_h; ++frame) {
        ASSERT_NO_FATAL_FAILURE(bounded_frame(view));
        odj_scroll_view_get_size(log_of(view)->scroll_view, &end);
    }
    EXPECT_EQ(end.y, float(kLines) * row_h) << "after " << frame << " frames";

    // The jog takes the view anywhere in it: the middle, the end, back to the start.
    struct stop {
        const char *what;
        float offset;  // the column's offset at the screen's top
        bool at_end;
    };
    const stop stops[] = {
        {"the middle", float(kLines / 2) * row_h, false},
        {"the end", end.y - 64, true},
        {"the start", 0, false},
    };
    float at = 0;
    for (const stop &st : stops) {
        odj_test_post_ui_event(ODJ_UI_CONTROL_JOG_ADJUST_0, int32_t(st.offset - at));
        at = st.offset;
        for (int i = 0; i < 120; ++i) ASSERT_NO_FATAL_FAILURE(bounded_frame(view)) << st.what;
        seen = check_rows(view);
        ASSERT_FALSE(seen.empty()) << st.what;
        // The rows made are in line order: the screen is covered from its top to its bottom pixel.
        EXPECT_LE(seen.front(), int(st.offset / row_h)) << st.what;
        EXPECT_GE(seen.back(), int((st.offset + 63) / row_h)) << st.what;
        if (st.at_end) {
            EXPECT_EQ(seen.back(), kLines - 1) << "the last line is on the screen";
            const odj_view_t *last = log_of(view)->scroll_view->top_subview;
            EXPECT_EQ(last->subview_clip.screen.y + last->frame.h, 64) << "at its bottom";
        }
    }
}

TEST_F(LogViewLongFileTest, ItsTailIsFoundFromTheEnd) {
    odj_view_t *view = open(kPath, ODJ_LOG_VIEW_TYPE_TAIL);
    ASSERT_NE(view, nullptr);
    ASSERT_NO_FATAL_FAILURE(bounded_frame(view));
    std::vector<std::string> want;
    for (int i = kLines - 20; i < kLines; ++i) want.push_back(line_text(i) + " ");
    EXPECT_EQ(rows(view), want);
}

TEST_F(LogViewLongFileTest, FollowingALongLogKeepsOnlyTheRowsNearTheScreen) {
    std::string text;
    for (int i = 0; i < 300; ++i) text += line_text(i) + "\n";
    odj_view_t *view = open("/media/internal/logs/activity/log", text, ODJ_LOG_VIEW_TYPE_LOG);
    ASSERT_NE(view, nullptr);
    // One line a frame, then the view settles at the end.
    for (int i = 0; i < 340; ++i) ASSERT_NO_FATAL_FAILURE(bounded_frame(view)) << "frame " << i;
    const std::vector<int> seen = check_rows(view);
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back(), 299) << "the newest line at the bottom";
}

// A file with no end in sight (256 MiB of nothing here, kept sparse; a kernel file can read on
// without end) is read only as far as the start the view shows: its reading is over in a few
// hundred frames, where the whole file would take thousands.
TEST_F(LogViewTest, AHugeFileIsReadOnlyAsFarAsItsShownStart) {
    const std::string path = "/media/internal/logs/huge";
    write_file(path, "first line\n");
    ASSERT_EQ(::truncate(rooted(path).c_str(), off_t(256) << 20), 0);
    odj_view_t *view = open(path, ODJ_LOG_VIEW_TYPE_CAT);
    ASSERT_NE(view, nullptr);
    frames(300);
    EXPECT_FALSE(log_of(view)->needs_layout_update) << "still reading";
    const std::vector<std::string> shown = rows(view);
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown[0], "first line ");
}

TEST_F(LogViewTest, AFileThatCannotBeShownGivesNoView) {
    write_file("/media/internal/logs/dir/file", "x\n");
    const std::string too_long = "/media/internal/logs/" + std::string(1100, 'n');
    // A pipe never ends and would hold the screen waiting for a writer.
    ASSERT_EQ(::mkfifo(rooted("/media/internal/logs/pipe").c_str(), 0600), 0);
    for (const std::string &path :
         {std::string("/media/internal/logs/missing"), std::string("/media/internal/logs/dir"),
          std::string("/media/internal/logs/pipe"), too_long}) {
        EXPECT_EQ(odj_new_log_view(rooted(path).c_str(), ODJ_LOG_VIEW_TYPE_CAT, odj_root_view(), odj_modal_rect()),
                  nullptr)
            << path.substr(0, 40);
    }
    EXPECT_EQ(odj_new_log_view(nullptr, ODJ_LOG_VIEW_TYPE_LOG, odj_root_view(), odj_modal_rect()), nullptr);

    // CMD opens nothing and shows a black screen.
    odj_view_t *cmd = odj_new_log_view(nullptr, ODJ_LOG_VIEW_CMD, odj_root_view(), odj_modal_rect());
    ASSERT_NE(cmd, nullptr);
    EXPECT_EQ(cmd->type, ODJ_VIEW_LOG);
    EXPECT_EQ(cmd->map, ODJ_CONTROL_MAP_SETTINGS_PANEL);
    odj_push_subview(odj_root_view(), cmd, false);
    frames(2);
    EXPECT_EQ(log_of(cmd)->log_fp, nullptr);
    EXPECT_TRUE(rows(cmd).empty());
    EXPECT_EQ(odj_test_screen_pixel(64, 32), 0u);
}

TEST_F(LogViewTest, TheControlsScrollAndClose) {
    odj_view_t *view = open("/media/internal/logs/a.txt", "a\nb\n", ODJ_LOG_VIEW_TYPE_CAT);
    ASSERT_NE(view, nullptr);
    frames(1);
    const odj_scroll_offset_t &o = log_of(view)->scroll_view->subview_clip.scroll_offset;

    press(ODJ_UI_CONTROL_JOG_ADJUST_0, 3);
    EXPECT_EQ(o.set_y, -3);
    press(ODJ_UI_CONTROL_TONE_1_ADJUST_0, 2);
    EXPECT_EQ(o.set_x, -4);
    press(ODJ_UI_CONTROL_TONE_2_ADJUST_0, -5);
    EXPECT_EQ(o.set_y, 7);
    EXPECT_EQ(probe(below)->events, 0) << "the scrolls are the log view's";
    press(ODJ_UI_CONTROL_FN_1_RELEASE_0);
    EXPECT_EQ(probe(below)->events, 1) << "other controls pass";

    for (const odj_control_id_t close : {ODJ_UI_CONTROL_NAV_RELEASE_0, ODJ_UI_CONTROL_JOG_RELEASE_0}) {
        press(close);
        frames(40);
        EXPECT_FALSE(odj_subview_exists_in(odj_root_view(), view)) << close;
        EXPECT_EQ(odj_root_view()->top_subview, below);
        EXPECT_EQ(probe(below)->events, 1);
        view = open("/media/internal/logs/a.txt", ODJ_LOG_VIEW_TYPE_CAT);
        ASSERT_NE(view, nullptr);
        frames(1);
    }
}

TEST_F(LogViewTest, OutOfMemoryLeavesNothingBehind) {
    if (!odj_test::kAllocHooked) GTEST_SKIP() << "allocations are failed in the plain build";
    write_file("/media/internal/logs/m.txt", "x\n");
    const std::string path = rooted("/media/internal/logs/m.txt");
    const odj_rect_t *frame = odj_modal_rect();  // made once, on first use
    for (const odj_log_view_type_t type : {ODJ_LOG_VIEW_TYPE_CAT, ODJ_LOG_VIEW_CMD}) {
        int nth = 1;
        for (; nth < 100; ++nth) {
            const odj_test::AllocCounts c = odj_test::count_calls(
                [&] {
                    odj_view_ptr view(odj_new_log_view(path.c_str(), type, odj_root_view(), frame));
                    if (view) {
                        EXPECT_EQ(view->subview_count, 1) << "allocation " << nth;
                    }
                },
                nth);
            EXPECT_EQ(c.allocs, c.frees) << "type " << type << " with allocation " << nth << " failing";
            if (!c.failed) break;
        }
        EXPECT_LT(nth, 100);
    }
}

}  // namespace

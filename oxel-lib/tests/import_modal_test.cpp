// The import's phase machine, stepped frame by frame (shown on the modal's page, or on no screen)
// with a scripted thread runner: no thread runs, the script decides when (and how) each of the
// scan, merge and commit threads ends. Every type and every way a thread can end leads the import
// to its idle phase, through the phases the table gives, and a thread that ends before its start
// returns is never overwritten.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "import/lib_import_modal.h"
#include "lib_app.h"
#include "lib_test_support.h"
#include "oxeldj/ui/menu/odj_menu_item_view.h"
#include "oxeldj/ui/menu/odj_menu_view.h"
#include "oxeldj/ui/toolkit/odj_view_stack.h"

namespace import_modal_test {
namespace {

// How a scripted thread ends: on a later frame, inside its own start (before the start returns),
// or it never starts.
enum class end_t { later, early, no_start };

struct thread_script_t {
    end_t how = end_t::later;
    bool fails = false;  // the thread's last act writes its failure phase
};

struct script_t {
    thread_script_t scan, merge, commit;
    std::vector<std::string> started;
    // A thread started "later" ends at the next frame's start.
    import_engine_t *pending_state = nullptr;
    int pending_end = -1;
};
script_t g_script;

struct body_info_t {
    import_thread_body_t body;
    const char *name;
    thread_script_t script_t::*script;
    int success, failure;
};
const body_info_t kBodies[] = {
    {_audio_dir_scan_thread_main, "dir scan", &script_t::scan, IMPORT_MODAL_STATE_DB_INIT_PROCESSING_DONE,
     IMPORT_MODAL_STATE_DB_INIT_ERROR},
    {_audio_file_scan_thread_main, "file scan", &script_t::scan, IMPORT_MODAL_STATE_DB_INIT_PROCESSING_DONE,
     IMPORT_MODAL_STATE_DB_INIT_ERROR},
    {_library_merge_thread_main, "merge", &script_t::merge, IMPORT_MODAL_STATE_DB_INIT_SUCCESS,
     IMPORT_MODAL_STATE_DB_INIT_ERROR},
    {_db_commit_thread_main, "commit", &script_t::commit, IMPORT_MODAL_STATE_POST_SUCCESS,
     IMPORT_MODAL_STATE_POST_ERROR},
};

bool scripted_runner(odj_joinable_thread_t *, import_thread_body_t body, void *arg) {
    for (const body_info_t &b : kBodies) {
        if (b.body != body) continue;
        g_script.started.push_back(b.name);
        const thread_script_t &s = g_script.*b.script;
        auto *state = static_cast<import_engine_t *>(arg);
        const int end = s.fails ? b.failure : b.success;
        switch (s.how) {
        case end_t::no_start: return false;
        case end_t::early: state->phase.store(end); return true;
        case end_t::later:
            g_script.pending_state = state;
            g_script.pending_end = end;
            return true;
        }
    }
    ADD_FAILURE() << "a thread the script does not know";
    return false;
}

class ImportModalTest : public LibUiTest {
protected:
    void SetUp() override {
        LibUiTest::SetUp();
        lib_app_open_library();  // the library as the program's start-up leaves it
        g_script = {};
        import_set_thread_runner_for_test(scripted_runner);
        add_menu_stack();
        // The menu the modal covers: the modal is popped back to it.
        odj_push_subview(state->menu_stack, odj_test_probe_view(), false);
    }
    void TearDown() override {
        import_set_thread_runner_for_test(nullptr);
        import_release_for_test();
        LibUiTest::TearDown();
    }

    // Runs the machine until it idles (pressing "Import" on the summary), and returns the phases
    // it went through, each once.
    std::vector<int> run_to_idle(odj_library_import_type_t type) {
        odj_view_t *modal = new_add_music_import(type, "/media/internal/music/x");
        EXPECT_NE(modal, nullptr);
        odj_push_subview(state->menu_stack, modal, false);
        return step_to_idle(state->import.get(), import_page_of(modal));
    }
    // Steps `s` until it idles, shown on `page`, whose "Import" is pressed; without a page, the
    // summary's question is answered by the engine's commit.
    static std::vector<int> step_to_idle(import_engine_t *s, import_page_t *page) {
        std::vector<int> phases{s->phase.load()};
        for (int frame = 0; frame < 200 && s->phase.load() != IMPORT_MODAL_STATE_IDLE; ++frame) {
            if (g_script.pending_state) {
                g_script.pending_state->phase.store(g_script.pending_end);
                g_script.pending_state = nullptr;
                if (phases.back() != s->phase.load()) phases.push_back(s->phase.load());
            }
            if (s->phase.load() == IMPORT_MODAL_STATE_POST_OPTIONS) {
                if (page) {
                    press_import(page);
                } else {
                    import_engine_commit(s);
                }
                if (phases.back() != s->phase.load()) phases.push_back(s->phase.load());
            }
            import_engine_step(s, page);
            if (phases.back() != s->phase.load()) phases.push_back(s->phase.load());
        }
        return phases;
    }

    static void press_import(import_page_t *page) {
        odj_view_t *button = odj_menu_view_item_at_scroll_index(page->menu_view, 0);
        ASSERT_NE(button, nullptr);
        ASSERT_STREQ(odj_menu_item_state(button)->title, "Import");
        odj_control_event_t jog{};
        jog.id = ODJ_UI_CONTROL_JOG_RELEASE_0;
        button->handle_control_event(button, &jog);
    }
};

// The phases after the scan and merge, with and without a failed commit.
const std::vector<int> kAfterMerge{6, 7, 8, 9, 11, 12, 13, 14, 15, 17, 18, 19};
const std::vector<int> kAfterMergeFailedCommit{6, 7, 8, 9, 11, 12, 13, 14, 16, 17, 18, 19};

std::vector<int> joined(std::vector<int> head, const std::vector<int> &tail) {
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
}

TEST_F(ImportModalTest, EveryTypeAndEveryThreadEndReachesIdleThroughTheTable) {
    struct case_t {
        const char *name;
        odj_library_import_type_t type;
        thread_script_t scan, merge, commit;
        std::vector<int> phases;
        std::vector<std::string> started;
    };
    const thread_script_t later{}, early{end_t::early}, no_start{end_t::no_start};
    const thread_script_t fails_later{end_t::later, true}, fails_early{end_t::early, true};
    const case_t cases[] = {
        {"folder",
         ODJ_LIBRARY_IMPORT_TYPE_AUDIO_DIR,
         later,
         later,
         later,
         joined({0, 1, 2, 3, 4}, kAfterMerge),
         {"dir scan", "merge", "commit"}},
        {"file",
         ODJ_LIBRARY_IMPORT_TYPE_AUDIO_FILE,
         later,
         later,
         later,
         joined({0, 1, 2, 3, 4}, kAfterMerge),
         {"file scan", "merge", "commit"}},
        // Threads that end before their start returns: their ends stand.
        {"early ends",
         ODJ_LIBRARY_IMPORT_TYPE_AUDIO_DIR,
         early,
         early,
         early,
         {0, 2, 4, 6, 7, 8, 9, 11, 12, 13, 15, 17, 18, 19},
         {"dir scan", "merge", "commit"}},
        {"early failures",
         ODJ_LIBRARY_IMPORT_TYPE_AUDIO_DIR,
         fails_early,
         later,
         fails_early,
         {0, 5, 6, 7, 8, 9, 11, 12, 13, 16, 17, 18, 19},
         {"dir scan", "commit"}},
        {"scan fails",
         ODJ_LIBRARY_IMPORT_TYPE_AUDIO_DIR,
         fails_later,
         later,
         later,
         joined({0, 1, 5}, kAfterMerge),
         {"dir scan", "commit"}},
        {"merge fails",
         ODJ_LIBRARY_IMPORT_TYPE_AUDIO_FILE,
         later,
         fails_later,
         later,
         joined({0, 1, 2, 3, 5}, kAfterMerge),
         {"file scan", "merge", "commit"}},
        {"commit fails",
         ODJ_LIBRARY_IMPORT_TYPE_AUDIO_DIR,
         later,
         later,
         fails_later,
         joined({0, 1, 2, 3, 4}, kAfterMergeFailedCommit),
         {"dir scan", "merge", "commit"}},
        {"no scan thread",
         ODJ_LIBRARY_IMPORT_TYPE_AUDIO_DIR,
         no_start,
         later,
         later,
         joined({0, 5}, kAfterMerge),
         {"dir scan", "commit"}},
        {"no merge thread",
         ODJ_LIBRARY_IMPORT_TYPE_AUDIO_DIR,
         later,
         no_start,
         later,
         joined({0, 1, 2, 5}, kAfterMerge),
         {"dir scan", "merge", "commit"}},
        {"no commit thread",
         ODJ_LIBRARY_IMPORT_TYPE_AUDIO_DIR,
         later,
         later,
         no_start,
         {0, 1, 2, 3, 4, 6, 7, 8, 9, 11, 12, 13, 16, 17, 18, 19},
         {"dir scan", "merge", "commit"}},
        // Nothing scans a library or an unknown path: the import ends at once, with nothing found.
        {"library file",
         ODJ_LIBRARY_IMPORT_TYPE_LIBRARY_FILE,
         later,
         later,
         later,
         joined({0, 5}, kAfterMerge),
         {"commit"}},
        {"library folder",
         ODJ_LIBRARY_IMPORT_TYPE_LIBRARY_DIR,
         later,
         later,
         later,
         joined({0, 5}, kAfterMerge),
         {"commit"}},
        {"unknown", ODJ_LIBRARY_IMPORT_TYPE_UNKNOWN, later, later, later, joined({0, 5}, kAfterMerge), {"commit"}},
    };
    for (const case_t &c : cases) {
        SCOPED_TRACE(c.name);
        g_script = {};
        g_script.scan = c.scan;
        g_script.merge = c.merge;
        g_script.commit = c.commit;
        EXPECT_EQ(run_to_idle(c.type), c.phases);
        EXPECT_EQ(g_script.started, c.started);
        // The modal slides off the menu stack and goes.
        ui_frames(60);
        EXPECT_EQ(state->import_modal, nullptr);
    }
}

// The engine runs without a screen: the same phases and threads, a second commit refused, and
// nothing on screen touched (the menu under the import stays on top).
TEST_F(ImportModalTest, TheEngineStepsToIdleWithoutAScreen) {
    odj_view_t *under = odj_view_stack_top_subview_of(state->menu_stack);
    import_engine_t engine;
    engine.type = ODJ_LIBRARY_IMPORT_TYPE_AUDIO_DIR;
    EXPECT_EQ(step_to_idle(&engine, nullptr), joined({0, 1, 2, 3, 4}, kAfterMerge));
    EXPECT_EQ(g_script.started, (std::vector<std::string>{"dir scan", "merge", "commit"}));
    import_engine_commit(&engine);
    EXPECT_EQ(engine.phase.load(), IMPORT_MODAL_STATE_IDLE);
    EXPECT_EQ(g_script.started.size(), 3u);
    ui_frames(60);
    EXPECT_EQ(odj_view_stack_top_subview_of(state->menu_stack), under);
}

TEST_F(ImportModalTest, AnEmptyImportShowsNoSongsOnItsSummary) {
    odj_view_t *modal = new_add_music_import(ODJ_LIBRARY_IMPORT_TYPE_UNKNOWN, "/media/internal/music/empty");
    odj_push_subview(state->menu_stack, modal, false);
    import_engine_t *s = state->import.get();
    import_page_t *page = import_page_of(modal);
    for (int frame = 0; frame < 50 && s->phase.load() != IMPORT_MODAL_STATE_POST_OPTIONS; ++frame)
        import_engine_step(s, page);
    ASSERT_EQ(s->phase.load(), IMPORT_MODAL_STATE_POST_OPTIONS);
    std::vector<std::string> rows;
    for (int i = 0; odj_view_t *item = odj_menu_view_item_at_scroll_index(page->menu_view, i); ++i) {
        const odj_menu_item_view_state_t *is = odj_menu_item_state(item);
        rows.push_back(std::string(is->title) + " " + is->data.c_val + is->data_suffix);
    }
    EXPECT_EQ(rows, (std::vector<std::string>{"Import 0 Songs", "New 0 Songs"}));
}

}  // namespace
}  // namespace import_modal_test

// The import's analysis and commit. The per-frame step is driven as the modal's draw drives it; the
// workers are scripted (no thread runs: a test decides when a worker ends) except in the last case,
// which analyses and commits two generated files with real workers.
#include <sqlite3.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/lib_ui_state.h"
#include "import/lib_import_modal.h"
#include "lib_app.h"
#include "oxeldj/gen2/library/odj_library_db.h"
#include "oxeldj/library/odj_library_db.h"
#include "oxeldj/library/odj_library_library.h"
#include "oxeldj/library/odj_library_song.h"
#include "oxeldj/library/odj_library_song_data.h"
#include "oxeldj/platform/odj_platform.h"
#include "oxeldj/signal/pipeline/node/analysis/waveform/odj_waveform_file.h"
#include "oxeldj/system/odj_generation.h"
#include "oxeldj/system/odj_sql.h"
#include "oxeldj/system/odj_sql_rows.h"
#include "oxeldj/system/odj_stores.h"
#include "oxeldj/ui/menu/odj_menu_header_view.h"
#include "oxeldj/ui/menu/odj_menu_item_view.h"
#include "oxeldj/ui/menu/odj_menu_view.h"
#include "oxeldj/ui/toolkit/odj_progress_bar_view.h"
#include "signal/import_audio_fixture.h"
#include "ui/ui_test_support.h"

namespace {

namespace fs = std::filesystem;

// The scripted runner: a started worker is only noted (its thread marked running) until the test
// ends it; a start may be made to fail.
struct scripted_start_t {
    import_thread_body_t body;
    void *arg;
};
std::vector<scripted_start_t> g_starts;
int g_fail_start_at = -1;  // the index (in start order) of a start that fails

bool scripted_runner(odj_joinable_thread_t *thread, import_thread_body_t body, void *arg) {
    const int n = int(g_starts.size());
    g_starts.push_back({body, arg});
    if (n == g_fail_start_at) return false;
    thread->ended.store(false);
    return true;
}

class ImportAnalysisTest : public OdjViewTreeTest {
protected:
    void SetUp() override {
        OdjViewTreeTest::SetUp();
        odj_set_sdk_generation(ODJ_SDK_GEN_EARLIER);
        g_starts.clear();
        g_fail_start_at = -1;
        lib_new_ui_state();
        import_set_thread_runner_for_test(scripted_runner);
        // The library is there before an import, as the program's start-up leaves it.
        odj_gen2::odj_library_gen2_register();
        lib_app_open_library();
        ASSERT_EQ(odj_library_close_db(), ODJ_HEALTH_STATUS_OKAY);
        ASSERT_EQ(odj_library_new_import_db(), ODJ_HEALTH_STATUS_OKAY);
        ASSERT_EQ(odj_library_close_import_db(), ODJ_HEALTH_STATUS_OKAY);
        state = std::make_unique<import_engine_t>();
        const odj_rect_t frame{0, 0, 128, 64};
        page.menu_view = odj_new_menu_view(ODJ_VERTICAL, &frame);
        page.header_view =
            odj_new_menu_header("import", "Scanning", ODJ_MENU_HEADER_STYLE_NORMAL, ODJ_MENU_HEADER_BACK_STYLE_CANCEL);
        odj_menu_view_add_header(page.menu_view, page.header_view);
        state->phase.store(IMPORT_MODAL_STATE_ANALYZE_STANDUP);
    }
    void TearDown() override {
        odj_view_t *menu = page.menu_view;
        state.reset();
        odj_free_view(menu);
        odj_view_free_deleted();
        import_set_thread_runner_for_test(nullptr);
        (void)odj_library_close_import_db();
        (void)odj_library_close_db();
        OdjViewTreeTest::TearDown();
    }

    // A staged song as the merge loads it (titled, or without a catalog record).
    odj_library_song_t *add_song(const std::string &title, bool catalogued = true) {
        const std::string path = "/media/internal/music/" + title + ".wav";
        odj_library_song_t *song = odj_library_create_file_import_song_graph(path.c_str());
        // No file is behind these songs: the flag that says so goes, as a load from the staging
        // database drops it.
        song->has_error = false;
        song->error_flags = 0;
        song->audio->av_sample_rate = 44100;
        song->audio->av_channel_count = 2;
        song->audio->duration_sec = 60;
        if (catalogued) {
            std::snprintf(song->catalog->title, sizeof song->catalog->title, "%s", title.c_str());
        } else {
            odj_library_free_catalog_dto(song->catalog);
            song->catalog = nullptr;
        }
        state->song_dtos.emplace_back(song);
        state->dto_count = int(state->song_dtos.size());
        return song;
    }
    void add_songs(int n) {
        for (int i = 0; i < n; ++i) add_song("song " + std::to_string(i));
    }
    odj_library_song_t *song(int i) const { return state->song_dtos[size_t(i)].get(); }

    // One frame of the analysis as the phase machine runs it on the modal's page: the stand-up
    // once, then the step.
    void frame() {
        if (state->phase.load() == IMPORT_MODAL_STATE_ANALYZE_STANDUP) {
            add_music_import_analyze_standup(state.get(), &page);
            if (state->phase.load() == IMPORT_MODAL_STATE_ANALYZE_STANDUP)
                state->phase.store(IMPORT_MODAL_STATE_ANALYZE_PROCESSING);
            return;
        }
        add_music_import_analyze_processing(state.get(), &page);
    }
    void frames(int n) {
        for (int i = 0; i < n; ++i) frame();
    }
    // Ends the scripted worker of song i as a worker ends: the song DONE, then the thread.
    void end_worker(int i) {
        song(i)->analysis_state.store(ODJ_LIBRARY_ANALYSIS_STATE_DONE);
        state->workers[i].ended.store(true);
    }
    int started() const { return int(g_starts.size()); }
    std::vector<std::string> item_titles() const {
        std::vector<std::string> titles;
        for (int i = 0;; ++i) {
            odj_view_t *item = odj_menu_view_item_at_scroll_index(page.menu_view, i);
            if (!item) return titles;
            titles.emplace_back(odj_menu_item_state(item)->title);
        }
    }
    float bar_value() const { return static_cast<odj_progress_bar_view_state_t *>(page.progress_bar->state)->val; }
    static int count_rows(sqlite3 *db, const std::string &sql, const char *id = nullptr) {
        sqlite3_stmt *stmt = nullptr;
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK) return -1;
        if (id) sqlite3_bind_text(stmt, 1, id, -1, SQLITE_TRANSIENT);
        const int n = sqlite3_step(stmt) == SQLITE_ROW ? sqlite3_column_int(stmt, 0) : -1;
        sqlite3_finalize(stmt);
        return n;
    }
    static int staged_rows(const char *id) {
        return count_rows(odj_library_import_db(), "SELECT count(*) FROM Song_Entity WHERE entity_id = ?", id);
    }
    static std::string work_file(const char *dir, const char *id) { return std::string(dir) + "/tmp/" + id; }
    static std::string final_file(const char *dir, const char *id) { return std::string(dir) + "/" + id; }
    static const odj_stores_t &stores() { return odj_stores(); }

    std::unique_ptr<import_engine_t> state;
    import_page_t page;
};

// The page: the bar and divider, then one row per song titled by its catalog ("no title" without
// one), the glyph hidden, the work folders made.
TEST_F(ImportAnalysisTest, PageListsEverySongAndMakesTheWorkFolders) {
    add_song("first");
    add_song("second", false);
    frame();
    EXPECT_EQ(state->phase.load(), IMPORT_MODAL_STATE_ANALYZE_PROCESSING);
    ASSERT_NE(page.progress_bar, nullptr);
    EXPECT_EQ(static_cast<odj_progress_bar_view_state_t *>(page.progress_bar->state)->type,
              ODJ_PROGRESS_BAR_VIEW_NORMAL);
    EXPECT_EQ(item_titles(), (std::vector<std::string>{"first", "no title"}));
    EXPECT_EQ(odj_menu_item_state(odj_menu_view_item_at_scroll_index(page.menu_view, 1))->layout,
              ODJ_MENU_ITEM_LAYOUT_SONG_IMPORT);
    EXPECT_TRUE(odj_menu_header_state(page.header_view)->hide_back);
    EXPECT_FALSE(odj_menu_view_state(page.menu_view)->has_back);
    EXPECT_TRUE(fs::is_directory(rooted(std::string(stores().playback_waveform_dir) + "/tmp")));
    EXPECT_TRUE(fs::is_directory(rooted(std::string(stores().thumb_waveform_dir) + "/tmp")));
    EXPECT_FALSE(fs::exists(rooted("/media/internal/library/v1/playback_waveform/tmp")));
}

// Twelve songs: one worker starts a frame up to five; the sixth only once a finished song was
// collected, and a collection frees a place for the next start.
TEST_F(ImportAnalysisTest, FiveWorkersStartOnePerFrameAndTheSixthAfterACollection) {
    add_songs(12);
    frame();  // the page
    for (int f = 1; f <= 5; ++f) {
        frame();
        EXPECT_EQ(started(), f) << "frame " << f;
        EXPECT_EQ(g_starts.back().arg, song(f - 1));
        EXPECT_EQ(g_starts.back().body, _file_import_thread_main);
    }
    frames(20);
    EXPECT_EQ(started(), 5);
    EXPECT_EQ(state->active_dto_count, 5);
    EXPECT_EQ(bar_value(), 0.0f);

    end_worker(2);
    frame();  // the collection frees the place the sixth takes
    EXPECT_EQ(song(2)->analysis_state.load(), ODJ_LIBRARY_ANALYSIS_STATE_IDLE);
    EXPECT_EQ(started(), 6);
    EXPECT_EQ(g_starts.back().arg, song(5));
    EXPECT_FLOAT_EQ(bar_value(), 1.0f / 12.0f);
    frames(5);
    EXPECT_EQ(started(), 6);
}

// A song is collected only once its worker has ended (it may still be closing its files after the
// song is DONE), and at most one a frame: it leaves the list and is stored into the staging
// database once. The analysis ends when every song was collected.
TEST_F(ImportAnalysisTest, SongsAreCollectedOneAFrameAfterTheirWorkerEnded) {
    add_songs(3);
    frames(4);  // the page and three starts
    ASSERT_EQ(started(), 3);

    song(0)->analysis_state.store(ODJ_LIBRARY_ANALYSIS_STATE_DONE);  // worker still running
    frames(3);
    EXPECT_EQ(song(0)->analysis_state.load(), ODJ_LIBRARY_ANALYSIS_STATE_DONE);
    EXPECT_EQ(staged_rows(song(0)->entity_id), 0);
    EXPECT_EQ(item_titles().size(), 3u);

    state->workers[0].ended.store(true);
    end_worker(1);
    end_worker(2);
    frame();
    EXPECT_EQ(song(0)->analysis_state.load(), ODJ_LIBRARY_ANALYSIS_STATE_IDLE);
    EXPECT_EQ(song(1)->analysis_state.load(), ODJ_LIBRARY_ANALYSIS_STATE_DONE);
    EXPECT_EQ(item_titles(), (std::vector<std::string>{"song 1", "song 2"}));
    EXPECT_EQ(staged_rows(song(0)->entity_id), 1);
    frame();
    EXPECT_EQ(item_titles(), (std::vector<std::string>{"song 2"}));
    EXPECT_EQ(state->phase.load(), IMPORT_MODAL_STATE_ANALYZE_PROCESSING);
    frame();  // the last collection ends the analysis
    EXPECT_TRUE(item_titles().empty());
    EXPECT_EQ(state->phase.load(), IMPORT_MODAL_STATE_ANALYZE_SUCCESS);
    EXPECT_FLOAT_EQ(bar_value(), 1.0f);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(staged_rows(song(i)->entity_id), 1) << i;

    add_music_import_analyze_teardown(state.get(), &page);
    EXPECT_EQ(odj_library_import_db(), nullptr);
    EXPECT_EQ(state->workers, nullptr);
    EXPECT_EQ(page.progress_bar, nullptr);
}

// A worker that cannot start fails its song, which is collected as the others: the analysis ends.
TEST_F(ImportAnalysisTest, AWorkerThatCannotStartFailsItsSong) {
    add_songs(2);
    g_fail_start_at = 0;
    frames(3);
    EXPECT_TRUE(song(0)->has_error);
    EXPECT_TRUE(odj_library_song_has_error_flag(song(0), ODJ_LIBRARY_SONG_ERROR_FLAG_DECODE_FAILED));
    EXPECT_EQ(song(0)->analysis_state.load(), ODJ_LIBRARY_ANALYSIS_STATE_IDLE);
    end_worker(1);
    frames(2);
    EXPECT_EQ(state->phase.load(), IMPORT_MODAL_STATE_ANALYZE_SUCCESS);
    EXPECT_FALSE(song(1)->has_error);
}

// No songs: the analysis ends on its first step. A staging database that cannot be opened skips it.
TEST_F(ImportAnalysisTest, EmptyAndUnopenableAnalysesEnd) {
    frames(2);
    EXPECT_EQ(state->phase.load(), IMPORT_MODAL_STATE_ANALYZE_SUCCESS);
    EXPECT_EQ(bar_value(), 0.0f);

    add_music_import_analyze_teardown(state.get(), &page);
    state->phase.store(IMPORT_MODAL_STATE_ANALYZE_STANDUP);
    add_song("one");
    // A file where the staging database's folder should be.
    for (const std::string db : {stores().import_db, ODJ_LIBRARY_IMPORT_DB_PATH}) {
        const std::string folder = fs::path(db).parent_path().string();
        fs::remove_all(rooted(folder));
        write_file(folder, "not a folder");
    }
    frame();
    EXPECT_EQ(state->phase.load(), IMPORT_MODAL_STATE_ANALYZE_ERROR);
    EXPECT_TRUE(item_titles().empty());
    EXPECT_EQ(started(), 0);
}

// A song the scan could not probe (no stream facts), or one that already carries an error, ends
// DONE with its error flag without a decode: no work file is made.
TEST_F(ImportAnalysisTest, SongsWithoutStreamFactsAreNotDecoded) {
    struct case_t {
        const char *what;
        bool has_audio;
        int sample_rate;
        bool has_error;
    };
    const case_t cases[] = {
        {"no audio record", false, 44100, false},
        {"no sample rate", true, 0, false},
        {"an error before", true, 44100, true},
    };
    for (const case_t &c : cases) {
        SCOPED_TRACE(c.what);
        odj_library_song_t *s = add_song(c.what);
        s->audio->av_sample_rate = c.sample_rate;
        if (!c.has_audio) {
            odj_library_free_audio_dto(s->audio);
            s->audio = nullptr;
        }
        s->has_error = c.has_error;
        _file_import_thread_main(s);
        EXPECT_EQ(s->analysis_state.load(), ODJ_LIBRARY_ANALYSIS_STATE_DONE);
        EXPECT_TRUE(s->has_error);
        EXPECT_FALSE(odj_library_song_has_error_flag(s, ODJ_LIBRARY_SONG_ERROR_FLAG_DECODE_FAILED));
        EXPECT_FALSE(fs::exists(rooted(work_file(stores().playback_waveform_dir, s->entity_id))));
        EXPECT_FALSE(fs::exists(rooted(work_file(stores().thumb_waveform_dir, s->entity_id))));
    }
}

// The commit stores and links every song and places its waveform files; a song without them (its
// thumbnail missing, or both) is committed without, and the commit goes on. The work folders go.
TEST_F(ImportAnalysisTest, CommitGoesOnPastMissingWaveformFiles) {
    add_songs(3);
    const char *playback = stores().playback_waveform_dir;
    const char *thumb = stores().thumb_waveform_dir;
    // Whole waveform files, each told apart by its points.
    const auto waveform = [](const std::string &points) {
        odj_waveform_header_t h{};
        h.frame_count = int32_t(points.size());
        h.samples_per_point = 256;
        return std::string(reinterpret_cast<const char *>(&h), sizeof h) + points;
    };
    const auto p = [&](int i) { return waveform("p" + std::to_string(i)); };
    const auto t = [&](int i) { return waveform("t" + std::to_string(i)); };
    write_file(work_file(playback, song(0)->entity_id), p(0));
    write_file(work_file(thumb, song(0)->entity_id), t(0));
    write_file(work_file(playback, song(1)->entity_id), p(1));  // no thumbnail
    write_file(work_file(playback, song(2)->entity_id), p(2));
    write_file(work_file(thumb, song(2)->entity_id), t(2));

    state->phase.store(IMPORT_MODAL_STATE_POST_PROCESSING);
    _db_commit_thread_main(state.get());
    EXPECT_EQ(state->phase.load(), IMPORT_MODAL_STATE_POST_SUCCESS);
    EXPECT_EQ(odj_library_db(), nullptr);

    ASSERT_EQ(odj_library_open_db(), ODJ_HEALTH_STATUS_OKAY);
    const std::string links = std::string("SELECT count(*) FROM Song_Links_") +
                              odj_library_config_get_current_library_id() + " WHERE entity_id = ?";
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const char *id = song(i)->entity_id;
        EXPECT_EQ(count_rows(odj_library_db(), "SELECT count(*) FROM Song_Entity WHERE entity_id = ?", id), 1);
        EXPECT_EQ(count_rows(odj_library_db(), links, id), 1);
        EXPECT_EQ(read_file(final_file(playback, id)), p(i));
        EXPECT_EQ(fs::exists(rooted(final_file(thumb, id))), i != 1);
    }
    EXPECT_EQ(read_file(final_file(thumb, song(2)->entity_id)), t(2));
    EXPECT_FALSE(fs::exists(rooted(std::string(playback) + "/tmp")));
    EXPECT_FALSE(fs::exists(rooted(std::string(thumb) + "/tmp")));
}

// A library that does not open whole takes no songs: the commit ends in POST_ERROR, the library
// closed again. (The damaged file is set aside and a new library made, with empty waveform folders.)
TEST_F(ImportAnalysisTest, CommitIntoADamagedLibraryFails) {
    add_songs(1);
    for (const char *db : {stores().library_db, ODJ_LIBRARY_DB_PATH})
        write_file(db, std::string("SQLite format 3\0", 16) + std::string(5000, '\0'));
    state->phase.store(IMPORT_MODAL_STATE_POST_PROCESSING);
    _db_commit_thread_main(state.get());
    EXPECT_EQ(state->phase.load(), IMPORT_MODAL_STATE_POST_ERROR);
    EXPECT_EQ(odj_library_db(), nullptr);
}

// ---- real workers --------------------------------------------------------------------------------

class ImportAnalysisRealTest : public ImportAnalysisTest {
protected:
    void SetUp() override {
        ImportAnalysisTest::SetUp();
        import_set_thread_runner_for_test(nullptr);
    }
    // A generated file staged as the scan's probe leaves it: its stream facts and length.
    odj_library_song_t *add_file(const std::string &name, double seconds) {
        const std::string path = "/media/internal/music/" + name;
        EXPECT_TRUE(odj_import_test::write_audio_file(rooted(path), seconds)) << path;
        odj_library_song_t *s = add_song(name);
        std::snprintf(s->audio->filepath, sizeof s->audio->filepath, "%s", path.c_str());
        EXPECT_TRUE(odj_import_test::take_stream_facts(rooted(path), s->audio)) << path;
        return s;
    }
    // Frames until the analysis ends (bounded far beyond what two short songs need).
    void run_analysis() {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (state->phase.load() <= IMPORT_MODAL_STATE_ANALYZE_PROCESSING &&
               std::chrono::steady_clock::now() < deadline) {
            frame();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ASSERT_EQ(state->phase.load(), IMPORT_MODAL_STATE_ANALYZE_SUCCESS);
    }
    // What the summary's details said.
    struct details_t {
        int added = -1, updated = -1, errors = -1;
    };
    struct details_screen_t : import_screen_t {
        details_t said;
        void show_details(int added, int updated, int errors) override { said = {added, updated, errors}; }
    };
    // Imports the file `path` through the whole engine, its threads real, stepped as the modal's
    // draw steps it; "Import" is pressed on the summary once `before_import` has run. The engine
    // leaves the library open.
    details_t import_file(const std::string &path, const std::function<void()> &before_import = {}) {
        state = std::make_unique<import_engine_t>();
        std::snprintf(state->path, sizeof state->path, "%s", path.c_str());
        state->type = ODJ_LIBRARY_IMPORT_TYPE_AUDIO_FILE;
        details_screen_t screen;
        for (long step = 0; state->phase.load() != IMPORT_MODAL_STATE_IDLE; ++step) {
            if (step >= 50'000'000L) {
                ADD_FAILURE() << "the import never ended";
                break;
            }
            if (state->phase.load() == IMPORT_MODAL_STATE_POST_OPTIONS) {
                if (before_import) before_import();
                import_engine_commit(state.get());
            }
            import_engine_step(state.get(), &screen);
            std::this_thread::yield();
        }
        return screen.said;
    }
    // The first column of every row the library gives for `sql`.
    static std::vector<std::string> library_texts(const char *sql) {
        std::vector<std::string> out;
        odj_sql_rows::for_each_row(odj_sql_rows::prepare(odj_library_db(), sql).get(), [&](sqlite3_stmt *row) {
            const unsigned char *text = sqlite3_column_text(row, 0);
            out.emplace_back(text ? reinterpret_cast<const char *>(text) : "");
        });
        return out;
    }
    static odj_waveform_header_t header_of(const std::string &rooted_path) {
        odj_waveform_header_t h{};
        const int fd = odj_waveform_open(rooted_path.c_str(), &h);
        EXPECT_GE(fd, 0) << rooted_path;
        if (fd >= 0) close(fd);
        return h;
    }
};

// Two files through real workers: both work files of each song are whole (header and points), the
// song is stored into the staging database; the commit then puts the files in their folders.
TEST_F(ImportAnalysisRealTest, TwoFilesAreAnalysedAndCommitted) {
    add_file("one.wav", 2.0);
    add_file("two.flac", 1.0);
    run_analysis();
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        const char *id = song(i)->entity_id;
        EXPECT_FALSE(song(i)->has_error);
        EXPECT_EQ(staged_rows(id), 1);
        const int64_t samples = int64_t(song(i)->audio->duration_sec * 44100);
        const odj_waveform_header_t p = header_of(rooted(work_file(stores().playback_waveform_dir, id)));
        EXPECT_STREQ(p.song_entity_id, id);
        EXPECT_EQ(p.samples_per_point, 256);
        EXPECT_EQ(p.frame_count, samples / 256);
        const odj_waveform_header_t t = header_of(rooted(work_file(stores().thumb_waveform_dir, id)));
        EXPECT_STREQ(t.song_entity_id, id);
        EXPECT_EQ(t.samples_per_point, samples / 300);
        EXPECT_EQ(t.frame_count, 300);
    }
    add_music_import_analyze_teardown(state.get(), &page);

    state->phase.store(IMPORT_MODAL_STATE_POST_PROCESSING);
    ASSERT_TRUE(import_start_thread(&state->thread, _db_commit_thread_main, state.get()));
    state->thread.join();
    EXPECT_EQ(state->phase.load(), IMPORT_MODAL_STATE_POST_SUCCESS);
    for (int i = 0; i < 2; ++i) {
        const char *id = song(i)->entity_id;
        EXPECT_EQ(header_of(rooted(final_file(stores().playback_waveform_dir, id))).samples_per_point, 256);
        EXPECT_EQ(header_of(rooted(final_file(stores().thumb_waveform_dir, id))).frame_count, 300);
    }
}

// The card that holds the waveform folders is full while a file is analysed, and has room again by
// "Import": the song's new waveform files are not whole, so it counts as an error on the summary
// and is not committed. A new song stays out of the library; a song imported again keeps its rows
// and its waveform files as they were.
TEST_F(ImportAnalysisRealTest, ASongWhoseWaveformsAreNotWholeIsAnErrorAndNotCommitted) {
    const std::string dirs[] = {stores().playback_waveform_dir, stores().thumb_waveform_dir};
    for (const std::string &dir : dirs)
        if (const std::string refused = mount_small_disk(dir, 1 << 20); !refused.empty()) GTEST_SKIP() << refused;
    const auto fill = [&] {
        for (const std::string &dir : dirs) ASSERT_TRUE(fill_small_disk(dir)) << dir;
    };
    const auto free_room = [&] {
        for (const std::string &dir : dirs) free_small_disk(dir);
    };
    const std::string path = "/media/internal/music/again.wav";

    // A new song.
    ASSERT_TRUE(odj_import_test::write_audio_file(rooted(path), 2.0, 44100, {{"title", "Old"}}));
    fill();
    const details_t refused = import_file(path, free_room);
    EXPECT_EQ(refused.added, 1);
    EXPECT_EQ(refused.errors, 1);
    EXPECT_TRUE(library_texts("SELECT entity_id FROM Song_Entity").empty());

    // Imported whole, then again from a longer file while the card is full.
    ASSERT_EQ(import_file(path).errors, 0);
    const std::vector<std::string> ids = library_texts("SELECT entity_id FROM Song_Entity");
    ASSERT_EQ(ids.size(), 1u);
    std::vector<std::string> files;
    for (const std::string &dir : dirs) files.push_back(read_file(final_file(dir.c_str(), ids[0].c_str())));
    EXPECT_EQ(header_of(rooted(final_file(dirs[0].c_str(), ids[0].c_str()))).frame_count, 2 * 44100 / 256);
    EXPECT_EQ(header_of(rooted(final_file(dirs[1].c_str(), ids[0].c_str()))).frame_count, 300);
    ASSERT_TRUE(odj_import_test::write_audio_file(rooted(path), 4.0, 44100, {{"title", "New"}}));
    fill();
    const details_t again = import_file(path, free_room);
    EXPECT_EQ(again.updated, 1);
    EXPECT_EQ(again.errors, 1);
    EXPECT_EQ(library_texts("SELECT entity_id FROM Song_Entity"), ids);
    EXPECT_EQ(library_texts("SELECT title FROM Catalog_Data_Entity"), std::vector<std::string>{"Old"});
    for (size_t i = 0; i < std::size(dirs); ++i)
        EXPECT_EQ(read_file(final_file(dirs[i].c_str(), ids[0].c_str())), files[i]) << dirs[i];
}

}  // namespace

// The importer's record and phase machine with its real threads: the phases each kind of import goes
// through, a cancel in each phase, the finish (the root menu rebuilt, the modal and the add-music
// menu gone), fresh defaults for the next import, and the way back out during a scan followed by a
// new import. Frames run in lockstep with the import's threads: before each frame the test waits
// for the threads of the current step to end.
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "dj_library_fixture.h"
#include "import/dj_add_music_import.h"
#include "import/dj_add_music_menu.h"
#include "library/dj_root_menu.h"
#include "oxeldj/library/odj_library_playlist.h"
#include "oxeldj/platform/odj_platform.h"
#include "oxeldj/system/odj_joinable_thread.h"
#include "oxeldj/ui/menu/odj_menu_header_view.h"
#include "signal/import_audio_fixture.h"

namespace fs = std::filesystem;

namespace {

class AddMusicImportTest : public DjLibraryTest {
protected:
    void TearDown() override {
        add_music_release_import();
        odj_joinable_thread_fail_starts_for_test(0);
        DjLibraryTest::TearDown();
    }

    // `count` one-second songs "<name> <i>.wav" in the system folder `dir`.
    void write_songs(const std::string &dir, const std::string &name, int count) {
        for (int i = 0; i < count; ++i) {
            const std::string title = name + " " + std::to_string(i);
            ASSERT_TRUE(odj_import_test::write_audio_file(odj_path(dir + "/" + title + ".wav"), 1.0, 44100,
                                                          {{"title", title}, {"artist", name}}));
        }
    }
    // A collection naming `tracks` songs of `dir` (written by write_songs), with one playlist of all.
    void write_collection(const std::string &xml, const std::string &dir, const std::string &name, int tracks) {
        std::ofstream out(odj_path(xml));
        out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<DJ_PLAYLISTS Version=\"1.0.0\">\n"
               "<PRODUCT Name=\"x\"/>\n<COLLECTION Entries=\""
            << tracks << "\">\n";
        for (int i = 0; i < tracks; ++i) {
            out << "<TRACK TrackID=\"" << i + 1 << "\" Name=\"" << name << " x" << i << "\" Artist=\"" << name
                << "\" AverageBpm=\"120.00\" SampleRate=\"44100\" Location=\"file://localhost" << dir << "/" << name
                << "%20" << i << ".wav\"/>\n";
        }
        out << "</COLLECTION>\n<PLAYLISTS><NODE Type=\"0\" Name=\"ROOT\" Count=\"1\">"
               "<NODE Name=\"All\" Type=\"1\" Entries=\""
            << tracks << "\">";
        for (int i = 0; i < tracks; ++i) out << "<TRACK Key=\"" << i + 1 << "\"/>";
        out << "</NODE></NODE></PLAYLISTS>\n</DJ_PLAYLISTS>\n";
    }

    // The root menu, the add-music menu on it, and the import's modal on top, as the performer
    // gets there.
    add_music_import_t *open_import(odj_library_import_type_t type, const std::string &path,
                                    const char *scan_root = nullptr) {
        root = new_root_menu();
        push_menu(root);
        push_menu(new_add_music_menu());
        odj_view_t *modal = new_add_music_import(type, path.c_str(), scan_root);
        if (!modal) return nullptr;
        odj_push_subview(state->menu_stack, modal, true);
        return add_music_current_import();
    }

    // One frame, once every thread the import has running has ended. The helper thread starts
    // the workers: it is waited for first, until it has dealt with all it was handed.
    void step(add_music_import_t *import) {
        import->scan_thread.join();
        import->list_thread.join();
        const unsigned handed = import->helper_wake.load(std::memory_order_acquire);
        while (import->helper_thread.running() && import->helper_idle_at.load(std::memory_order_acquire) != handed)
            std::this_thread::yield();
        for (add_music_worker_t &worker : import->workers) worker.thread.join();
        ui_frames(1);
    }
    // Steps until the phase machine stops (or the import reaches `until`), recording each phase seen.
    std::vector<int> run(add_music_import_t *import, int until = -1) {
        std::vector<int> seen{import->phase.load()};
        for (int frames = 0; frames < 20000 && import->active && import->phase != until; ++frames) {
            step(import);
            if (seen.back() != import->phase) seen.push_back(import->phase);
        }
        return seen;
    }
    // "Begin Import" of the screen shown.
    static void begin(add_music_import_t *import) {
        if (import->phase == ADD_MUSIC_PHASE_SINGLE_OPTIONS) {
            add_music_start_single_file_analyze_ui(import);
        } else {
            add_music_start_batch_analyze_ui(import);
        }
    }
    int songs_in_library() { return odj_library_count_songs_in_db(db()); }
    bool has_playlist(const char *title) {
        char table[256] = {};
        return odj_library_playlist_title_exists_in_db(title, table, db());
    }
    void press_back(add_music_import_t *import) {
        odj_menu_header_state(import->header_view)->handle_back(import->menu_view);
        settle();
    }

    odj_view_t *root = nullptr;
};

TEST_F(AddMusicImportTest, EachKindOfImportGoesThroughItsPhasesAndFinishesOnTheRootMenu) {
    write_songs("/media/internal/music/set", "Folder", 3);
    write_songs("/media/internal/music/crate", "Crate", 2);
    write_collection("/media/internal/crate.xml", "/media/internal/music/crate", "Crate", 2);
    const struct {
        const char *name;
        odj_library_import_type_t type;
        const char *path;
        const char *scan_root;
        std::vector<int> before_begin, after_begin;
        int songs, playlists;
    } cases[] = {
        {"a folder",
         ODJ_LIBRARY_IMPORT_TYPE_AUDIO_DIR,
         "/media/internal/music/set",
         nullptr,
         {ADD_MUSIC_PHASE_DIR_SCAN, ADD_MUSIC_PHASE_BATCH_OPTIONS},
         {ADD_MUSIC_PHASE_BATCH_ANALYSIS, ADD_MUSIC_PHASE_FINISH, ADD_MUSIC_PHASE_FINISHED},
         3,
         0},
        {"a collection",
         ODJ_LIBRARY_IMPORT_TYPE_LIBRARY_FILE,
         "/media/internal/crate.xml",
         "/media/internal/music/crate",
         {ADD_MUSIC_PHASE_LIB_SCAN, ADD_MUSIC_PHASE_BATCH_OPTIONS},
         {ADD_MUSIC_PHASE_BATCH_ANALYSIS, ADD_MUSIC_PHASE_FINISH, ADD_MUSIC_PHASE_FINISHED},
         2,
         1},
        {"one file",
         ODJ_LIBRARY_IMPORT_TYPE_AUDIO_FILE,
         "/media/internal/music/set/Folder 1.wav",
         nullptr,
         {ADD_MUSIC_PHASE_SINGLE_OPTIONS},
         {ADD_MUSIC_PHASE_SINGLE_ANALYSIS, ADD_MUSIC_PHASE_FINISH, ADD_MUSIC_PHASE_FINISHED},
         1,
         0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(odj_sql_exec("DELETE FROM Song_Entity;", db()), ODJ_SQL_OKAY);
        const int playlists_before = has_playlist("All") ? 1 : 0;
        add_music_import_t *import = open_import(c.type, c.path, c.scan_root);
        ASSERT_NE(import, nullptr);
        EXPECT_EQ(run(import), c.before_begin);
        begin(import);
        EXPECT_EQ(run(import), c.after_begin);
        EXPECT_FALSE(import->active);
        EXPECT_EQ(songs_in_library(), c.songs);
        EXPECT_EQ(playlists_before + c.playlists > 0, has_playlist("All"));
        // The modal and the add-music menu are gone; the root menu lists the library's ways in.
        settle();
        EXPECT_EQ(top_menu(), root);
        EXPECT_EQ(rows_of(root).front(), "Playlists");
        odj_remove_subview_of(state->menu_stack, root);
        settle();
    }
}

// A library folder and an unknown path have no import: the modal shows only its header, and its
// back row closes it.
TEST_F(AddMusicImportTest, NothingToImportShowsOnlyTheHeader) {
    for (odj_library_import_type_t type : {ODJ_LIBRARY_IMPORT_TYPE_LIBRARY_DIR, ODJ_LIBRARY_IMPORT_TYPE_UNKNOWN}) {
        SCOPED_TRACE(type);
        add_music_import_t *import = open_import(type, "/media/internal/somewhere");
        ASSERT_NE(import, nullptr);
        settle();
        EXPECT_FALSE(import->active);
        EXPECT_EQ(item_count(import->menu_view), 0);
        odj_view_t *modal = import->modal_view;
        EXPECT_EQ(top_menu(), modal);
        press_back(import);
        EXPECT_NE(top_menu(), modal);
        odj_remove_subview_of(state->menu_stack, root);
        settle();
    }
}

// A cancel in any phase ends the import at once: its threads are stopped, nothing more is stored,
// and the modal closes.
TEST_F(AddMusicImportTest, CancelInEachPhaseEndsTheImport) {
    write_songs("/media/internal/music/set", "Folder", 7);
    write_collection("/media/internal/set.xml", "/media/internal/music/set", "Folder", 7);
    const struct {
        const char *name;
        odj_library_import_type_t type;
        const char *path;
        int cancel_in;  // the phase in which the cancel comes
    } cases[] = {
        {"folder scan", ODJ_LIBRARY_IMPORT_TYPE_AUDIO_DIR, "/media/internal/music/set", ADD_MUSIC_PHASE_DIR_SCAN},
        {"collection scan", ODJ_LIBRARY_IMPORT_TYPE_LIBRARY_FILE, "/media/internal/set.xml", ADD_MUSIC_PHASE_LIB_SCAN},
        {"batch analysis", ODJ_LIBRARY_IMPORT_TYPE_AUDIO_DIR, "/media/internal/music/set",
         ADD_MUSIC_PHASE_BATCH_ANALYSIS},
        {"playlists", ODJ_LIBRARY_IMPORT_TYPE_LIBRARY_FILE, "/media/internal/set.xml", ADD_MUSIC_PHASE_BATCH_ANALYSIS},
        {"single-file analysis", ODJ_LIBRARY_IMPORT_TYPE_AUDIO_FILE, "/media/internal/music/set/Folder 3.wav",
         ADD_MUSIC_PHASE_SINGLE_ANALYSIS},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(odj_sql_exec("DELETE FROM Song_Entity;", db()), ODJ_SQL_OKAY);
        add_music_import_t *import = open_import(c.type, c.path, "/media/internal/music/set");
        ASSERT_NE(import, nullptr);
        if (c.cancel_in >= ADD_MUSIC_PHASE_SINGLE_ANALYSIS) {
            run(import);
            begin(import);
        }
        if (std::string(c.name) == "playlists") {
            while (import->active && import->analysis_step != ADD_MUSIC_STEP_PLAYLISTS) step(import);
            ASSERT_EQ(import->analysis_step, ADD_MUSIC_STEP_PLAYLISTS);
        }
        ASSERT_EQ(import->phase, c.cancel_in);
        const int stored_before = songs_in_library();
        add_music_request_cancel(import);
        ui_frames(3);
        EXPECT_EQ(import->phase, ADD_MUSIC_PHASE_FINISHED);
        EXPECT_FALSE(import->active);
        EXPECT_TRUE(import->cancelled);
        EXPECT_FALSE(import->scan_thread.running());
        for (const add_music_worker_t &worker : import->workers) EXPECT_FALSE(worker.thread.running());
        EXPECT_EQ(songs_in_library(), stored_before);
        if (c.cancel_in != ADD_MUSIC_PHASE_BATCH_ANALYSIS) {
            EXPECT_LT(stored_before, 7);
        }
        settle();
        EXPECT_EQ(top_menu(), root);
        odj_remove_subview_of(state->menu_stack, root);
        settle();
    }
}

// Whatever the last import chose, the next one starts from the defaults: skip existing songs, skip
// existing playlists, skip errors, and cue points merged for a collection only.
TEST_F(AddMusicImportTest, EveryImportStartsFromFreshDefaults) {
    write_songs("/media/internal/music/set", "Folder", 1);
    write_collection("/media/internal/set.xml", "/media/internal/music/set", "Folder", 1);
    const struct {
        odj_library_import_type_t type;
        const char *path;
        int cuepoint_source;
    } cases[] = {
        {ODJ_LIBRARY_IMPORT_TYPE_AUDIO_DIR, "/media/internal/music/set", ADD_MUSIC_SOURCE_LIBRARY},
        {ODJ_LIBRARY_IMPORT_TYPE_LIBRARY_FILE, "/media/internal/set.xml", ADD_MUSIC_SOURCE_MERGE},
        {ODJ_LIBRARY_IMPORT_TYPE_AUDIO_DIR, "/media/internal/music/set", ADD_MUSIC_SOURCE_LIBRARY},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path);
        add_music_import_t *import = open_import(c.type, c.path, "/media/internal/music/set");
        ASSERT_NE(import, nullptr);
        EXPECT_EQ(import->existing_option, ADD_MUSIC_EXISTING_SKIP);
        EXPECT_EQ(import->playlist_option, ADD_MUSIC_PLAYLIST_SKIP_EXISTING);
        EXPECT_EQ(import->skip_errors, 1);
        EXPECT_EQ(import->cuepoint_source, c.cuepoint_source);
        EXPECT_EQ(import->bpm_source, 0);
        EXPECT_EQ(import->key_source, 0);
        EXPECT_EQ(import->song_count, 0);
        run(import);
        // The performer changes everything, then leaves.
        import->existing_option = ADD_MUSIC_EXISTING_OVERWRITE;
        import->playlist_option = ADD_MUSIC_PLAYLIST_CREATE_NEW;
        import->skip_errors = 0;
        import->cuepoint_source = ADD_MUSIC_SOURCE_FILE;
        import->bpm_source = import->key_source = ADD_MUSIC_SOURCE_LIBRARY;
        press_back(import);
        odj_remove_subview_of(state->menu_stack, root);
        settle();
    }
}

// Back while the folder scan runs stops the scan and waits for it before the songs are freed; a new
// import then scans afresh and imports everything. (The thread sanitizer watches this one.)
TEST_F(AddMusicImportTest, BackDuringAScanThenANewImport) {
    write_songs("/media/internal/music/set", "Folder", 12);
    add_music_import_t *first = open_import(ODJ_LIBRARY_IMPORT_TYPE_AUDIO_DIR, "/media/internal/music/set");
    ASSERT_NE(first, nullptr);
    ui_frames(1);
    press_back(first);
    EXPECT_TRUE(first->cancelled);
    EXPECT_FALSE(first->scan_thread.running());
    EXPECT_FALSE(first->scan_thread.thread.joinable());
    EXPECT_EQ(first->song_head, nullptr);  // handed to the teardown

    odj_view_t *modal = new_add_music_import(ODJ_LIBRARY_IMPORT_TYPE_AUDIO_DIR, "/media/internal/music/set", nullptr);
    ASSERT_NE(modal, nullptr);
    odj_push_subview(state->menu_stack, modal, true);
    add_music_import_t *second = add_music_current_import();
    EXPECT_EQ(run(second).back(), ADD_MUSIC_PHASE_BATCH_OPTIONS);
    EXPECT_EQ(second->song_count, 12);
    begin(second);
    EXPECT_EQ(run(second).back(), ADD_MUSIC_PHASE_FINISHED);
    EXPECT_EQ(songs_in_library(), 12);
}

// A scan thread that cannot start leaves an import that shows its options with nothing found.
TEST_F(AddMusicImportTest, AScanThatCannotStartShowsNothingFound) {
    write_songs("/media/internal/music/set", "Folder", 2);
    odj_joinable_thread_fail_starts_for_test(1);
    add_music_import_t *import = open_import(ODJ_LIBRARY_IMPORT_TYPE_AUDIO_DIR, "/media/internal/music/set");
    ASSERT_NE(import, nullptr);
    EXPECT_EQ(run(import).back(), ADD_MUSIC_PHASE_BATCH_OPTIONS);
    EXPECT_EQ(import->song_count, 0);
}

}  // namespace

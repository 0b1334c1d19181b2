// The import's scan and merge, each thread body run on a thread of its own (they make their thread
// real-time, which must not reach the test's), over a library and a staging database below the
// test's root.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "import/lib_import_engine.h"
#include "lib_app.h"
#include "oxeldj/gen2/library/odj_library_db.h"
#include "oxeldj/library/odj_library_cuepoint.h"
#include "oxeldj/library/odj_library_db.h"
#include "oxeldj/library/odj_library_library.h"
#include "oxeldj/library/odj_library_song.h"
#include "oxeldj/platform/odj_platform.h"
#include "oxeldj/platform/odj_platform_pc.h"
#include "oxeldj/system/odj_generation.h"
#include "oxeldj/system/odj_rt_print.h"
#include "oxeldj/system/odj_sql.h"
#include "signal/import_audio_fixture.h"
#include "support/odj_test_root.h"

namespace fs = std::filesystem;

namespace {

// The folder as the program names it; the test's own file operations map such paths below the
// test's root with rooted().
constexpr const char *kMusic = "/media/internal/music";

// The three values the merge can match on; graph_of() turns one into a full song graph for either
// database.
struct Song {
    std::string path, title, artist;
};

// Each test starts with the library closed and a fresh engine in state_. The helpers that read or
// fill a database open and close it themselves, so a test that holds the library open must not
// call them: they would close it under the test.
class ImportScan : public OdjRootTest {
protected:
    void SetUp() override {
        OdjRootTest::SetUp();
        odj_set_sdk_generation(ODJ_SDK_GEN_EARLIER);
        odj_gen2::odj_library_gen2_register();
        lib_app_open_library();  // the library as the program's start-up leaves it
        ASSERT_NE(odj_library_db(), nullptr);
        // SQLite owns the returned name and it goes with the connection, so it is copied into a
        // string while the library is still open.
        library_file_ = sqlite3_db_filename(odj_library_db(), "main");
        // The import runs with the library closed, as the modal leaves it.
        ASSERT_EQ(odj_library_close_db(), ODJ_HEALTH_STATUS_OKAY);
        state_ = std::make_unique<import_engine_t>();
    }
    void TearDown() override {
        // The engine goes first, while the test's root and the chosen generation are still in
        // place.
        state_.reset();
        odj_rt_print_drain();
        // The generation is set by a free function and not held by the fixture, so it is put back
        // by hand.
        odj_set_sdk_generation(ODJ_SDK_GEN_CURRENT);
        OdjRootTest::TearDown();
    }

    // Runs a thread body to its end on a thread of its own.
    int run(import_thread_body_t body, const std::string &path = kMusic,
            odj_library_import_type_t type = ODJ_LIBRARY_IMPORT_TYPE_AUDIO_DIR) {
        // snprintf ends the text within the engine's buffer, so a path given here has to fit it.
        // The overlong paths of the error test are met by the walk instead, from a short starting
        // folder.
        std::snprintf(state_->path, sizeof state_->path, "%s", path.c_str());
        state_->type = type;
        // EXPECT rather than ASSERT, because gtest's ASSERT macros return without a value and fit
        // only void functions. The other helpers that return something do the same.
        EXPECT_TRUE(import_start_thread(&state_->thread, body, state_.get()));
        // The join comes before anything is read: after it the thread's writes are visible, also
        // to plain members such as song_dtos that the tests then inspect without a lock.
        state_->thread.join();
        return state_->phase.load();
    }
    int scan_file(const std::string &path) {
        return run(_audio_file_scan_thread_main, path, ODJ_LIBRARY_IMPORT_TYPE_AUDIO_FILE);
    }

    // One generated song, made once per test and copied under other names.
    void audio(const std::string &path, const odj_import_test::Tags &tags = {{"title", "t"}}) {
        // The scan tests compare with these numbers: 0.3 seconds at 44100 Hz, which is 13230
        // samples.
        ASSERT_TRUE(odj_import_test::write_audio_file(rooted(path, true), 0.3, 44100, tags)) << path;
    }
    // The bytes stay those of the source whatever the new extension says, so the copies differ in
    // name alone. copy_file throws if the target exists, so each target name serves once per test.
    void copy_as(const std::string &from, const std::string &to) {
        fs::create_directories(fs::path(rooted(to)).parent_path());
        fs::copy_file(rooted(from), rooted(to));
    }

    // A whole import of `folder` as the modal runs it: the scan, the merge and the commit (which
    // places no waveforms, none having been made).
    void import_folder(const std::string &folder) {
        // A new engine makes the tallies and songs count this import alone. The same engine then
        // passes through all three bodies, as the merge leaves its songs in it for the commit.
        state_ = std::make_unique<import_engine_t>();
        ASSERT_EQ(run(_audio_dir_scan_thread_main, folder), IMPORT_MODAL_STATE_DB_INIT_PROCESSING_DONE);
        // run() writes its default path and type into the engine again, so from here on state_ no
        // longer names `folder`.
        ASSERT_EQ(run(_library_merge_thread_main), IMPORT_MODAL_STATE_DB_INIT_SUCCESS);
        ASSERT_EQ(run(_db_commit_thread_main), IMPORT_MODAL_STATE_POST_SUCCESS);
    }
    // Reads the library back from its file, so a test sees what the commit stored and not what the
    // engine still holds. The graphs are used after the close.
    std::vector<odj_library_song_graph_ptr> library_songs() {
        EXPECT_EQ(odj_library_open_db(), ODJ_HEALTH_STATUS_OKAY);
        auto songs = odj_library_fetch_all_file_import_song_graphs(odj_library_db());
        EXPECT_EQ(odj_library_close_db(), ODJ_HEALTH_STATUS_OKAY);
        return songs;
    }

    // Opens the staging database that the last scan or stage() left, where stage() makes a new
    // one.
    std::vector<odj_library_song_graph_ptr> staged() {
        EXPECT_EQ(odj_library_open_import_db(), ODJ_HEALTH_STATUS_OKAY);
        auto songs = odj_library_fetch_all_file_import_song_graphs(odj_library_import_db());
        EXPECT_EQ(odj_library_close_import_db(), ODJ_HEALTH_STATUS_OKAY);
        return songs;
    }
    // The paths come in the order the database returns them, so a caller sorts them before
    // comparing.
    std::vector<std::string> staged_paths() {
        std::vector<std::string> paths;
        for (const auto &song : staged()) paths.push_back(song->audio->filepath);
        return paths;
    }

    // Stores songs as graphs into the staging database or the library (linked to its library).
    static odj_library_song_graph_ptr graph_of(const Song &s) {
        odj_library_song_graph_ptr song(odj_library_create_file_import_song_graph(s.path.c_str()));
        std::snprintf(song->catalog->title, sizeof song->catalog->title, "%s", s.title.c_str());
        std::snprintf(song->catalog->artist, sizeof song->catalog->artist, "%s", s.artist.c_str());
        return song;
    }
    // The merge cases stage one after another and each expects just its own songs back, hence a
    // new staging database and not an opened one.
    void stage(const std::vector<Song> &songs) {
        ASSERT_EQ(odj_library_new_import_db(), ODJ_HEALTH_STATUS_OKAY);
        // The temporary graph lives to the end of the full expression, so the raw pointer taken
        // from it holds for the whole store call.
        for (const Song &s : songs)
            EXPECT_EQ(odj_library_store_song_graph(graph_of(s).get(), odj_library_import_db()), ODJ_ERROR_OKAY);
        ASSERT_EQ(odj_library_close_import_db(), ODJ_HEALTH_STATUS_OKAY);
    }
    // Returns the entity ids in the order of `songs`, so that position i in a merge case's library
    // is also position i in the ids.
    std::vector<std::string> add_to_library(const std::vector<Song> &songs) {
        EXPECT_EQ(odj_library_open_db(), ODJ_HEALTH_STATUS_OKAY);
        std::vector<std::string> ids;
        std::unique_ptr<odj_library_t, void (*)(odj_library_t *)> library(odj_library_get_current(),
                                                                          odj_library_free_library_dto);
        for (const Song &s : songs) {
            auto song = graph_of(s);
            EXPECT_EQ(odj_library_store_song_graph(song.get(), odj_library_db()), ODJ_ERROR_OKAY);
            if (library) {
                EXPECT_EQ(odj_library_add_song_link(library->entity_id, song.get(), odj_library_db()),
                          ODJ_HEALTH_STATUS_OKAY);
            }
            // Copied into a string, since the graph is freed at the end of this round.
            ids.push_back(song->entity_id);
        }
        EXPECT_EQ(odj_library_close_db(), ODJ_HEALTH_STATUS_OKAY);
        return ids;
    }

    // Where the library's database lies, for the test that overwrites the file.
    std::string library_file_;
    // Shared by the test and the thread it runs; the fixture owns it, and a test replaces it to
    // start an import from zero.
    std::unique_ptr<import_engine_t> state_;
};

// ---- Scan ----------------------------------------------------------------------------------------

// The patterns are exact texts: ".Mp3" is none of them; a name holding two is still one song;
// hidden files are skipped and sub-folders walked. The thread turns real-time without a shell.
TEST_F(ImportScan, FolderScanStoresEachMatchingFileOnce) {
    const std::string dir = std::string(kMusic) + "/set/";
    audio(dir + "a.mp3");
    // Seven files with the first one, all with the same audio content. Four count; c.Mp3,
    // .hidden.mp3 and notes.txt are left out for their names, though they would decode.
    for (const char *name : {"b.MP3", "c.Mp3", "d.mp3.wav", ".hidden.mp3", "deep/e.flac", "notes.txt"})
        copy_as(dir + "a.mp3", dir + name);

    // The trailing slash is cut off, so the folder goes in as ".../set" and the stored paths must
    // still come out with a single slash before the name.
    EXPECT_EQ(run(_audio_dir_scan_thread_main, dir.substr(0, dir.size() - 1)),
              IMPORT_MODAL_STATE_DB_INIT_PROCESSING_DONE);
    std::vector<std::string> paths = staged_paths();
    std::sort(paths.begin(), paths.end());
    EXPECT_EQ(paths, (std::vector<std::string>{dir + "a.mp3", dir + "b.MP3", dir + "d.mp3.wav", dir + "deep/e.flac"}));
    EXPECT_EQ(state_->song_tally.load(), 4);
    EXPECT_EQ(state_->error_tally.load(), 0);

    int lifts = 0;
    for (const std::string &line : odj_platform_recorded_commands()) {
        // The comparison gives 1 or 0, so this counts the exact lines that write -1, the value
        // with which Linux puts no limit on real-time run time. One such write is expected for the
        // scan.
        lifts += line == "write /proc/sys/kernel/sched_rt_runtime_us -1";
        // rfind from position 0 can match only at the very start, so 0 would mean a line that
        // begins with "system".
        EXPECT_NE(line.rfind("system", 0), 0u) << line;
    }
    EXPECT_EQ(lifts, 1);
}

// One file's tags and what the scan must store for them; an empty label and a zero year or tempo
// stand for a value the tags do not give.
struct TagCase {
    const char *name;
    const char *file;
    odj_import_test::Tags tags;
    const char *title, *label;
    int year;
    float bpm;
};

// The files of all cases pile up in one folder, but each is scanned alone by its path. Finding one
// staged song each time also shows that a scan does not add to the staging database of the scan
// before.
TEST_F(ImportScan, TagsFillTheCatalogAndTheTempo) {
    const TagCase cases[] = {
        {"untitled: the file name with its extension", "untitled.mp3", {{"artist", "A"}}, "untitled.mp3", "", 0, 0},
        {"a grouping tag over a publisher",
         "both.mp3",
         {{"title", "T"}, {"publisher", "P"}, {"TIT1", "G"}},
         "T",
         "G",
         0,
         0},
        {"a publisher alone", "pub.mp3", {{"title", "T"}, {"publisher", "P"}}, "T", "P", 0, 0},
        {"the original date's year", "dated.mp3", {{"title", "T"}, {"TDOR", "2019-05-01"}}, "T", "", 2019, 0},
        {"a tempo", "fast.mp3", {{"title", "T"}, {"TBPM", "126.5"}}, "T", "", 0, 126.5f},
        {"a tempo that is no number", "abc.mp3", {{"title", "T"}, {"TBPM", "abc"}}, "T", "", 0, 0},
        {"a negative tempo", "neg.mp3", {{"title", "T"}, {"TBPM", "-90"}}, "T", "", 0, 0},
    };
    for (const TagCase &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = std::string(kMusic) + "/" + c.file;
        audio(path, c.tags);
        state_ = std::make_unique<import_engine_t>();
        ASSERT_EQ(scan_file(path), IMPORT_MODAL_STATE_DB_INIT_PROCESSING_DONE);
        auto songs = staged();
        ASSERT_EQ(songs.size(), 1u);
        const odj_library_song_t &song = *songs[0];
        // Holds for the bad tempos too: "abc" and "-90" give a tempo of 0 and leave the song
        // without an error.
        EXPECT_FALSE(song.has_error);
        EXPECT_STREQ(song.catalog->title, c.title);
        EXPECT_STREQ(song.catalog->label, c.label);
        EXPECT_EQ(song.catalog->year, c.year);
        EXPECT_FLOAT_EQ(song.performance->bpm, c.bpm);
        EXPECT_EQ(song.audio->av_sample_rate, 44100);
        // The tolerance is needed because MP3 codes whole frames of 1152 samples: 13230 samples
        // need at least 12 frames, 13824 samples or about 0.313 seconds.
        EXPECT_NEAR(song.audio->duration_sec, 0.3, 0.1);
    }
}

// A container whose stream states no length of its own: the container's length serves.
TEST_F(ImportScan, AStreamWithoutALengthTakesTheContainers) {
    const std::string wav = std::string(kMusic) + "/tone.wav";
    audio(wav);
    const std::string mka = std::string(kMusic) + "/tone.mka";
    // FLAC is lossless, so the tone keeps its 0.3 seconds. The WAV lies in the same folder but is
    // not staged, as the scan below is given the .mka alone.
    ASSERT_TRUE(odj_decode_test::run_ffmpeg({"-i", rooted(wav), "-c:a", "flac", "-f", "matroska", rooted(mka)}));
    ASSERT_EQ(scan_file(mka), IMPORT_MODAL_STATE_DB_INIT_PROCESSING_DONE);
    auto songs = staged();
    ASSERT_EQ(songs.size(), 1u);
    EXPECT_NEAR(songs[0]->audio->duration_sec, 0.3, 0.1);
}

// An unreadable file and a path longer than the audio record holds are stored, flagged and counted
// once each; the long path is never cut down to another file's name.
TEST_F(ImportScan, UnreadableFilesAndOverlongPathsCountOnceAsErrors) {
    // Starts at 26 characters and grows by 201 a round: after five rounds 1031, after six 1232,
    // where the loop ends. Each folder name has 200 characters, below the usual limit of 255 for
    // one name, so the file can be made although its whole path is too long for the record.
    std::string deep = std::string(kMusic) + "/deep";
    while (deep.size() < 1100) deep += "/" + std::string(200, 'd');
    audio(deep + "/long.wav");
    const std::string broken = std::string(kMusic) + "/broken.mp3";
    write_file(broken, "not audio at all");

    EXPECT_EQ(run(_audio_dir_scan_thread_main), IMPORT_MODAL_STATE_DB_INIT_PROCESSING_DONE);
    // A song with an error counts in both tallies, so two bad files give 2 and 2.
    EXPECT_EQ(state_->song_tally.load(), 2);
    EXPECT_EQ(state_->error_tally.load(), 2);
    auto songs = staged();
    ASSERT_EQ(songs.size(), 2u);
    std::vector<std::string> paths;
    for (const auto &song : songs) {
        paths.push_back(song->audio->filepath);
        // The file name stands in as title for a file that was read but has no title tag; a file
        // with an error gets none.
        EXPECT_STREQ(song->catalog->title, "");
    }
    std::sort(paths.begin(), paths.end());
    // The empty path is the overlong file's, and sorts first.
    EXPECT_EQ(paths, (std::vector<std::string>{"", broken}));
}

// A staging database that cannot be made ends the scan in the error phase, with nothing counted;
// the merge that might follow finds no songs either.
TEST_F(ImportScan, AStagingDatabaseNotMadeEndsInTheErrorPhase) {
    audio(std::string(kMusic) + "/a.wav");
    // Made once just to learn where the staging database lies; the name is copied into a path
    // before the close.
    ASSERT_EQ(odj_library_new_import_db(), ODJ_HEALTH_STATUS_OKAY);
    const fs::path staging = sqlite3_db_filename(odj_library_import_db(), "main");
    ASSERT_EQ(odj_library_close_import_db(), ODJ_HEALTH_STATUS_OKAY);
    // A file where the databases' folder should be.
    fs::remove_all(staging.parent_path());
    // The temporary stream creates a plain file under the folder's name and closes it at the end
    // of the statement, so no database can be made below that path.
    std::ofstream(staging.parent_path()) << "in the way";

    EXPECT_EQ(run(_audio_dir_scan_thread_main), IMPORT_MODAL_STATE_DB_INIT_ERROR);
    EXPECT_EQ(state_->song_tally.load(), 0);
    // The same engine is used again without a reset, so each body has to set the error phase and
    // the merge has to leave the song list empty by itself.
    EXPECT_EQ(run(_audio_file_scan_thread_main, std::string(kMusic) + "/a.wav"), IMPORT_MODAL_STATE_DB_INIT_ERROR);
    EXPECT_EQ(run(_library_merge_thread_main), IMPORT_MODAL_STATE_DB_INIT_ERROR);
    EXPECT_TRUE(state_->song_dtos.empty());
    EXPECT_EQ(state_->dto_count, 0);
}

// ---- Merge ---------------------------------------------------------------------------------------

// Songs are read back in the database's order, not the order stored: a case names its songs by path.
constexpr int kNone = -1, kAnyOne = -2, kMaybe = -3;
// `matches` runs parallel to `staging` and holds positions in `library`; the special values are
// negative so that they cannot be taken for a position.
struct MergeCase {
    const char *name;
    std::vector<Song> library, staging;
    // Per staging song: the library song it updates, none, any one of them, or perhaps one.
    std::vector<int> matches;
    int tally;
};

TEST_F(ImportScan, MergeMatchesByPathThenByTitleAndArtist) {
    // In the path-over-title case /m/2.mp3 fits the library song by title and artist and /m/1.mp3
    // by path. The path must win whichever is read first, so path matches have to be settled for
    // all songs before any title is tried. In the case with two kMaybe, either song may match, but
    // the tally of 1 allows just one.
    const MergeCase cases[] = {
        {"the same path under another title", {{"/m/a.mp3", "Old", "X"}}, {{"/m/a.mp3", "New", "Y"}}, {0}, 1},
        {"two library songs of one title: one match only",
         {{"/m/1.mp3", "Song", "X"}, {"/m/2.mp3", "Song", "X"}},
         {{"/m/3.mp3", "Song", "X"}},
         {kAnyOne},
         1},
        {"the same title by another artist", {{"/m/1.mp3", "Song", "X"}}, {{"/m/2.mp3", "Song", "Y"}}, {kNone}, 0},
        {"a library song takes one staging song",
         {{"/m/1.mp3", "Song", "X"}},
         {{"/m/2.mp3", "Song", "X"}, {"/m/3.mp3", "Song", "X"}},
         {kMaybe, kMaybe},
         1},
        {"a path match wins over an earlier title match",
         {{"/m/1.mp3", "Song", "X"}},
         {{"/m/2.mp3", "Song", "X"}, {"/m/1.mp3", "Renamed", "X"}},
         {kNone, 0},
         1},
        {"no title matches no title", {{"/m/1.mp3", "", ""}}, {{"/m/2.mp3", "", ""}}, {kNone}, 0},
        {"titles differ in case", {{"/m/1.mp3", "Song", "X"}}, {{"/m/2.mp3", "song", "X"}}, {kNone}, 0},
        {"a file's name as title matches no other file of that name",
         {{"/m/cd1/01.wav", "01.wav", ""}},
         {{"/m/cd2/01.wav", "01.wav", ""}},
         {kNone},
         0},
        {"a title of its own matches no library song named by its file",
         {{"/m/cd1/01.wav", "01.wav", ""}},
         {{"/m/tagged.mp3", "01.wav", ""}},
         {kNone},
         0},
        {"a file's name as title still matches its own file",
         {{"/m/cd1/01.wav", "01.wav", ""}},
         {{"/m/cd1/01.wav", "01.wav", ""}},
         {0},
         1},
    };
    for (const MergeCase &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(odj_library_open_db(), ODJ_HEALTH_STATUS_OKAY);
        // Without this the songs of the case before would stay in the library and could match this
        // one's.
        odj_library_reset_db();
        ASSERT_EQ(odj_library_close_db(), ODJ_HEALTH_STATUS_OKAY);
        const std::vector<std::string> library_ids = add_to_library(c.library);
        stage(c.staging);
        state_ = std::make_unique<import_engine_t>();

        ASSERT_EQ(run(_library_merge_thread_main), IMPORT_MODAL_STATE_DB_INIT_SUCCESS);
        // Matched or not, every staged song stays in the list for the commit, and the separate
        // count must agree with the list's size.
        ASSERT_EQ(state_->dto_count, int(c.staging.size()));
        ASSERT_EQ(state_->song_dtos.size(), c.staging.size());
        int matched = 0;
        std::set<std::string> updated;
        for (size_t j = 0; j < c.staging.size(); ++j) {
            SCOPED_TRACE(c.staging[j].path);
            const auto found = std::find_if(state_->song_dtos.begin(), state_->song_dtos.end(), [&](const auto &song) {
                return song->audio->filepath == c.staging[j].path;
            });
            ASSERT_NE(found, state_->song_dtos.end());
            const odj_library_song_t &song = **found;
            // A matched song has taken over the library song's entity id; a new one has an id that
            // the library does not know.
            const bool known = std::find(library_ids.begin(), library_ids.end(), song.entity_id) != library_ids.end();
            if (c.matches[j] == kNone) {
                EXPECT_FALSE(known);
                continue;
            }
            // An unmatched kMaybe is no failure here; the tally after the loop tells whether the
            // right number matched.
            if (c.matches[j] == kMaybe && !known) continue;
            ++matched;
            EXPECT_TRUE(known);
            // kAnyOne skips this check: that the id is one of the library's is enough.
            if (c.matches[j] >= 0) {
                EXPECT_EQ(song.entity_id, library_ids[size_t(c.matches[j])]);
            }
            // insert() reports false for an id already seen, which would mean two staged songs
            // overwriting one library song.
            EXPECT_TRUE(updated.insert(song.entity_id).second) << "a library song updated twice";
            // As the song's id changes with a match, the records that refer to it must follow, and
            // the song must point at the audio record it now carries.
            EXPECT_STREQ(song.audio->song_entity_id, song.entity_id);
            EXPECT_STREQ(song.current_audio_entity_id, song.audio->entity_id);
            EXPECT_STREQ(song.catalog->song_entity_id, song.entity_id);
        }
        // The case's tally is checked twice: against the matches seen through the ids, and against
        // the engine's own counter.
        EXPECT_EQ(matched, c.tally);
        EXPECT_EQ(state_->merge_tally.load(), c.tally);
    }
}

// A file without tags is its own song: two folders' untagged "01.wav" are two songs, the first
// keeping its file and the tempo it was given since; the same file imported again still updates it.
TEST_F(ImportScan, AnUntaggedFileIsItsOwnSong) {
    const std::string cd1 = std::string(kMusic) + "/CD 1/01.wav", cd2 = std::string(kMusic) + "/CD 2/01.wav";
    audio(cd1, {});
    // The same bytes under the same file name, so nothing but the folder tells the two songs
    // apart.
    copy_as(cd1, cd2);
    import_folder(fs::path(cd1).parent_path());
    std::string first_id;
    {
        auto songs = library_songs();
        ASSERT_EQ(songs.size(), 1u);
        odj_library_song_t *first = songs[0].get();
        ASSERT_STREQ(first->catalog->title, "01.wav");
        // Copied, because the songs are freed at the end of this block while the id is needed to
        // the end of the test.
        first_id = first->entity_id;
        // A tempo given in the song editor.
        first->performance->bpm = 128.0f;
        first->performance->has_beat_grid = true;
        ASSERT_EQ(odj_library_open_db(), ODJ_HEALTH_STATUS_OKAY);
        // Stored under its existing id, which stands for an edit made between two imports.
        ASSERT_EQ(odj_library_store_song_graph(first, odj_library_db()), ODJ_ERROR_OKAY);
        ASSERT_EQ(odj_library_close_db(), ODJ_HEALTH_STATUS_OKAY);
    }
    // Checks the whole library after an import: the number of songs, both paths, and that the song
    // with the first id still has its own file, tempo and grid.
    const auto expect_first_kept = [&](size_t songs_in_library) {
        auto songs = library_songs();
        ASSERT_EQ(songs.size(), songs_in_library);
        std::set<std::string> paths;
        for (const auto &song : songs) {
            paths.insert(song->audio->filepath);
            if (song->entity_id != first_id) continue;
            EXPECT_EQ(song->audio->filepath, cd1);
            EXPECT_FLOAT_EQ(song->performance->bpm, 128.0f);
            EXPECT_TRUE(song->performance->has_beat_grid);
        }
        EXPECT_EQ(paths, (std::set<std::string>{cd1, cd2}));
    };

    // Both songs have the title "01.wav" and no artist. Were that taken as a title match, this
    // import would update the first song and its path would become that of CD 2.
    import_folder(fs::path(cd2).parent_path());
    EXPECT_EQ(state_->song_tally.load(), 1);
    EXPECT_EQ(state_->merge_tally.load(), 0) << "a new song, no update";
    expect_first_kept(2);

    // Now the path matches, so the tally is 1. The file itself still has no tempo tag, so the 128
    // must come from the library's song.
    import_folder(fs::path(cd1).parent_path());
    EXPECT_EQ(state_->merge_tally.load(), 1);
    ASSERT_EQ(state_->song_dtos.size(), 1u);
    EXPECT_EQ(state_->song_dtos[0]->entity_id, first_id);
    expect_first_kept(2);
}

// A rescanned song updates the library's song: its beat grid, cue points and curation survive the
// commit's store, and it stays one song with one link.
TEST_F(ImportScan, ARescanKeepsTheGridAndTheCuePoints) {
    const Song known{std::string(kMusic) + "/a.mp3", "Song", "X"};
    ASSERT_EQ(odj_library_open_db(), ODJ_HEALTH_STATUS_OKAY);
    // Held for the whole test: its id serves the second link after the merge and its table name
    // the count at the end.
    std::unique_ptr<odj_library_t, void (*)(odj_library_t *)> library(odj_library_get_current(),
                                                                      odj_library_free_library_dto);
    ASSERT_NE(library, nullptr);
    auto song = graph_of(known);
    song->performance->bpm = 128.0f;
    song->performance->has_beat_grid = true;
    song->performance->beat_grid_start_sample = 1234;
    ASSERT_EQ(odj_library_store_song_graph(song.get(), odj_library_db()), ODJ_ERROR_OKAY);
    ASSERT_EQ(odj_library_add_song_link(library->entity_id, song.get(), odj_library_db()), ODJ_HEALTH_STATUS_OKAY);
    for (int n = 0; n < 2; ++n) {
        std::unique_ptr<odj_library_cuepoint_t, void (*)(odj_library_cuepoint_t *)> cue(
            odj_library_create_cuepoint_dto(), odj_library_free_cuepoint_dto);
        // A cue point refers to the performance record and not to the song, so the cue points
        // survive a rescan only if the merge keeps the performance's id.
        std::snprintf(cue->performance_entity_id, sizeof cue->performance_entity_id, "%s",
                      song->performance->entity_id);
        cue->num = n;
        // The two cue points lie at samples 44100 and 88200.
        cue->sample = 44100 * (n + 1);
        ASSERT_EQ(odj_library_store_cuepoint(cue.get(), odj_library_db()), ODJ_HEALTH_STATUS_OKAY);
    }
    const std::string perf_id = song->performance->entity_id, curation_id = song->curation->entity_id;
    ASSERT_EQ(odj_library_close_db(), ODJ_HEALTH_STATUS_OKAY);

    // The path matches and the title does not. The staged song has no grid or cue points, so
    // whatever is found later came from the library.
    stage({{known.path, "Song (edit)", "X"}});
    ASSERT_EQ(run(_library_merge_thread_main), IMPORT_MODAL_STATE_DB_INIT_SUCCESS);
    ASSERT_EQ(state_->song_dtos.size(), 1u);
    odj_library_song_t *update = state_->song_dtos[0].get();
    EXPECT_EQ(update->performance->entity_id, perf_id);
    EXPECT_EQ(update->curation->entity_id, curation_id);
    EXPECT_TRUE(update->performance->has_beat_grid);

    // What the commit does with it.
    ASSERT_EQ(odj_library_open_db(), ODJ_HEALTH_STATUS_OKAY);
    ASSERT_EQ(odj_library_store_song_graph(update, odj_library_db()), ODJ_ERROR_OKAY);
    // The song was linked once already before the rescan; linking it again must not add a second
    // row, which the count below checks.
    ASSERT_EQ(odj_library_add_song_link(library->entity_id, update, odj_library_db()), ODJ_HEALTH_STATUS_OKAY);
    EXPECT_EQ(odj_library_count_songs_in_db(odj_library_db()), 1);
    // Read back from the database, so the checks below see what was stored and not the values in
    // `update`.
    odj_library_song_graph_ptr stored(odj_library_fetch_file_import_song_graph(update->entity_id, odj_library_db()));
    ASSERT_NE(stored, nullptr);
    EXPECT_STREQ(stored->catalog->title, "Song (edit)");
    EXPECT_FLOAT_EQ(stored->performance->bpm, 128.0f);
    EXPECT_TRUE(stored->performance->has_beat_grid);
    EXPECT_EQ(stored->performance->beat_grid_start_sample, 1234);
    EXPECT_EQ(odj_library_query_count_cuepoints_for_song(stored.get(), odj_library_db()), 2);
    // SQLite cannot bind a table name as a parameter, so it is put into the text, in double quotes
    // as an identifier.
    const std::string links = std::string("SELECT count(*) FROM \"") + library->song_links_table + "\"";
    sqlite3_stmt *count = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(odj_library_db(), links.c_str(), -1, &count, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_step(count), SQLITE_ROW);
    EXPECT_EQ(sqlite3_column_int(count, 0), 1);
    // The statement is finalized before the close, since SQLite does not fully close a connection
    // that still has open statements.
    sqlite3_finalize(count);
    ASSERT_EQ(odj_library_close_db(), ODJ_HEALTH_STATUS_OKAY);
}

// A library that cannot be opened ends the merge with no songs: nothing unmerged reaches the
// commit, where it would make duplicates.
TEST_F(ImportScan, AMergeFailureLeavesNoSongs) {
    add_to_library({{"/m/1.mp3", "Song", "X"}});
    // One staged song would match and the other would be new; after the failure neither may be
    // left in the list.
    stage({{"/m/1.mp3", "Song", "X"}, {"/m/2.mp3", "Other", "X"}});
    // This comes after add_to_library(), which has closed the library by then. The text lacks
    // SQLite's file header, so the file is not accepted as a database.
    std::ofstream(library_file_, std::ios::trunc) << "no database at all";

    EXPECT_EQ(run(_library_merge_thread_main), IMPORT_MODAL_STATE_DB_INIT_ERROR);
    EXPECT_TRUE(state_->song_dtos.empty());
    EXPECT_EQ(state_->dto_count, 0);
    EXPECT_EQ(state_->merge_tally.load(), 0);
}

}  // namespace

// The importer's analysis: songs handed to five workers, stored one at a time off the UI thread with
// their waveform files and cue points, then the collection's playlists; and the single-file import.
// The per-frame step is driven in a loop as the modal's draw drives it.
#include <sqlite3.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "dj_library_fixture.h"
#include "import/dj_add_music_import.h"
#include "import/dj_import_probe.h"
#include "import/dj_import_rb_xml.h"
#include "oxeldj/library/odj_library_cuepoint.h"
#include "oxeldj/library/odj_library_menu_query.h"
#include "oxeldj/library/odj_library_playlist.h"
#include "oxeldj/signal/pipeline/node/analysis/waveform/odj_waveform_file.h"
#include "oxeldj/system/odj_joinable_thread.h"
#include "oxeldj/ui/menu/odj_dialog_view.h"
#include "oxeldj/ui/toolkit/odj_progress_bar_view.h"
#include "oxeldj/ui/toolkit/odj_ticker_view.h"
#include "oxeldj/ui/toolkit/odj_view_stack.h"
#include "signal/import_audio_fixture.h"

namespace {

namespace fs = std::filesystem;
using odj_import_test::Tags;

class ImportAnalysisTest : public DjLibraryTest {
protected:
    void SetUp() override {
        DjLibraryTest::SetUp();
        import.reset(new add_music_import_t{});
        const odj_rect_t frame{0, 0, 128, 64};
        menu.reset(odj_new_menu_view(ODJ_VERTICAL, &frame));
        import->menu_view = menu.get();
        import->existing_option = ADD_MUSIC_EXISTING_SKIP;
        import->playlist_option = ADD_MUSIC_PLAYLIST_SKIP_EXISTING;
    }
    void TearDown() override {
        release_import();
        menu.reset();
        odj_view_free_deleted();
        DjLibraryTest::TearDown();
    }

    // Stops the import and frees what it still holds.
    void release_import() { import.reset(); }
    // A fresh import record on the same menu.
    void new_import() {
        release_import();
        import.reset(new add_music_import_t{});
        import->menu_view = menu.get();
    }

    // A song as a scan leaves it: the file written, its graph probed, and a match with a song of the
    // library noted.
    odj_library_song_t *scanned(const std::string &path, double seconds = 1.0, const Tags &tags = {}) {
        EXPECT_TRUE(odj_import_test::write_audio_file(rooted(path), seconds, 44100, tags)) << path;
        odj_library_song_t *song = odj_library_create_file_import_song_graph(path.c_str());
        add_music_probe_file(song, path.c_str(), nullptr, true);
        odj_library_song_import_context_t &ctx = song->import_context;
        ctx.can_merge = odj_library_query_import_song_match(song, ctx.merge_source, db());
        return song;
    }
    // Scanned songs go to the list's head: the first given ends up last.
    void add_to_list(odj_library_song_t *song) {
        add_music_push_song(import.get(), song);
        import->song_count++;
        import->import_count++;
    }
    static void add_cuepoint(odj_library_song_t *song, int64_t sample) {
        odj_library_performance_t *p = song->performance;
        auto **cues = static_cast<odj_library_cuepoint_t **>(
            std::realloc(p->cuepoints, sizeof(odj_library_cuepoint_t *) * size_t(p->cuepoint_count + 1)));
        ASSERT_NE(cues, nullptr);
        p->cuepoints = cues;
        odj_library_cuepoint_t *cue = odj_library_create_cuepoint_dto();
        cue->sample = sample;
        cue->num = p->cuepoint_count;
        cues[p->cuepoint_count++] = cue;
    }

    // Frames of the batch analysis until the phase machine is asked to finish (or a frame limit far
    // beyond any import here: a hang fails instead of blocking). `each` sees every frame.
    void run_batch(const std::function<void()> &each = {}) {
        add_music_start_batch_analyze_ui(import.get());
        run_frames(ADD_MUSIC_PHASE_BATCH_ANALYSIS, add_music_update_batch_analyze_ui, each);
    }
    void run_frames(int phase, void (*update)(add_music_import_t *), const std::function<void()> &each = {}) {
        for (long frame = 0; import->phase == phase; ++frame) {
            ASSERT_LT(frame, 50'000'000L) << "the import never finished";
            update(import.get());
            if (each) each();
            std::this_thread::yield();
        }
        EXPECT_EQ(import->phase, ADD_MUSIC_PHASE_FINISH);
    }
    // Waits for the song list thread to hand the list over.
    void wait_for_list() {
        import->list_thread.join();
        ASSERT_EQ(import->analysis_step.load(), ADD_MUSIC_STEP_SONGS);
    }
    // Waits, without a frame, until every worker has let go of its song.
    void wait_for_workers() {
        for (const add_music_worker_t &slot : import->workers)
            while (slot.busy.load() == ADD_MUSIC_SLOT_BUSY) std::this_thread::yield();
    }
    // One song analysed to its end by its worker, not yet handed over to be stored.
    void analyse_one(const std::string &path) {
        add_to_list(scanned(path));
        add_music_start_batch_analyze_ui(import.get());
        wait_for_list();
        add_music_update_batch_analyze_ui(import.get());
        ASSERT_EQ(import->in_flight, 1);
        wait_for_workers();
        ASSERT_EQ(import->song_head->analysis_state.load(), ODJ_LIBRARY_ANALYSIS_STATE_DONE);
    }

    std::vector<std::string> texts(const std::string &sql) {
        std::vector<std::string> out;
        sqlite3_stmt *stmt = nullptr;
        EXPECT_EQ(sqlite3_prepare_v2(db(), sql.c_str(), -1, &stmt, nullptr), SQLITE_OK) << sql;
        while (stmt && sqlite3_step(stmt) == SQLITE_ROW) {
            const unsigned char *text = sqlite3_column_text(stmt, 0);
            out.emplace_back(text ? reinterpret_cast<const char *>(text) : "");
        }
        sqlite3_finalize(stmt);
        return out;
    }
    int count(const std::string &sql) {
        const std::vector<std::string> rows = texts(sql);
        return rows.empty() ? -1 : std::atoi(rows[0].c_str());
    }
    std::vector<std::string> song_ids() { return texts("SELECT entity_id FROM Song_Entity ORDER BY entity_id"); }

    // Both finished waveform files of a song: their headers name it. The playback file's point count.
    int32_t expect_waveforms(const std::string &id) {
        int32_t playback_points = -1;
        for (const char *dir : {ODJ_WAVEFORM_PLAYBACK_DIR, ODJ_WAVEFORM_THUMB_DIR}) {
            odj_waveform_header_t h{};
            const int fd = odj_waveform_open((std::string(dir) + "/" + id).c_str(), &h);
            EXPECT_GE(fd, 0) << dir << " " << id;
            if (fd < 0) continue;
            close(fd);
            EXPECT_STREQ(h.song_entity_id, id.c_str());
            EXPECT_GT(h.frame_count, 0) << dir << " " << id;
            if (std::string(dir) == ODJ_WAVEFORM_PLAYBACK_DIR) playback_points = h.frame_count;
        }
        return playback_points;
    }
    float bar_value() const {
        return static_cast<odj_progress_bar_view_state_t *>(import->screen.progress_view->state)->val;
    }

    add_music_import_ptr import;
    odj_view_ptr menu;
};

// Seven songs on five workers: five start on the first frame, the others as slots free; the rows
// appear when the UI thread first sees the list; every song is stored with both waveform files and
// all slots end with no more work.
TEST_F(ImportAnalysisTest, SevenSongsOnFiveWorkers) {
    for (int i = 0; i < 7; ++i) add_to_list(scanned("/media/internal/music/batch/song" + std::to_string(i) + ".wav"));
    add_music_start_batch_analyze_ui(import.get());
    wait_for_list();
    EXPECT_EQ(import->import_count.load(), 7);
    const int rows_before = odj_menu_view_state(menu.get())->item_count;
    odj_library_song_t *sixth = import->song_head->next->next->next->next->next;

    add_music_update_batch_analyze_ui(import.get());
    EXPECT_EQ(import->in_flight + import->stored_count.load(), 5);
    EXPECT_EQ(import->next_to_start, sixth);
    EXPECT_EQ(odj_menu_view_state(menu.get())->item_count + import->stored_count.load(), rows_before + 7)
        << "one row a song, made on the UI thread";

    // At every frame the songs in flight are those handed out and not stored, at most five of
    // them still being analysed.
    int most_running = 0;
    run_frames(ADD_MUSIC_PHASE_BATCH_ANALYSIS, add_music_update_batch_analyze_ui, [&] {
        int handed_out = 0, running = 0;
        for (odj_library_song_t *song = import->song_head; song != import->next_to_start; song = song->next) {
            ++handed_out;
            running += song->analysis_state.load() == ODJ_LIBRARY_ANALYSIS_STATE_RUNNING;
        }
        EXPECT_EQ(handed_out, import->in_flight);
        most_running = std::max(most_running, running);
    });
    EXPECT_LE(most_running, 5);
    EXPECT_EQ(import->song_head, nullptr);
    EXPECT_EQ(import->in_flight, 0);
    for (const add_music_worker_t &slot : import->workers) EXPECT_EQ(slot.busy.load(), ADD_MUSIC_SLOT_NO_MORE_WORK);
    const std::vector<std::string> ids = song_ids();
    ASSERT_EQ(ids.size(), 7u);
    for (const std::string &id : ids) {
        SCOPED_TRACE(id);
        EXPECT_EQ(expect_waveforms(id), 44100 / 256);
        EXPECT_FALSE(fs::exists(rooted(std::string(ODJ_WAVEFORM_PLAYBACK_DIR) + "/tmp/" + id)));
    }
    EXPECT_EQ(count("SELECT count(*) FROM Song_Links_" + std::string(state->library_id)), 7);
}

// The song list keeps what the options take, at most 15000 songs of the first 20000 looked at;
// songs past those are not left for the workers either.
TEST_F(ImportAnalysisTest, SongListKeepsWhatTheOptionsTakeWithinItsCaps) {
    struct case_t {
        const char *name;
        int songs;
        int kept;
    };
    const case_t cases[] = {
        {"few", 10, 6},
        {"more than can be kept", ADD_MUSIC_MAX_IMPORT + 100, ADD_MUSIC_MAX_IMPORT},
        {"more than are looked at", ADD_MUSIC_MAX_SCANNED + 5, ADD_MUSIC_MAX_IMPORT},
    };
    for (const case_t &c : cases) {
        SCOPED_TRACE(c.name);
        new_import();
        import->skip_errors = 1;
        import->existing_option = ADD_MUSIC_EXISTING_SKIP;
        // Pushed last, so walked first: two songs with errors and two that exist already.
        for (int i = c.songs - 1; i >= 0; --i) {
            odj_library_song_t *song = odj_library_create_song_dto();
            song->has_error = i == 1 || i == 4;
            song->import_context.can_merge = i == 2 || i == 7;
            add_to_list(song);
        }
        odj_library_song_t *first_kept = import->song_head;
        add_music_build_song_list(import.get());
        EXPECT_EQ(import->analysis_step.load(), ADD_MUSIC_STEP_SONGS);
        EXPECT_EQ(import->import_count.load(), c.kept);
        EXPECT_EQ(import->song_head, first_kept);
        EXPECT_EQ(import->next_to_start, first_kept);
        int listed = 0;
        for (odj_library_song_t *song = import->song_head; song; song = song->next) {
            ++listed;
            EXPECT_FALSE(song->has_error || song->import_context.can_merge);
        }
        EXPECT_EQ(listed, c.kept);
        add_music_free_song_list(import->song_head);
        import->song_head = nullptr;
    }
}

// A song its worker has finished decoding is stored only once the worker lets go of it (its slot
// no longer BUSY): until then its makers may still be writing its waveform files.
TEST_F(ImportAnalysisTest, ADoneSongIsStoredOnlyOnceItsWorkerLetsGo) {
    odj_library_song_t *song = scanned("/media/internal/music/held.wav");
    add_to_list(song);
    import->analysis_step = ADD_MUSIC_STEP_SONGS;
    import->worker_count = ADD_MUSIC_WORKER_COUNT;
    import->in_flight = 1;
    add_music_worker_t &slot = import->workers[2];
    slot.import = import.get();
    slot.song = song;
    slot.busy = ADD_MUSIC_SLOT_BUSY;
    song->analysis_state = ODJ_LIBRARY_ANALYSIS_STATE_DONE;
    for (int frame = 0; frame < 3; ++frame) add_music_update_batch_analyze_ui(import.get());
    EXPECT_EQ(import->stored_count.load(), 0);
    EXPECT_EQ(import->song_head, song);
    EXPECT_TRUE(song_ids().empty());

    slot.busy = ADD_MUSIC_SLOT_FREE;
    add_music_update_batch_analyze_ui(import.get());
    EXPECT_EQ(import->stored_count.load(), 1);
    EXPECT_EQ(import->song_head, nullptr);
    EXPECT_EQ(song_ids().size(), 1u);
}

// Storing never holds up a frame: while the library is busy with another's writes (its lock held
// here), frames go on and the finished song stays listed, in flight and unstored; once the library
// is free it is stored whole.
TEST_F(ImportAnalysisTest, FramesGoOnWhileTheLibraryIsBusyAndTheSongWaitsForIt) {
    analyse_one("/media/internal/music/busy.wav");
    {
        const auto busy = odj_library_lock();
        for (int frame = 0; frame < 3; ++frame) add_music_update_batch_analyze_ui(import.get());
        EXPECT_EQ(import->stored_count.load(), 0);
        EXPECT_EQ(import->in_flight, 1);
        EXPECT_NE(import->song_head, nullptr);
        EXPECT_TRUE(song_ids().empty());
    }
    run_frames(ADD_MUSIC_PHASE_BATCH_ANALYSIS, add_music_update_batch_analyze_ui);
    EXPECT_EQ(import->song_head, nullptr);
    EXPECT_EQ(import->failed_count, 0);
    const std::vector<std::string> ids = song_ids();
    ASSERT_EQ(ids.size(), 1u);
    EXPECT_EQ(expect_waveforms(ids[0]), 44100 / 256);
    EXPECT_EQ(count("SELECT count(*) FROM Song_Links_" + std::string(state->library_id)), 1);
}

// A cancel that comes while a song is being stored leaves the library consistent: the song is in
// it whole (its rows, its link and both waveform files in place) or not at all.
TEST_F(ImportAnalysisTest, ACancelWhileASongIsStoredLeavesItWholeOrAbsent) {
    analyse_one("/media/internal/music/cancelled.wav");
    {
        const auto busy = odj_library_lock();
        add_music_update_batch_analyze_ui(import.get());
        EXPECT_EQ(import->stored_count.load(), 0) << "handed over, its store waiting for the library";
        add_music_request_cancel(import.get());
    }
    add_music_stop_threads(import.get());
    const std::vector<std::string> ids = song_ids();
    ASSERT_LE(ids.size(), 1u);
    const int songs = int(ids.size());
    EXPECT_EQ(count("SELECT count(*) FROM Song_Links_" + std::string(state->library_id)), songs);
    EXPECT_EQ(count("SELECT count(*) FROM Audio_Data_Entity"), songs);
    EXPECT_EQ(count("SELECT count(*) FROM Catalog_Data_Entity"), songs);
    for (const std::string &id : ids) {
        EXPECT_EQ(expect_waveforms(id), 44100 / 256);
        EXPECT_FALSE(fs::exists(rooted(std::string(ODJ_WAVEFORM_PLAYBACK_DIR) + "/tmp/" + id)));
    }
}

// Files from outside the media partition are copied in under names of their own, even two files of
// one name, and the stored songs name their copies; a file gone since the scan is stored with
// FILE_MISSING.
TEST_F(ImportAnalysisTest, OutsideFilesAreCopiedUnderFreeNamesAndMissingFilesMarked) {
    add_to_list(scanned("/media/usb0/a/song.wav", 1.0));
    add_to_list(scanned("/media/usb0/b/song.wav", 2.0));
    odj_library_song_t *gone = scanned("/media/internal/music/gone.wav");
    add_to_list(gone);
    fs::remove(rooted("/media/internal/music/gone.wav"));
    // The storage and the drive the files come from.
    import->music_roots = {fs::canonical(rooted("/media/internal")).string(),
                           fs::canonical(rooted("/media/usb0")).string()};
    run_batch();

    const std::vector<std::string> paths = texts("SELECT filepath FROM Audio_Data_Entity ORDER BY filepath");
    ASSERT_EQ(paths.size(), 3u);
    EXPECT_EQ(paths[0], "/media/internal/music/gone.wav");
    EXPECT_EQ(paths[1], "/media/internal/music/imported/song (2).wav");
    EXPECT_EQ(paths[2], "/media/internal/music/imported/song.wav");
    // Each copy holds its own source's audio.
    std::set<uintmax_t> sizes{fs::file_size(rooted(paths[1])), fs::file_size(rooted(paths[2]))};
    EXPECT_EQ(sizes, (std::set<uintmax_t>{fs::file_size(rooted("/media/usb0/a/song.wav")),
                                          fs::file_size(rooted("/media/usb0/b/song.wav"))}));
    EXPECT_EQ(texts("SELECT has_error || '/' || error_flags FROM Song_Entity s JOIN Audio_Data_Entity a ON "
                    "a.song_entity_id = s.entity_id WHERE a.filepath LIKE '%gone.wav'"),
              std::vector<std::string>{"1/8"});
}

// Only the user's music is read and copied: a file the scan could not find (a collection keeps its
// track's location, which may name any file), a path that climbs out of the storage, and a link on
// a drive that leads elsewhere are all missing files, even when errors are imported; nothing of
// them reaches the music partition.
TEST_F(ImportAnalysisTest, FilesOutsideTheUsersPlacesAreMissingAndNeverCopied) {
    ASSERT_TRUE(odj_import_test::write_audio_file(rooted("/etc/secret.wav"), 1.0));
    import->skip_errors = 0;
    fs::create_directories(rooted("/media/usb0"));
    fs::create_symlink(rooted("/etc/secret.wav"), rooted("/media/usb0/song.wav"));
    // The storage and a drive mounted at /media/usb0.
    import->music_roots = {fs::canonical(rooted("/media/internal")).string(),
                           fs::canonical(rooted("/media/usb0")).string()};

    odj_library_song_t *named = odj_library_create_file_import_song_graph("/etc/secret.wav");
    (void)odj_import_mark_song_error(named, ODJ_LIBRARY_SONG_ERROR_FLAG_FILE_MISSING);  // as the scan left it
    add_to_list(named);
    add_to_list(odj_library_create_file_import_song_graph("/media/internal/music/../../../etc/secret.wav"));
    add_to_list(odj_library_create_file_import_song_graph("/media/usb0/song.wav"));
    run_batch();

    EXPECT_EQ(texts("SELECT error_flags FROM Song_Entity"), (std::vector<std::string>{"8", "8", "8"}));
    EXPECT_FALSE(fs::exists(rooted("/media/internal/music/imported")) &&
                 !fs::is_empty(rooted("/media/internal/music/imported")));
    for (const std::string &id : song_ids())
        EXPECT_FALSE(fs::exists(rooted(std::string(ODJ_WAVEFORM_PLAYBACK_DIR) + "/" + id))) << "never decoded";
}

// A song that matches one in the library: Overwrite and Merge keep the existing song's id (Merge
// also its tags), replace its waveform files and its cue points with the imported ones; Create New
// makes a second song.
TEST_F(ImportAnalysisTest, ExistingSongsByTheOption) {
    struct case_t {
        const char *name;
        int option;
        int songs;
        const char *genre;  // of the song under the existing id
    };
    const case_t cases[] = {
        {"overwrite", ADD_MUSIC_EXISTING_OVERWRITE, 1, "Techno"},
        {"merge", ADD_MUSIC_EXISTING_MERGE, 1, "House"},
        {"create new", ADD_MUSIC_EXISTING_CREATE_NEW, 2, "House"},
    };
    int run = 0;
    for (const case_t &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(odj_sql_exec("DELETE FROM Song_Entity; DELETE FROM Catalog_Data_Entity; DELETE FROM Cuepoint_Entity;",
                               db()),
                  ODJ_SQL_OKAY);
        const std::string dir = "/media/internal/music/run" + std::to_string(run++);
        // The song already in the library: one second, genre House, a cue point at 1000.
        odj_library_song_t *first =
            scanned(dir + "/first.flac", 1.0, {{"title", "Same"}, {"artist", "Band"}, {"genre", "House"}});
        add_cuepoint(first, 1000);
        add_to_list(first);
        run_batch();
        const std::vector<std::string> existing = song_ids();
        ASSERT_EQ(existing.size(), 1u);

        // The import: two seconds, genre Techno, a cue point at 2000.
        new_import();
        import->existing_option = c.option;
        odj_library_song_t *second =
            scanned(dir + "/second.flac", 2.0, {{"title", "Same"}, {"artist", "Band"}, {"genre", "Techno"}});
        ASSERT_TRUE(second->import_context.can_merge);
        add_cuepoint(second, 2000);
        add_to_list(second);
        run_batch();

        const std::vector<std::string> ids = song_ids();
        ASSERT_EQ(int(ids.size()), c.songs);
        EXPECT_EQ(texts("SELECT genre FROM Catalog_Data_Entity WHERE song_entity_id = '" + existing[0] + "'"),
                  std::vector<std::string>{c.genre});
        const std::string cues_of_existing =
            "SELECT c.sample FROM Cuepoint_Entity c JOIN Song_Entity s ON s.performance_data_entity_id = "
            "c.performance_entity_id WHERE s.entity_id = '" +
            existing[0] + "' ORDER BY c.sample";
        const bool took_over = c.option != ADD_MUSIC_EXISTING_CREATE_NEW;
        EXPECT_EQ(texts(cues_of_existing), std::vector<std::string>{took_over ? "2000" : "1000"});
        // The existing id's waveform is the imported song's (two seconds) when it was taken over.
        EXPECT_EQ(expect_waveforms(existing[0]), (took_over ? 2 : 1) * 44100 / 256);
    }
}

// The collection's playlists by the playlist option: a title the library has is skipped (and
// said so), replaced, or added once more; a new title is stored in every case.
TEST_F(ImportAnalysisTest, PlaylistsByTheOption) {
    struct case_t {
        const char *name;
        int option;
        std::vector<std::string> warmups;  // rows of every "Warmup" playlist afterwards, by song id
        bool says_skipping;
    };
    // Rows are stored only for songs the library has.
    add_songs({{"Artist", "Old"}, {"Artist", "New"}});
    const std::string old_row = ids[0];
    const std::string new_row = ids[1];
    const case_t cases[] = {
        {"skip existing", ADD_MUSIC_PLAYLIST_SKIP_EXISTING, {old_row}, true},
        {"update existing", ADD_MUSIC_PLAYLIST_UPDATE_EXISTING, {new_row}, false},
        {"create new", ADD_MUSIC_PLAYLIST_CREATE_NEW, {old_row, new_row}, false},
    };
    auto playlist = [](const char *title, const std::string &row_id) {
        odj_library_playlist_t *p = odj_library_create_playlist_dto();
        std::snprintf(p->title, sizeof p->title, "%s", title);
        odj_library_menu_row_t row{};
        std::snprintf(row.song_entity_id, sizeof row.song_entity_id, "%s", row_id.c_str());
        odj_library_playlist_append_row(p, &row);
        return p;
    };
    for (const case_t &c : cases) {
        SCOPED_TRACE(c.name);
        for (const std::string &table : texts("SELECT table_name FROM Playlist_Links"))
            ASSERT_EQ(odj_library_delete_playlist_named(table.c_str(), db()), ODJ_ERROR_OKAY);
        odj_library_playlist_t *existing = playlist("Warmup", old_row);
        ASSERT_EQ(odj_library_store_playlist(state->library_id, existing, db()), ODJ_ERROR_OKAY);
        odj_library_free_playlist_dto(existing, true);

        new_import();
        import->playlist_option = c.option;
        import->playlist_head = playlist("Warmup", new_row);
        import->playlist_head->next = import->playlist_tail = playlist("Fresh", new_row);
        import->playlist_count = 2;
        testing::internal::CaptureStdout();
        run_batch();
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(out.find("skipping existing playlist: Warmup\n") != std::string::npos, c.says_skipping) << out;
        EXPECT_EQ(import->playlist_progress, 2);

        std::vector<std::string> warmups;
        for (const std::string &table : texts("SELECT table_name FROM Playlist_Links WHERE display_name = 'Warmup'"))
            for (const std::string &id : texts("SELECT entity_id FROM \"" + table + "\"")) warmups.push_back(id);
        std::sort(warmups.begin(), warmups.end());
        EXPECT_EQ(warmups, c.warmups);
        EXPECT_EQ(count("SELECT count(*) FROM Playlist_Links WHERE display_name = 'Fresh'"), 1);
    }
}

// A collection imported a second time: its playlists name the library songs their tracks became
// or matched, whatever the options did with the tracks, so no playlist loses a track the library
// holds.
TEST_F(ImportAnalysisTest, ACollectionsPlaylistsKeepEveryTrackTheLibraryHolds) {
    const std::string xml =
        "<DJ_PLAYLISTS><PRODUCT Name=\"dj\"/><COLLECTION Entries=\"2\">"
        "<TRACK TrackID=\"1\" Name=\"One\" Artist=\"Band\" Location=\"file://localhost/M/one.wav\"/>"
        "<TRACK TrackID=\"2\" Name=\"Two\" Artist=\"Band\" Location=\"file://localhost/M/two.wav\"/>"
        "</COLLECTION><PLAYLISTS><NODE Type=\"0\" Name=\"ROOT\" Count=\"2\">"
        "<NODE Type=\"1\" Name=\"Peak\"><TRACK Key=\"1\"/><TRACK Key=\"2\"/></NODE>"
        "<NODE Type=\"1\" Name=\"Warm Up\"><TRACK Key=\"2\"/><TRACK Key=\"1\"/></NODE>"
        "</NODE></PLAYLISTS></DJ_PLAYLISTS>";
    write_file("/media/internal/collection.xml", xml);
    for (const char *name : {"one.wav", "two.wav"})
        ASSERT_TRUE(odj_import_test::write_audio_file(rooted(std::string("/media/internal/music/pl/") + name), 0.5));
    const auto import_collection = [&](int existing_option, int playlist_option) {
        new_import();
        std::snprintf(import->path, sizeof import->path, "/media/internal/collection.xml");
        std::snprintf(import->scan_root, sizeof import->scan_root, "/media/internal/music/pl");
        import->existing_option = existing_option;
        import->playlist_option = playlist_option;
        add_music_rb_xml_scan(import.get());
        run_batch();
    };
    struct case_t {
        const char *name;
        int existing_option, playlist_option;
    };
    const case_t cases[] = {
        {"skip songs, update playlists", ADD_MUSIC_EXISTING_SKIP, ADD_MUSIC_PLAYLIST_UPDATE_EXISTING},
        {"overwrite songs, new playlists", ADD_MUSIC_EXISTING_OVERWRITE, ADD_MUSIC_PLAYLIST_CREATE_NEW},
        {"merge songs, update playlists", ADD_MUSIC_EXISTING_MERGE, ADD_MUSIC_PLAYLIST_UPDATE_EXISTING},
        {"new songs, new playlists", ADD_MUSIC_EXISTING_CREATE_NEW, ADD_MUSIC_PLAYLIST_CREATE_NEW},
    };
    for (const case_t &c : cases) {
        SCOPED_TRACE(c.name);
        for (const std::string &table : texts("SELECT table_name FROM Playlist_Links"))
            ASSERT_EQ(odj_library_delete_playlist_named(table.c_str(), db()), ODJ_ERROR_OKAY);
        ASSERT_EQ(odj_sql_exec("DELETE FROM Song_Entity", db()), ODJ_SQL_OKAY);
        import_collection(ADD_MUSIC_EXISTING_SKIP, ADD_MUSIC_PLAYLIST_SKIP_EXISTING);
        ASSERT_EQ(song_ids().size(), 2u);
        import_collection(c.existing_option, c.playlist_option);

        const std::vector<std::string> tables = texts("SELECT table_name FROM Playlist_Links");
        ASSERT_FALSE(tables.empty());
        for (const std::string &table : tables) {
            SCOPED_TRACE(table);
            EXPECT_EQ(count("SELECT count(*) FROM \"" + table + "\""), 2);
            EXPECT_EQ(count("SELECT count(*) FROM \"" + table + "\" p JOIN Song_Entity s ON s.entity_id = p.entity_id"),
                      2)
                << "every row names a song of the library";
        }
    }
}

// Nothing to import and no playlists: both screens show empty bars and the import finishes.
TEST_F(ImportAnalysisTest, NothingToImportShowsEmptyBars) {
    add_music_start_batch_analyze_ui(import.get());
    wait_for_list();
    EXPECT_EQ(import->import_count.load(), 0);
    std::vector<float> values;
    run_frames(ADD_MUSIC_PHASE_BATCH_ANALYSIS, add_music_update_batch_analyze_ui, [&] {
        if (import->screen.progress_view) values.push_back(bar_value());
    });
    ASSERT_FALSE(values.empty());
    for (float v : values) EXPECT_EQ(v, 0.0f);
    EXPECT_TRUE(song_ids().empty());
}

// A worker that cannot start fails its song, which is stored with its error, and the import goes
// on to its end.
TEST_F(ImportAnalysisTest, AWorkerThatCannotStartFailsItsSong) {
    for (int i = 0; i < 3; ++i) add_to_list(scanned("/media/internal/music/f" + std::to_string(i) + ".wav"));
    add_music_start_batch_analyze_ui(import.get());
    wait_for_list();
    odj_joinable_thread_fail_starts_for_test(1);
    testing::internal::CaptureStdout();
    run_frames(ADD_MUSIC_PHASE_BATCH_ANALYSIS, add_music_update_batch_analyze_ui);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("thread 0 failed to re-init"), std::string::npos);
    EXPECT_EQ(song_ids().size(), 3u);
    EXPECT_EQ(count("SELECT count(*) FROM Song_Entity WHERE has_error = 1 AND error_flags = 32"), 1);
    for (const add_music_worker_t &slot : import->workers) EXPECT_EQ(slot.busy.load(), ADD_MUSIC_SLOT_NO_MORE_WORK);
}

// A cancel stops the workers inside their songs: once joined, the songs they held are still
// unfinished, and nothing more is stored.
TEST_F(ImportAnalysisTest, CancelStopsWorkersInsideTheirSongs) {
    for (int i = 0; i < 5; ++i) add_to_list(scanned("/media/internal/music/long" + std::to_string(i) + ".mp3", 60.0));
    add_music_start_batch_analyze_ui(import.get());
    wait_for_list();
    add_music_update_batch_analyze_ui(import.get());
    ASSERT_EQ(import->in_flight, 5);
    // Cancel once a worker is decoding.
    while (import->song_head->analysis_progress.load() == 0.0f) std::this_thread::yield();
    add_music_request_cancel(import.get());
    add_music_stop_threads(import.get());
    int unfinished = 0;
    for (odj_library_song_t *song = import->song_head; song; song = song->next)
        unfinished += song->analysis_state.load() == ODJ_LIBRARY_ANALYSIS_STATE_RUNNING;
    EXPECT_GT(unfinished, 0);
    EXPECT_EQ(import->phase, ADD_MUSIC_PHASE_CANCEL);
    EXPECT_TRUE(song_ids().empty());
}

// An import that would take over a library song but is cancelled (or left by back, or cut short)
// leaves that song as it was: its cue points go only when the imported ones are stored.
TEST_F(ImportAnalysisTest, ACancelledTakeOverLeavesTheSongsCuePoints) {
    for (int option : {ADD_MUSIC_EXISTING_OVERWRITE, ADD_MUSIC_EXISTING_MERGE}) {
        SCOPED_TRACE(option);
        new_import();
        ASSERT_EQ(odj_sql_exec("DELETE FROM Song_Entity; DELETE FROM Catalog_Data_Entity; DELETE FROM Cuepoint_Entity;",
                               db()),
                  ODJ_SQL_OKAY);
        const std::string dir = "/media/internal/music/cancel" + std::to_string(option);
        odj_library_song_t *first = scanned(dir + "/first.flac", 1.0, {{"title", "Same"}, {"artist", "Band"}});
        add_cuepoint(first, 1000);
        add_to_list(first);
        run_batch();
        ASSERT_EQ(count("SELECT count(*) FROM Cuepoint_Entity WHERE sample = 1000"), 1);

        new_import();
        import->existing_option = option;
        odj_library_song_t *second = scanned(dir + "/second.mp3", 60.0, {{"title", "Same"}, {"artist", "Band"}});
        ASSERT_TRUE(second->import_context.can_merge);
        add_cuepoint(second, 2000);
        add_to_list(second);
        add_music_start_batch_analyze_ui(import.get());
        wait_for_list();
        add_music_update_batch_analyze_ui(import.get());
        // Cancelled once the worker has taken over the song's ids and is decoding.
        while (second->analysis_progress.load() == 0.0f) std::this_thread::yield();
        add_music_request_cancel(import.get());
        add_music_stop_threads(import.get());
        EXPECT_EQ(texts("SELECT sample FROM Cuepoint_Entity"), std::vector<std::string>{"1000"});
    }
}

// The library's partition fills while songs are stored: every song is stored whole or not at all,
// those that could not be stored are counted (and said when the import closes), and their waveform
// work files go.
TEST_F(ImportAnalysisTest, ADiskThatFillsWhileStoringLeavesWholeSongsAndCountsTheRest) {
    // The library moves onto a small disk of its own, with its databases as they are.
    const std::string library_dir = ODJ_LIBRARY_DIR;
    ASSERT_EQ(odj_library_close_db(), ODJ_HEALTH_STATUS_OKAY);
    const std::string kept = rooted("/kept-library");
    fs::copy(rooted(library_dir), kept, fs::copy_options::recursive);
    if (const std::string refused = mount_small_disk(library_dir, 8 << 20); !refused.empty()) GTEST_SKIP() << refused;
    fs::copy(kept, rooted(library_dir), fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    ASSERT_EQ(odj_library_open_db(), ODJ_HEALTH_STATUS_OKAY);

    constexpr int kSongs = 8;
    for (int i = 0; i < kSongs; ++i)
        add_to_list(scanned("/media/internal/music/full/s" + std::to_string(i) + ".wav", 1.0,
                            {{"title", "Song " + std::to_string(i)}, {"artist", "Band"}}));
    bool filled = false;
    run_batch([&] {
        if (!filled && import->stored_count.load() >= 2) filled = fill_small_disk(library_dir);
    });
    ASSERT_TRUE(filled);
    // Every song the library holds has its title, artist and file; the others are counted.
    const int songs = count("SELECT count(*) FROM Song_Entity");
    EXPECT_GE(songs, 2);
    EXPECT_GT(import->failed_count, 0);
    EXPECT_EQ(songs + import->failed_count, kSongs);
    EXPECT_EQ(count("SELECT count(*) FROM Song_Entity s JOIN Catalog_Data_Entity c ON c.song_entity_id = s.entity_id "
                    "JOIN Audio_Data_Entity a ON a.song_entity_id = s.entity_id WHERE c.title <> '' AND c.artist = "
                    "'Band' AND a.filepath <> ''"),
              songs);
    EXPECT_EQ(count("SELECT count(*) FROM Audio_Data_Entity"), songs);
    EXPECT_EQ(count("SELECT count(*) FROM Catalog_Data_Entity"), songs);
    for (const char *dir : {ODJ_WAVEFORM_PLAYBACK_DIR, ODJ_WAVEFORM_THUMB_DIR}) {
        const fs::path work = rooted(std::string(dir) + "/tmp");
        EXPECT_TRUE(!fs::exists(work) || fs::is_empty(work)) << dir;
    }

    // The import's end says how many songs are not in the library.
    add_music_step_phase(import.get());
    odj_view_t *dialog = odj_view_stack_top_subview_of(odj_root_view());
    ASSERT_NE(odj_dialog_view_state(dialog), nullptr);
    const std::string said = "Oops, " + std::to_string(import->failed_count) +
                             (import->failed_count == 1 ? " song" : " songs") + " could not";
    std::vector<std::string> lines;
    std::function<void(odj_view_t *)> walk = [&](odj_view_t *v) {
        for (; v; v = v->next) {
            if (v->type == ODJ_VIEW_TICKER) lines.emplace_back(static_cast<odj_ticker_state_t *>(v->state)->str);
            walk(v->subviews);
        }
    };
    walk(dialog->subviews);
    EXPECT_EQ(lines, (std::vector<std::string>{said, "be stored."}));
    free_small_disk(library_dir);
    (void)odj_library_close_db();
}

// The waveform folders' disk is full while a song is analysed, and has room again before it could
// be stored: its waveform files are not whole, so it is not stored and is counted as a song that
// could not be; a library song it would take over keeps its rows and its waveform files.
TEST_F(ImportAnalysisTest, ASongWithoutWholeWaveformsIsNotStoredAndTheSongItWouldReplaceStays) {
    const char *const dirs[] = {ODJ_WAVEFORM_PLAYBACK_DIR, ODJ_WAVEFORM_THUMB_DIR};
    for (const char *dir : dirs)
        if (const std::string refused = mount_small_disk(dir, 1 << 20); !refused.empty()) GTEST_SKIP() << refused;
    const auto import_onto_full_disk = [&](odj_library_song_t *song) {
        add_to_list(song);
        for (const char *dir : dirs) ASSERT_TRUE(fill_small_disk(dir)) << dir;
        run_batch();
        for (const char *dir : dirs) free_small_disk(dir);
    };
    const auto final_file = [](const char *dir, const std::string &id) { return std::string(dir) + "/" + id; };

    // A new song: nothing of it is stored.
    import_onto_full_disk(scanned("/media/internal/music/full/new.wav", 1.0, {{"title", "New"}, {"artist", "Band"}}));
    EXPECT_EQ(import->failed_count, 1);
    EXPECT_TRUE(song_ids().empty());

    // A song of the library, overwritten by a longer file of the same title.
    new_import();
    add_to_list(scanned("/media/internal/music/full/first.flac", 1.0,
                        {{"title", "Same"}, {"artist", "Band"}, {"genre", "House"}}));
    run_batch();
    const std::vector<std::string> ids = song_ids();
    ASSERT_EQ(ids.size(), 1u);
    ASSERT_EQ(expect_waveforms(ids[0]), 44100 / 256);
    std::vector<std::string> files;
    for (const char *dir : dirs) files.push_back(read_file(final_file(dir, ids[0])));
    new_import();
    import->existing_option = ADD_MUSIC_EXISTING_OVERWRITE;
    odj_library_song_t *again = scanned("/media/internal/music/full/second.flac", 2.0,
                                        {{"title", "Same"}, {"artist", "Band"}, {"genre", "Techno"}});
    ASSERT_TRUE(again->import_context.can_merge);
    import_onto_full_disk(again);
    EXPECT_EQ(import->failed_count, 1);
    EXPECT_EQ(song_ids(), ids);
    EXPECT_EQ(texts("SELECT genre FROM Catalog_Data_Entity"), std::vector<std::string>{"House"});
    EXPECT_EQ(texts("SELECT filepath FROM Audio_Data_Entity"),
              std::vector<std::string>{"/media/internal/music/full/first.flac"});
    for (size_t i = 0; i < std::size(dirs); ++i) {
        EXPECT_EQ(read_file(final_file(dirs[i], ids[0])), files[i]) << dirs[i];
        const fs::path work = rooted(std::string(dirs[i]) + "/tmp");
        EXPECT_TRUE(!fs::exists(work) || fs::is_empty(work)) << dirs[i];
    }
    EXPECT_EQ(expect_waveforms(ids[0]), 44100 / 256);
}

// The single-file import stores its song, links it to the current library and places its
// waveform files.
TEST_F(ImportAnalysisTest, SingleFileIsStoredLinkedAndGetsItsWaveforms) {
    import->song = scanned("/media/internal/music/one.flac", 1.0, {{"title", "One"}, { "artist", "Solo" }});
    add_music_start_single_file_analyze_ui(import.get());
    EXPECT_EQ(import->phase, ADD_MUSIC_PHASE_SINGLE_ANALYSIS);
    run_frames(ADD_MUSIC_PHASE_SINGLE_ANALYSIS, add_music_update_single_file_analyze_ui);
    EXPECT_EQ(import->song, nullptr);
    const std::vector<std::string> ids = song_ids();
    ASSERT_EQ(ids.size(), 1u);
    EXPECT_EQ(texts("SELECT entity_id FROM Song_Links_" + std::string(state->library_id)), ids);
    EXPECT_EQ(expect_waveforms(ids[0]), 44100 / 256);
}

}  // namespace

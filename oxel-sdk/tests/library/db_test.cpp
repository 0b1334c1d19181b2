/*
 * Exercises the library database from first start to reset: the folders and tables it makes, what
 * an open does with a missing, empty or damaged file, and the staging database used for imports.
 * The tests share state that belongs to the whole process, namely the library and staging
 * connections, the config, the health finding and the SDK generation. A test that swaps a database
 * file therefore closes the connection, replaces the file and opens again, in that order. Results
 * are then read back through SQL and through the files under the test's root.
 */
#include <sqlite3.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "library/library_fixture.h"
#include "oxeldj/platform/odj_platform.h"
#include "oxeldj/platform/odj_platform_pc.h"
#include "oxeldj/system/odj_generation.h"
#include "oxeldj/system/odj_stores.h"

namespace fs = std::filesystem;

namespace {

// Column 1 of each `table_info` row is the column's name, and the rows come in the table's own
// order. A table that does not exist gives no rows, so the result is an empty list and not an
// error; comparing two missing tables would thus succeed.
std::vector<std::string> columns_of(sqlite3 *db, const std::string &table) {
    std::vector<std::string> names;
    std::string sql = "PRAGMA table_info(" + table + ")";
    odj_sql_stmt_ptr stmt(odj_sql_prep_row_stepper(sql.c_str(), db));
    while (stmt && sqlite3_step(stmt.get()) == SQLITE_ROW) names.push_back(odj_sql_column_text(stmt.get(), 1));
    return names;
}

}  // namespace

TEST_F(LibraryTest, FirstStartMakesFoldersTablesAndTheFirstLibrary) {
    for (const char *dir :
         {ODJ_LIBRARY_DIR, ODJ_LIBRARY_PLAYBACK_WAVEFORM_TMP_DIR, ODJ_LIBRARY_THUMB_WAVEFORM_TMP_DIR}) {
        EXPECT_TRUE(fs::is_directory(rooted(dir))) << dir;
    }
    const char *id = odj_library_config_get_current_library_id();
    // This is an ASSERT because the id goes into the table names looked up below; with a bad id
    // those checks would fail without saying why.
    ASSERT_TRUE(odj_library_is_entity_id(id));
    const std::string lib = id;
    EXPECT_EQ(count("select count(*) from Library_Config_Entity"), 1);
    EXPECT_EQ(scalar("select name from Library_Entity"), "Library 0");
    // The links of songs and curation data are kept in tables named after the library's id, while
    // the playlist links have one name without an id.
    EXPECT_EQ(scalar("select song_links from Library_Entity"), "Song_Links_" + lib);
    EXPECT_EQ(scalar("select playlist_links from Library_Entity"), "Playlist_Links");
    for (const std::string &t : {"Song_Links_" + lib, "Curation_Data_Links_" + lib, std::string("Playlist_Links")}) {
        EXPECT_EQ(count("select count(*) from sqlite_master where type='table' and name='" + t + "'"), 1) << t;
    }
    EXPECT_EQ(scalar("select group_concat(entity_id || '=' || name, ',') from Data_Source_Entity"),
              "oxel=Oxel Edits,id3=ID3 Data");
    // Type 7 is left out because its value is in `i_val` and not in `b_val`; it is checked
    // separately below, together with the library it belongs to.
    EXPECT_EQ(scalar("select group_concat(type || ':' || b_val, ',') from Setting_Entity where type <> 7"),
              "1:1,4:1,5:0,6:1");
    EXPECT_EQ(scalar("select i_val from Setting_Entity where type = 7 and library_entity_id = '" + lib + "'"), "0");
}

TEST_F(LibraryTest, EntityTablesHaveTheirColumnsInRowOrder) {
    struct expected_t {
        const char *table;
        std::vector<std::string> columns;
    };
    // The lists are compared whole, so a column that is added, dropped, renamed or moved fails the
    // test. A change to a table has to be made here too.
    const expected_t tables[] = {
        {"Audio_Data_Entity",
         {"entity_id", "song_entity_id", "data_source_entity_id", "filepath", "file_checksum", "has_procedural_edit",
          "procedural_edit_filepath", "av_codec_id", "av_stream_index", "av_sample_rate", "av_sample_format",
          "av_channel_count", "duration_sec", "duration_pcm", "timebase", "error"}},
        {"Catalog_Data_Entity",
         {"entity_id", "song_entity_id", "data_source_entity_id", "title", "artist", "album", "label", "genre", "year",
          "error"}},
        {"Curation_Data_Entity",
         {"entity_id", "parent_entity_id", "data_source_entity_id", "tag_links", "playlist_links", "error"}},
        {"Performance_Data_Entity",
         {"entity_id", "song_entity_id", "data_source_entity_id", "length_in_samples", "key", "bpm", "has_beat_grid",
          "beat_grid_start_sample", "cuepoint_links", "error"}},
        {"Song_Entity",
         {"entity_id", "catalog_data_entity_id", "performance_data_entity_id", "curation_data_entity_id",
          "audio_data_entity_id", "analysis_state", "analysis_progress", "has_error", "error_flags"}},
        {"Library_Entity",
         {"entity_id", "name", "song_links", "playlist_links", "curation_data_links", "setting_links"}},
        {"Library_Config_Entity", {"entity_id", "entity_counter", "current_lib_entity_id"}},
        {"Setting_Entity", {"entity_id", "library_entity_id", "type", "i_val", "b_val", "f_val", "c_val"}},
        {"Data_Source_Entity", {"entity_id", "name"}},
        {"Cuepoint_Entity", {"entity_id", "performance_entity_id", "name", "num", "sample", "is_loop", "loop_len"}},
        {"Playlist_Entity", {"entity_id", "name", "ordered_song_links"}},
        {"Tag_Entity", {"entity_id", "name"}},
    };
    // EXPECT and not ASSERT, so that one changed table does not hide differences in the others.
    for (const expected_t &t : tables) EXPECT_EQ(columns_of(db(), t.table), t.columns) << t.table;
}

TEST_F(LibraryTest, ResetLeavesANewEmptyLibraryAndEmptyWaveformFolders) {
    add_song("A", "Song");
    // These two files have no record in the database, so only a reset that empties the folders
    // themselves will remove them.
    write_file(std::string(ODJ_LIBRARY_THUMB_WAVEFORM_DIR) + "/abc", "x");
    write_file(std::string(ODJ_LIBRARY_PLAYBACK_WAVEFORM_DIR) + "/abc", "x");
    // Kept as a string of its own, because the reset replaces the config that the pointer leads
    // to.
    const std::string config_before = odj_library_get_config()->entity_id;

    odj_library_reset_db();

    EXPECT_EQ(count("select count(*) from Song_Entity"), 0);
    EXPECT_EQ(count("select count(*) from Library_Entity"), 1);
    for (const char *dir : {ODJ_LIBRARY_THUMB_WAVEFORM_DIR, ODJ_LIBRARY_PLAYBACK_WAVEFORM_DIR}) {
        EXPECT_FALSE(fs::exists(rooted(std::string(dir) + "/abc"))) << dir;
        // The tmp folders must be there again after the emptying, as they are after a first start.
        EXPECT_TRUE(fs::is_directory(rooted(std::string(dir) + "/tmp"))) << dir;
    }
    // A new config id shows that the database was really made anew and not just cleared of its
    // songs.
    EXPECT_NE(odj_library_get_config()->entity_id, config_before);
    EXPECT_EQ(odj_library_health(), ODJ_HEALTH_STATUS_OKAY);
}

// A missing or empty library file: the current open makes the library with its folders; the
// earlier open makes nothing (no folder, no file) and says so, and its reset, which makes the
// library, leaves the waveform files it finds.
TEST_F(LibraryTest, MissingLibraryIsMadeByTheOpenOrTheResetByGeneration) {
    // One generation with one state of the file on disk. `opened` is what the open returns, and
    // `made` covers all that the open should leave behind: connection, folders and waveform work
    // folders.
    struct case_t {
        odj_sdk_generation_t generation;
        bool empty_file;  // an empty file where the library belongs (else none)
        odj_health_status_t opened;
        bool made;  // the open made the library, its folders and its waveform folders
        bool reset_empties_waveforms;
    };
    const case_t cases[] = {
        {ODJ_SDK_GEN_CURRENT, false, ODJ_HEALTH_STATUS_OKAY, true, true},
        {ODJ_SDK_GEN_CURRENT, true, ODJ_HEALTH_STATUS_OKAY, true, true},
        {ODJ_SDK_GEN_EARLIER, false, ODJ_HEALTH_STATUS_MISSING_LIBRARY_DB, false, false},
        {ODJ_SDK_GEN_EARLIER, true, ODJ_HEALTH_STATUS_MISSING_LIBRARY_DB, false, false},
    };
    for (const case_t &c : cases) {
        SCOPED_TRACE(testing::Message() << "generation " << int(c.generation) << " empty file " << c.empty_file);
        // The connection is closed and the config dropped before the generation changes and the
        // folder is removed, so nothing left from the round before can stand in for the library
        // the open has to find.
        ASSERT_EQ(odj_library_close_db(), ODJ_HEALTH_STATUS_OKAY);
        odj_library_drop_config();
        odj_set_sdk_generation(c.generation);
        // Taken after the generation is set, so the paths checked are those of the generation
        // under test.
        const odj_stores_t &stores = odj_stores();
        fs::remove_all(rooted(stores.library_dir));
        // Writing the file also brings back its parent folder, removed just above. That is why the
        // folder is expected below when `empty_file` is set, even if the open made nothing.
        if (c.empty_file) write_file(stores.library_db, "");

        testing::internal::CaptureStdout();
        EXPECT_EQ(odj_library_open_db(), c.opened);
        const std::string said = testing::internal::GetCapturedStdout();
        // The message is expected in all four cases, also where the open goes on to make the
        // library.
        EXPECT_NE(said.find("Library not found: " + rooted(stores.library_db)), std::string::npos) << said;
        EXPECT_EQ(odj_library_db() != nullptr, c.made);
        EXPECT_EQ(odj_library_health(), c.made ? ODJ_HEALTH_STATUS_OKAY : ODJ_HEALTH_STATUS_MISSING_LIBRARY_DB);
        EXPECT_EQ(fs::exists(rooted(stores.library_dir)), c.made || c.empty_file);
        for (const char *dir : {stores.playback_waveform_dir, stores.thumb_waveform_dir})
            EXPECT_EQ(fs::is_directory(rooted(odj_stores_work_dir(dir))), c.made) << dir;
        if (c.empty_file && !c.made) {
            // The earlier open must leave the empty file as it was: a size of 0 shows that not
            // even a database header was written.
            EXPECT_EQ(fs::file_size(rooted(stores.library_db)), 0u);
        }

        // The reset makes the library in either generation.
        const std::string waveform = std::string(stores.thumb_waveform_dir) + "/abc";
        // The file is put in place after the open, so whether it survives depends on the reset
        // alone.
        write_file(waveform, "x");
        odj_library_reset_db();
        EXPECT_EQ(odj_library_health(), ODJ_HEALTH_STATUS_OKAY);
        EXPECT_EQ(odj_library_count_libraries(), 1);
        // This is where the resets differ: the current one removes the waveform, the earlier one
        // leaves it.
        EXPECT_EQ(fs::exists(rooted(waveform)), !c.reset_empties_waveforms);
    }
    // The generation holds for the whole process, so it is set back for the tests that follow.
    odj_set_sdk_generation(ODJ_SDK_GEN_CURRENT);
}

TEST_F(LibraryTest, CloseAndReopenKeepsTheLibrary) {
    add_song("A", "Song");
    EXPECT_EQ(odj_library_close_db(), ODJ_HEALTH_STATUS_OKAY);
    // After the close the handle is null, so a count that succeeds below must come from the
    // reopened file.
    EXPECT_EQ(odj_library_db(), nullptr);
    EXPECT_EQ(odj_library_open_db(), ODJ_HEALTH_STATUS_OKAY);
    EXPECT_EQ(odj_library_count_songs_in_db(db()), 1);
}

// Between tests the area goes back to how a process starts: no connection, and no finding of a
// damaged file carried over into the next test's health.
TEST_F(LibraryTest, ResetForTestLeavesTheAreaAsAtStartUp) {
    // The staging database is opened as well, so the reset has a second connection to drop besides
    // the library's.
    ASSERT_EQ(odj_library_new_import_db(), ODJ_HEALTH_STATUS_OKAY);
    ASSERT_EQ(odj_library_close_db(), ODJ_HEALTH_STATUS_OKAY);
    fs::remove_all(rooted(ODJ_LIBRARY_DB_PATH));
    // 4096 bytes of 'x' are no database, so the open reports an error. That leaves exactly the
    // finding that must not outlive the reset.
    write_file(ODJ_LIBRARY_DB_PATH, std::string(4096, 'x'));
    testing::internal::CaptureStdout();
    EXPECT_EQ(odj_library_open_db(), ODJ_HEALTH_STATUS_LIBRARY_DB_ERROR);
    testing::internal::GetCapturedStdout();

    odj_library_reset_for_test();

    EXPECT_EQ(odj_library_db(), nullptr);
    EXPECT_EQ(odj_library_import_db(), nullptr);
    EXPECT_EQ(odj_library_health(), ODJ_HEALTH_STATUS_OKAY);
}

// A library file that is not a healthy library database is kept aside (never overwritten, so its
// songs can be rescued), the open and the health call say so, and a fresh library is made that
// stores songs. An empty file holds nothing to keep: it is made anew like a missing one.
TEST_F(LibraryTest, DamagedLibraryIsKeptAsideAndMadeAnew) {
    const std::string path = rooted(ODJ_LIBRARY_DB_PATH);
    std::string noise(5000, '\0');
    // The formula gives the same bytes in each run, starting 7, 138, 13, so a failure can be
    // repeated.
    for (size_t i = 0; i < noise.size(); ++i) noise[i] = char(i * 131 + 7);
    struct case_t {
        const char *name;
        std::string content;  // the file's bytes; a folder holding a file of them when `folder`
        bool folder;
        odj_health_status_t result;
    };
    // The length of 16 is spelled out for the header because a string made from the literal alone
    // would stop at its zero byte. Only the zero-length file opens as OKAY, since it holds nothing
    // worth keeping.
    const case_t cases[] = {
        {"zero-length", "", false, ODJ_HEALTH_STATUS_OKAY},
        {"random bytes", noise, false, ODJ_HEALTH_STATUS_LIBRARY_DB_ERROR},
        {"a damaged header", std::string("SQLite format 3\0", 16) + noise, false, ODJ_HEALTH_STATUS_LIBRARY_DB_ERROR},
        {"a folder", "kept", true, ODJ_HEALTH_STATUS_LIBRARY_DB_ERROR},
        {"another program's database", "", false, ODJ_HEALTH_STATUS_LIBRARY_DB_ERROR},
    };
    // Counts the files kept aside over all cases. The library folder is not cleared between them,
    // so the suffixes run on: the empty file keeps nothing, the random bytes become .damaged-1,
    // the damaged header .damaged-2, the folder .damaged-3 and the other program's database
    // .damaged-4.
    int kept = 0;
    for (const case_t &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(odj_library_close_db(), ODJ_HEALTH_STATUS_OKAY);
        // Removes the fresh library left by the round before, but not the files kept aside next to
        // it.
        fs::remove_all(path);
        if (c.folder) {
            write_file(std::string(ODJ_LIBRARY_DB_PATH) + "/inside", c.content);
        } else if (c.result != ODJ_HEALTH_STATUS_OKAY && c.content.empty()) {
            // Empty content together with an expected error marks this case. The file is a sound
            // SQLite database that merely lacks the library's tables, so a check of its integrity
            // alone would accept it.
            sqlite3 *other = odj_sql_open(path.c_str());
            ASSERT_EQ(odj_sql_exec("CREATE TABLE Tracks(id INT); INSERT INTO Tracks VALUES(7);", other), ODJ_SQL_OKAY);
            ASSERT_EQ(odj_sql_close(other), ODJ_SQL_OKAY);
        } else {
            write_file(ODJ_LIBRARY_DB_PATH, c.content);
        }
        // Read back from disk, as the other program's database has its bytes from SQLite and not
        // from `content`. A folder cannot be read this way; the file inside it is compared
        // instead.
        const std::string before = c.folder ? "" : read_file(ODJ_LIBRARY_DB_PATH);
        testing::internal::CaptureStdout();
        EXPECT_EQ(odj_library_open_db(), c.result);
        testing::internal::GetCapturedStdout();
        // The health call repeats the finding of the open although a working library has already
        // taken the damaged one's place.
        EXPECT_EQ(odj_library_health(), c.result);
        if (c.result != ODJ_HEALTH_STATUS_OKAY) {
            const std::string aside = std::string(ODJ_LIBRARY_DB_PATH) + ".damaged-" + std::to_string(++kept);
            // Compared whole, not printed: the bytes are noise.
            EXPECT_TRUE(read_file(c.folder ? aside + "/inside" : aside) == (c.folder ? c.content : before)) << aside;
        }
        // Only the kept files lie beside the fresh library.
        int damaged = 0;
        // Each match adds 1, so a file kept twice, or kept when it was empty, shows up as a wrong
        // total.
        for (const fs::directory_entry &e : fs::directory_iterator(rooted(ODJ_LIBRARY_DIR)))
            damaged += e.path().filename().string().find(".damaged-") != std::string::npos;
        EXPECT_EQ(damaged, kept);
        // Storing a song proves that the fresh library is usable and not just present. The count
        // is 1 in each round, because each library starts empty.
        odj_library_song_t *song = odj_library_create_file_import_song_graph("/media/internal/music/a.mp3");
        EXPECT_EQ(odj_library_store_song_graph(song, db()), ODJ_ERROR_OKAY);
        EXPECT_FALSE(song->has_db_error);
        odj_library_free_song_graph(song);
        EXPECT_EQ(count("select count(*) from Song_Entity"), 1);
    }
    // A reset makes the library healthy again; the kept files stay.
    odj_library_reset_db();
    EXPECT_EQ(odj_library_health(), ODJ_HEALTH_STATUS_OKAY);
    EXPECT_TRUE(fs::exists(rooted(std::string(ODJ_LIBRARY_DB_PATH) + ".damaged-1")));
}

// Every record store into a database that refuses it reports the failure, and so does the graph.
TEST_F(LibraryTest, StoresIntoABrokenDatabaseReportFailure) {
    // The database can be opened but has no tables, so each store fails when it writes, not for
    // want of a connection.
    sqlite3 *empty = odj_sql_open(rooted("/media/internal/empty.db").c_str());
    ASSERT_NE(empty, nullptr);
    odj_library_song_t *song = odj_library_create_file_import_song_graph("/media/internal/music/a.mp3");
    testing::internal::CaptureStdout();
    EXPECT_EQ(odj_library_store_audio(song->audio, empty), ODJ_HEALTH_STATUS_LIBRARY_DB_ERROR);
    EXPECT_EQ(odj_library_store_catalog(song->catalog, empty), ODJ_HEALTH_STATUS_LIBRARY_DB_ERROR);
    EXPECT_EQ(odj_library_store_curation(song->curation, empty), ODJ_HEALTH_STATUS_LIBRARY_DB_ERROR);
    EXPECT_EQ(odj_library_store_performance(song->performance, empty), ODJ_HEALTH_STATUS_LIBRARY_DB_ERROR);
    EXPECT_EQ(odj_library_store_song(song, empty), ODJ_HEALTH_STATUS_LIBRARY_DB_ERROR);
    // The graph's store answers with an ODJ_ERROR code where the single records answer with a
    // health status, so the two results cannot be compared with each other.
    EXPECT_EQ(odj_library_store_song_graph(song, empty), ODJ_ERROR_LIBRARY_DB_ERROR);
    testing::internal::GetCapturedStdout();
    // The failure is also noted on the song itself, for code that sees the record but not the
    // return value.
    EXPECT_TRUE(song->has_db_error);
    odj_library_free_song_graph(song);
    EXPECT_EQ(odj_sql_close(empty), ODJ_SQL_OKAY);
}

TEST_F(LibraryTest, StagingDatabaseHasTheSameTables) {
    ASSERT_EQ(odj_library_new_import_db(), ODJ_HEALTH_STATUS_OKAY);
    EXPECT_EQ(columns_of(odj_library_import_db(), "Song_Entity"), columns_of(db(), "Song_Entity"));
    // Closing and opening again goes through the path for a staging file that already exists, and
    // the flush then runs on the reopened connection.
    EXPECT_EQ(odj_library_close_import_db(), ODJ_HEALTH_STATUS_OKAY);
    EXPECT_EQ(odj_library_open_import_db(), ODJ_HEALTH_STATUS_OKAY);
    EXPECT_EQ(odj_import_db_flush(), ODJ_HEALTH_STATUS_OKAY);
}

// The staging database is scratch: a store into it neither waits for the disk nor syncs, where a
// store into the library syncs.
TEST_F(LibraryTest, StagingStoresNeitherWaitForTheDiskNorSync) {
    ASSERT_EQ(odj_library_new_import_db(), ODJ_HEALTH_STATUS_OKAY);
    sqlite3_stmt *stmt = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(odj_library_import_db(), "PRAGMA synchronous", -1, &stmt, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_step(stmt), SQLITE_ROW);
    // 0 is SQLite's OFF: it hands its writes to the system and goes on without waiting for them to
    // reach the disk.
    EXPECT_EQ(sqlite3_column_int(stmt, 0), 0);
    sqlite3_finalize(stmt);

    // Counts the recorded platform commands that contain "sync". The record keeps growing, so the
    // test compares counts before and after a store and not totals.
    const auto syncs = [] {
        int n = 0;
        for (const std::string &c : odj_platform_recorded_commands()) n += c.find("sync") != std::string::npos;
        return n;
    };
    odj_library_song_graph_ptr song(odj_library_create_file_import_song_graph("/media/internal/music/a.mp3"));
    const int before = syncs();
    ASSERT_EQ(odj_library_store_song_graph(song.get(), odj_library_import_db()), ODJ_ERROR_OKAY);
    EXPECT_EQ(syncs(), before);
    // The same song goes into the library as a cross-check: the count must rise here, or the
    // unchanged count above would prove nothing.
    ASSERT_EQ(odj_library_store_song_graph(song.get(), db()), ODJ_ERROR_OKAY);
    EXPECT_GT(syncs(), before);
}

// An existing staging file is checked when it is opened: one of another program, or a damaged one,
// is kept aside and a staging database with the library's tables takes its place.
TEST_F(LibraryTest, DamagedStagingDatabaseIsKeptAsideAndMadeAnew) {
    struct Case {
        const char *name;
        std::string content;
    };
    const Case cases[] = {
        {"noise", std::string(5000, 'x')},
        {"a damaged header", std::string("SQLite format 3\0", 16) + std::string(5000, '\0')},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(odj_library_close_import_db(), ODJ_HEALTH_STATUS_OKAY);
        // The prefix also matches files kept aside earlier, so each round starts with a clear
        // folder and its damaged file becomes .damaged-1 again.
        for (const auto &e : fs::directory_iterator(rooted(ODJ_LIBRARY_DIR)))
            if (e.path().filename().string().find("oxel_import.db") == 0) fs::remove(e.path());
        write_file(ODJ_LIBRARY_IMPORT_DB_PATH, c.content);
        testing::internal::CaptureStdout();
        // Unlike the library's open, this one returns OKAY after replacing a damaged file, since
        // the staging database is scratch.
        ASSERT_EQ(odj_library_open_import_db(), ODJ_HEALTH_STATUS_OKAY);
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(columns_of(odj_library_import_db(), "Song_Entity"), columns_of(db(), "Song_Entity"));
        EXPECT_TRUE(fs::exists(rooted(std::string(ODJ_LIBRARY_IMPORT_DB_PATH) + ".damaged-1")));
    }
    // A healthy staging database is used as it stands.
    ASSERT_EQ(odj_library_close_import_db(), ODJ_HEALTH_STATUS_OKAY);
    ASSERT_EQ(odj_library_open_import_db(), ODJ_HEALTH_STATUS_OKAY);
    // The last round left a .damaged-1 behind, so a healthy file wrongly set aside would now
    // appear as .damaged-2.
    EXPECT_FALSE(fs::exists(rooted(std::string(ODJ_LIBRARY_IMPORT_DB_PATH) + ".damaged-2")));
}

TEST_F(LibraryTest, EntityIdsAreFreshLowerCaseHex) {
    std::set<std::string> seen;
    for (int i = 0; i < 100; ++i) {
        char *id = odj_library_get_uuid();
        EXPECT_TRUE(odj_library_is_entity_id(id)) << id;
        // `insert` gives false in `second` for an id already in the set, which makes this the
        // check for repeats.
        EXPECT_TRUE(seen.insert(id).second);
        // The caller owns the id and releases it with `free`, not with `delete`.
        std::free(id);
    }
    // The bad ids are an empty one, one with upper-case digits, one of 31 and one of 33
    // characters, one of 32 whose last is a quote, and a data source's id. The quote matters
    // because ids become part of table names in SQL text.
    for (const char *bad : {"", "0123456789abcdef0123456789ABCDEF", "0123456789abcdef0123456789abcde",
                            "0123456789abcdef0123456789abcdef0", "0123456789abcdef0123456789abcde'", "oxel"}) {
        EXPECT_FALSE(odj_library_is_entity_id(bad)) << bad;
    }
}

TEST_F(LibraryTest, ImportTypeFollowsThePathTests) {
    // The content is plain text, so the AUDIO_FILE answer below shows that the file is not decoded
    // to find its type.
    write_file("/media/internal/music/set/a.mp3", "not really audio");
    EXPECT_EQ(odj_library_get_import_type_for_path(rooted("/media/internal/music/set/a.mp3").c_str()),
              ODJ_LIBRARY_IMPORT_TYPE_AUDIO_FILE);
    EXPECT_EQ(odj_library_get_import_type_for_path(rooted("/media/internal/music/set").c_str()),
              ODJ_LIBRARY_IMPORT_TYPE_AUDIO_DIR);
    // This path was never created and has no audio ending, so it is neither a file to import nor a
    // folder.
    EXPECT_EQ(odj_library_get_import_type_for_path(rooted("/media/internal/nothing.txt").c_str()),
              ODJ_LIBRARY_IMPORT_TYPE_UNKNOWN);
}

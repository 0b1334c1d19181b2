/*
 * Checks the tables and indexes of the earlier generation's library database, first on a
 * connection the fixture fills directly and then through the library calls that reset, open, stage
 * and install databases. Expectations are read back from SQLite's own schema table, so they
 * describe the database as made rather than the statements that made it. The SDK generation, the
 * installed tables and the library connections are shared by the whole process, so the fixtures
 * that change them put them back in TearDown. Where a test makes a library, the order matters:
 * reset the state, choose the generation, install if wanted, and only then make the database.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "gen2_library_fixture.h"
#include "oxeldj/gen2/odj_gen2.h"
#include "oxeldj/library/odj_library_db.h"
#include "oxeldj/library/odj_library_library.h"
#include "oxeldj/system/odj_generation.h"
#include "oxeldj/system/odj_sql.h"
#include "oxeldj/system/odj_stores.h"

namespace gen2_library_db {
namespace {

namespace fs = std::filesystem;

using gen2_library_test::Gen2LibraryTest;

class Gen2LibraryTablesTest : public Gen2LibraryTest {
public:
    static std::vector<std::string> columns_of(sqlite3 *db, const std::string &table) {
        std::vector<std::string> names;
        const std::string sql = "SELECT name FROM pragma_table_info('" + table + "') ORDER BY cid";
        odj_sql_stmt_ptr stmt(odj_sql_prep_row_stepper(sql.c_str(), db));
        while (stmt && sqlite3_step(stmt.get()) == SQLITE_ROW) names.push_back(odj_sql_column_text(stmt.get(), 0));
        return names;
    }

protected:
    // Every schema object with its statement, and every row count, in one text.
    std::string snapshot() const {
        std::string text;
        // An index SQLite makes by itself has no stored statement, so its concatenation is NULL
        // and its line does not name it. One more or one fewer still changes the number of lines.
        for (const std::string &line : column("SELECT type || ' ' || name || ': ' || sql FROM sqlite_master ORDER BY "
                                              "rowid")) {
            text += line + "\n";
        }
        // The names are double-quoted because the fixture also makes tables with generated ids in
        // their names. If a count could not be read, at(0) throws and the test fails rather than
        // leaving a gap in the text.
        for (const std::string &table : column("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY rowid")) {
            text += table + " rows " + column("SELECT count(*) FROM \"" + table + "\"").at(0) + "\n";
        }
        return text;
    }
};

// In a database from which nothing was dropped, the rowids of sqlite_master follow the order of
// creation, so this one comparison checks the names, their order and that no extra table was made.
TEST_F(Gen2LibraryTablesTest, MakesTheTwelveEntityTablesInOrder) {
    EXPECT_EQ(column("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY rowid"),
              (std::vector<std::string>{"Audio_Data_Entity", "Catalog_Data_Entity", "Curation_Data_Entity",
                                        "Performance_Data_Entity", "Song_Entity", "Library_Entity",
                                        "Library_Config_Entity", "Setting_Entity", "Data_Source_Entity",
                                        "Cuepoint_Entity", "Playlist_Entity", "Tag_Entity"}));
}

TEST_F(Gen2LibraryTablesTest, CuepointRowsHaveNoNumber) {
    EXPECT_EQ(columns_of(db(), "Cuepoint_Entity"), (std::vector<std::string>{"entity_id", "performance_entity_id",
                                                                             "name", "sample", "is_loop", "loop_len"}));
    // An insert without a column list must give one value for each column, so these six values fit
    // only the unnumbered layout; a seventh column would make it fail.
    EXPECT_EQ(odj_sql_exec("INSERT INTO Cuepoint_Entity VALUES('c1', 'p1', 'Drop', 44100, 0, 0)", db()), ODJ_SQL_OKAY);
}

// Every other table has the current library's columns, in its order, so a row written by either
// generation reads back by position in the other.
TEST_F(Gen2LibraryTablesTest, OtherTablesHaveTheCurrentColumns) {
    // The current layout is made in a second file, so both schemas can be read side by side while
    // the fixture's own connection stays open.
    sqlite3 *current = odj_sql_open(rooted("/media/internal/library/v1/oxel.db", true).c_str());
    ASSERT_NE(current, nullptr);
    odj_library_create_db_tables(current);
    for (const std::string &table : column("SELECT name FROM sqlite_master WHERE type = 'table'")) {
        // A table that the current library lacked would give an empty list here and fail the
        // comparison.
        std::vector<std::string> expected = columns_of(current, table);
        if (table == "Cuepoint_Entity") std::erase(expected, "num");
        EXPECT_EQ(columns_of(db(), table), expected) << table;
    }
    // std::erase does nothing when there is no match, so the loop alone would also pass if the
    // current table had no "num". This shows that it has one and where: after entity_id,
    // performance_entity_id and name, at index 3.
    EXPECT_EQ(columns_of(current, "Cuepoint_Entity").at(3), "num");
    EXPECT_EQ(odj_sql_close(current), ODJ_SQL_OKAY);
}

TEST_F(Gen2LibraryTablesTest, MakingThemAgainChangesNothing) {
    // A library and a song are stored first so that a drop and remake of the tables would show:
    // the schema text could come out the same, but the row counts would fall to zero.
    const std::string library = add_library("Library 0");
    add_song(library, "Kept", "Someone", "House");
    const std::string before = snapshot();
    odj_gen2::_odj_library_create_db_tables(db());
    EXPECT_EQ(snapshot(), before);
    // Shows that the snapshot really counted the stored song, so the equality above is not between
    // two texts that missed it.
    EXPECT_NE(before.find("Song_Entity rows 1\n"), std::string::npos) << before;
}

// Installed, these are the tables of every library and staging database the SDK makes (a reset, a
// new staging database); without them the SDK makes its own, whose cue point rows are numbered.
class Gen2LibraryInstallTest : public OdjRootTest {
protected:
    void TearDown() override {
        odj_library_reset_for_test();  // the connections closed and the tables the SDK's own again
        odj_set_sdk_generation(ODJ_SDK_GEN_CURRENT);
        OdjRootTest::TearDown();
    }
};

TEST_F(Gen2LibraryInstallTest, LibraryAndStagingDatabasesAreMadeOfTheseTables) {
    const std::vector<std::string> unnumbered{"entity_id", "performance_entity_id", "name", "sample", "is_loop",
                                              "loop_len"};
    const std::vector<std::string> numbered{"entity_id", "performance_entity_id", "name", "num", "sample", "is_loop",
                                            "loop_len"};
    struct case_t {
        bool installed;
        // A reference to one of the two lists above, which outlive the loop.
        const std::vector<std::string> &cue_columns;
    };
    for (const case_t &c : {case_t{true, unnumbered}, case_t{false, numbered}}) {
        SCOPED_TRACE(c.installed ? "installed" : "not installed");
        // The pass with the tables installed runs first, so the second pass also shows that this
        // reset takes them out again. The generation is set to the earlier one in both passes,
        // which leaves the install as the only difference between them.
        odj_library_reset_for_test();
        odj_set_sdk_generation(ODJ_SDK_GEN_EARLIER);
        if (c.installed) odj_gen2::odj_gen2_install();
        (void)rooted("/etc/oxel_data/oxel.db", true);  // the stores' folder, whatever makes it
        odj_library_reset_db();
        ASSERT_NE(odj_library_db(), nullptr);
        ASSERT_EQ(odj_library_new_import_db(), ODJ_HEALTH_STATUS_OKAY);
        for (sqlite3 *db : {odj_library_db(), odj_library_import_db()})
            EXPECT_EQ(Gen2LibraryTablesTest::columns_of(db, "Cuepoint_Entity"), c.cue_columns);
        EXPECT_EQ(odj_library_count_libraries(), 1) << "the reset's first library";
    }
}

// A library is installed only by the generation whose layout it has: the other generation's library
// (its cue points numbered or not, its playlists kept under another table's name) is refused, and
// the library in place stays as it was; a library of the running generation's layout is taken.
TEST_F(Gen2LibraryInstallTest, ALibraryIsInstalledOnlyByTheGenerationOfItsLayout) {
    // The library a program of `earlier` or the current generation makes, holding `songs` songs.
    const auto make_library = [&](bool earlier, int songs) {
        // Each call starts from the current generation with nothing installed, whatever the call
        // before it left. The store's path is asked for only after the install, so it is the path
        // in force for the library about to be made.
        odj_library_reset_for_test();
        odj_set_sdk_generation(ODJ_SDK_GEN_CURRENT);
        if (earlier) odj_gen2::odj_gen2_install();
        (void)rooted(odj_stores().library_db, true);
        odj_library_reset_db();
        // A failed ASSERT returns from the lambda only; the test goes on after the call. The
        // lambda must return void for these macros to compile.
        ASSERT_NE(odj_library_db(), nullptr);
        for (int i = 0; i < songs; ++i) {
            odj_library_song_graph_ptr song(odj_library_create_file_import_song_graph("/media/internal/a.mp3"));
            ASSERT_EQ(odj_library_store_song_graph(song.get(), odj_library_db()), ODJ_ERROR_OKAY);
        }
    };
    const struct {
        const char *picked;
        bool earlier;
    } libraries[] = {{"/media/internal/earlier.db", true}, {"/media/internal/current.db", false}};
    for (const auto &l : libraries) {
        make_library(l.earlier, 2);
        // The connection is closed before the copy, so the file is copied with no library
        // connection open on it.
        ASSERT_EQ(odj_library_close_db(), ODJ_HEALTH_STATUS_OKAY);
        fs::create_directories(fs::path(rooted(l.picked)).parent_path());
        fs::copy_file(rooted(odj_stores().library_db), rooted(l.picked), fs::copy_options::overwrite_existing);
    }
    // The first two cases cross the generations and must be refused; the last two match them and
    // must be taken.
    const struct {
        bool running_earlier;
        const char *picked;
        odj_error_type_t result;
    } cases[] = {
        {false, "/media/internal/earlier.db", ODJ_ERROR_LIBRARY_DB_ERROR},
        {true, "/media/internal/current.db", ODJ_ERROR_LIBRARY_DB_ERROR},
        {false, "/media/internal/current.db", ODJ_ERROR_OKAY},
        {true, "/media/internal/earlier.db", ODJ_ERROR_OKAY},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << (c.running_earlier ? "earlier" : "current") << " offered " << c.picked);
        // The library in place holds one song and the offered ones hold two, so the count
        // afterwards tells which library is there: 2 when the offer was taken, 1 when it was
        // refused.
        make_library(c.running_earlier, 1);
        sqlite3 *connection = odj_library_db();
        const std::string before = read_file(odj_stores().library_db);
        EXPECT_EQ(odj_library_install_db(rooted(c.picked).c_str()), c.result);
        if (c.result == ODJ_ERROR_OKAY) {
            // Compared inside EXPECT_TRUE, so a failure does not print the bytes of two databases.
            EXPECT_TRUE(read_file(odj_stores().library_db) == read_file(c.picked));
            EXPECT_EQ(odj_library_count_songs_in_db(odj_library_db()), 2);
            continue;
        }
        EXPECT_TRUE(read_file(odj_stores().library_db) == before) << "the library in place is unchanged";
        EXPECT_EQ(odj_library_db(), connection) << "the library in place stays open";
        EXPECT_EQ(odj_library_count_songs_in_db(odj_library_db()), 1);
        // A refused install must leave no ".incoming" file beside the library either.
        EXPECT_FALSE(fs::exists(rooted(std::string(odj_stores().library_db) + ".incoming")));
    }
}

// The indexes of this generation's list queries: every library it opens or resets has them, a
// library written before them gains them at its open with its rows as they were, and the staging
// database, which no list reads, is spared their upkeep.
class Gen2LibraryIndexesTest : public Gen2LibraryTablesTest {
protected:
    // The base fixture makes its tables before the install and through its own connection, so db()
    // starts without the list indexes. The test of an older library depends on this order.
    void SetUp() override {
        Gen2LibraryTablesTest::SetUp();
        odj_gen2::odj_gen2_install();
    }
    // The library's connections are closed before the base fixture closes its own and ends the
    // test root.
    void TearDown() override {
        odj_library_reset_for_test();
        odj_set_sdk_generation(ODJ_SDK_GEN_CURRENT);
        Gen2LibraryTablesTest::TearDown();
    }

    // Only the four names are asked for, so indexes that SQLite makes for primary keys do not
    // appear. The result is sorted by name, and all_list_indexes must be kept in that same order
    // for the comparisons to hold.
    static std::vector<std::string> list_indexes(sqlite3 *db) {
        std::vector<std::string> names;
        odj_sql_stmt_ptr stmt(odj_sql_prep_row_stepper(
            "SELECT name FROM sqlite_master WHERE type = 'index' AND name IN ('Catalog_Data_Entity_artist', "
            "'Catalog_Data_Entity_artist_nocase', 'Catalog_Data_Entity_genre', 'Song_Entity_catalog') ORDER BY name",
            db));
        while (stmt && sqlite3_step(stmt.get()) == SQLITE_ROW) names.push_back(odj_sql_column_text(stmt.get(), 0));
        return names;
    }

    // Every row of every table, each value quoted, in stored order.
    static std::string all_rows(sqlite3 *db) {
        std::string text;
        std::vector<std::string> tables;
        odj_sql_stmt_ptr names(
            odj_sql_prep_row_stepper("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name", db));
        while (names && sqlite3_step(names.get()) == SQLITE_ROW) tables.push_back(odj_sql_column_text(names.get(), 0));
        for (const std::string &table : tables) {
            text += table + ":\n";
            odj_sql_stmt_ptr rows(
                odj_sql_prep_row_stepper(("SELECT * FROM \"" + table + "\" ORDER BY rowid").c_str(), db));
            while (rows && sqlite3_step(rows.get()) == SQLITE_ROW) {
                for (int c = 0; c < sqlite3_column_count(rows.get()); ++c) {
                    // NULL is written bare and other values in quotes, so a missing artist (NULL)
                    // differs from an empty one ('') and from the word itself ('NULL'). Columns
                    // are parted by commas and the last ends the line, so a row of two reads
                    // 'x',NULL.
                    const bool null = sqlite3_column_type(rows.get(), c) == SQLITE_NULL;
                    text += null ? std::string("NULL") : "'" + odj_sql_column_text(rows.get(), c) + "'";
                    text += c + 1 < sqlite3_column_count(rows.get()) ? "," : "\n";
                }
            }
        }
        return text;
    }

    const std::vector<std::string> all_list_indexes{"Catalog_Data_Entity_artist", "Catalog_Data_Entity_artist_nocase",
                                                    "Catalog_Data_Entity_genre", "Song_Entity_catalog"};
};

TEST_F(Gen2LibraryIndexesTest, ALibraryFromBeforeThemGainsThemAtItsOpenWithItsRowsUnchanged) {
    const std::string library = add_library("Library 0");
    add_song(library, "One More", "Daft Punk", "House");
    // The missing artist puts a NULL into an indexed column, which must still be NULL after the
    // indexes are made.
    add_song(library, "Nameless", nullptr, "Jazz");
    const std::string rows = all_rows(db());
    ASSERT_NE(rows.find("'One More'"), std::string::npos) << rows;
    ASSERT_EQ(list_indexes(db()), std::vector<std::string>{}) << "the tables alone, as an older build left them";

    ASSERT_EQ(odj_library_open_db(), ODJ_HEALTH_STATUS_OKAY);
    EXPECT_EQ(list_indexes(odj_library_db()), all_list_indexes);
    EXPECT_EQ(all_rows(odj_library_db()), rows);
    // db() was open before the indexes were added, so this also shows that an older connection to
    // the same file can still read it.
    EXPECT_EQ(all_rows(db()), rows) << "read through a connection of its own";

    ASSERT_EQ(odj_library_close_db(), ODJ_HEALTH_STATUS_OKAY);
    ASSERT_EQ(odj_library_open_db(), ODJ_HEALTH_STATUS_OKAY);  // found made: the open changes nothing
    EXPECT_EQ(list_indexes(odj_library_db()), all_list_indexes);
    EXPECT_EQ(all_rows(odj_library_db()), rows);
}

TEST_F(Gen2LibraryIndexesTest, ANewLibraryHasThemAndTheStagingDatabaseNot) {
    odj_library_reset_db();
    ASSERT_NE(odj_library_db(), nullptr);
    EXPECT_EQ(list_indexes(odj_library_db()), all_list_indexes);
    ASSERT_EQ(odj_library_new_import_db(), ODJ_HEALTH_STATUS_OKAY);
    // The install is still in force here, so the empty list comes from this being the staging
    // database, not from missing setup.
    EXPECT_EQ(list_indexes(odj_library_import_db()), std::vector<std::string>{});
}

}  // namespace
}  // namespace gen2_library_db

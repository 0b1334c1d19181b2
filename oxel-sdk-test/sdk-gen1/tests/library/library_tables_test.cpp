// This generation's library databases: only the first nine entity tables, and a database made that
// way is this generation's healthy library when opened again (not taken for a damaged one).
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "oxeldj/library/odj_library_db.h"
#include "oxeldj/library/odj_library_library.h"
#include "oxeldj/system/odj_generation.h"
#include "oxeldj/system/odj_sql.h"
#include "support/odj_test_root.h"

namespace odj_gen1 {
namespace library_tables_test {
namespace {

// These tests create library databases with the earliest generation selected and read the table
// and index names back from SQLite's own schema table. One runs the table creation twice on a bare
// database file; the other opens, closes and reopens the whole library and compares the config id
// before and after. The generation is chosen before any database is made, because it decides which
// tables are created, and it is set back afterwards for the tests that follow.
class Gen1LibraryTables : public OdjRootTest {
protected:
    void SetUp() override {
        OdjRootTest::SetUp();
        odj_set_sdk_generation(ODJ_SDK_GEN_EARLIEST);
    }
    void TearDown() override {
        (void)odj_library_close_db();
        odj_library_drop_config();
        odj_set_sdk_generation(ODJ_SDK_GEN_CURRENT);
        OdjRootTest::TearDown();
    }
    static std::vector<std::string> names(sqlite3 *db, const char *type) {
        std::vector<std::string> out;
        // Ordering by rowid lists the names in the order they were created, which the comparisons
        // with kNineTables depend on. A statement that cannot be prepared or bound gives an empty
        // list, so the caller's comparison fails.
        odj_sql_stmt_ptr stmt(
            odj_sql_prep_row_stepper("SELECT name FROM sqlite_master WHERE type = ?1 ORDER BY rowid", db));
        if (!stmt || !odj_sql_ok(odj_sql_bind_all(stmt.get(), type))) return out;
        while (sqlite3_step(stmt.get()) == SQLITE_ROW) out.push_back(odj_sql_column_text(stmt.get(), 0));
        return out;
    }
};

// The order matters as well as the names: the tests compare whole vectors, so a table created in
// another position fails.
const std::vector<std::string> kNineTables = {
    "Audio_Data_Entity", "Catalog_Data_Entity",   "Curation_Data_Entity", "Performance_Data_Entity", "Song_Entity",
    "Library_Entity",    "Library_Config_Entity", "Setting_Entity",       "Data_Source_Entity",
};

TEST_F(Gen1LibraryTables, ADatabaseGetsOnlyTheFirstNineTablesAndKeepsThemOnASecondRun) {
    sqlite3 *db = odj_sql_open(rooted("/media/internal/library/earliest.db", true).c_str());
    ASSERT_NE(db, nullptr);
    odj_library_create_db_tables(db);
    EXPECT_EQ(names(db, "table"), kNineTables);
    // This row marks the table's contents: had the second run dropped and remade the table, the
    // names would still agree but the count below would be 0.
    ASSERT_EQ(odj_sql_exec("INSERT INTO Data_Source_Entity VALUES('d1', 'kept')", db), ODJ_SQL_OKAY);
    odj_library_create_db_tables(db);
    EXPECT_EQ(names(db, "table"), kNineTables);
    odj_sql_stmt_ptr stmt(odj_sql_prep_row_stepper("SELECT count(*) FROM Data_Source_Entity WHERE name = 'kept'", db));
    ASSERT_TRUE(stmt && sqlite3_step(stmt.get()) == SQLITE_ROW);
    EXPECT_EQ(sqlite3_column_int(stmt.get(), 0), 1);
    // The statement is finalized before the close, because SQLite does not fully release a
    // connection that still has a statement open.
    stmt.reset();
    (void)odj_sql_close(db);
}

TEST_F(Gen1LibraryTables, TheLibraryMadeWithNineTablesOpensAgainAsItIs) {
    ASSERT_EQ(odj_library_open_db(), ODJ_HEALTH_STATUS_OKAY);
    // The nine, then the new library's own link tables.
    const std::vector<std::string> tables = names(odj_library_db(), "table");
    // This must stop the test when it fails, since the next line reads nine elements from the
    // start of the vector.
    ASSERT_GE(tables.size(), kNineTables.size());
    EXPECT_EQ(std::vector<std::string>(tables.begin(), tables.begin() + 9), kNineTables);
    for (const char *missing : {"Cuepoint_Entity", "Playlist_Entity", "Tag_Entity"})
        EXPECT_EQ(std::find(tables.begin(), tables.end(), missing), tables.end()) << missing;
    // The title lookup index is made although the cue point table it used to follow is missing.
    const std::vector<std::string> indexes = names(odj_library_db(), "index");
    EXPECT_NE(std::find(indexes.begin(), indexes.end(), "Catalog_Data_Entity_title"), indexes.end());
    // The id is copied into a string of its own, so it outlives the dropped config and can be
    // compared after the reopening.
    const std::string config = odj_library_get_config()->entity_id;
    ASSERT_EQ(odj_library_close_db(), ODJ_HEALTH_STATUS_OKAY);
    odj_library_drop_config();
    // Only the second opening is captured; the first one does make a new library, so its output
    // would prove nothing.
    testing::internal::CaptureStdout();
    ASSERT_EQ(odj_library_open_db(), ODJ_HEALTH_STATUS_OKAY);
    EXPECT_EQ(testing::internal::GetCapturedStdout().find("Creating new"), std::string::npos);
    EXPECT_EQ(odj_library_get_config()->entity_id, config);
}

}  // namespace
}  // namespace library_tables_test
}  // namespace odj_gen1

// Installing a database file from outside: only an intact SQLite database that the owner's test
// accepts replaces the old one, the owner lets go of the old one first, and the old one's journals
// never meet the new file.
#include "oxeldj/system/odj_db_install.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "oxeldj/system/odj_sql.h"
#include "support/odj_test_root.h"

namespace db_install_test {
namespace {

namespace fs = std::filesystem;

constexpr const char *kTarget = "/media/internal/.system/kept.db";
constexpr const char *kPicked = "/media/internal/picked.db";

bool has_table(sqlite3 *db, const char *name) {
    odj_sql_stmt_ptr stmt(odj_sql_prep_row_stepper("SELECT 1 FROM sqlite_master WHERE name=?1", db));
    return stmt && odj_sql_ok(odj_sql_bind_all(stmt.get(), name)) && sqlite3_step(stmt.get()) == SQLITE_ROW;
}

// The owner's test: the database has the table "Kept"; one that also has "Elsewhere" is of a layout
// the owner refuses for a reason of its own.
odj_error_type_t has_kept_table(sqlite3 *db) {
    if (!has_table(db, "Kept")) return ODJ_ERROR_CORRUPT;
    return has_table(db, "Elsewhere") ? ODJ_ERROR_LIBRARY_DB_ERROR : ODJ_ERROR_OKAY;
}

class DbInstall : public OdjRootTest {
public:  // the cases' makers reach them
    // A database at `abs_path` made by `sql`.
    void make_db(const std::string &abs_path, const std::string &sql) {
        sqlite3 *db = odj_sql_open(rooted(abs_path, true).c_str());
        ASSERT_NE(db, nullptr);
        ASSERT_EQ(odj_sql_exec(sql.c_str(), db), ODJ_SQL_OKAY);
        ASSERT_EQ(odj_sql_close(db), ODJ_SQL_OKAY);
    }
    // The value of Kept's one row, or nothing when the file holds no such row.
    std::optional<std::string> kept_value(const std::string &abs_path) {
        sqlite3 *db = odj_sql_open_readonly(rooted(abs_path).c_str());
        if (!db) return std::nullopt;
        std::optional<std::string> value;
        {
            odj_sql_stmt_ptr stmt(odj_sql_prep_row_stepper("SELECT v FROM Kept", db));
            if (stmt && sqlite3_step(stmt.get()) == SQLITE_ROW) value = odj_sql_column_text(stmt.get(), 0);
        }
        EXPECT_EQ(odj_sql_close(db), ODJ_SQL_OKAY);
        return value;
    }
    // A database whose first page (the schema) is intact and whose table pages are overwritten: it
    // opens, lists its tables, and only a check of every page finds the damage.
    void make_damaged_db(const std::string &abs_path) {
        make_db(abs_path,
                "PRAGMA page_size=1024; CREATE TABLE Kept(v TEXT);"
                "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<200) "
                "INSERT INTO Kept SELECT printf('%0100d', i) FROM n;");
        std::fstream f(rooted(abs_path), std::ios::in | std::ios::out | std::ios::binary);
        f.seekp(2 * 1024);
        const std::string noise(3 * 1024, '\x5a');
        f.write(noise.data(), std::streamsize(noise.size()));
    }
    using OdjRootTest::rooted;
    using OdjRootTest::write_file;
    bool exists(const std::string &abs_path) const { return fs::exists(rooted(abs_path)); }
    // The files of the target's folder.
    std::vector<std::string> target_folder() const {
        std::vector<std::string> names;
        for (const auto &e : fs::directory_iterator(fs::path(rooted(kTarget)).parent_path()))
            names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
};

// Whatever is refused leaves the old database and its folder as they were, and the owner keeps its
// connection: the release is never asked for.
TEST_F(DbInstall, AFileThatIsNotAnIntactDatabaseOfTheKindIsRefusedAndNothingChanges) {
    struct refused_case {
        const char *name;
        void (*make)(DbInstall *t);  // makes kPicked (or not)
        odj_error_type_t result;
    };
    const refused_case cases[] = {
        {"no file", [](DbInstall *) {}, ODJ_ERROR_FILE_MISSING},
        {"a folder", [](DbInstall *t) { fs::create_directories(t->rooted(kPicked)); }, ODJ_ERROR_FILE_MISSING},
        {"a text file", [](DbInstall *t) { t->write_file(kPicked, "not a database at all\n"); }, ODJ_ERROR_CORRUPT},
        {"an empty file", [](DbInstall *t) { t->write_file(kPicked, ""); }, ODJ_ERROR_CORRUPT},
        {"a damaged header",
         [](DbInstall *t) { t->write_file(kPicked, std::string("SQLite format 3\0", 16) + std::string(4000, 'x')); },
         ODJ_ERROR_CORRUPT},
        {"another database", [](DbInstall *t) { t->make_db(kPicked, "CREATE TABLE Other(v TEXT);"); },
         ODJ_ERROR_CORRUPT},
        {"damaged pages", [](DbInstall *t) { t->make_damaged_db(kPicked); }, ODJ_ERROR_CORRUPT},
        {"the owner's own refusal",
         [](DbInstall *t) { t->make_db(kPicked, "CREATE TABLE Kept(v TEXT); CREATE TABLE Elsewhere(v TEXT);"); },
         ODJ_ERROR_LIBRARY_DB_ERROR},
    };
    for (const refused_case &c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(rooted("/media/internal"));
        make_db(kTarget, "CREATE TABLE Kept(v TEXT); INSERT INTO Kept VALUES('old');");
        const std::vector<std::string> before = target_folder();
        c.make(this);
        int releases = 0;
        EXPECT_EQ(
            odj_db_install_file(rooted(kPicked).c_str(), rooted(kTarget).c_str(), has_kept_table, [&] { ++releases; }),
            c.result);
        EXPECT_EQ(releases, 0);
        EXPECT_EQ(kept_value(kTarget), "old");
        EXPECT_EQ(target_folder(), before) << "no copy is left beside the database";
    }
}

TEST_F(DbInstall, AGoodDatabaseReplacesTheOldOneOnlyAfterTheOwnerLetGoOfIt) {
    make_db(kTarget, "CREATE TABLE Kept(v TEXT); INSERT INTO Kept VALUES('old');");
    make_db(kPicked, "CREATE TABLE Kept(v TEXT); INSERT INTO Kept VALUES('new');");
    std::optional<std::string> at_release;
    int releases = 0;
    ASSERT_EQ(odj_db_install_file(rooted(kPicked).c_str(), rooted(kTarget).c_str(), has_kept_table,
                                  [&] {
                                      ++releases;
                                      at_release = kept_value(kTarget);
                                  }),
              ODJ_ERROR_OKAY);
    EXPECT_EQ(releases, 1);
    EXPECT_EQ(at_release, "old") << "released while the old file was still in place";
    EXPECT_EQ(kept_value(kTarget), "new");
    EXPECT_EQ(kept_value(kPicked), "new") << "the picked file is copied, not moved";
    EXPECT_EQ(target_folder(), std::vector<std::string>{"kept.db"});
}

// A journal left by the old database (a write cut short) would be played into the new file on its
// first open and damage it; it goes with the old file.
TEST_F(DbInstall, TheOldDatabasesJournalsGoWithIt) {
    make_db(kTarget, "CREATE TABLE Kept(v TEXT); INSERT INTO Kept VALUES('old');");
    make_db(kPicked, "CREATE TABLE Kept(v TEXT); INSERT INTO Kept VALUES('new');");
    for (const char *suffix : {"-journal", "-wal", "-shm"})
        write_file(std::string(kTarget) + suffix, std::string("stale ") + suffix);
    ASSERT_EQ(odj_db_install_file(rooted(kPicked).c_str(), rooted(kTarget).c_str(), has_kept_table, nullptr),
              ODJ_ERROR_OKAY);
    EXPECT_EQ(target_folder(), std::vector<std::string>{"kept.db"});
    EXPECT_EQ(kept_value(kTarget), "new");
}

TEST_F(DbInstall, WithoutATestOfItsOwnAnyIntactDatabaseIsTaken) {
    make_db(kPicked, "CREATE TABLE Other(v TEXT);");
    ASSERT_EQ(odj_db_install_file(rooted(kPicked).c_str(), rooted(kTarget, true).c_str(), nullptr, nullptr),
              ODJ_ERROR_OKAY);
    EXPECT_TRUE(exists(kTarget));
}

}  // namespace
}  // namespace db_install_test

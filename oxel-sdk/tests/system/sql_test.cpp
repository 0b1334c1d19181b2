/*
 * Exercises the SQL layer over SQLite: running statements, counting rows, stepping, binding
 * values, nested transactions, text helpers, opening and flushing. The SqlTest cases start from a
 * small database that their fixture creates under the test root, so the expected counts follow
 * from the three rows it puts in T. Tests of printed errors bracket the calls with gtest's output
 * capture and compare the text. The last test repeats the failures and a flush under three SDK
 * generations, and its fixture puts the current generation back afterwards.
 */
#include "oxeldj/system/odj_sql.h"

#include "oxeldj/platform/odj_platform_pc.h"
#include "oxeldj/system/odj_generation.h"
#include "support/odj_test_root.h"

#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace {

class SqlTest : public OdjRootTest {
protected:
    // The base SetUp goes first, since the database file lives under the test root. T then holds
    // three rows, with two distinct values in a (1 and 2) and two in b (x and y), while E stays
    // empty; the counts expected below depend on this.
    void SetUp() override {
        OdjRootTest::SetUp();
        db_ = odj_sql_open(rooted("/t.db").c_str());
        ASSERT_NE(db_, nullptr);
        ASSERT_EQ(odj_sql_exec("CREATE TABLE T(a INT, b TEXT); INSERT INTO T VALUES(1,'x'),(1,'y'),(2,'y');"
                               "CREATE TABLE E(a INT);",
                               db_),
                  ODJ_SQL_OKAY);
    }
    // Closes the database before the base class tears down, the reverse of the order in SetUp.
    void TearDown() override {
        EXPECT_EQ(odj_sql_close(db_), ODJ_SQL_OKAY);
        OdjRootTest::TearDown();
    }
    sqlite3 *db_ = nullptr;
};

TEST_F(SqlTest, ExecReportsAFailureInExactlyTwoLines) {
    testing::internal::CaptureStdout();
    EXPECT_EQ(odj_sql_exec("SELEC nothing", db_), ODJ_SQL_ERROR);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "SQL ERROR ===> rc: 1, SQL error: near \"SELEC\": syntax error\nsql: SELEC nothing\n");
    testing::internal::CaptureStdout();
    // A null handle gives SQLite's misuse code, 21. Comparing rfind(..., 0) with 0 tests for a
    // prefix, so the wording after the code is left open.
    EXPECT_EQ(odj_sql_exec("SELECT 1", nullptr), ODJ_SQL_MISUSE);
    EXPECT_EQ(testing::internal::GetCapturedStdout().rfind("SQL ERROR ===> rc: 21", 0), 0u);
}

TEST_F(SqlTest, RowsInTable) {
    // A null column counts rows, while a named column counts its distinct values: a holds 1, 1, 2,
    // which makes 3 rows but 2 values.
    EXPECT_EQ(odj_sql_rows_in_table("T", nullptr, db_), 3);
    EXPECT_EQ(odj_sql_rows_in_table("T", "a", db_), 2);
    EXPECT_EQ(odj_sql_rows_in_table("E", nullptr, db_), 0);
    // A missing table reads as 0, just like the empty E, so the result alone does not tell a
    // caller which of the two it met.
    EXPECT_EQ(odj_sql_rows_in_table("Missing", nullptr, db_), 0);
    std::string long_name(5000, 'T');  // would not fit the statement: refused, not cut
    EXPECT_EQ(odj_sql_rows_in_table(long_name.c_str(), nullptr, db_), 0);
}

TEST_F(SqlTest, RowsInTableFromManyThreads) {
    std::vector<std::thread> threads;
    std::atomic<int> wrong{0};
    for (int t = 0; t < 4; ++t) {
        // t is captured by value because the loop goes on changing it while the threads run; the
        // connection and the error counter are shared by the four threads.
        threads.emplace_back([&, t] {
            for (int i = 0; i < 200; ++i) {
                // Alternates the two kinds of count and puts neighbouring threads out of step: at
                // i = 0, thread 0 counts rows (3) while thread 1 counts the distinct values of b
                // (2).
                bool distinct = (i + t) % 2;
                if (odj_sql_rows_in_table("T", distinct ? "b" : nullptr, db_) != (distinct ? 2 : 3)) wrong++;
            }
        });
    }
    for (std::thread &t : threads) t.join();
    EXPECT_EQ(wrong.load(), 0);
}

TEST_F(SqlTest, RowStepperIsSilentOnBadSql) {
    testing::internal::CaptureStdout();
    // Unlike odj_sql_exec, preparing a stepper prints nothing on failure; the null result is the
    // only sign, for bad SQL and for a null database alike.
    EXPECT_EQ(odj_sql_prep_row_stepper("SELEC", db_), nullptr);
    EXPECT_EQ(odj_sql_prep_row_stepper("SELECT 1", nullptr), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    // The raw stepper goes straight into an owning pointer, which lets go of it when the test body
    // ends, before TearDown closes the database.
    odj_sql_stmt_ptr s(odj_sql_prep_row_stepper("SELECT b FROM T WHERE a=2", db_));
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(sqlite3_step(s.get()), SQLITE_ROW);
    EXPECT_EQ(odj_sql_column_text(s.get(), 0), "y");
}

TEST_F(SqlTest, BoundValuesNeverChangeTheStatement) {
    // Pasted into the statement text, this value would end the string literal and start a second
    // statement; bound, it is stored as plain text.
    const char *hostile = "x'); DROP TABLE T; --";
    EXPECT_EQ(odj_sql_exec_bound(db_, "INSERT INTO T VALUES(?1, ?2)", 7, hostile), ODJ_SQL_OKAY);
    EXPECT_EQ(odj_sql_exec_bound(db_, "INSERT INTO T VALUES(?1, ?2)", 8LL, odj_sql_null), ODJ_SQL_OKAY);
    // Three rows from the fixture plus the two inserts. The count also shows that T was not
    // dropped.
    EXPECT_EQ(odj_sql_rows_in_table("T", nullptr, db_), 5);
    odj_sql_stmt_ptr s = odj_sql_prepare_bound(db_, "SELECT b FROM T WHERE a=?1", 7);
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(sqlite3_step(s.get()), SQLITE_ROW);
    EXPECT_EQ(odj_sql_column_text(s.get(), 0), hostile);
    s = odj_sql_prepare_bound(db_, "SELECT b FROM T WHERE a=?1", 8);
    ASSERT_EQ(sqlite3_step(s.get()), SQLITE_ROW);
    // The NULL stored for a = 8 reads back as an empty string, so column text does not distinguish
    // NULL from "".
    EXPECT_EQ(odj_sql_column_text(s.get(), 0), "");

    testing::internal::CaptureStdout();
    // Failures on the bound path are printed with the statement as written, placeholders included,
    // not with the values filled in.
    EXPECT_NE(odj_sql_exec_bound(db_, "INSERT INTO Nope VALUES(?1)", 1), ODJ_SQL_OKAY);
    EXPECT_EQ(odj_sql_prepare_bound(db_, "SELECT ?1", 1, 2), nullptr);  // more values than parameters
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("sql: INSERT INTO Nope VALUES(?1)\n"), std::string::npos) << out;
    EXPECT_NE(out.find("sql: SELECT ?1\n"), std::string::npos) << out;
}

// What a transaction leaves: its writes when committed, none when dropped; one inside another is
// undone with the outer one, and undone alone when it is dropped and the outer one commits.
TEST_F(SqlTest, TransactionsLandWholeOrNotAtAll) {
    struct case_t {
        const char *name;
        bool commit_inner, commit_outer;
        int rows;  // of E afterwards: one of each transaction
    };
    const case_t cases[] = {
        {"both committed", true, true, 2},
        {"inner dropped", false, true, 1},
        {"outer dropped", true, false, 0},
        {"both dropped", false, false, 0},
    };
    for (const case_t &c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one database, so rows committed by the previous case must go before this
        // one counts.
        ASSERT_EQ(odj_sql_exec("DELETE FROM E", db_), ODJ_SQL_OKAY);
        {
            // The inner braces decide when each transaction is dropped: inner goes out of scope
            // before outer, and one that was not committed is undone at that point.
            odj_sql_transaction_t outer(db_);
            ASSERT_TRUE(outer.is_open());
            ASSERT_EQ(odj_sql_exec("INSERT INTO E VALUES(10)", db_), ODJ_SQL_OKAY);
            {
                odj_sql_transaction_t inner(db_);
                ASSERT_TRUE(inner.is_open());
                ASSERT_EQ(odj_sql_exec("INSERT INTO E VALUES(1)", db_), ODJ_SQL_OKAY);
                if (c.commit_inner) {
                    // This succeeds even in the "outer dropped" case, where the row is lost later:
                    // an inner commit becomes lasting only with the outer one, hence 0 rows there.
                    EXPECT_TRUE(inner.commit());
                }
            }
            if (c.commit_outer) {
                EXPECT_TRUE(outer.commit());
            }
        }
        // SQLite reports autocommit as nonzero only when no transaction is open on the connection.
        EXPECT_NE(sqlite3_get_autocommit(db_), 0) << "no transaction is left open";
        EXPECT_EQ(odj_sql_rows_in_table("E", nullptr, db_), c.rows);
    }
    // Without a database the object can still be created and dropped, but it is never open and its
    // commit reports failure.
    odj_sql_transaction_t none(nullptr);
    EXPECT_FALSE(none.is_open());
    EXPECT_FALSE(none.commit());
}

TEST(SqlFormat, TruncationIsAnError) {
    char buf[16];
    EXPECT_TRUE(odj_sql_format(buf, sizeof buf, "select %d", 42));
    EXPECT_STREQ(buf, "select 42");
    // The full text has 30 characters and buf holds 15 and a terminator. The result is emptied
    // rather than cut, so a shortened statement cannot be run by mistake.
    EXPECT_FALSE(odj_sql_format(buf, sizeof buf, "select count(*) from %s", "LongTable"));
    EXPECT_STREQ(buf, "");
}

TEST(SqlText, Stresc) {
    char out[64] = "untouched";
    // Empty input writes nothing at all, not even a terminator, so a caller must initialise the
    // buffer if the input may be empty.
    odj_sql_stresc("", out);
    EXPECT_STREQ(out, "untouched");
    const char *in = "it's \"so\"";
    // Single and double quotes are both doubled: 9 characters with 3 quotes become 12. No size is
    // passed, so the caller has to provide room for twice the input and a terminator.
    odj_sql_stresc(in, out);
    EXPECT_STREQ(out, "it''s \"\"so\"\"");
    EXPECT_EQ(std::strlen(out), std::strlen(in) + 3);
}

// A fixture with the test root but no open database, because opening is what its test checks.
class SqlOpenTest : public OdjRootTest {};

TEST_F(SqlOpenTest, OpenFailureAndFlush) {
    testing::internal::CaptureStderr();
    EXPECT_EQ(odj_sql_open(rooted("/no/such/dir/x.db").c_str()), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStderr().rfind("Cannot open data_model database: ", 0), 0u);
    sqlite3 *db = odj_sql_open(rooted("/new.db").c_str());
    ASSERT_NE(db, nullptr);
    EXPECT_EQ(odj_sql_db_flush(db), ODJ_SQL_OKAY);
    EXPECT_EQ(odj_sql_db_flush(nullptr), ODJ_SQL_MISUSE);
    EXPECT_EQ(odj_sql_close(db), ODJ_SQL_OKAY);
}

// The earliest generation's layer stays quiet about a failed statement and has no flush; the
// others print the two lines and write the cache out.
class SqlOfEachGeneration : public OdjRootTest {
protected:
    // Runs even when an ASSERT ends the body early, so a generation chosen there does not carry
    // over into later tests.
    void TearDown() override {
        odj_set_sdk_generation(ODJ_SDK_GEN_CURRENT);
        OdjRootTest::TearDown();
    }
    // Counts the recorded platform commands that begin with "sync"; each comparison adds 1 or 0.
    static int syncs() {
        int n = 0;
        for (const std::string &c : odj_platform_recorded_commands()) n += c.rfind("sync", 0) == 0;
        return n;
    }
};

TEST_F(SqlOfEachGeneration, FailuresPrintAndTheFlushWritesOnlyWhereTheGenerationHasThem) {
    const struct {
        odj_sdk_generation_t generation;
        const char *name;
        bool prints;
        bool flushes;
    } cases[] = {
        {ODJ_SDK_GEN_CURRENT, "current", true, true},
        {ODJ_SDK_GEN_EARLIER, "earlier", true, true},
        {ODJ_SDK_GEN_EARLIEST, "earliest", false, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        odj_set_sdk_generation(c.generation);
        // Each generation gets its own file, so creating T does not collide with the table left by
        // the previous case.
        const std::string path = rooted(std::string("/") + c.name + ".db");
        sqlite3 *db = odj_sql_open(path.c_str());
        ASSERT_NE(db, nullptr);

        // Every way a statement fails: the code comes back whether or not anything is printed.
        testing::internal::CaptureStdout();
        EXPECT_EQ(odj_sql_exec("SELEC nothing", db), ODJ_SQL_ERROR);
        EXPECT_EQ(odj_sql_exec("SELECT 1", nullptr), ODJ_SQL_MISUSE);
        EXPECT_EQ(odj_sql_exec_bound(db, "INSERT INTO Nope VALUES(?1)", 1), ODJ_SQL_ERROR);
        EXPECT_EQ(odj_sql_prepare_bound(db, "SELECT ?1", 1, 2), nullptr);
        const std::string printed = testing::internal::GetCapturedStdout();
        if (c.prints) {
            EXPECT_EQ(
                printed.rfind("SQL ERROR ===> rc: 1, SQL error: near \"SELEC\": syntax error\nsql: SELEC nothing\n", 0),
                0u)
                << printed;
            EXPECT_NE(printed.find("sql: SELECT ?1\n"), std::string::npos) << printed;
        } else {
            EXPECT_EQ(printed, "");
        }

        // A table made in an open transaction: a flush writes its pages before the commit does.
        ASSERT_EQ(odj_sql_exec("BEGIN; CREATE TABLE T(a INT); INSERT INTO T VALUES(1);", db), ODJ_SQL_OKAY);
        // Both readings come after the transaction's writes and just before the flush, so any
        // growth or sync is due to the flush alone.
        const auto size_before = std::filesystem::file_size(path);
        const int syncs_before = syncs();
        EXPECT_EQ(odj_sql_db_flush(db), ODJ_SQL_OKAY);
        EXPECT_EQ(std::filesystem::file_size(path) > size_before, c.flushes);
        // Compared as a difference, because commands recorded earlier may still be in the list. In
        // the earliest generation the flush returns okay yet neither grows the file nor syncs.
        EXPECT_EQ(syncs() - syncs_before, c.flushes ? 1 : 0);
        EXPECT_EQ(odj_sql_db_flush(nullptr), ODJ_SQL_MISUSE);
        ASSERT_EQ(odj_sql_exec("COMMIT", db), ODJ_SQL_OKAY);
        // The row is there after the commit in each generation, whether or not the flush wrote
        // anything.
        EXPECT_EQ(odj_sql_rows_in_table("T", nullptr, db), 1);
        EXPECT_EQ(odj_sql_close(db), ODJ_SQL_OKAY);
    }
}

}  // namespace

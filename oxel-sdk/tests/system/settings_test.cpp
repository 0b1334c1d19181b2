/*
 * Exercises the persistent settings store end to end: defaults, typed reads and writes, counters,
 * flag files, damaged or unreachable databases, and use from several threads and processes. The
 * tests call the public settings functions against a database under a test root, then check the
 * outcome twice where it matters, through those functions and through a separate SQLite connection
 * to the same file. Start-up and a factory reset must leave the same set of default rows, but
 * start-up alone also sets the refresh rate. The last tests switch the SDK generation, which moves
 * the database to another path and changes what a read without a row gives back. That switch has
 * to come before odj_settings_init, which opens the database of the generation then in force.
 */
#include "oxeldj/system/odj_generation.h"
#include "oxeldj/system/odj_refresh.h"
#include "oxeldj/system/odj_settings.h"
#include "oxeldj/system/odj_sql.h"
#include "oxeldj/system/odj_system_test_hooks.h"

#include "oxeldj/platform/odj_platform.h"
#include "support/odj_test_root.h"

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <numeric>
#include <string>
#include <thread>
#include <vector>

namespace {

// Hands the record to an owning pointer, so a test can read several fields or return early without
// releasing it. The result may be null: under the earlier generation a setting without a row gives
// no record, so tests there check the pointer before using it.
odj_setting_ptr get(int id) { return odj_setting_ptr(odj_setting_get(id)); }

// Keeps the path of the current generation's database, so that a test can delete, replace or
// inspect the file without going through the settings code.
class SettingsTest : public OdjRootTest {
protected:
    void SetUp() override {
        OdjRootTest::SetUp();
        db_path_ = rooted("/media/internal/.system/settings.db", true);
    }
    // A database made outside the settings code (an older file, a hand-edited one).
    void make_db(const char *sql) {
        // Uses a connection of its own and closes it again, so the statements are committed before
        // the settings code next looks. It works on a fresh path as well as on a database already
        // in use, which is how FailedWriteIsReported adds its trigger.
        sqlite3 *db = odj_sql_open(db_path_.c_str());
        ASSERT_NE(db, nullptr);
        ASSERT_EQ(odj_sql_exec(sql, db), ODJ_SQL_OKAY);
        EXPECT_EQ(odj_sql_close(db), ODJ_SQL_OKAY);
    }
    // Counts through a second connection, so the number is what has reached the file and not what
    // the settings code believes it wrote. EXPECT is used because a gtest ASSERT cannot return
    // from a function that yields a value.
    int row_count() {
        sqlite3 *db = odj_sql_open(db_path_.c_str());
        int n = odj_sql_rows_in_table("Settings", nullptr, db);
        EXPECT_EQ(odj_sql_close(db), ODJ_SQL_OKAY);
        return n;
    }
    std::string db_path_;
};

// The table without rows. The closing semicolon lets a test append INSERT statements, whose values
// follow the column order: VALUES(302,0,1,0,0,'') is id 302, type 0 (INT), i_val 1, b_val 0, d_val
// 0 and an empty text.
constexpr const char *kTableOnly =
    "CREATE TABLE 'Settings' ( 'id' INT NOT NULL, 'type' INT NOT NULL, 'i_val' INT, 'b_val' INT, "
    "'d_val' REAL, 'c_val' TEXT, PRIMARY KEY('id'));";

TEST_F(SettingsTest, FreshDatabaseHoldsTheDefaultsAndRunsAt115Hz) {
    testing::internal::CaptureStdout();
    ASSERT_EQ(odj_settings_init(), ODJ_ERROR_OKAY);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("Creating new Settings DB Table\n"), std::string::npos);
    // The whole set of defaults is 32 rows; the table below checks 15 of them by value. A default
    // added to or taken from the settings code changes this number here and in the other tests
    // that count rows.
    EXPECT_EQ(row_count(), 32);
    EXPECT_EQ(odj_ui_get_refresh_hz(), 115);

    struct expected_t {
        int id;
        odj_setting_type_t type;
        int i_val;
        bool b_val;
    };
    const expected_t rows[] = {
        {100, ODJ_SETTING_TYPE_INT, 0, false},  {200, ODJ_SETTING_TYPE_INT, 0, false},
        {300, ODJ_SETTING_TYPE_INT, 0, false},  {302, ODJ_SETTING_TYPE_INT, 0, false},
        {400, ODJ_SETTING_TYPE_BOOL, 0, false}, {404, ODJ_SETTING_TYPE_BOOL, 0, false},
        {503, ODJ_SETTING_TYPE_BOOL, 0, true},  {602, ODJ_SETTING_TYPE_BOOL, 0, true},
        {603, ODJ_SETTING_TYPE_BOOL, 0, false}, {651, ODJ_SETTING_TYPE_BOOL, 0, false},
        {652, ODJ_SETTING_TYPE_INT, 5, false},  {653, ODJ_SETTING_TYPE_INT, 0, false},
        {700, ODJ_SETTING_TYPE_INT, 3, false},  {701, ODJ_SETTING_TYPE_INT, 3, false},
        {800, ODJ_SETTING_TYPE_BOOL, 0, false},
    };
    for (const expected_t &e : rows) {
        odj_setting_ptr s = get(e.id);
        SCOPED_TRACE(e.id);
        EXPECT_TRUE(s->valid);
        EXPECT_EQ(s->type, e.type);
        EXPECT_EQ(s->i_val, e.i_val);
        EXPECT_EQ(s->b_val, e.b_val);
        EXPECT_STREQ(s->c_val, "");
    }
    // These ids get no default row. Under the current generation the read still returns a record,
    // so it can be dereferenced, but with valid false.
    for (int id : {201, 301, 504}) EXPECT_FALSE(get(id)->valid) << id;
}

TEST_F(SettingsTest, RefreshRateFollowsSetting302) {
    struct case_t {
        const char *rows;
        int hz;
    };
    const case_t cases[] = {
        {"INSERT INTO Settings VALUES(302,0,0,0,0,'');", 115},
        {"INSERT INTO Settings VALUES(302,0,1,0,0,'');", 62},
        {"INSERT INTO Settings VALUES(302,0,2,0,0,'');", 30},
        {"INSERT INTO Settings VALUES(302,0,3,0,0,'');", 20},
        // A value outside the four, negative ones included, runs at 30 Hz; a missing row reads as 0.
        {"INSERT INTO Settings VALUES(302,0,4,0,0,'');", 30},
        {"INSERT INTO Settings VALUES(302,0,7,0,0,'');", 30},
        {"INSERT INTO Settings VALUES(302,0,9,0,0,'');", 30},
        {"INSERT INTO Settings VALUES(302,0,-1,0,0,'');", 30},
        {"", 115},  // the table exists without row 302
    };
    for (const case_t &c : cases) {
        SCOPED_TRACE(c.rows);
        // Earlier rounds have already run odj_settings_init, so this also requires a repeated init
        // to read the new file at the path and not go on with the one just removed.
        std::filesystem::remove(db_path_);
        make_db((std::string(kTableOnly) + c.rows).c_str());
        // No case expects 10, so a matching rate afterwards was set by this init and is not left
        // over from the round before.
        odj_ui_set_refresh_hz(10);
        ASSERT_EQ(odj_settings_init(), ODJ_ERROR_OKAY);
        EXPECT_EQ(odj_ui_get_refresh_hz(), c.hz);
        // An empty `rows` string starts with the terminating zero and so expects 0 rows; the
        // others expect their single one. Had init filled in defaults, the count would be higher.
        EXPECT_EQ(row_count(), c.rows[0] ? 1 : 0);  // an existing table gets no defaults
    }
}

// A type outside the four (a damaged or foreign database) reads as INT; the values are kept.
TEST_F(SettingsTest, OutOfRangeTypeReadsAsInt) {
    // The third type is 2^40 + 3. Cut to 32 bits it would become 3 and could pass for a type
    // within range, so the range has to be checked on the full 64-bit value.
    make_db((std::string(kTableOnly) + "INSERT INTO Settings VALUES(5002,77,4,1,0,'');"
                                       "INSERT INTO Settings VALUES(5003,-1,5,0,0,'');"
                                       "INSERT INTO Settings VALUES(5004,1099511627779,6,0,0,'');")
                .c_str());
    ASSERT_EQ(odj_settings_init(), ODJ_ERROR_OKAY);
    for (int id : {5002, 5003, 5004}) {
        SCOPED_TRACE(id);
        odj_setting_ptr s = get(id);
        EXPECT_TRUE(s->valid);
        EXPECT_EQ(s->type, ODJ_SETTING_TYPE_INT);
        // The inserted i_val follows the id: 5002 holds 4, 5003 holds 5 and 5004 holds 6, which
        // shows that a bad type does not cost the row its value.
        EXPECT_EQ(s->i_val, id - 4998);
    }
}

// A fresh media partition has no settings folder yet: start-up and a factory reset make it.
TEST_F(SettingsTest, MissingSettingsFolderIsCreated) {
    // Both ways of creating the database start from a missing folder. The write at the end shows
    // that the connection left behind is usable, not just that a file appeared.
    for (bool drop : {false, true}) {
        SCOPED_TRACE(drop ? "drop" : "init");
        std::filesystem::remove_all(rooted("/media/internal"));
        testing::internal::CaptureStdout();
        if (drop)
            odj_drop_settings();
        else
            EXPECT_EQ(odj_settings_init(), ODJ_ERROR_OKAY);
        testing::internal::GetCapturedStdout();
        EXPECT_TRUE(std::filesystem::is_regular_file(db_path_));
        EXPECT_EQ(row_count(), 32);
        EXPECT_EQ(odj_setting_set_int(ODJ_SETTING_RECORDING_COUNTER, 4), ODJ_ERROR_OKAY);
    }
}

// A settings file that is not a healthy database is kept aside for rescue and start-up says so;
// a fresh database with the defaults is in use and takes writes. An empty file is made anew.
TEST_F(SettingsTest, DamagedDatabaseIsKeptAsideAndMadeAnew) {
    std::string noise(3000, '\0');
    // A fixed pattern, so each run sees the same bytes. It begins with byte 11, while an SQLite
    // file begins with the text "SQLite format 3", so it cannot be taken for a database.
    for (size_t i = 0; i < noise.size(); ++i) noise[i] = char(i * 37 + 11);
    struct case_t {
        const char *name;
        std::string content;
        bool folder;
        odj_error_type_t result;
    };
    // SQLite treats a zero-length file as an empty database, so that case needs no rescue and
    // reports success. The other two cannot be opened as they are and must report
    // ODJ_ERROR_CORRUPT even though a working database is in place afterwards.
    const case_t cases[] = {
        {"zero-length", "", false, ODJ_ERROR_OKAY},
        {"random bytes", noise, false, ODJ_ERROR_CORRUPT},
        {"a folder", "kept", true, ODJ_ERROR_CORRUPT},
    };
    // Numbers the files set aside across the rounds: the random bytes go to .damaged-1 and the
    // folder to .damaged-2. The first copy is still there in the last round, so the settings code
    // must pick a free number and not overwrite it.
    int kept = 0;
    for (const case_t &c : cases) {
        SCOPED_TRACE(c.name);
        // Clears what the previous round left at the path, a regular file, since the folder case
        // needs a directory of that name.
        std::filesystem::remove_all(db_path_);
        if (c.folder) {
            write_file("/media/internal/.system/settings.db/inside", c.content);
        } else {
            write_file("/media/internal/.system/settings.db", c.content);
        }
        testing::internal::CaptureStdout();
        EXPECT_EQ(odj_settings_init(), c.result);
        testing::internal::GetCapturedStdout();
        if (c.result != ODJ_ERROR_OKAY) {
            const std::string aside = "/media/internal/.system/settings.db.damaged-" + std::to_string(++kept);
            EXPECT_TRUE(read_file(c.folder ? aside + "/inside" : aside) == c.content) << aside;  // noise: not printed
        }
        EXPECT_EQ(row_count(), 32);
        EXPECT_EQ(odj_setting_set_int(ODJ_SETTING_LOG_LEVEL, 2), ODJ_ERROR_OKAY);
        EXPECT_EQ(get(ODJ_SETTING_LOG_LEVEL)->i_val, 2);
    }
}

TEST_F(SettingsTest, UnopenableDatabaseLeavesEveryCallHarmless) {
    // A plain file where the settings folder belongs: the folder cannot be made.
    std::filesystem::remove_all(rooted("/media/internal/.system"));
    write_file("/media/internal/.system", "not a folder");
    testing::internal::CaptureStdout();
    EXPECT_EQ(odj_settings_init(), ODJ_ERROR_FILE_MISSING);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("failed to open settings db\n"), std::string::npos);
    // Without a connection the current generation still returns a record, marked invalid and
    // reading false, so callers may use it as "setting off". A setter, by contrast, reports that
    // nothing was opened.
    odj_setting_ptr s = get(ODJ_SETTING_DEBUG_SHOW_CRASH);
    ASSERT_NE(s, nullptr);
    EXPECT_FALSE(s->valid);
    EXPECT_FALSE(s->b_val);
    EXPECT_EQ(odj_setting_set_int(100, 4), ODJ_ERROR_NOT_INITIALIZED);
}

TEST_F(SettingsTest, SettersRewriteTheRowKeepingTheOtherValues) {
    ASSERT_EQ(odj_settings_init(), ODJ_ERROR_OKAY);
    // The record for a missing row carries the id asked for, with zero values and an empty text,
    // not null pointers or leftovers.
    odj_setting_ptr missing = get(9999);
    EXPECT_FALSE(missing->valid);
    EXPECT_EQ(missing->id, 9999);
    EXPECT_EQ(missing->i_val, 0);
    EXPECT_FALSE(missing->b_val);
    EXPECT_STREQ(missing->c_val, "");

    // A row written by the reset as INT 0 becomes BOOL with its i_val kept.
    ASSERT_EQ(odj_setting_set_int(ODJ_SETTING_DISPLAY_FLIP, 7), ODJ_ERROR_OKAY);
    ASSERT_EQ(odj_setting_set_bool(ODJ_SETTING_DISPLAY_FLIP, true), ODJ_ERROR_OKAY);
    odj_setting_ptr flip = get(ODJ_SETTING_DISPLAY_FLIP);
    EXPECT_EQ(flip->type, ODJ_SETTING_TYPE_BOOL);
    EXPECT_EQ(flip->i_val, 7);
    EXPECT_TRUE(flip->b_val);

    // Id 5000 has no default row, so the first setter inserts it and the second updates it. The
    // type follows the latest setter while d_val survives; 0.125 is exact in binary, so storing it
    // loses nothing.
    ASSERT_EQ(odj_setting_set_double(5000, 0.125), ODJ_ERROR_OKAY);
    ASSERT_EQ(odj_setting_set_int(5000, -3), ODJ_ERROR_OKAY);
    odj_setting_ptr d = get(5000);
    EXPECT_EQ(d->type, ODJ_SETTING_TYPE_INT);
    EXPECT_EQ(d->i_val, -3);
    EXPECT_DOUBLE_EQ(d->d_val, 0.125);
}

TEST_F(SettingsTest, TextIsStoredAsGivenWhateverItHolds) {
    ASSERT_EQ(odj_settings_init(), ODJ_ERROR_OKAY);
    // The quotes would end an SQL literal and the %s would be read as a conversion if the text
    // were pasted into a statement or format string. The empty text checks that it is stored as a
    // valid row too.
    const char *texts[] = {"it's", "'); DROP TABLE Settings; --", "a\"b%s", ""};
    for (const char *t : texts) {
        ASSERT_EQ(odj_setting_set_char(5001, t), ODJ_ERROR_OKAY) << t;
        odj_setting_ptr s = get(5001);
        EXPECT_EQ(s->type, ODJ_SETTING_TYPE_CHAR);
        EXPECT_STREQ(s->c_val, t);
    }
    // 32 defaults plus row 5001: the four writes replaced one another in a single row, and the
    // table is still there.
    EXPECT_EQ(row_count(), 33);

    // Text over 255 characters is shortened without an error: the setter returns okay for 300
    // characters, and 255 are read back.
    std::string long_text(300, 'x');
    ASSERT_EQ(odj_setting_set_char(5001, long_text.c_str()), ODJ_ERROR_OKAY);
    EXPECT_EQ(std::string(get(5001)->c_val), std::string(255, 'x'));
}

TEST_F(SettingsTest, CountersAndToggles) {
    ASSERT_EQ(odj_settings_init(), ODJ_ERROR_OKAY);
    int value = 0;
    // The value handed back is the one after the step, so a first screenshot gets number 1.
    // Counting down is not stopped at zero: the steps here give 1, 0, -1.
    EXPECT_EQ(odj_setting_increment_int(ODJ_SETTING_SCREENSHOT_COUNTER, &value), ODJ_ERROR_OKAY);
    EXPECT_EQ(value, 1);
    EXPECT_EQ(get(ODJ_SETTING_SCREENSHOT_COUNTER)->i_val, 1);
    EXPECT_EQ(odj_setting_decrement_int(ODJ_SETTING_SCREENSHOT_COUNTER, &value), ODJ_ERROR_OKAY);
    EXPECT_EQ(value, 0);
    EXPECT_EQ(odj_setting_decrement_int(ODJ_SETTING_SCREENSHOT_COUNTER, &value), ODJ_ERROR_OKAY);
    EXPECT_EQ(value, -1);
    // A missing row counts from 0.
    EXPECT_EQ(odj_setting_increment_int(5005, &value), ODJ_ERROR_OKAY);
    EXPECT_EQ(value, 1);

    // A missing row reads false: the flip stores and returns true.
    bool on = false;
    EXPECT_EQ(odj_setting_flip_bool(ODJ_SETTING_RECORD_SHOW_METER, &on), ODJ_ERROR_OKAY);
    EXPECT_TRUE(on);
    odj_setting_ptr s = get(ODJ_SETTING_RECORD_SHOW_METER);
    EXPECT_TRUE(s->valid);
    EXPECT_EQ(s->type, ODJ_SETTING_TYPE_BOOL);
    EXPECT_TRUE(s->b_val);
    EXPECT_EQ(odj_setting_flip_bool(ODJ_SETTING_RECORD_SHOW_METER, &on), ODJ_ERROR_OKAY);
    EXPECT_FALSE(on);

    // The put leaves this setting without a row, whereas odj_setting_set_char inserts one for an
    // id that had none, as with 5001 above.
    odj_setting_put_char(ODJ_SETTING_EXT_WAVEFORM_SOURCE, "x");
    EXPECT_FALSE(get(ODJ_SETTING_EXT_WAVEFORM_SOURCE)->valid);
}

// A write the database refuses is reported by every kind of change, which then reports no value
// and leaves the row as it was.
TEST_F(SettingsTest, FailedWriteIsReported) {
    ASSERT_EQ(odj_settings_init(), ODJ_ERROR_OKAY);
    // Has to come before the trigger, which refuses updates from then on. The trigger fires on
    // UPDATE alone, so the settings changed below must already have a row; a missing one would be
    // inserted without complaint.
    ASSERT_EQ(odj_setting_set_int(ODJ_SETTING_SCREENSHOT_COUNTER, 41), ODJ_ERROR_OKAY);
    // Stands in for a write the disk refuses.
    make_db("CREATE TRIGGER refuse BEFORE UPDATE ON Settings BEGIN SELECT RAISE(ABORT, 'disk I/O error'); END;");
    struct case_t {
        const char *name;
        int id;
        odj_error_type_t (*change)(int id, int *value);
    };
    const case_t cases[] = {
        {"set", ODJ_SETTING_LOG_LEVEL, [](int id, int *) { return odj_setting_set_int(id, 3); }},
        {"increment", ODJ_SETTING_SCREENSHOT_COUNTER, odj_setting_increment_int},
        {"decrement", ODJ_SETTING_SCREENSHOT_COUNTER, odj_setting_decrement_int},
        {"flip", ODJ_SETTING_LOG_CRASH,
         [](int id, int *value) {
             // Fits the bool result to the table's int signature. `value` is touched when the flip
             // reported true, so a refused flip that leaves `on` alone also leaves the caller's
             // -7.
             bool on = false;
             odj_error_type_t rc = odj_setting_flip_bool(id, &on);
             if (on) *value = 1;
             return rc;
         }},
    };
    for (const case_t &c : cases) {
        SCOPED_TRACE(c.name);
        odj_setting_ptr before = get(c.id);
        // No change below could produce -7: the set would store 3, and the counter at 41 would go
        // to 42 or 40. Finding it unchanged shows that no value was reported.
        int value = -7;
        testing::internal::CaptureStdout();
        EXPECT_EQ(c.change(c.id, &value), ODJ_ERROR_SYS_ERROR);
        std::string out = testing::internal::GetCapturedStdout();
        // 19 is SQLITE_CONSTRAINT, the code RAISE(ABORT) yields, and the message is the trigger's
        // own text. The statement printed is an INSERT although an UPDATE trigger stopped it: the
        // setters insert and turn to an update when the id already exists.
        EXPECT_NE(out.find("SQL ERROR ===> rc: 19, SQL error: disk I/O error\n"), std::string::npos) << out;
        EXPECT_NE(out.find("sql: INSERT INTO Settings"), std::string::npos) << out;
        EXPECT_EQ(value, -7);
        odj_setting_ptr after = get(c.id);
        EXPECT_EQ(after->i_val, before->i_val);
        EXPECT_EQ(after->b_val, before->b_val);
    }
}

// A counter at the end of the int range stays there and says so, instead of wrapping round to a
// number already handed out.
TEST_F(SettingsTest, CounterAtTheIntLimitIsRefused) {
    ASSERT_EQ(odj_settings_init(), ODJ_ERROR_OKAY);
    // `after` is checked against both the value handed back and the stored row. At a limit the
    // caller still receives the limit along with ODJ_ERROR_FULL, unlike a failed write, which
    // leaves the value untouched. The last case shows that just the step leading out of the range
    // is refused: INT_MIN may still be incremented.
    struct case_t {
        int stored;
        odj_error_type_t (*change)(int id, int *value);
        odj_error_type_t result;
        int after;
    } const cases[] = {
        {INT_MAX - 1, odj_setting_increment_int, ODJ_ERROR_OKAY, INT_MAX},
        {INT_MAX, odj_setting_increment_int, ODJ_ERROR_FULL, INT_MAX},
        {INT_MIN + 1, odj_setting_decrement_int, ODJ_ERROR_OKAY, INT_MIN},
        {INT_MIN, odj_setting_decrement_int, ODJ_ERROR_FULL, INT_MIN},
        {INT_MIN, odj_setting_increment_int, ODJ_ERROR_OKAY, INT_MIN + 1},
    };
    for (const case_t &c : cases) {
        SCOPED_TRACE(c.stored);
        ASSERT_EQ(odj_setting_set_int(ODJ_SETTING_RECORDING_COUNTER, c.stored), ODJ_ERROR_OKAY);
        int value = 0;
        EXPECT_EQ(c.change(ODJ_SETTING_RECORDING_COUNTER, &value), c.result);
        EXPECT_EQ(value, c.after);
        EXPECT_EQ(get(ODJ_SETTING_RECORDING_COUNTER)->i_val, c.after);
    }
}

TEST_F(SettingsTest, DropLeavesOnlyTheDefaults) {
    ASSERT_EQ(odj_settings_init(), ODJ_ERROR_OKAY);
    // Rows outside the defaults, which the reset must remove. The USB mode below is a default row
    // with a changed value, which must go back to 3.
    for (int id : {201, 301, 504}) ASSERT_EQ(odj_setting_set_int(id, 9), ODJ_ERROR_OKAY);
    ASSERT_EQ(odj_setting_set_int(ODJ_SETTING_USB_PREV_MODE, 1), ODJ_ERROR_OKAY);
    // A rate that no setting maps to, so any re-applied rate would show in the last check.
    odj_ui_set_refresh_hz(42);
    testing::internal::CaptureStdout();
    odj_drop_settings();
    EXPECT_NE(testing::internal::GetCapturedStdout().find("Creating new Settings DB Table\n"), std::string::npos);
    EXPECT_EQ(row_count(), 32);
    for (int id : {201, 301, 504}) EXPECT_FALSE(get(id)->valid) << id;
    EXPECT_EQ(get(ODJ_SETTING_USB_PREV_MODE)->i_val, 3);
    EXPECT_EQ(odj_ui_get_refresh_hz(), 42);  // the rate is not re-applied
}

// Every increment of a counter taken on several threads at once is counted, and each caller gets
// a number of its own (a take or a screenshot is named after it).
TEST_F(SettingsTest, ConcurrentIncrementsLoseNothing) {
    ASSERT_EQ(odj_settings_init(), ODJ_ERROR_OKAY);
    constexpr int kThreads = 4, kEach = 25;
    // Sized before the threads start, and each thread appends to its own inner vector, so no lock
    // is needed that could also hide a race in the counter.
    std::vector<std::vector<int>> taken(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < kEach; ++i) {
                int value = 0;
                if (odj_setting_increment_int(ODJ_SETTING_RECORDING_COUNTER, &value) == ODJ_ERROR_OKAY)
                    taken[t].push_back(value);
            }
        });
    for (std::thread &t : threads) t.join();
    std::vector<int> all;
    for (const std::vector<int> &v : taken) all.insert(all.end(), v.begin(), v.end());
    std::sort(all.begin(), all.end());
    // After sorting, equal numbers are neighbours, so finding no adjacent pair means that no
    // number was handed out twice. The stored total of 4 * 25 = 100 then shows that none was lost.
    EXPECT_EQ(std::adjacent_find(all.begin(), all.end()), all.end());
    EXPECT_EQ(get(ODJ_SETTING_RECORDING_COUNTER)->i_val, kThreads * kEach);
}

// Every program of the console shares the settings file: increments made by several processes at
// once are all counted, and each caller gets a number of its own.
TEST_F(SettingsTest, IncrementsFromSeveralProcessesLoseNothing) {
    // Made before the fork, so the children find the table and do not race to create it. The
    // parent itself does not call odj_settings_init until they have exited, because an SQLite
    // connection must not be carried across a fork.
    make_db((std::string(kTableOnly) + "INSERT INTO Settings VALUES(200,0,0,0,0,'');").c_str());
    constexpr int kProcesses = 4, kEach = 40;
    int gate[2], results[2];
    ASSERT_EQ(pipe(gate), 0);
    ASSERT_EQ(pipe(results), 0);
    std::vector<pid_t> children;
    // Text still in the stdio buffer would be copied into each child and could be printed more
    // than once.
    fflush(stdout);
    for (int p = 0; p < kProcesses; ++p) {
        const pid_t pid = fork();
        if (pid == 0) {
            // The gate opens by end of file, which comes when no process holds its write end. A
            // child that kept its copy would leave itself and the others waiting.
            close(gate[1]);
            close(results[0]);
            // Opening the database comes before the wait, so the slow part is over when the gate
            // opens and the increments of the children really overlap.
            bool ok = odj_settings_init() == ODJ_ERROR_OKAY;
            char go;
            ok = ok && read(gate[0], &go, 1) == 0;  // returns once the parent closes the gate
            for (int i = 0; ok && i < kEach; ++i) {
                int value = 0;
                // POSIX keeps pipe writes of up to PIPE_BUF bytes whole, so an int from one child
                // is not mixed with another's.
                ok = odj_setting_increment_int(ODJ_SETTING_RECORDING_COUNTER, &value) == ODJ_ERROR_OKAY &&
                     write(results[1], &value, sizeof value) == sizeof value;
            }
            // Leaves without running the test framework's or the parent's clean-up in the child;
            // the exit status carries the result back.
            _exit(ok ? 0 : 1);
        }
        children.push_back(pid);
    }
    close(gate[0]);
    // The read loop below ends when the last write end is closed. With the parent's copy left open
    // it would wait for ever after the children had gone.
    close(results[1]);
    close(gate[1]);  // every child starts now
    std::vector<int> taken;
    for (int value; read(results[0], &value, sizeof value) == sizeof value;) taken.push_back(value);
    close(results[0]);
    for (pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    std::sort(taken.begin(), taken.end());
    // Comparing with exactly 1 to 160 (4 * 40) catches a duplicate and a gap alike.
    std::vector<int> expected(kProcesses * kEach);
    std::iota(expected.begin(), expected.end(), 1);
    EXPECT_EQ(taken, expected);
    ASSERT_EQ(odj_settings_init(), ODJ_ERROR_OKAY);
    EXPECT_EQ(get(ODJ_SETTING_RECORDING_COUNTER)->i_val, kProcesses * kEach);
}

// Readers on other threads keep working while the database is dropped and reopened under them.
TEST_F(SettingsTest, DropWhileOtherThreadsReadAndWrite) {
    ASSERT_EQ(odj_settings_init(), ODJ_ERROR_OKAY);
    std::atomic<bool> stop{false};
    std::atomic<int> bad{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 3; ++t) {
        threads.emplace_back([&, t] {
            while (!stop.load()) {
                odj_setting_ptr s = get(ODJ_SETTING_USB_INIT_OPTION);
                // A read may fall between the drop and the refill, so an invalid record is
                // accepted; a valid one must hold the default 3. The writes have no such allowance
                // and must succeed throughout. Each thread writes its own row, 6000 to 6002.
                if (!s || (s->valid && s->i_val != 3)) bad++;
                if (odj_setting_set_int(6000 + t, 1) != ODJ_ERROR_OKAY) bad++;
            }
        });
    }
    testing::internal::CaptureStdout();
    for (int i = 0; i < 20; ++i) odj_drop_settings();
    stop = true;
    for (std::thread &t : threads) t.join();
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(bad.load(), 0);
    EXPECT_TRUE(get(ODJ_SETTING_USB_INIT_OPTION)->valid);
}

TEST_F(SettingsTest, FlagFiles) {
    struct flag_t {
        const char *file;
        bool (*get)();
        void (*set)(bool);
    };
    const flag_t flags[] = {
        {"/media/internal/.system/oxeld_dev", odj_setting_get_dev_oxeld_flag, odj_setting_set_dev_oxeld_flag},
        {"/media/internal/.system/debug_crash", odj_setting_get_crash_flag, odj_setting_set_crash_flag},
    };
    for (const flag_t &f : flags) {
        SCOPED_TRACE(f.file);
        EXPECT_FALSE(f.get());
        f.set(true);
        EXPECT_TRUE(f.get());
        // Five bytes: the file holds the word and its terminating zero. Clearing a flag removes
        // the file, so a flag is read as set or not without a "false" ever being written.
        EXPECT_EQ(read_file(f.file), std::string("true", 5));
        f.set(false);
        EXPECT_FALSE(f.get());
        EXPECT_FALSE(std::filesystem::exists(rooted(f.file)));
    }
}

// The earlier generation keeps its own database with three settings, stored under ids 1-3 while the
// SDK's callers ask by the current ids; rows keep their INT type and no refresh rate is applied.
TEST_F(SettingsTest, EarlierGenerationKeepsThreeSettingsUnderItsOwnIds) {
    // Set before init, since the generation decides which database is opened. The rate of 10 must
    // survive the init, and the current generation's file must not appear.
    odj_set_sdk_generation(ODJ_SDK_GEN_EARLIER);
    odj_ui_set_refresh_hz(10);
    ASSERT_EQ(odj_settings_init(), ODJ_ERROR_OKAY);
    EXPECT_EQ(odj_ui_get_refresh_hz(), 10);
    EXPECT_FALSE(std::filesystem::exists(db_path_));
    const std::string earlier = rooted("/etc/oxel_data/settings.db");
    struct row_t {
        int id, type, i_val, b_val;
        bool operator==(const row_t &) const = default;
    };
    // Reads the stored rows directly, because the public calls translate ids and would hide the
    // ones in the file.
    auto rows = [&] {
        std::vector<row_t> out;
        sqlite3 *db = odj_sql_open(earlier.c_str());
        odj_sql_stmt_ptr stmt(odj_sql_prep_row_stepper("select id,type,i_val,b_val from Settings order by id", db));
        while (stmt && sqlite3_step(stmt.get()) == SQLITE_ROW)
            out.push_back({sqlite3_column_int(stmt.get(), 0), sqlite3_column_int(stmt.get(), 1),
                           sqlite3_column_int(stmt.get(), 2), sqlite3_column_int(stmt.get(), 3)});
        // The statement belongs to the connection and is finalized first; sqlite3_close refuses
        // with a busy error while one is left.
        stmt.reset();
        EXPECT_EQ(odj_sql_close(db), ODJ_SQL_OKAY);
        return out;
    };
    const std::vector<row_t> fresh = {{1, 0, 0, 0}, {2, 0, 0, 0}, {3, 0, 0, 0}};
    EXPECT_EQ(rows(), fresh);

    // The three changes show the mapping of ids: the screenshot counter lands in row 1, the
    // recording counter in row 2 and the display flip in row 3.
    int shot = 0;
    ASSERT_EQ(odj_setting_increment_int(ODJ_SETTING_SCREENSHOT_COUNTER, &shot), ODJ_ERROR_OKAY);
    EXPECT_EQ(shot, 1);
    ASSERT_EQ(odj_setting_set_int(ODJ_SETTING_RECORDING_COUNTER, 7), ODJ_ERROR_OKAY);
    bool flipped = false;
    ASSERT_EQ(odj_setting_flip_bool(ODJ_SETTING_DISPLAY_FLIP, &flipped), ODJ_ERROR_OKAY);
    EXPECT_TRUE(flipped);
    // The flip's boolean goes into the INT row it found, which stays INT.
    const std::vector<row_t> written = {{1, 0, 1, 0}, {2, 0, 7, 0}, {3, 0, 0, 1}};
    EXPECT_EQ(rows(), written);
    const odj_setting_ptr flip = get(ODJ_SETTING_DISPLAY_FLIP);
    EXPECT_TRUE(flip->valid);
    // The record comes back under the id the caller asked for, not the stored 3.
    EXPECT_EQ(flip->id, ODJ_SETTING_DISPLAY_FLIP);
    EXPECT_TRUE(flip->b_val);
    EXPECT_EQ(get(ODJ_SETTING_RECORDING_COUNTER)->i_val, 7);
    EXPECT_EQ(get(ODJ_SETTING_REFRESH_RATE), nullptr) << "no row of its own";

    odj_drop_settings();
    EXPECT_EQ(rows(), fresh);
    EXPECT_FALSE(std::filesystem::exists(db_path_));
}

// Asked for a setting without a row, the current generation gives an invalid record and the
// earlier one none, with or without a database; a row the earlier callers then make is read back.
TEST_F(SettingsTest, GetWithoutARowFollowsTheGeneration) {
    struct case_t {
        odj_sdk_generation_t generation;
        bool opened;
        int id;
        bool record;  // a record comes back (else NULL)
        bool valid;   // ...and it holds a row
    };
    const case_t cases[] = {
        {ODJ_SDK_GEN_CURRENT, true, ODJ_SETTING_RECORD_SHOW_METER, true, false},
        {ODJ_SDK_GEN_CURRENT, false, ODJ_SETTING_RECORDING_COUNTER, true, false},
        {ODJ_SDK_GEN_CURRENT, true, ODJ_SETTING_RECORDING_COUNTER, true, true},
        {ODJ_SDK_GEN_EARLIER, true, ODJ_SETTING_REFRESH_RATE, false, false},
        {ODJ_SDK_GEN_EARLIER, false, ODJ_SETTING_RECORDING_COUNTER, false, false},
        {ODJ_SDK_GEN_EARLIER, true, ODJ_SETTING_RECORDING_COUNTER, true, true},
    };
    // The order of the cases matters: the last one leaves the earlier generation selected with its
    // database open, and the steps after the loop rely on that.
    for (const case_t &c : cases) {
        SCOPED_TRACE(testing::Message() << "generation " << int(c.generation) << " opened " << c.opened << " id "
                                        << c.id);
        odj_system_reset_for_test();  // no connection
        odj_set_sdk_generation(c.generation);
        if (c.opened) {
            ASSERT_EQ(odj_settings_init(), ODJ_ERROR_OKAY);
        }
        const odj_setting_ptr s = get(c.id);
        ASSERT_EQ(s != nullptr, c.record);
        if (!s) continue;
        EXPECT_EQ(s->id, c.id);
        EXPECT_EQ(s->valid, c.valid);
    }

    // The recording counter's row gone: the earlier get gives nothing until a counter step makes it.
    sqlite3 *db = odj_sql_open(rooted("/etc/oxel_data/settings.db").c_str());
    // Id 2 is the recording counter in the earlier numbering. The row is deleted through another
    // connection, so the null read that follows shows that the value comes from the file and not
    // from a remembered copy.
    ASSERT_EQ(odj_sql_exec("DELETE FROM Settings WHERE id = 2", db), ODJ_SQL_OKAY);
    EXPECT_EQ(odj_sql_close(db), ODJ_SQL_OKAY);
    EXPECT_EQ(get(ODJ_SETTING_RECORDING_COUNTER), nullptr);
    int take = 0;
    ASSERT_EQ(odj_setting_increment_int(ODJ_SETTING_RECORDING_COUNTER, &take), ODJ_ERROR_OKAY);
    EXPECT_EQ(take, 1);
    const odj_setting_ptr made = get(ODJ_SETTING_RECORDING_COUNTER);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->type, ODJ_SETTING_TYPE_INT);
    EXPECT_EQ(made->i_val, 1);
}

}  // namespace

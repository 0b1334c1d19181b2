// The device database: whether it needs building, the reset, and look-ups whose values stay values.
#include <sqlite3.h>

#include <cstring>
#include <string>

#include "oxeldj/system/odj_sql.h"
#include "usb/usb_test_support.h"

namespace {

// Runs the device database on a real SQLite file: when it counts as missing, what a reset leaves
// behind, and how look-ups, scans and new records behave. Rows are written through short-lived
// connections of the test's own, while look-ups use the connection the module hands out, so the
// two meet only in the file. The module keeps its connection between calls, so a reset has to
// replace it along with the file, and the fixture closes it after each test.
constexpr const char *kSystemDir = "/media/internal/.system";

class UsbDeviceDbTest : public UsbTest {
protected:
    void SetUp() override {
        UsbTest::SetUp();
        // SQLite creates a missing file but not a missing folder, so the folder has to exist
        // before anything is opened.
        mkdirs(kSystemDir);
    }
    // The enumerator hook and the module's connection outlast a test body, so both are dropped
    // before the base class cleans up.
    void TearDown() override {
        odj_usb_test_hooks().alsa_enumerator = nullptr;
        odj_usb_close_device_db();
        UsbTest::TearDown();
    }

    static std::string path() { return odj_path(ODJ_USB_DEVICE_DB_PATH); }

    // Runs `sql` with its values bound on a connection of the test's own.
    template <typename... Args>
    static void run(const char *sql, const Args &...args) {
        // Opening creates the file if there is none, which the tests that begin with a table of
        // their own rely on. Closing again leaves no lock in the way of the module's connection.
        sqlite3 *db = odj_sql_open(path().c_str());
        ASSERT_NE(db, nullptr);
        EXPECT_EQ(odj_sql_exec_bound(db, sql, args...), ODJ_SQL_OKAY) << sql;
        EXPECT_EQ(odj_sql_close(db), ODJ_SQL_OKAY);
    }
    static void add_row(const char *entity_id, const char *hash, const char *name_user) {
        // The insert names no columns, so the eight values must follow the table's own order:
        // entity id, hash, vendor id, product id, user name, manufacturer, product, serial. The
        // table must already exist.
        run("insert into Device_Entity values (?, ?, '1f03', '0404', ?, 'Acme', 'Pocket Drive', 'AB12')", entity_id,
            hash, name_user);
    }
    // A new database holding two devices' rows; the module's connection to it.
    static sqlite3 *two_rows(const char *first_hash, const char *first_name, const char *second_hash,
                             const char *second_name) {
        // The reset creates the table that the rows go into. The rows are then added in argument
        // order, which decides which of them is the last match.
        odj_usb_reset_devices_db();
        add_row("0123456789abcdef0123456789abcdef", first_hash, first_name);
        add_row("fedcba9876543210fedcba9876543210", second_hash, second_name);
        return odj_usb_get_device_db();
    }
    static int tables_named(sqlite3 *db, const char *name) {
        // A failed prepare or step gives -1, so a 0 really means that the query ran and found no
        // such table.
        odj_sql_stmt_ptr s = odj_sql_prepare_bound(db, "select count(*) from sqlite_master where name = ?", name);
        return s && sqlite3_step(s.get()) == SQLITE_ROW ? sqlite3_column_int(s.get(), 0) : -1;
    }
};

// What lies at the database's path before the check.
enum class db_file_t { none, reset, other_tables, not_a_database, no_folder };

struct needs_init_case_t {
    const char *name;
    db_file_t file;
    bool needs_init;
};

// GoogleTest finds this through the argument's namespace, so it has to stay beside the struct;
// failures then show the case's name instead of raw bytes.
void PrintTo(const needs_init_case_t &c, std::ostream *os) { *os << c.name; }

class UsbDeviceDbNeedsInitTest : public UsbDeviceDbTest, public ::testing::WithParamInterface<needs_init_case_t> {};

TEST_P(UsbDeviceDbNeedsInitTest, NeedsInitWhenTheTableIsMissing) {
    switch (GetParam().file) {
    case db_file_t::none: break;
    case db_file_t::reset: odj_usb_reset_devices_db(); break;
    case db_file_t::other_tables: run("create table Other (x)"); break;
    // SQLite does not read the file on opening it, so content that is no database is noticed only
    // when a query runs.
    case db_file_t::not_a_database: write_file(ODJ_USB_DEVICE_DB_PATH, std::string(4096, 'z')); break;
    // rmdir removes only an empty folder, which this still is because nothing has opened the
    // database yet.
    case db_file_t::no_folder: ::rmdir(odj_path(kSystemDir).c_str()); break;
    }
    EXPECT_EQ(odj_usb_devices_db_needs_init(), GetParam().needs_init);
}

// The lambda makes each case's name part of the test's name, so names must be unique and free of
// spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(Cases, UsbDeviceDbNeedsInitTest,
                         ::testing::Values(needs_init_case_t{"NoFile", db_file_t::none, true},
                                           needs_init_case_t{"AfterReset", db_file_t::reset, false},
                                           needs_init_case_t{"OtherTablesOnly", db_file_t::other_tables, true},
                                           needs_init_case_t{"NotADatabase", db_file_t::not_a_database, true},
                                           // nothing can be opened, so nothing can be built either
                                           needs_init_case_t{"NoFolder", db_file_t::no_folder, false}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(UsbDeviceDbTest, ResetStartsOverWithTheTableAndANewConnection) {
    run("create table Other (x)");
    run("insert into Other values (1)");
    // Opened before the reset on purpose, so that there is an old connection to replace.
    sqlite3 *before = odj_usb_get_device_db();
    ASSERT_NE(before, nullptr);
    EXPECT_EQ(tables_named(before, "Device_Entity"), 0);

    odj_usb_reset_devices_db();

    // The module's connection is the new file's, not the removed one's.
    sqlite3 *after = odj_usb_get_device_db();
    ASSERT_NE(after, nullptr);
    EXPECT_EQ(tables_named(after, "Device_Entity"), 1);
    // On a POSIX system an open handle to a removed file still reads the old content, so a
    // connection kept across the reset would find Other here.
    EXPECT_EQ(tables_named(after, "Other"), 0);
    EXPECT_EQ(odj_sql_rows_in_table("Device_Entity", nullptr, after), 0);
}

TEST_F(UsbDeviceDbTest, ResetOverADamagedFileMakesAWorkingOne) {
    write_file(ODJ_USB_DEVICE_DB_PATH, std::string(4096, 'z'));
    // SQLite takes a journal beside a database for the undo data of an interrupted write, so a
    // stale one must not survive next to the new file.
    write_file(std::string(ODJ_USB_DEVICE_DB_PATH) + "-journal", std::string(512, 'j'));
    odj_usb_reset_devices_db();
    EXPECT_FALSE(exists(std::string(ODJ_USB_DEVICE_DB_PATH) + "-journal"));
    EXPECT_FALSE(odj_usb_devices_db_needs_init());
}

TEST_F(UsbDeviceDbTest, ResetWithoutItsFolderLeavesNothing) {
    ::rmdir(odj_path(kSystemDir).c_str());
    odj_usb_reset_devices_db();
    EXPECT_FALSE(exists(ODJ_USB_DEVICE_DB_PATH));
    EXPECT_EQ(odj_usb_get_device_db(), nullptr);
    // Without a database, a look-up reports nothing found instead of failing.
    EXPECT_EQ(odj_usb_device_fetch_dto_for_hash("a1b2c3d4", nullptr), nullptr);
}

TEST_F(UsbDeviceDbTest, LookUpsFindTheLastMatchingRow) {
    // Both rows carry the same hash; the differing names and entity ids tell which one was
    // returned.
    sqlite3 *db = two_rows("a1b2c3d4", "first", "a1b2c3d4", "second");

    odj_usb_device_ptr d = odj_usb_device_fetch_dto_for_hash("a1b2c3d4", db);
    ASSERT_NE(d, nullptr);
    EXPECT_STREQ(d->name_user, "second");
    EXPECT_STREQ(d->entity_id, "fedcba9876543210fedcba9876543210");
    EXPECT_STREQ(d->usb_vendor_id, "1f03");
    EXPECT_STREQ(d->usb_product_id, "0404");
    EXPECT_STREQ(d->manufacturer, "Acme");
    EXPECT_STREQ(d->product, "Pocket Drive");
    EXPECT_STREQ(d->serial, "AB12");
    // These fields have no column in the table. They describe the present attachment, so a record
    // read from a row starts with all of them false.
    EXPECT_FALSE(d->attached || d->has_audio || d->has_msd || d->has_hid || d->has_midi || d->mount_path_valid);
    EXPECT_EQ(d->next, nullptr);

    d = odj_usb_device_fetch_dto_for_entity_id("0123456789abcdef0123456789abcdef", db);
    ASSERT_NE(d, nullptr);
    EXPECT_STREQ(d->name_user, "first");
    EXPECT_EQ(odj_usb_device_fetch_dto_for_hash("00000000", db), nullptr);
}

TEST_F(UsbDeviceDbTest, AValueWithQuotesIsLookedUpAsAValue) {
    sqlite3 *db = two_rows("it's \"quoted\"", "quoted", "a1b2c3d4", "plain");

    odj_usb_device_ptr d = odj_usb_device_fetch_dto_for_hash("it's \"quoted\"", db);
    ASSERT_NE(d, nullptr);
    EXPECT_STREQ(d->name_user, "quoted");
    // Pasted into the statement, this text would match both rows; bound as a value it equals no
    // hash.
    EXPECT_EQ(odj_usb_device_fetch_dto_for_hash("x' or '1'='1", db), nullptr);
    EXPECT_EQ(odj_usb_device_fetch_dto_for_entity_id("x' or entity_id like '%", db), nullptr);
    EXPECT_EQ(odj_usb_device_fetch_dto_for_entity_id("'; drop table Device_Entity; --", db), nullptr);
    EXPECT_EQ(tables_named(db, "Device_Entity"), 1);
}

TEST_F(UsbDeviceDbTest, QueriesOnAFileWithoutTheTableFindNothing) {
    run("create table Other (x)");
    EXPECT_EQ(odj_usb_device_fetch_dto_for_hash("a1b2c3d4", odj_usb_get_device_db()), nullptr);
}

TEST_F(UsbDeviceDbTest, AScanUsesTheRecordTheDatabaseKnows) {
    odj_usb_reset_devices_db();
    char hash[9];
    // The serial is empty because the listing below has no SerialNumber line. The digest must be
    // made from the same five values the scan will see, or the row would not be found.
    odj_usb_device_put_hash("1f04", "0505", "Keyco", "Compact Keyboard", "", hash);
    add_row("feedfeedfeedfeedfeedfeedfeedfeed", hash, "Known Keyboard");

    write_file(ODJ_USB_DEVICES_FILE,
               "T:  Bus=01 Lev=01\nP:  Vendor=1f04 ProdID=0505 Rev= 3.10\n"
               "S:  Manufacturer=Keyco\nS:  Product=Compact Keyboard\n"
               "I:* If#= 0 Cls=03(HID  )\n"
               "T:  Bus=01 Lev=01\nP:  Vendor=1f05 ProdID=0606 Rev= 1.00\n");
    // An empty card list keeps the result independent of the sound hardware on the machine running
    // the test.
    odj_usb_test_hooks().alsa_enumerator = [] { return std::vector<odj_usb_alsa_card_t>{}; };
    auto state = std::make_unique<odj_usb_state_t>();
    odj_usb_update_attached_devices(state.get());
    // Keeps the list alive while the references below point into it; declared after the state, it
    // is released before it.
    const odj_usb_attached_hold list(state.get());
    ASSERT_EQ(list->count, 2);
    // Records come newest first, so the device listed last, which has no row, heads the list.
    const odj_usb_device_t &unknown = *list->devices;
    const odj_usb_device_t &known = *unknown.next;
    EXPECT_STREQ(known.entity_id, "feedfeedfeedfeedfeedfeedfeedfeed");
    EXPECT_STREQ(known.name_user, "Known Keyboard");
    // The id and the user name come from the row, these two flags from the scan itself.
    EXPECT_TRUE(known.attached && known.has_hid);
    EXPECT_STRNE(unknown.entity_id, "feedfeedfeedfeedfeedfeedfeedfeed");
}

TEST_F(UsbDeviceDbTest, NewRecordsGetFreshIdsAndFieldsCutToSize) {
    const std::string long_text(300, 'q');
    odj_usb_device_ptr a =
        odj_usb_device_create_dto("a1b2c3d4", "1f03", "0404", long_text.c_str(), "Drive", nullptr, long_text.c_str());
    // The same hash as the first record: ids are made fresh and not derived from it.
    odj_usb_device_ptr b = odj_usb_device_create_dto("a1b2c3d4", "1f03", "0404", "Acme", "Drive", "AB12", "x");
    EXPECT_EQ(std::strlen(a->entity_id), 32u);
    EXPECT_STRNE(a->entity_id, b->entity_id);
    // One byte of the field is kept for the terminator. A null serial becomes an empty string, and
    // "/" stands for no mount point.
    EXPECT_EQ(std::strlen(a->manufacturer), sizeof a->manufacturer - 1);
    EXPECT_EQ(std::strlen(a->name_user), sizeof a->name_user - 1);
    EXPECT_STREQ(a->serial, "");
    EXPECT_STREQ(a->mount_path, "/");
}

TEST_F(UsbDeviceDbTest, CleanupCutsAtTheFirstNewlineWithinTheLength) {
    struct {
        const char *in;
        size_t len;
        const char *out;
    } cases[] = {
        {"Acme\nrest\n", 64, "Acme"},
        {"Acme", 64, "Acme"},
        {"Acme Drive\n", 4, "Acme Drive\n"},  // the newline lies beyond the length
        {"\n", 1, ""},
    };
    for (const auto &c : cases) {
        char buf[64];
        // The clean-up edits its argument in place, so it needs a writable copy. It returns 1 even
        // when there was nothing to cut.
        std::snprintf(buf, sizeof buf, "%s", c.in);
        EXPECT_EQ(odj_usb_device_cleanup_str(buf, c.len), 1);
        EXPECT_STREQ(buf, c.out) << c.in;
    }
}

}  // namespace

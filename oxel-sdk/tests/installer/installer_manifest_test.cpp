// The manifest: extracted read-only, checked whole, read row by row; and where its files may go.
#include "installer_fixture.h"

#include <sqlite3.h>

#include <fstream>
#include <string>
#include <vector>

namespace {

class InstallerManifest : public InstallerFixture {};

// The callback has no captures, so it can be passed as a plain C function pointer, and the vector
// reaches it through `user`. Each item is copied as it arrives, so tests can look at the rows
// after the iteration has ended. With no manifest open the vector simply stays empty, which the
// refusal tests rely on.
std::vector<odj_installer_manifest_item_t> items_of(odj_installer_t *installer) {
    std::vector<odj_installer_manifest_item_t> items;
    odj_installer_iterate_manifest(
        installer,
        [](const odj_installer_manifest_item_t *item, void *user) {
            static_cast<std::vector<odj_installer_manifest_item_t> *>(user)->push_back(*item);
        },
        &items);
    return items;
}

// Three files cover the two ways a row may name its destination: "run" and "res/font.ttf" are
// relative and land below /usr/bin/app, while "/usr/bin/app/lib/x.so" is already absolute and is
// kept as it stands.
TEST_F(InstallerManifest, CountingExtractsTheManifestAndItsRowsReadAsItems) {
    odj_installer_ptr installer =
        open(app({{"run", "abc"}, {"res/font.ttf", "fontdata"}, {"/usr/bin/app/lib/x.so", "so"}}));
    ASSERT_TRUE(installer);
    // Asking for the count is what extracts and opens the manifest here; nothing before this line
    // calls for the extraction, so the `manifest_db` check has to follow it.
    EXPECT_EQ(odj_installer_file_count(installer.get()), 3);
    EXPECT_NE(installer->manifest_db, nullptr);
    EXPECT_TRUE(installer->valid);
    const std::vector<odj_installer_manifest_item_t> items = items_of(installer.get());
    ASSERT_EQ(items.size(), 3u);
    EXPECT_STREQ(items[0].dest_path, "/usr/bin/app/run");
    // Staging and rollback names are the row's index, an underscore and the last part of the path.
    // The folders in between are dropped, so "res/font.ttf" in row 1 becomes "1_font.ttf", and the
    // index keeps two files of the same name in different folders apart.
    EXPECT_STREQ(items[0].extract_path, "/etc/oxel-sdk/installer/0_run");
    EXPECT_STREQ(items[0].rollback_path, "/etc/oxel-sdk/rollback/0_run");
    EXPECT_EQ(items[0].blob_start, 0);
    EXPECT_EQ(items[0].blob_length, 3);
    EXPECT_STREQ(items[1].dest_path, "/usr/bin/app/res/font.ttf");
    EXPECT_STREQ(items[1].extract_path, "/etc/oxel-sdk/installer/1_font.ttf");
    // Blobs lie one after another in the blob area: "abc" takes bytes 0 to 2, so the 8 bytes of
    // "fontdata" start at 3.
    EXPECT_EQ(items[1].blob_start, 3);
    EXPECT_EQ(items[1].blob_length, 8);
    EXPECT_STREQ(items[2].dest_path, "/usr/bin/app/lib/x.so");
    EXPECT_STREQ(items[2].rollback_path, "/etc/oxel-sdk/rollback/2_x.so");
}

TEST_F(InstallerManifest, ManifestIsOpenedReadOnly) {
    odj_installer_ptr installer = open(app({{"run", "abc"}}));
    // The count has to come first, because it opens the manifest that the next two checks look
    // into. It is an ASSERT since `manifest_db` is handed straight to SQLite afterwards.
    ASSERT_EQ(odj_installer_file_count(installer.get()), 1);
    // SQLite answers 1 for a read-only database, 0 for a writable one and -1 for a name it does
    // not know, so comparing with 1 rules out both other answers.
    EXPECT_EQ(sqlite3_db_readonly(installer->manifest_db, "main"), 1);
    EXPECT_NE(sqlite3_exec(installer->manifest_db, "delete from Manifest", nullptr, nullptr, nullptr), SQLITE_OK);
}

// The staging folder is made when missing; where a file stands in its place nothing can be staged.
TEST_F(InstallerManifest, AMissingStagingFolderIsMadeAndAFileInItsPlaceFailsWithBadDir) {
    std::filesystem::remove_all(rooted(ODJ_INSTALLER_STAGING_DIR));
    odj_installer_ptr installer = open(app({{"run", "abc"}}));
    EXPECT_TRUE(odj_installer_extract_manifest(installer.get()));
    EXPECT_EQ(odj_installer_file_count(installer.get()), 1);

    // The cleanup has to come before the file is written: an ofstream cannot open a path that is
    // still a folder, and the second half of the test would then meet an ordinary staging folder.
    odj_installer_cleanup(installer.get());
    std::ofstream(rooted(ODJ_INSTALLER_STAGING_DIR)) << "not a folder";
    odj_installer_ptr blocked = open(app({{"run", "abc"}}));
    EXPECT_FALSE(odj_installer_extract_manifest(blocked.get()));
    EXPECT_FALSE(blocked->valid);
    EXPECT_EQ(blocked->status, ODJ_HEALTH_STATUS_BAD_DIR);
    // After the failed extraction the count is 0, not the 1 row that the package really holds.
    EXPECT_EQ(odj_installer_file_count(blocked.get()), 0);
}

// One way a manifest can be wrong. `sql` holds the statements that build the manifest in place of
// the usual ones, and `name` becomes the test's suffix, so it may hold only letters, digits and
// underscores.
struct BadManifestCase {
    const char *name;
    std::vector<std::string> sql;
};
// GoogleTest finds this by argument-dependent lookup and prints the case's name in place of the
// struct's raw bytes.
void PrintTo(const BadManifestCase &c, std::ostream *os) { *os << c.name; }

class InstallerBadManifest : public InstallerFixture, public ::testing::WithParamInterface<BadManifestCase> {};

TEST_P(InstallerBadManifest, IsRefusedAndNeverHandedOn) {
    // The single blob is 10 bytes long, so a row of start 0 and length 10 fits exactly and a case
    // built on it fails only for the reason it is named after.
    odj_test_package package = app({{"run", "0123456789"}});
    package.manifest_sql = GetParam().sql;
    odj_installer_ptr installer = open(package);
    ASSERT_TRUE(installer);
    // Opening does not judge the manifest's rows: the package is still valid here and loses that
    // only through the extraction below.
    ASSERT_TRUE(installer->valid);
    EXPECT_FALSE(odj_installer_extract_manifest(installer.get()));
    EXPECT_FALSE(installer->valid);
    EXPECT_EQ(installer->status, ODJ_HEALTH_STATUS_BAD_MANIFEST);
    // The database is not left open after a refusal. Count, iteration and commit are then tried
    // anyway, to show that a caller who ignores the false result gets no rows and cannot commit.
    EXPECT_EQ(installer->manifest_db, nullptr);
    EXPECT_EQ(odj_installer_file_count(installer.get()), 0);
    EXPECT_TRUE(items_of(installer.get()).empty());
    EXPECT_FALSE(odj_installer_commit(installer.get()));
}

// Untyped columns keep each value's own type, as a package maker's database may.
const std::string kUntyped = "create table Manifest(a, b, c)";

// An untyped manifest of one row with these values.
std::vector<std::string> one_row(const std::string &values) {
    // `values` is pasted into the statement as SQL, so callers write their own quotes and may use
    // expressions such as printf or cast.
    return {kUntyped, "insert into Manifest values (" + values + ")"};
}

// Some cases hang on their numbers. 4294967306 is 2^32 + 10, which cut to 32 bits would be the
// fitting length 10. Start 5 with length 6 ends at 11, one past the 10 bytes of blob. 2147483647
// twice adds up to 4294967294, which in 32 bits wraps to -2 and would slip under an upper limit.
// In the last case only the middle row is bad, so checking just the first or last row would miss
// it.
INSTANTIATE_TEST_SUITE_P(
    Cases, InstallerBadManifest,
    ::testing::Values(
        BadManifestCase{"no_manifest_table", {"create table Other(a text, b integer, c integer)"}},
        BadManifestCase{"view",
                        {"create table T(a text, b integer, c integer)", "insert into T values ('run', 0, 10)",
                         "create view Manifest as select * from T"}},
        BadManifestCase{"virtual_table", {"create virtual table Manifest using fts5(a, b, c)"}},
        BadManifestCase{"two_columns",
                        {"create table Manifest(a text, b integer)", "insert into Manifest values ('run', 0)"}},
        BadManifestCase{"path_not_text", one_row("5, 0, 10")},
        BadManifestCase{"path_is_blob", one_row("x'72756e', 0, 10")},
        BadManifestCase{"start_is_text", one_row("'run', '0', 10")},
        BadManifestCase{"length_is_real", one_row("'run', 0, 1.5")},
        BadManifestCase{"length_is_null", one_row("'run', 0, null")},
        BadManifestCase{"negative_start", one_row("'run', -1, 10")},
        BadManifestCase{"length_past_int32", one_row("'run', 0, 4294967306")},
        BadManifestCase{"empty_path", one_row("'', 0, 10")},
        BadManifestCase{"path_names_a_folder", one_row("'res/', 0, 10")},
        BadManifestCase{"path_of_4096_bytes", one_row("printf('%.4096c', 'a'), 0, 10")},
        BadManifestCase{"path_with_nul", one_row("cast(x'72006e' as text), 0, 10")},
        BadManifestCase{"blob_past_the_blob_area", one_row("'run', 5, 6")},
        BadManifestCase{"blob_wraps_in_32_bits", one_row("'run', 2147483647, 2147483647")},
        BadManifestCase{"one_bad_row_among_good",
                        {kUntyped, "insert into Manifest values ('a', 0, 1)",
                         "insert into Manifest values ('b', 'x', 1)", "insert into Manifest values ('c', 1, 1)"}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(InstallerManifest, ManifestThatIsNoDatabaseIsRefused) {
    odj_test_package package = app({{"run", "0123456789"}});
    package.manifest_offset = 0;  // the package's first bytes, all zero
    package.manifest_length = 4000;
    // The area from 0 to 4000 lies inside the file, so it is the content that gets refused: the
    // status is BAD_MANIFEST and not BAD_FILESIZE.
    odj_installer_ptr installer = open(package);
    EXPECT_FALSE(odj_installer_extract_manifest(installer.get()));
    EXPECT_EQ(installer->status, ODJ_HEALTH_STATUS_BAD_MANIFEST);
}

TEST_F(InstallerManifest, IterationSkipsRowsThatAreNoItems) {
    odj_test_package package = app({{"a", "x"}, {"c", "y"}});
    package.manifest_sql = {kUntyped, "insert into Manifest values ('a', 0, 1)",
                            "insert into Manifest values ('b', 'x', 1)", "insert into Manifest values ('c', 1, 1)"};
    odj_installer_ptr installer = open(package);
    // The check refuses the whole manifest for its middle row, but the staged file is still there,
    // which lets the test open it by hand below.
    ASSERT_FALSE(odj_installer_extract_manifest(installer.get()));
    // Read anyway, as if the file had changed after it was checked.
    ASSERT_EQ(sqlite3_open_v2(rooted(ODJ_INSTALLER_MANIFEST_DB).c_str(), &installer->manifest_db, SQLITE_OPEN_READONLY,
                              nullptr),
              SQLITE_OK);
    const std::vector<odj_installer_manifest_item_t> items = items_of(installer.get());
    // The index in the staged name counts the skipped row too: "c" is the second item but the
    // third row, hence 2_c and not 1_c. Names therefore stay tied to the row, whatever is skipped
    // before it.
    ASSERT_EQ(items.size(), 2u);
    EXPECT_STREQ(items[0].extract_path, "/etc/oxel-sdk/installer/0_a");
    EXPECT_STREQ(items[1].extract_path, "/etc/oxel-sdk/installer/2_c");
}

// ---- Where files may go ---------------------------------------------------------------------------

struct DestCase {
    const char *name;
    const char *dest;
};
void PrintTo(const DestCase &c, std::ostream *os) { *os << c.name; }

class InstallerDestinations : public InstallerFixture, public ::testing::WithParamInterface<DestCase> {
protected:
    // The base set-up runs first, as the paths made here lie under the root that `rooted` gives.
    // The application's folder must exist before the link can be made in it; a file written to
    // lib/evil.so would then land in /outside.
    void SetUp() override {
        InstallerFixture::SetUp();
        // Inside the application's folder, a link to a folder outside it.
        std::filesystem::create_directories(rooted("/outside"));
        std::filesystem::create_directories(rooted(kBinDir));
        std::filesystem::create_directory_symlink(rooted("/outside"), rooted("/usr/bin/app/lib"));
    }
};

TEST_P(InstallerDestinations, FileOutsideTheApplicationsFolderIsRefused) {
    const DestCase &c = GetParam();
    // The good "run" row comes before the bad one, so an installer that checked rows only while
    // copying them would already have put "run" in place.
    odj_installer_ptr installer = open(app({{"run", "ok"}, {c.dest, "evil"}}));
    ASSERT_TRUE(installer);
    EXPECT_FALSE(install(installer.get()));
    EXPECT_EQ(installer->status, ODJ_HEALTH_STATUS_BAD_MANIFEST);
    EXPECT_FALSE(exists("/etc/passwd"));
    EXPECT_FALSE(exists("/usr/bin/x"));
    EXPECT_FALSE(exists("/usr/bin/other/x"));
    // An empty /outside shows that nothing was written through the link, which a look at the path
    // below /usr/bin/app alone would not tell apart.
    EXPECT_TRUE(std::filesystem::is_empty(rooted("/outside")));
    EXPECT_FALSE(exists("/usr/bin/app/run"));
    EXPECT_FALSE(exists(std::string(ODJ_REGISTRY_INSTALL_DIR) + "/app"));
}

// From /usr/bin/app both "../x" and "res/../../x" lead to /usr/bin/x. "/usr/bin/app/../x" leads
// there as well although it begins with the application's folder, so comparing the start of the
// text is not enough. The two "lib" cases look harmless as text and can be told only by looking at
// the link on disk.
INSTANTIATE_TEST_SUITE_P(Cases, InstallerDestinations,
                         ::testing::Values(DestCase{"climbs_out", "../x"},
                                           DestCase{"climbs_out_from_below", "res/../../x"},
                                           DestCase{"absolute_elsewhere", "/etc/passwd"},
                                           DestCase{"another_application", "/usr/bin/other/x"},
                                           DestCase{"absolute_climbing", "/usr/bin/app/../x"},
                                           DestCase{"through_a_link", "lib/evil.so"},
                                           DestCase{"the_link_itself", "lib"}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(InstallerManifest, FolderOutsideTheInstallRootWritesNothing) {
    std::filesystem::create_directories(rooted("/outside"));
    odj_installer_ptr installer = open(odj_test_package_of("app", "/outside/app", {{"run", "evil"}}));
    ASSERT_TRUE(installer);
    EXPECT_FALSE(install(installer.get()));
    // Here the folder in the package's record is wrong, not a row of the manifest, so the status
    // is BAD_REG_RECORD, unlike the destinations above.
    EXPECT_EQ(installer->status, ODJ_HEALTH_STATUS_BAD_REG_RECORD);
    EXPECT_TRUE(std::filesystem::is_empty(rooted("/outside")));
    EXPECT_FALSE(exists(std::string(ODJ_REGISTRY_INSTALL_DIR) + "/app"));
}

}  // namespace

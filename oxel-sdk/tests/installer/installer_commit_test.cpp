// Staging, validating and committing files, and undoing a commit that fails part way.
#include "installer_fixture.h"

#include "oxeldj/platform/odj_platform.h"

#include <unistd.h>

#include <string>

namespace {

class InstallerCommit : public InstallerFixture {};

const std::string kStaging = ODJ_INSTALLER_STAGING_DIR;
const std::string kRollback = ODJ_INSTALLER_ROLLBACK_DIR;

TEST_F(InstallerCommit, InstallPutsEveryFileInPlaceAndRecordsTheApplication) {
    odj_installer_ptr installer = open(app({{"run", "#!/bin/sh\necho hi\n"}, {"res/font.ttf", std::string(70000, 'f')},
                                            {"/usr/bin/app/lib/x.so", std::string("\0\1\2", 3)}}));
    ASSERT_TRUE(installer);
    EXPECT_TRUE(install(installer.get()));
    EXPECT_TRUE(installer->valid);
    EXPECT_EQ(installer->status, ODJ_HEALTH_STATUS_UNKNOWN);
    EXPECT_EQ(installer->rollback_status, ODJ_HEALTH_STATUS_UNKNOWN);
    expect_contents({{"/usr/bin/app/run", "#!/bin/sh\necho hi\n"},
                     {"/usr/bin/app/res/font.ttf", std::string(70000, 'f')},
                     {"/usr/bin/app/lib/x.so", std::string("\0\1\2", 3)}});
    const odj_install_t *record = odj_registry_install_for_name("app");
    ASSERT_NE(record, nullptr);
    EXPECT_STREQ(record->bin_dir, kBinDir);
    EXPECT_STREQ(record->category, "util");
    odj_install_t stored;
    ASSERT_TRUE(recorded("app", stored));
    EXPECT_EQ(stored.health, ODJ_HEALTH_STATUS_UNKNOWN);
}

TEST_F(InstallerCommit, InstallingOverAnApplicationKeepsACopyOfEveryFileReplaced) {
    write_file("/usr/bin/app/run", "old run");
    write_file("/usr/bin/app/res/font.ttf", "old font");
    odj_test_package old_version = app({});
    ASSERT_EQ(odj_registry_write_install(&old_version.install), 1);

    odj_test_package package = app({{"run", "new run"}, {"res/font.ttf", "new font"}, {"added", "new"}});
    package.install.version.major = 2;
    odj_installer_ptr installer = open(package);
    ASSERT_TRUE(install(installer.get()));
    expect_contents({{"/usr/bin/app/run", "new run"},
                     {"/usr/bin/app/res/font.ttf", "new font"},
                     {"/usr/bin/app/added", "new"},
                     {kRollback + "/0_run", "old run"},
                     {kRollback + "/1_font.ttf", "old font"}});
    EXPECT_FALSE(exists(kRollback + "/2_added"));
    const odj_install_t *record = odj_registry_install_for_name("app");
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->version.major, 2);
}

TEST_F(InstallerCommit, TwoRowsWithOneFileNameEachInstallTheirOwnContent) {
    odj_installer_ptr installer = open(app({{"bin/run", "the binary"}, {"lib/run", "the library"}, {"manifest_db", "data"}}));
    ASSERT_TRUE(install(installer.get()));
    expect_contents({{"/usr/bin/app/bin/run", "the binary"},
                     {"/usr/bin/app/lib/run", "the library"},
                     {"/usr/bin/app/manifest_db", "data"},
                     {kStaging + "/0_run", "the binary"},
                     {kStaging + "/1_run", "the library"}});
}

TEST_F(InstallerCommit, StagedFileOneByteShortFailsValidationAndCommitsNothing) {
    odj_installer_ptr installer = open(app({{"run", "0123456789"}, {"data", "abc"}}));
    ASSERT_EQ(odj_installer_file_count(installer.get()), 2);
    ASSERT_TRUE(odj_installer_extract_files(installer.get()));
    EXPECT_EQ(read_file(kStaging + "/0_run"), "0123456789");
    ASSERT_EQ(truncate(rooted(kStaging + "/0_run").c_str(), 9), 0);
    EXPECT_FALSE(odj_installer_validate_files(installer.get()));
    EXPECT_EQ(installer->status, ODJ_HEALTH_STATUS_BAD_FILESIZE);
    EXPECT_FALSE(odj_installer_commit(installer.get()));
    EXPECT_FALSE(exists(kBinDir));
    EXPECT_FALSE(exists(std::string(ODJ_REGISTRY_INSTALL_DIR) + "/app"));
    EXPECT_EQ(installer->rollback_status, ODJ_HEALTH_STATUS_UNKNOWN);
}

TEST_F(InstallerCommit, CommitBeforeTheManifestIsReadChangesNothing) {
    odj_installer_ptr installer = open(app({{"run", "x"}}));
    EXPECT_FALSE(odj_installer_commit(installer.get()));
    EXPECT_EQ(installer->status, ODJ_HEALTH_STATUS_SYS_ERROR);
    EXPECT_FALSE(exists(std::string(ODJ_REGISTRY_INSTALL_DIR) + "/app"));
}

// ---- A commit that fails part way --------------------------------------------------------------

struct FailureCase {
    const char *name;
    odj_health_status_t status;  // why the installation failed
    // Makes the third file fail once everything is staged and validated.
    void (*break_third)();
};
void PrintTo(const FailureCase &c, std::ostream *os) { *os << c.name; }

class InstallerRollback : public InstallerFixture, public ::testing::WithParamInterface<FailureCase> {
protected:
    // Replaces `replaced` (mode 0640), adds "sub/added" in a folder of its own, then fails at "third".
    odj_installer_ptr stage_failing_install() {
        write_file_with_mode("/usr/bin/app/replaced", "the original", 0640);
        odj_test_package before = app({});
        EXPECT_EQ(odj_registry_write_install(&before.install), 1);
        odj_installer_ptr installer =
            open(app({{"replaced", "new content"}, {"sub/added", "added"}, {"third", "3"}, {"fourth", "4"}}));
        EXPECT_EQ(odj_installer_file_count(installer.get()), 4);
        EXPECT_TRUE(odj_installer_extract_files(installer.get()));
        EXPECT_TRUE(odj_installer_validate_files(installer.get()));
        return installer;
    }

    void expect_everything_as_before(const odj_installer_t *installer) const {
        EXPECT_FALSE(installer->valid);
        EXPECT_EQ(installer->rollback_status, ODJ_HEALTH_STATUS_OKAY);
        EXPECT_EQ(read_file("/usr/bin/app/replaced"), "the original");
        EXPECT_EQ(mode_of("/usr/bin/app/replaced"), 0640u);
        EXPECT_FALSE(exists("/usr/bin/app/sub/added"));
        EXPECT_FALSE(exists("/usr/bin/app/sub"));
        EXPECT_FALSE(exists("/usr/bin/app/fourth"));
        odj_install_t stored;
        ASSERT_TRUE(recorded("app", stored));
        EXPECT_EQ(stored.health, ODJ_HEALTH_STATUS_ROLLBACK);
    }
};

TEST_P(InstallerRollback, FailedThirdFileLeavesEveryEarlierFileAsItWas) {
    odj_installer_ptr installer = stage_failing_install();
    GetParam().break_third();
    EXPECT_FALSE(odj_installer_commit(installer.get()));
    EXPECT_EQ(installer->status, GetParam().status);
    expect_everything_as_before(installer.get());
}

TEST_P(InstallerRollback, StaleRollbackFileNeverComesBack) {
    // A copy left by an earlier run under the name the added file's copy would have.
    write_file(kRollback + "/1_added", "stale");
    odj_installer_ptr installer = stage_failing_install();
    GetParam().break_third();
    EXPECT_FALSE(odj_installer_commit(installer.get()));
    expect_everything_as_before(installer.get());
    EXPECT_FALSE(exists(kRollback + "/1_added"));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, InstallerRollback,
    ::testing::Values(
        FailureCase{"destination_is_a_folder", ODJ_HEALTH_STATUS_ROLLBACK,
                    [] { std::filesystem::create_directories(odj_path("/usr/bin/app/third")); }},
        FailureCase{"staged_file_gone", ODJ_HEALTH_STATUS_ROLLBACK,
                    [] { std::filesystem::remove(odj_path(kStaging + "/2_third")); }},
        // A link that appears after the manifest was checked is caught before the file is placed.
        FailureCase{"link_out_appears", ODJ_HEALTH_STATUS_BAD_MANIFEST,
                    [] {
                        std::filesystem::create_directories(odj_path("/outside"));
                        std::filesystem::create_symlink(odj_path("/outside/third"), odj_path("/usr/bin/app/third"));
                    }}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(InstallerCommit, FilePlacedTwiceInAFailedInstallGetsItsFirstOriginalBack) {
    write_file_with_mode("/usr/bin/app/run", "the original", 0600);
    odj_installer_ptr installer = open(app({{"run", "first"}, {"/usr/bin/app/run", "second"}, {"third", "3"}}));
    ASSERT_EQ(odj_installer_file_count(installer.get()), 3);
    ASSERT_TRUE(odj_installer_extract_files(installer.get()));
    ASSERT_TRUE(odj_installer_validate_files(installer.get()));
    std::filesystem::create_directories(rooted("/usr/bin/app/third"));
    EXPECT_FALSE(odj_installer_commit(installer.get()));
    EXPECT_EQ(installer->rollback_status, ODJ_HEALTH_STATUS_OKAY);
    EXPECT_EQ(read_file("/usr/bin/app/run"), "the original");
    EXPECT_EQ(mode_of("/usr/bin/app/run"), 0600u);
}

}  // namespace

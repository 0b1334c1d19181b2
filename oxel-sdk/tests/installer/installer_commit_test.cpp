// Staging, validating and committing files, and undoing a commit that fails part way.
#include "commit_cut.h"
#include "installer_fixture.h"

#include "oxeldj/platform/odj_platform.h"

#include <fcntl.h>
#include <unistd.h>

#include <string>
#include <tuple>
#include <vector>

namespace {

class InstallerCommit : public InstallerFixture {};

const std::string kStaging = ODJ_INSTALLER_STAGING_DIR;
const std::string kRollback = ODJ_INSTALLER_ROLLBACK_DIR;

TEST_F(InstallerCommit, InstallPutsEveryFileInPlaceAndRecordsTheApplication) {
    odj_installer_ptr installer = open(app({{"run", "#!/bin/sh\necho hi\n"},
                                            {"res/font.ttf", std::string(70000, 'f')},
                                            {"/usr/bin/app/lib/x.so", std::string("\0\1\2", 3)}}));
    ASSERT_TRUE(installer);
    EXPECT_TRUE(install(installer.get()));
    EXPECT_TRUE(installer->valid);
    EXPECT_EQ(installer->status, ODJ_HEALTH_STATUS_UNKNOWN);
    EXPECT_EQ(installer->rollback_status, ODJ_HEALTH_STATUS_UNKNOWN);
    expect_contents({{"/usr/bin/app/run", "#!/bin/sh\necho hi\n"},
                     {"/usr/bin/app/res/font.ttf", std::string(70000, 'f')},
                     {"/usr/bin/app/lib/x.so", std::string("\0\1\2", 3)}});
    // The programs must stay runnable.
    EXPECT_EQ(mode_of("/usr/bin/app/run"), 0744u);
    EXPECT_EQ(mode_of("/usr/bin/app/lib/x.so"), 0744u);
    const odj_install_t *record = odj_registry_install_for_name("app");
    ASSERT_NE(record, nullptr);
    EXPECT_STREQ(record->bin_dir, kBinDir);
    EXPECT_STREQ(record->category, "util");
    odj_install_t stored;
    ASSERT_TRUE(recorded("app", stored));
    EXPECT_EQ(stored.health, odj_result_code(ODJ_HEALTH_STATUS_UNKNOWN));
}

// The cleanup takes the staging folder away; the next package stages all the same.
TEST_F(InstallerCommit, ThePackageAfterACleanupInstallsToo) {
    odj_installer_ptr first = open(app({{"run", "one"}}));
    ASSERT_TRUE(first);
    ASSERT_TRUE(install(first.get()));
    odj_installer_cleanup(first.get());
    ASSERT_FALSE(exists(ODJ_INSTALLER_STAGING_DIR));

    odj_installer_ptr second = open(app({{"run", "two"}, {"res/notes", "new"}}));
    ASSERT_TRUE(second);
    EXPECT_EQ(odj_installer_file_count(second.get()), 2);
    EXPECT_TRUE(install(second.get()));
    expect_contents({{"/usr/bin/app/run", "two"}, {"/usr/bin/app/res/notes", "new"}});
}

TEST_F(InstallerCommit, InstallingOverAnApplicationReplacesItsFilesAndLeavesNoOriginalsBehind) {
    write_file("/usr/bin/app/run", "old run");
    write_file("/usr/bin/app/res/font.ttf", "old font");
    odj_test_package old_version = app({});
    ASSERT_EQ(odj_registry_write_install(&old_version.install), 1);

    odj_test_package package = app({{"run", "new run"}, {"res/font.ttf", "new font"}, {"added", "new"}});
    package.install.version.major = 2;
    odj_installer_ptr installer = open(package);
    ASSERT_TRUE(install(installer.get()));
    expect_contents(
        {{"/usr/bin/app/run", "new run"}, {"/usr/bin/app/res/font.ttf", "new font"}, {"/usr/bin/app/added", "new"}});
    // Once installed, the originals set aside are needed no more.
    EXPECT_FALSE(exists(kRollback));
    const odj_install_t *record = odj_registry_install_for_name("app");
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->version.major, 2);
}

TEST_F(InstallerCommit, TwoRowsWithOneFileNameEachInstallTheirOwnContent) {
    odj_installer_ptr installer =
        open(app({{"bin/run", "the binary"}, {"lib/run", "the library"}, {"manifest_db", "data"}}));
    ASSERT_EQ(odj_installer_file_count(installer.get()), 3);
    ASSERT_TRUE(odj_installer_extract_files(installer.get()));
    expect_contents({{kStaging + "/0_run", "the binary"}, {kStaging + "/1_run", "the library"}});
    ASSERT_TRUE(odj_installer_validate_files(installer.get()));
    ASSERT_TRUE(odj_installer_commit(installer.get()));
    expect_contents({{"/usr/bin/app/bin/run", "the binary"},
                     {"/usr/bin/app/lib/run", "the library"},
                     {"/usr/bin/app/manifest_db", "data"}});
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
        EXPECT_EQ(stored.health, odj_result_code(ODJ_HEALTH_STATUS_ROLLBACK));
    }
};

TEST_P(InstallerRollback, FailedThirdFileLeavesEveryEarlierFileAsItWas) {
    odj_installer_ptr installer = stage_failing_install();
    GetParam().break_third();
    EXPECT_FALSE(odj_installer_commit(installer.get()));
    EXPECT_EQ(installer->status, GetParam().status);
    expect_everything_as_before(installer.get());
    // Every original is back: nothing of the commit is left.
    EXPECT_FALSE(exists(kRollback));
}

// What an earlier run left in the rollback folder may be the only copy of an old application: it is
// never taken for this run's originals, and never cleared away.
TEST_P(InstallerRollback, WhatAnEarlierRunLeftInTheRollbackFolderNeverComesBackNorGoes) {
    // Under the name the added file's original would have, loose and in a folder like a commit's.
    write_file(kRollback + "/1_added", "stale");
    write_file(kRollback + "/commit-left/1_added", "left by a commit");
    odj_installer_ptr installer = stage_failing_install();
    GetParam().break_third();
    EXPECT_FALSE(odj_installer_commit(installer.get()));
    expect_everything_as_before(installer.get());
    EXPECT_EQ(files_below(kRollback), (std::vector<std::string>{"left by a commit", "stale"}));
}

const FailureCase kThirdFileFailures[] = {
    {"destination_is_a_folder", ODJ_HEALTH_STATUS_ROLLBACK,
     [] { std::filesystem::create_directories(odj_path("/usr/bin/app/third")); }},
    {"staged_file_gone", ODJ_HEALTH_STATUS_ROLLBACK, [] { std::filesystem::remove(odj_path(kStaging + "/2_third")); }},
    // A staged file is moved into place as it lies: a link there would become a link in the
    // application's folder.
    {"staged_file_is_a_link", ODJ_HEALTH_STATUS_ROLLBACK,
     [] {
         std::filesystem::create_directories(odj_path("/outside"));
         std::filesystem::copy_file(odj_path(kStaging + "/2_third"), odj_path("/outside/third"));
         std::filesystem::remove(odj_path(kStaging + "/2_third"));
         std::filesystem::create_symlink(odj_path("/outside/third"), odj_path(kStaging + "/2_third"));
     }},
    // A link that appears after the manifest was checked is caught before the file is placed.
    {"link_out_appears", ODJ_HEALTH_STATUS_BAD_MANIFEST,
     [] {
         std::filesystem::create_directories(odj_path("/outside"));
         std::filesystem::create_symlink(odj_path("/outside/third"), odj_path("/usr/bin/app/third"));
     }},
};

INSTANTIATE_TEST_SUITE_P(Cases, InstallerRollback, ::testing::ValuesIn(kThirdFileFailures),
                         [](const auto &info) { return std::string(info.param.name); });

// ---- A commit on a small disk -------------------------------------------------------------------

// Where the system's folders lie while a commit runs.
struct DiskLayout {
    const char *name;
    std::vector<const char *> on_small_disk;  // the folders moved onto the test's small disk
    bool full;                                // filled once the files are staged
};
void PrintTo(const DiskLayout &l, std::ostream *os) { *os << l.name; }

const DiskLayout kLayouts[] = {
    // Nothing can be written by the time the files are committed: setting aside, placing and putting
    // back must all be done without a byte of free space.
    {"one_full_disk", {"/usr/bin", "/etc/oxel-sdk"}, true},
    // The application's folder lies on another disk than the staged and the set-aside files: every
    // file has to be copied across.
    {"app_folder_on_a_disk_of_its_own", {"/usr/bin"}, false},
};

// An installed application of three files, each with content and mode of its own.
struct Original {
    const char *path;
    std::string content;
    mode_t mode;
};
const Original kOriginals[] = {
    {"/usr/bin/app/run", "#!/bin/sh\nexec old\n", 0755},
    {"/usr/bin/app/lib/core.so", std::string(9000, '\x7f') + "old", 0640},
    {"/usr/bin/app/fourth", "old fourth", 0600},
};

class InstallerOnSmallDisk : public InstallerFixture {
protected:
    void lay_out(const DiskLayout &layout) {
        layout_ = layout;
        ASSERT_NO_FATAL_FAILURE(move_to_small_disk(layout.on_small_disk));
        if (IsSkipped()) return;
        for (const Original &o : kOriginals) ASSERT_NO_FATAL_FAILURE(write_file_with_mode(o.path, o.content, o.mode));
        odj_test_package before = app({});
        ASSERT_EQ(odj_registry_write_install(&before.install), 1);
    }

    // Stages a new version that replaces every original, with a file "third" as its third row.
    odj_installer_ptr stage_new_version() {
        odj_installer_ptr installer = open(app({{"run", "#!/bin/sh\nexec new\n"},
                                                {"lib/core.so", std::string(12000, 'n')},
                                                {"third", "3"},
                                                {"fourth", "new fourth"}}));
        EXPECT_EQ(odj_installer_file_count(installer.get()), 4);
        EXPECT_TRUE(odj_installer_extract_files(installer.get()));
        EXPECT_TRUE(odj_installer_validate_files(installer.get()));
        return installer;
    }

    void fill_when_asked() const {
        if (layout_.full) {
            ASSERT_TRUE(fill_small_disk(kSmallDisk));
        }
    }

    void expect_originals() const {
        for (const Original &o : kOriginals) {
            EXPECT_EQ(read_file(o.path), o.content) << o.path;
            EXPECT_EQ(mode_of(o.path), o.mode) << o.path;
        }
    }

    DiskLayout layout_;
};

class InstallerOnSmallDiskInstall : public InstallerOnSmallDisk, public ::testing::WithParamInterface<DiskLayout> {
protected:
    void SetUp() override {
        InstallerOnSmallDisk::SetUp();
        if (!IsSkipped()) lay_out(GetParam());
    }
};

TEST_P(InstallerOnSmallDiskInstall, NewVersionReplacesEveryFile) {
    odj_installer_ptr installer = stage_new_version();
    ASSERT_NO_FATAL_FAILURE(fill_when_asked());
    EXPECT_TRUE(odj_installer_commit(installer.get()));
    EXPECT_EQ(installer->status, ODJ_HEALTH_STATUS_UNKNOWN);
    expect_contents({{"/usr/bin/app/run", "#!/bin/sh\nexec new\n"},
                     {"/usr/bin/app/lib/core.so", std::string(12000, 'n')},
                     {"/usr/bin/app/third", "3"},
                     {"/usr/bin/app/fourth", "new fourth"}});
    EXPECT_EQ(mode_of("/usr/bin/app/run"), 0744u);
    EXPECT_FALSE(exists(kRollback));
    odj_install_t stored;
    ASSERT_TRUE(recorded("app", stored));
    EXPECT_EQ(stored.health, odj_result_code(ODJ_HEALTH_STATUS_UNKNOWN));
}

INSTANTIATE_TEST_SUITE_P(Layouts, InstallerOnSmallDiskInstall, ::testing::ValuesIn(kLayouts),
                         [](const auto &info) { return std::string(info.param.name); });

class InstallerOnSmallDiskRollback : public InstallerOnSmallDisk,
                                     public ::testing::WithParamInterface<std::tuple<DiskLayout, FailureCase>> {
protected:
    void SetUp() override {
        InstallerOnSmallDisk::SetUp();
        if (!IsSkipped()) lay_out(std::get<0>(GetParam()));
    }
};

// The first two files are replaced, then the third fails: both originals come back byte for byte
// with their modes, and the fourth was never touched.
TEST_P(InstallerOnSmallDiskRollback, FailedThirdFilePutsEveryOriginalBack) {
    const FailureCase &failure = std::get<1>(GetParam());
    odj_installer_ptr installer = stage_new_version();
    failure.break_third();
    ASSERT_NO_FATAL_FAILURE(fill_when_asked());
    EXPECT_FALSE(odj_installer_commit(installer.get()));
    // The commit got as far as the third file: no lack of space stopped it before.
    EXPECT_EQ(installer->status, failure.status);
    EXPECT_EQ(installer->rollback_status, ODJ_HEALTH_STATUS_OKAY);
    expect_originals();
    EXPECT_FALSE(exists(kRollback));
    odj_install_t stored;
    ASSERT_TRUE(recorded("app", stored));
    EXPECT_EQ(stored.health, odj_result_code(ODJ_HEALTH_STATUS_ROLLBACK));
}

INSTANTIATE_TEST_SUITE_P(Cases, InstallerOnSmallDiskRollback,
                         ::testing::Combine(::testing::ValuesIn(kLayouts), ::testing::ValuesIn(kThirdFileFailures)),
                         [](const auto &info) {
                             return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
                         });

// The originals are set aside by copies (the rollback folder lies on another disk than the
// application), the application's disk is full, and the old files are still open, as a running old
// version holds them, so their space stays taken: putting them back, which needs a copy, cannot be
// done. What was set aside is then the only copy of the old application, kept through the next
// install and the cleanup.
class InstallerUndoOnAFullDisk : public InstallerOnSmallDisk {
protected:
    void SetUp() override {
        InstallerOnSmallDisk::SetUp();
        if (!IsSkipped()) lay_out({"rollback_folder_on_another_disk", {"/usr/bin", "/etc/oxel-sdk/installer"}, true});
    }
};

TEST_F(InstallerUndoOnAFullDisk, OriginalsThatCouldNotBePutBackOutliveTheNextInstallAndTheCleanup) {
    std::vector<int> held;
    for (const Original &o : kOriginals) {
        held.push_back(::open(rooted(o.path).c_str(), O_RDONLY | O_CLOEXEC));
        ASSERT_GE(held.back(), 0) << o.path;
    }
    odj_installer_ptr failed = stage_new_version();
    std::filesystem::create_directories(rooted("/usr/bin/app/third"));
    ASSERT_NO_FATAL_FAILURE(fill_when_asked());
    EXPECT_FALSE(odj_installer_commit(failed.get()));
    EXPECT_EQ(failed->status, ODJ_HEALTH_STATUS_ROLLBACK);
    EXPECT_EQ(failed->rollback_status, ODJ_HEALTH_STATUS_CORRUPT);
    odj_install_t stored;
    ASSERT_TRUE(recorded("app", stored));
    EXPECT_EQ(stored.health, odj_result_code(ODJ_HEALTH_STATUS_CORRUPT));
    // The two files replaced before the third failed (compared whole: the library is too long to
    // print).
    const std::vector<std::string> kept{kOriginals[0].content, kOriginals[1].content};
    EXPECT_TRUE(files_below(kRollback) == kept);

    for (int fd : held) close(fd);
    free_small_disk(kSmallDisk);
    odj_test_package next = app({{"run", "#!/bin/sh\nexec next\n"}});
    next.install.version.major = 3;
    odj_installer_ptr installer = open(next);
    ASSERT_TRUE(install(installer.get()));
    EXPECT_EQ(read_file("/usr/bin/app/run"), "#!/bin/sh\nexec next\n");
    EXPECT_TRUE(files_below(kRollback) == kept);
    odj_installer_cleanup(installer.get());
    EXPECT_TRUE(files_below(kRollback) == kept);
}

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

// ---- A commit cut short ---------------------------------------------------------------------------

// Where the application's folder lies: beside the staged and set-aside files, whose moves are then
// renames, or on a disk of its own, to and from which every file is copied.
struct CutLayout {
    const char *name;
    std::vector<const char *> on_small_disk;
};
void PrintTo(const CutLayout &l, std::ostream *os) { *os << l.name; }

const CutLayout kCutLayouts[] = {{"one_disk", {}}, {"app_folder_on_a_disk_of_its_own", {"/usr/bin"}}};

// Version 1 of the application, recorded healthy, and a package of version 2 staged over it that
// replaces both its files (the program twice: an interim copy, then its final one) and adds one in
// folders of its own.
class InstallerCut : public InstallerFixture, public ::testing::WithParamInterface<CutLayout> {
protected:
    void SetUp() override {
        InstallerFixture::SetUp();
        if (!GetParam().on_small_disk.empty()) move_to_small_disk(GetParam().on_small_disk);
    }

    odj_installer_ptr stage_update() {
        std::error_code ec;
        for (const char *dir : {"/usr/bin/app", "/etc/registry", ODJ_INSTALLER_ROLLBACK_DIR})
            std::filesystem::remove_all(rooted(dir), ec);
        odj_registry_reset_for_test();
        write_file_with_mode("/usr/bin/app/run", "old run", 0755);
        write_file_with_mode("/usr/bin/app/lib/core.so", "old core", 0640);
        odj_test_package old_version = app({});
        old_version.install.health = odj_result_code(ODJ_HEALTH_STATUS_OKAY);
        EXPECT_EQ(odj_registry_write_install(&old_version.install), 1);
        odj_test_package update = app({{"run", "interim run"},
                                       {"lib/core.so", "new core"},
                                       {"sub/dir/added", "added"},
                                       {"/usr/bin/app/run", "new run"}});
        update.install.version.major = 2;
        odj_installer_ptr installer = open(update);
        EXPECT_EQ(odj_installer_file_count(installer.get()), 4);
        EXPECT_TRUE(odj_installer_extract_files(installer.get()));
        EXPECT_TRUE(odj_installer_validate_files(installer.get()));
        return installer;
    }

    // The application is wholly one version, and its record says which: version 2 as the package
    // has it, or version 1 untouched, or version 2 recorded as undone.
    void expect_one_version() const {
        odj_install_t stored;
        ASSERT_TRUE(recorded("app", stored));
        if (read_file("/usr/bin/app/run") == "new run") {
            expect_contents({{"/usr/bin/app/lib/core.so", "new core"}, {"/usr/bin/app/sub/dir/added", "added"}});
            EXPECT_EQ(mode_of("/usr/bin/app/run"), 0744u);
            EXPECT_EQ(stored.version.major, 2);
            EXPECT_EQ(stored.health, odj_result_code(ODJ_HEALTH_STATUS_UNKNOWN));
        } else {
            expect_contents({{"/usr/bin/app/run", "old run"}, {"/usr/bin/app/lib/core.so", "old core"}});
            EXPECT_EQ(mode_of("/usr/bin/app/run"), 0755u);
            EXPECT_EQ(mode_of("/usr/bin/app/lib/core.so"), 0640u);
            EXPECT_FALSE(exists("/usr/bin/app/sub"));
            EXPECT_EQ(stored.health,
                      odj_result_code(stored.version.major == 2 ? ODJ_HEALTH_STATUS_ROLLBACK : ODJ_HEALTH_STATUS_OKAY));
        }
        EXPECT_FALSE(exists(kRollback)) << "nothing of the commit is left";
    }
};

// The commit is cut before each change it makes on the disk in turn; the next start then finds the
// application as one version.
TEST_P(InstallerCut, ACommitCutAtAnyChangeLeavesOneVersionAfterTheNextStart) {
    for (int change = 0;; ++change) {
        SCOPED_TRACE(testing::Message() << "cut before change " << change);
        odj_installer_ptr installer = stage_update();
        const bool cut = odj_test_commit_cut_before(installer.get(), change);
        odj_registry_reset_for_test();
        EXPECT_TRUE(odj_installer_finish_interrupted_commits());
        expect_one_version();
        if (!cut) break;
        if (change == 0) {
            // A power loss before the commit changed anything leaves version 1 as it was.
            EXPECT_EQ(read_file("/usr/bin/app/run"), "old run");
        }
        ASSERT_LT(change, 40) << "the commit never finished";
    }
}

// A commit cut short is finished before the next one begins: the next version is installed whole,
// and nothing of the cut one comes back later.
TEST_P(InstallerCut, TheNextCommitFinishesOneCutShortFirst) {
    odj_installer_ptr installer = stage_update();
    ASSERT_TRUE(odj_test_commit_cut_before(installer.get(), 3));
    odj_test_package next = app({{"run", "next run"}, {"lib/core.so", "next core"}});
    next.install.version.major = 3;
    odj_installer_ptr third = open(next);
    ASSERT_TRUE(install(third.get()));
    expect_contents({{"/usr/bin/app/run", "next run"}, {"/usr/bin/app/lib/core.so", "next core"}});
    EXPECT_FALSE(exists("/usr/bin/app/sub"));
    EXPECT_FALSE(exists(kRollback));
    EXPECT_TRUE(odj_installer_finish_interrupted_commits());
    EXPECT_EQ(read_file("/usr/bin/app/run"), "next run");
}

INSTANTIATE_TEST_SUITE_P(Layouts, InstallerCut, ::testing::ValuesIn(kCutLayouts),
                         [](const auto &info) { return std::string(info.param.name); });

}  // namespace

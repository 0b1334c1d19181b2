// Opening a package: what its header and record may hold, and the space it needs.
#include "installer_fixture.h"

#include <climits>
#include <cstring>
#include <optional>

namespace {

class InstallerOpen : public InstallerFixture {};

TEST_F(InstallerOpen, WholePackageOpensValidWithItsRecord) {
    odj_test_package package = app({{"run", "#!/bin/sh\n"}});
    package.install.version.major = 3;
    odj_installer_ptr installer = open(package);
    ASSERT_TRUE(installer);
    EXPECT_TRUE(installer->valid);
    // UNKNOWN stands for both statuses as long as nothing has been found wrong; a valid package
    // does not report OKAY at this point.
    EXPECT_EQ(installer->status, ODJ_HEALTH_STATUS_UNKNOWN);
    EXPECT_EQ(installer->rollback_status, ODJ_HEALTH_STATUS_UNKNOWN);
    EXPECT_STREQ(installer->path, kPackage);
    EXPECT_GE(installer->fd, 0);
    // Opening reads only the header and record. The manifest is left for the extraction, so its
    // handle is still null.
    EXPECT_EQ(installer->manifest_db, nullptr);
    EXPECT_STREQ(installer->install.registry_name, "app");
    EXPECT_STREQ(installer->install.bin_dir, kBinDir);
    EXPECT_EQ(installer->install.version.major, 3);
    // In the test's package the manifest area begins directly after the fixed-size head, at the
    // smallest size a package may have.
    EXPECT_EQ(installer->data_offsets.manifest_offset, ODJ_PACKAGE_MIN_SIZE);
}

// Null is the answer only when there is no whole header to read. Packages that are wrong in other
// ways still give an installer, with `valid` false and a status that says why.
TEST_F(InstallerOpen, PackageShorterThanItsHeaderOrMissingGivesNull) {
    // The sizes are an empty file, one well short, and one byte below the minimum, which pins the
    // limit exactly.
    for (size_t size : {size_t(0), size_t(10000), size_t(ODJ_PACKAGE_MIN_SIZE - 1)}) {
        write_file(kPackage, std::string(size, '\0'));
        EXPECT_EQ(odj_installer_for_filepath(kPackage), nullptr) << size << " bytes";
    }
    EXPECT_EQ(odj_installer_for_filepath("/media/internal/installers/none.pkg"), nullptr);
    EXPECT_EQ(odj_installer_for_filepath(nullptr), nullptr);
}

// An empty optional leaves the package's own value in place, so each case changes only the fields
// it names.
struct AreaCase {
    const char *name;
    std::optional<int32_t> manifest_offset, manifest_length, binary_offset, binary_length;
    bool truncated;  // the package cut by one byte, its blob area then past the end
};
void PrintTo(const AreaCase &c, std::ostream *os) { *os << c.name; }

class InstallerAreas : public InstallerFixture, public ::testing::WithParamInterface<AreaCase> {};

TEST_P(InstallerAreas, AreaOutsideTheFileIsRefused) {
    const AreaCase &c = GetParam();
    odj_test_package package = app({{"run", "0123456789"}});
    package.manifest_offset = c.manifest_offset;
    package.manifest_length = c.manifest_length;
    package.binary_offset = c.binary_offset;
    package.binary_length = c.binary_length;
    // The full size is taken while `truncate_to` is still unset, then reduced by one, so the cut
    // costs the last blob byte and leaves header and manifest whole.
    if (c.truncated) package.truncate_to = odj_test_package_bytes(package).size() - 1;
    odj_installer_ptr installer = open(package);
    // The installer itself must exist: a bad area is reported through `valid` and `status`, not
    // through null.
    ASSERT_TRUE(installer);
    EXPECT_FALSE(installer->valid);
    EXPECT_EQ(installer->status, ODJ_HEALTH_STATUS_BAD_FILESIZE);
    // Nothing is staged from it, and nothing recorded.
    EXPECT_FALSE(install(installer.get()));
    EXPECT_FALSE(exists(std::string(ODJ_INSTALLER_STAGING_DIR) + "/0_run"));
    EXPECT_FALSE(exists(std::string(ODJ_REGISTRY_INSTALL_DIR) + "/app"));
}

// The blob area holds 10 bytes, so a length of 11 passes its end by a single byte. In the last
// case offset and length add up to 4294967294, which 32-bit arithmetic would turn into -2, less
// than any file size. Negative values have cases of their own because a negative length can also
// make an end that lies inside the file.
INSTANTIATE_TEST_SUITE_P(Cases, InstallerAreas,
                         ::testing::Values(AreaCase{"truncated", {}, {}, {}, {}, true},
                                           AreaCase{"negative_manifest_offset", -1, {}, {}, {}, false},
                                           AreaCase{"negative_manifest_length", {}, -5, {}, {}, false},
                                           AreaCase{"manifest_past_the_end", {}, 1 << 20, {}, {}, false},
                                           AreaCase{"negative_binary_offset", {}, {}, -10, {}, false},
                                           AreaCase{"negative_binary_length", {}, {}, {}, -1, false},
                                           AreaCase{"blob_area_past_the_end", {}, {}, {}, 11, false},
                                           // Wraps around in 32 bits, lands far past the end in 64.
                                           AreaCase{"offset_and_length_wrap", {}, {}, INT32_MAX, INT32_MAX, false}),
                         [](const auto &info) { return std::string(info.param.name); });

// The two record fields that decide where an application is registered and installed, given
// exactly as the package would hold them.
struct RecordCase {
    const char *name;
    const char *registry_name;
    const char *bin_dir;
};
void PrintTo(const RecordCase &c, std::ostream *os) { *os << c.name; }

class InstallerRecords : public InstallerFixture, public ::testing::WithParamInterface<RecordCase> {};

TEST_P(InstallerRecords, RecordNamingNoAppOrAFolderOutsideIsRefused) {
    const RecordCase &c = GetParam();
    // Everything but the record is sound here, so the refusal can only come from the name or the
    // folder.
    odj_test_package package = odj_test_package_of(c.registry_name, c.bin_dir, {{"run", "x"}});
    odj_installer_ptr installer = open(package);
    ASSERT_TRUE(installer);
    EXPECT_FALSE(installer->valid);
    EXPECT_EQ(installer->status, ODJ_HEALTH_STATUS_BAD_REG_RECORD);
}

// The name becomes part of a path in the registry, so it may be neither empty, nor "..", nor hold
// a slash. The folder must lie strictly below /usr/bin: the root itself is refused, and
// "/usr/bin/../../etc" is refused although it begins with the root, since it leads to /etc.
INSTANTIATE_TEST_SUITE_P(Cases, InstallerRecords,
                         ::testing::Values(RecordCase{"empty_name", "", "/usr/bin/app"},
                                           RecordCase{"name_with_slash", "../../etc/x", "/usr/bin/app"},
                                           RecordCase{"dot_dot_name", "..", "/usr/bin/app"},
                                           RecordCase{"folder_elsewhere", "app", "/etc/app"},
                                           RecordCase{"install_root_itself", "app", "/usr/bin"},
                                           RecordCase{"climbing_folder", "app", "/usr/bin/../../etc"},
                                           RecordCase{"relative_folder", "app", "usr/bin/app"},
                                           RecordCase{"empty_folder", "app", ""}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(InstallerOpen, UnterminatedRecordFieldsEndWithinTheirWidth) {
    odj_test_package package = app({{"run", "x"}});
    // Both fields are filled to their last byte, leaving no terminator anywhere in them; a plain
    // strlen on the stored bytes would run on into whatever follows.
    std::memset(package.install.display_name, 'd', sizeof package.install.display_name);
    std::memset(package.install.description, 'e', sizeof package.install.description);
    odj_installer_ptr installer = open(package);
    ASSERT_TRUE(installer);
    EXPECT_TRUE(installer->valid);
    // The last byte of the field gives way to the terminator, so a field of n bytes keeps n - 1
    // characters. The package stays valid: an overlong text is shortened, not refused.
    EXPECT_EQ(std::strlen(installer->install.display_name), sizeof installer->install.display_name - 1);
    EXPECT_EQ(std::strlen(installer->install.description), sizeof installer->install.description - 1);
}

TEST_F(InstallerOpen, ApplicationFolderThatIsALinkIsRefused) {
    std::filesystem::create_directories(rooted("/outside"));
    // The record's path reads as a proper folder below /usr/bin. Only looking at the disk shows
    // that files put there would land in /outside.
    std::filesystem::create_directory_symlink(rooted("/outside"), rooted(kBinDir));
    odj_installer_ptr installer = open(app({{"run", "x"}}));
    ASSERT_TRUE(installer);
    EXPECT_EQ(installer->status, ODJ_HEALTH_STATUS_BAD_REG_RECORD);
}

TEST_F(InstallerOpen, NoSystemPartitionMeansNoSpace) {
    // With /usr gone there is no partition whose free space could be asked for, and that counts as
    // too little space rather than as enough.
    std::filesystem::remove_all(rooted("/usr"));
    odj_installer_ptr installer = open(app({{"run", "x"}}));
    ASSERT_TRUE(installer);
    EXPECT_FALSE(installer->valid);
    EXPECT_EQ(installer->status, ODJ_HEALTH_STATUS_NO_SPACE);
    EXPECT_FALSE(odj_installer_size_check(installer.get()));
    // Validation finds nothing more wrong, but never makes the package valid again.
    EXPECT_EQ(odj_installer_file_count(installer.get()), 1);
    // The row count above still works on an invalid package, but each step from here on that would
    // lead to an installation gives false.
    EXPECT_FALSE(odj_installer_extract_files(installer.get()));
    EXPECT_FALSE(odj_installer_validate_files(installer.get()));
    EXPECT_FALSE(odj_installer_commit(installer.get()));
    // The first finding stays: the failed steps in between do not replace NO_SPACE with a status
    // of their own.
    EXPECT_EQ(installer->status, ODJ_HEALTH_STATUS_NO_SPACE);
    EXPECT_FALSE(exists(std::string(ODJ_REGISTRY_INSTALL_DIR) + "/app"));
}

// One sum of the space check. No file is involved, so sizes far beyond what a test could write to
// disk can be tried.
struct SpaceCase {
    const char *name;
    uint64_t free_bytes;
    int32_t manifest_length;
    int32_t binary_length;
    bool suffices;
};
void PrintTo(const SpaceCase &c, std::ostream *os) { *os << c.name; }

class InstallerSpace : public InstallerFixture, public ::testing::WithParamInterface<SpaceCase> {};

TEST_P(InstallerSpace, ThreeTimesTheBlobsPlusTheManifestMustBeFree) {
    const SpaceCase &c = GetParam();
    // The braces set every field to zero, so the offsets the test leaves alone have a defined
    // value.
    odj_installer_offsets_t offsets{};
    offsets.manifest_length = c.manifest_length;
    offsets.binary_length = c.binary_length;
    EXPECT_EQ(odj_installer_space_suffices(c.free_bytes, offsets), c.suffices);
}

constexpr uint64_t kMB = 1000 * 1000;
// The largest need there can be, 4 * 2147483647 = 8589934588 bytes. The casts come before the
// multiplication, as the product would overflow in 32 bits.
constexpr uint64_t kLargest = 3 * uint64_t(INT32_MAX) + uint64_t(INT32_MAX);  // past 32 bits

// 200 MB of blobs need 600 MB, so 500 MB free is too little. With a manifest of 4096 bytes the
// need is 600004096: exactly that much suffices and one byte less does not. The negative lengths
// come with the largest possible free space, so they must be refused for their sign and not for
// their size.
INSTANTIATE_TEST_SUITE_P(
    Cases, InstallerSpace,
    ::testing::Values(SpaceCase{"blobs_200MB_free_500MB", 500 * kMB, 0, int32_t(200 * kMB), false},
                      SpaceCase{"exactly_enough", 600 * kMB + 4096, 4096, int32_t(200 * kMB), true},
                      SpaceCase{"one_byte_short", 600 * kMB + 4095, 4096, int32_t(200 * kMB), false},
                      SpaceCase{"largest_fits", kLargest, INT32_MAX, INT32_MAX, true},
                      SpaceCase{"largest_one_short", kLargest - 1, INT32_MAX, INT32_MAX, false},
                      SpaceCase{"negative_blob_area", UINT64_MAX, 0, -1, false},
                      SpaceCase{"negative_manifest", UINT64_MAX, INT32_MIN, 0, false},
                      SpaceCase{"nothing_free", 0, 1, 0, false}),
    [](const auto &info) { return std::string(info.param.name); });

}  // namespace

// The record images byte by byte, and what a reader makes of damaged ones.
#include "registry_test_support.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

using RegistryRecordsTest = RegistryTest;

// The stored image of an install record, laid out by hand from the offsets the launcher reads.
TEST_F(RegistryRecordsTest, AnInstallRecordIsWrittenAtItsOffsetsAndReadsBackTheSame) {
    odj_install_t r = install("oxel-dj");
    std::snprintf(r.short_name, sizeof r.short_name, "DJ");
    std::snprintf(r.description, sizeof r.description, "Two decks");
    std::snprintf(r.uuid, sizeof r.uuid, "0123-4567");
    r.version = {2, 3, 4, 567, "Spring"};
    r.health = odj_result_code(ODJ_HEALTH_STATUS_OKAY);
    r.protected_ = true;
    // A non-null link makes a stored pointer show up as stray bytes in the comparison below.
    r.next = &r;  // links are never stored
    ASSERT_EQ(odj_registry_write_install(&r), 1);

    // Bytes that no put() below sets must be zero in the file: the rest of each text field, and
    // the 19 bytes after the flag at 3620.
    std::string expected(3640, '\0');
    // Replaces as many bytes as it inserts, so the image stays 3640 bytes long and later offsets
    // don't shift.
    auto put = [&](size_t at, const std::string &bytes) { expected.replace(at, bytes.size(), bytes); };
    put(0, "oxel-dj");
    put(256, "App oxel-dj");
    put(384, "DJ");
    put(400, "Two decks");
    put(1424, "music");
    put(1456, "0123-4567");
    put(1488, "/usr/bin/oxel-dj");
    // Four 32-bit numbers fill 3536 to 3551, so the version text follows at 3552; its 64 bytes end
    // where the health begins, at 3616.
    put(3536, le32(2) + le32(3) + le32(4) + le32(567));
    put(3552, "Spring");
    put(3616, le32(1));
    put(3620, std::string(1, '\1'));
    EXPECT_EQ(read_file("/etc/registry/install/oxel-dj"), expected);

    const odj_install_t *back = odj_registry_install_for_name("oxel-dj");
    ASSERT_NE(back, nullptr);
    odj_install_t want = r;
    // Health was stored as OKAY, yet the reader sets it from how the read went instead of keeping
    // the stored value.
    want.health = odj_result_code(ODJ_HEALTH_STATUS_UNKNOWN);  // a whole read
    want.next = nullptr;
    EXPECT_EQ(image(back, sizeof *back), image(&want, sizeof want));
}

TEST_F(RegistryRecordsTest, ALaunchRequestIsTwoRecordsAndTheLaunchersFields) {
    odj_launch_req_t req{};
    req.app_install = install("oxel-config");
    req.fallback_install = install("oxel-dj");
    req.health = 3;
    req.crash_count = 4;
    req.launch_timestamp = 0x0102030405060708ull;
    ASSERT_EQ(odj_registry_write_launch_req("/tmp/req", &req), 1);
    const std::string bytes = read_file("/tmp/req");
    // Two install records of 3640 bytes make 7280; health, crash count and the 8-byte timestamp
    // add 16.
    ASSERT_EQ(bytes.size(), 7296u);
    // The twelfth byte is the terminator, so a longer name with the same start would fail.
    EXPECT_EQ(bytes.substr(0, 12), std::string("oxel-config\0", 12));
    EXPECT_EQ(bytes.substr(3640, 8), std::string("oxel-dj\0", 8));
    // The timestamp is stored low half first, hence 0x05060708 before 0x01020304.
    EXPECT_EQ(bytes.substr(7280, 16), le32(3) + le32(4) + le32(0x05060708) + le32(0x01020304));

    const odj_launch_req_t *back = odj_registry_load_launch_req("/tmp/req");
    ASSERT_NE(back, nullptr);
    odj_launch_req_t want = req;
    // The request's own health is replaced on reading too: 3 was written, UNKNOWN comes back,
    // while the crash count and timestamp survive.
    want.health = odj_result_code(ODJ_HEALTH_STATUS_UNKNOWN);
    EXPECT_EQ(image(back, sizeof *back), image(&want, sizeof want));
}

// Fields that fill their width (no terminator) and flag bytes other than 0 and 1 come from damaged
// or hostile files; a reader must be able to print and test them safely.
TEST_F(RegistryRecordsTest, TextFieldsReadAreTerminatedAndFlagsAreZeroOrOne) {
    // No text field has a terminator, and the bytes where the links lie are filled too, so the
    // null links expected below can't come from the file.
    std::string raw(3640, 'A');
    raw[3620] = '\x7f';
    write_file("/etc/registry/install/odd", raw);
    const odj_install_t *r = odj_registry_install_for_filepath("/etc/registry/install/odd");
    // Each length is the field's width less one: the reader gives up the last byte for the
    // terminator, so 256 bytes of 'A' read as 255.
    EXPECT_EQ(std::strlen(r->registry_name), 255u);
    EXPECT_EQ(std::strlen(r->display_name), 127u);
    EXPECT_EQ(std::strlen(r->short_name), 15u);
    EXPECT_EQ(std::strlen(r->description), 1023u);
    EXPECT_EQ(std::strlen(r->category), 31u);
    EXPECT_EQ(std::strlen(r->uuid), 31u);
    EXPECT_EQ(std::strlen(r->bin_dir), 2047u);
    EXPECT_EQ(std::strlen(r->version.desc), 63u);
    EXPECT_TRUE(r->protected_);
    EXPECT_EQ(r->next, nullptr);
    EXPECT_EQ(r->prev, nullptr);

    write_file("/etc/registry/os/velto-os", std::string(2868, '\x05'));
    // Has no initial value, so the ASSERT must end the test before any field is looked at if the
    // read fails.
    odj_os_sysreg_t os;
    ASSERT_EQ(odj_registry_put_os_sysreg(&os), ODJ_ERROR_OKAY);
    EXPECT_EQ(std::strlen(os.version_build_desc), 63u);
    EXPECT_EQ(std::strlen(os.rootfs_sum), 255u);
    EXPECT_TRUE(os.installer_props.valid && os.installer_props.has_rootfs);
}

TEST_F(RegistryRecordsTest, TheHealthOfARecordSaysHowItRead) {
    const odj_install_t r = install("app");
    put_install_file("whole", r);
    // Cut to 3000 of the 3640 bytes, so the read comes up short.
    put_install_file("short", r, 3000);
    put_install_file("longer", r);
    // Eight bytes past the record are ignored: the file still counts as a whole read.
    write_file("/etc/registry/install/longer", image(&r, sizeof r) + "trailing");
    struct {
        const char *path;
        odj_health_status_t health;
    } const cases[] = {
        {"/etc/registry/install/whole", ODJ_HEALTH_STATUS_UNKNOWN},
        {"/etc/registry/install/longer", ODJ_HEALTH_STATUS_UNKNOWN},
        {"/etc/registry/install/short", ODJ_HEALTH_STATUS_BAD_REG_RECORD},
        {"/etc/registry/install/none", ODJ_HEALTH_STATUS_NO_REG_RECORD},
        {"/etc/registry/install", ODJ_HEALTH_STATUS_BAD_REG_RECORD},  // a folder reads nothing
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path);
        // The result is used without a null check: a path with no readable record still yields a
        // record, and its health carries the failure.
        EXPECT_EQ(odj_registry_install_for_filepath(c.path)->health, odj_result_code(c.health));
    }
}

// A record's name becomes a file name: one that would name a path elsewhere is refused.
TEST_F(RegistryRecordsTest, ARegistryNameThatIsNotAPlainNameIsNeverWritten) {
    // One good record creates the folder and gives the count at the end a known value of 1.
    odj_install_t r = install("app");
    ASSERT_EQ(odj_registry_write_install(&r), 1);
    for (const char *name : {"", ".", "..", "../boot/normal_req", "a/b", "name with space"}) {
        SCOPED_TRACE(name);
        // Starts from an acceptable record and changes only registry_name, so the name alone can
        // cause the refusal.
        odj_install_t bad = install("x");
        std::snprintf(bad.registry_name, sizeof bad.registry_name, "%s", name);
        EXPECT_EQ(odj_registry_write_install(&bad), 0);
    }
    // Where "../boot/normal_req" would land if it were joined to the install folder.
    EXPECT_FALSE(std::filesystem::exists(rooted("/etc/registry/boot/normal_req")));
    size_t files = 0;
    for (const auto &e : std::filesystem::directory_iterator(rooted("/etc/registry/install"))) {
        (void)e;
        ++files;
    }
    // Only "app" is left. A folder made for "a/b" would be counted as well, so this also catches a
    // partly handled path.
    EXPECT_EQ(files, 1u);
}

}  // namespace

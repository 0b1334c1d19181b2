// The OS release record as the pages show it, in both generations' layouts.
#include "registry_test_support.h"

#include <gtest/gtest.h>

namespace {

using RegistryOsTest = RegistryTest;

// Brace initialisation zeroes the fields not set here, so they hold known values when the whole
// image is compared.
odj_os_sysreg_t os_record() {
    odj_os_sysreg_t r{};
    std::snprintf(r.display_name, sizeof r.display_name, "Oxel OS");
    std::snprintf(r.version_major, sizeof r.version_major, "1");
    std::snprintf(r.version_minor, sizeof r.version_minor, "2");
    std::snprintf(r.version_hotfix, sizeof r.version_hotfix, "3");
    std::snprintf(r.version_build, sizeof r.version_build, "45");
    std::snprintf(r.version_build_desc, sizeof r.version_build_desc, "Winter");
    std::snprintf(r.rootfs_img, sizeof r.rootfs_img, "rootfs.img");
    r.installer_props.valid = true;
    r.installer_props.has_rootfs = true;
    return r;
}

// Owned copies of the four strings, so they outlive the buffers they were read into.
struct shown {
    std::string name, desc, version, install;
};

// Each buffer starts as "untouched", which tells a call that writes nothing from one that writes
// an empty string. The calls pass no sizes, so the arrays must be long enough for whatever a
// record can yield.
shown read_strings() {
    char name[128] = "untouched", desc[64] = "untouched", version[64] = "untouched", inst[128] = "untouched";
    odj_registry_put_system_display_name_str(name);
    odj_registry_put_system_build_desc_str(desc);
    odj_registry_put_system_version_str(version);
    odj_registry_put_system_install_str(inst);
    return {name, desc, version, inst};
}

TEST_F(RegistryOsTest, TheCurrentRecordGivesItsNameVersionAndInstallString) {
    const odj_os_sysreg_t r = os_record();
    write_file(ODJ_REGISTRY_OS_SYSREG, image(&r, sizeof r));
    odj_os_sysreg_t read{};
    ASSERT_EQ(odj_registry_put_os_sysreg(&read), ODJ_ERROR_OKAY);
    // Comparing raw bytes also covers what the four strings don't show, such as rootfs_img and the
    // installer flags.
    EXPECT_EQ(image(&read, sizeof read), image(&r, sizeof r));
    const shown s = read_strings();
    EXPECT_EQ(s.name, "Oxel OS");
    EXPECT_EQ(s.desc, "Winter");
    EXPECT_EQ(s.version, "1.2.3 r45");
    // Read in the layout the record has, not as an install record (which gave "  (0.0.0)").
    EXPECT_EQ(s.install, "Winter  (1.2.3)");
}

TEST_F(RegistryOsTest, TheEarlierGenerationReadsItsInstallRecordLayout) {
    // Must come before the read, as the generation decides the layout. TearDown puts the current
    // one back.
    odj_set_sdk_generation(ODJ_SDK_GEN_EARLIER);
    odj_install_t r = install("os");
    std::snprintf(r.display_name, sizeof r.display_name, "Oxel OS");
    // Numbers here, where the current layout keeps each version part as text; both must print
    // alike.
    r.version = {1, 2, 3, 45, "Autumn"};
    write_file(ODJ_REGISTRY_OS_SYSREG, image(&r, sizeof r));
    const shown s = read_strings();
    EXPECT_EQ(s.name, "Oxel OS");
    EXPECT_EQ(s.desc, "Autumn");
    EXPECT_EQ(s.version, "1.2.3 r45");
    EXPECT_EQ(s.install, "Autumn  (1.2.3)");
}

TEST_F(RegistryOsTest, WithoutARecordNothingIsWritten) {
    odj_os_sysreg_t out{};
    // A missing OS file reports a bad record, not a separate "missing" result.
    EXPECT_EQ(odj_registry_put_os_sysreg(&out), ODJ_ERROR_BAD_REG_RECORD);
    const shown s = read_strings();
    EXPECT_EQ(s.name, "untouched");
    EXPECT_EQ(s.desc, "untouched");
    EXPECT_EQ(s.version, "untouched");
    EXPECT_EQ(s.install, "untouched");
}

}  // namespace

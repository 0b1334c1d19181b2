// What the installer's tests share: a fresh root with the system partition and the staging folder,
// packages written into it, and the installation run as the install worker runs it.
#pragma once

#include "oxeldj/system/installer/odj_installer.h"
#include "oxeldj/system/registry/odj_registry.h"
#include "support/odj_test_package.h"
#include "support/odj_test_root.h"
#include "system/installer/odj_installer_internal.h"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

class InstallerFixture : public OdjRootTest {
protected:
    static constexpr const char *kPackage = "/media/internal/installers/app.pkg";
    static constexpr const char *kBinDir = "/usr/bin/app";
    static constexpr const char *kSmallDisk = "/small-disk";

    void SetUp() override {
        OdjRootTest::SetUp();
        odj_registry_reset_for_test();
        // The space test reads the system partition; the staging folder is there as a console has
        // it (a small disk moves it).
        std::filesystem::create_directories(rooted("/usr/bin"));
        std::filesystem::create_directories(rooted(ODJ_INSTALLER_STAGING_DIR));
    }

    // Moves the system's folders `folders` (as SetUp left them) onto a small disk of the test's own
    // inside the root, each reached through a link at its usual path, so that the code meets them
    // where it always does. Skips the test when no disk can be mounted (that needs root); call it
    // from SetUp.
    void move_to_small_disk(const std::vector<const char *> &folders) {
        namespace fs = std::filesystem;
        const std::string refused = mount_small_disk(kSmallDisk, 1 << 20);
        if (!refused.empty()) GTEST_SKIP() << refused;
        for (const char *folder : folders) {
            const std::string on_disk = rooted(std::string(kSmallDisk) + folder);
            std::error_code ec;
            fs::create_directories(on_disk, ec);
            fs::copy(rooted(folder), on_disk, fs::copy_options::recursive, ec);
            if (!ec) fs::remove_all(rooted(folder), ec);
            if (!ec) fs::create_directory_symlink(on_disk, rooted(folder, true), ec);
            ASSERT_FALSE(ec) << folder << " cannot be moved onto the small disk: " << ec.message();
        }
    }

    static odj_test_package app(std::vector<odj_test_package_file> files) {
        return odj_test_package_of("app", kBinDir, std::move(files));
    }

    void write_package(const odj_test_package &package) const {
        const std::vector<unsigned char> bytes = odj_test_package_bytes(package);
        ASSERT_FALSE(bytes.empty()) << "the manifest could not be built";
        ASSERT_TRUE(odj_test_package_write(rooted(kPackage), bytes));
    }

    odj_installer_ptr open(const odj_test_package &package) const {
        write_package(package);
        return odj_installer_ptr(odj_installer_for_filepath(kPackage));
    }

    // The installation as the install worker runs it: count, extract, validate, commit.
    static bool install(odj_installer_t *installer) {
        (void)odj_installer_file_count(installer);
        return odj_installer_extract_files(installer) && odj_installer_validate_files(installer) &&
               odj_installer_commit(installer);
    }

    // Every file holds what it should.
    void expect_contents(std::initializer_list<std::pair<std::string, std::string>> files) const {
        for (const auto &[path, content] : files) EXPECT_EQ(read_file(path), content) << path;
    }

    bool exists(const std::string &abs_path) const {
        struct stat st;
        return lstat(rooted(abs_path).c_str(), &st) == 0;
    }

    mode_t mode_of(const std::string &abs_path) const {
        struct stat st {};
        (void)stat(rooted(abs_path).c_str(), &st);
        return st.st_mode & 07777;
    }

    // The contents of every file below the folder, in order.
    std::vector<std::string> files_below(const std::string &abs_folder) const {
        std::vector<std::string> contents;
        std::error_code ec;
        for (const auto &entry : std::filesystem::recursive_directory_iterator(rooted(abs_folder), ec)) {
            if (entry.is_regular_file()) contents.push_back(read_file(entry.path().string().substr(root().size())));
        }
        std::sort(contents.begin(), contents.end());
        return contents;
    }

    void write_file_with_mode(const std::string &abs_path, const std::string &content, mode_t mode) const {
        write_file(abs_path, content);
        ASSERT_EQ(chmod(rooted(abs_path).c_str(), mode), 0);
    }

    // The install record as the registry holds it, with the health it was written with; false when
    // there is none.
    bool recorded(const char *name, odj_install_t &out) const {
        const std::string path = rooted(std::string(ODJ_REGISTRY_INSTALL_DIR) + "/" + name);
        return odj_registry_read_record(path.c_str(), &out, sizeof out) == ODJ_HEALTH_STATUS_UNKNOWN;
    }
};

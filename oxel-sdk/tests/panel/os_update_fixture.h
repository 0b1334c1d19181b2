// Fixtures of the OS update tests, made under the test's root: an update volume as the mount script
// leaves it at /mnt/update (its release record and the images it names), the recovery partition at
// /mnt/recovery with the images and record of the system installed, and the installed record.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include "oxeldj/platform/odj_platform.h"
#include "oxeldj/system/odj_fs.h"
#include "oxeldj/system/registry/odj_registry.h"

namespace os_update_fixture {

// The three images, in the order of the record's fields.
inline constexpr int kBoot = 0, kLinux = 1, kRootfs = 2, kImages = 3;
inline char (odj_os_sysreg_t::*const kNameField[kImages])[256] = {
    &odj_os_sysreg_t::bootloader_img, &odj_os_sysreg_t::linux_img, &odj_os_sysreg_t::rootfs_img};
inline char (odj_os_sysreg_t::*const kSumField[kImages])[256] = {
    &odj_os_sysreg_t::bootloader_sum, &odj_os_sysreg_t::linux_sum, &odj_os_sysreg_t::rootfs_sum};
inline bool odj_os_installer_props_t::*const kPresent[kImages] = {&odj_os_installer_props_t::has_bootloader,
                                                                  &odj_os_installer_props_t::has_linux,
                                                                  &odj_os_installer_props_t::has_rootfs};

// The recovery partition's files, their backups' names, and the flags of the kernel and root file system.
inline const std::string kRecoveryNames[kImages] = {"bootloader.bin", "linux_img.gz", "rootfs_img.gz"};
inline const std::string kFlagNames[kImages] = {"", "update_li", "update_fs"};
inline const std::string kUpdateDir = "/mnt/update", kRecoveryDir = "/mnt/recovery",
                         kBackupDir = "/media/internal/.backup";
inline std::string on_update(const std::string &name) { return kUpdateDir + "/" + name; }
inline std::string in_recovery(const std::string &name) { return kRecoveryDir + "/" + name; }
inline std::string in_backup(const std::string &name) { return kBackupDir + "/" + name; }

// Writes `bytes` at the system's path (folders made), then makes the file `size` bytes long when
// that is longer: the rest is a hole, so that a large image costs no disk.
inline void put_file(const std::string &path, const std::string &bytes, uint64_t size = 0) {
    const std::string at = odj_path(path);
    std::filesystem::create_directories(std::filesystem::path(at).parent_path());
    std::ofstream(at, std::ios::binary | std::ios::trunc) << bytes;
    if (size > bytes.size()) std::filesystem::resize_file(at, size);
}
inline std::string file_bytes(const std::string &path) {
    std::ifstream in(odj_path(path), std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}
inline bool is_file(const std::string &path) { return std::filesystem::is_regular_file(odj_path(path)); }
inline bool is_there(const std::string &path) { return std::filesystem::exists(odj_path(path)); }

// The CRC-32 of a file as the update's records give it ("" when it cannot be read).
inline std::string crc_of(const std::string &path) {
    char out[16] = "";
    odj_put_crc32_file_hash(odj_path(path).c_str(), out);
    return out;
}

template <size_t N>
void set_text(char (&field)[N], const std::string &text) {
    std::snprintf(field, N, "%s", text.c_str());
}
inline void put_record(const std::string &path, const odj_os_sysreg_t &r) {
    put_file(path, std::string(reinterpret_cast<const char *>(&r), sizeof r));
}
inline std::string record_bytes(const odj_os_sysreg_t &r) {
    return std::string(reinterpret_cast<const char *>(&r), sizeof r);
}

// The installed system's and the update's versions.
inline odj_os_sysreg_t versioned(const char *major, const char *minor, const char *hotfix, const char *build,
                                 const char *desc) {
    odj_os_sysreg_t r{};
    set_text(r.display_name, "VeltoOS");
    set_text(r.short_name, "velto");
    set_text(r.uuid, "0b7c3f0e5a2d4f6e9c1b2a3d4e5f6071");
    set_text(r.description, "The console's operating system");
    set_text(r.version_major, major);
    set_text(r.version_minor, minor);
    set_text(r.version_hotfix, hotfix);
    set_text(r.version_build, build);
    set_text(r.version_build_desc, desc);
    r.installer_props.valid = true;
    return r;
}

struct update_layout {
    bool has[kImages] = {true, true, true};
    std::string names[kImages] = {"u-boot-1.2.0.bin", "linux-1.2.0.gz", "rootfs-1.2.0.gz"};
    std::string bytes[kImages] = {"new bootloader\n", "new kernel\n", "new root file system\n"};
    uint64_t sizes[kImages] = {};  // longer than the bytes: the image is that long
};

// The update volume as the mount script leaves it: the images (also the ones not flagged present),
// files under the fixed names "linux_img.gz" and "rootfs_img.gz" that are not the images, and the
// record of version 1.2.0 r57 with each image's checksum. The record written.
inline odj_os_sysreg_t lay_out_update(const update_layout &layout = {}) {
    odj_os_sysreg_t r = versioned("1", "2", "0", "57", "Spring");
    for (int i = 0; i < kImages; ++i) {
        put_file(on_update(layout.names[i]), layout.bytes[i], layout.sizes[i]);
        set_text(r.*kNameField[i], layout.names[i]);
        set_text(r.*kSumField[i], crc_of(on_update(layout.names[i])));
        r.installer_props.*kPresent[i] = layout.has[i];
    }
    put_file(on_update("linux_img.gz"), "not the kernel the record names\n");
    put_file(on_update("rootfs_img.gz"), "not the root file system the record names\n");
    put_record(on_update("sysreg"), r);
    return r;
}

// An update of a kernel and a root file system, 400 MB of images together, without a bootloader.
inline update_layout four_hundred_mb_update() {
    update_layout layout;
    layout.has[kBoot] = false;
    layout.sizes[kLinux] = 250'000'000;
    layout.sizes[kRootfs] = 150'000'000;
    return layout;
}

struct recovery_layout {
    bool files[kImages] = {true, true, true};
    bool record = true;
};
inline const std::string kOldBytes[kImages] = {"old bootloader\n", "old kernel\n", "old root file system\n"};

// The recovery partition of the system installed, version 1.0.0 r12: its images and, when asked,
// its record with their checksums; the same record installed in the registry. The record.
inline odj_os_sysreg_t lay_out_recovery(const recovery_layout &layout = {}) {
    odj_os_sysreg_t r = versioned("1", "0", "0", "12", "Winter");
    std::filesystem::create_directories(odj_path(kRecoveryDir));
    for (int i = 0; i < kImages; ++i) {
        put_file(in_recovery(kRecoveryNames[i]), kOldBytes[i]);
        set_text(r.*kNameField[i], kRecoveryNames[i]);
        set_text(r.*kSumField[i], crc_of(in_recovery(kRecoveryNames[i])));
        r.installer_props.*kPresent[i] = true;
        if (!layout.files[i]) std::filesystem::remove(odj_path(in_recovery(kRecoveryNames[i])));
    }
    if (layout.record) put_record(in_recovery("sysreg"), r);
    put_record(ODJ_REGISTRY_OS_SYSREG, r);
    return r;
}

// A folder with a file in it where a file is to be written: neither a copy nor a rename replaces it.
inline void block_with_folder(const std::string &path) {
    std::filesystem::remove_all(odj_path(path));
    put_file(path + "/in-the-way", "x");
}

}  // namespace os_update_fixture

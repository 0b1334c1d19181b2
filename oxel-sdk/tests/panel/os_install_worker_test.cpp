// The OS install worker, stepped on the test's thread: the phases it goes through for each set of
// images an update carries, the recovery partition, flags, backups and records it leaves, and
// every failure: its text, and never a flag left behind.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "os_update_fixture.h"
#include "oxeldj/platform/odj_platform.h"
#include "oxeldj/platform/odj_platform_pc.h"
#include "support/odj_test_root.h"
#include "ui/panel/odj_os_install_worker.h"

namespace os_install_worker_test {
namespace {

using namespace os_update_fixture;
using phases_t = std::vector<settings_os_install_phase_t>;

constexpr auto INIT = SETTINGS_OS_INSTALL_PHASE_INIT;
constexpr auto BACKUP_BOOT = SETTINGS_OS_INSTALL_PHASE_BACKUP_BOOTLOADER;
constexpr auto BACKUP_LINUX = SETTINGS_OS_INSTALL_PHASE_BACKUP_LINUX;
constexpr auto BACKUP_ROOTFS = SETTINGS_OS_INSTALL_PHASE_BACKUP_ROOTFS;
constexpr auto COPY_BOOT = SETTINGS_OS_INSTALL_PHASE_COPY_BOOTLOADER;
constexpr auto COPY_LINUX = SETTINGS_OS_INSTALL_PHASE_COPY_LINUX;
constexpr auto COPY_ROOTFS = SETTINGS_OS_INSTALL_PHASE_COPY_ROOTFS;
constexpr auto SUCCESS = SETTINGS_OS_INSTALL_PHASE_SUCCESS;
constexpr auto ERROR = SETTINGS_OS_INSTALL_PHASE_ERROR;

const std::string kFlag("true\0", 5);
const std::string kUbootScript = "exec /root/boot/install_uboot.sh";
const std::string kUnmount = "exec /root/boot/unmount_reset_partition.sh";

struct install_result {
    phases_t phases;  // as published, the first at the start
    std::string err;
    std::string printed;
};

class OsInstallWorker : public OdjRootTest {
protected:
    // Steps an install of `update` to its end. Every step publishes the phase it returns and
    // raises the view's flag.
    static install_result install(const odj_os_sysreg_t &update) {
        settings_os_install_state_t report;
        report.sysreg = std::make_unique<const odj_os_sysreg_t>(update);
        testing::internal::CaptureStdout();
        odj_os_install_worker worker(report);
        install_result out;
        out.phases.push_back(report.phase.load());
        EXPECT_TRUE(report.view_needs_refresh.exchange(false));
        while (!worker.finished() && out.phases.size() < 20) {
            const settings_os_install_phase_t phase = worker.step();
            EXPECT_EQ(phase, report.phase.load());
            EXPECT_TRUE(report.view_needs_refresh.exchange(false));
            out.phases.push_back(phase);
        }
        out.printed = testing::internal::GetCapturedStdout();
        out.err = report.err_str;
        return out;
    }
    // Everything an earlier case of a table left: the volumes, the backups, the registry, the log.
    // (A small disk mounted at a folder stays; what is on it goes.)
    static void start_over() {
        std::error_code ec;
        for (const char *dir : {"/mnt/update", "/media/internal/.backup", "/etc/registry", "/.platform"})
            std::filesystem::remove_all(odj_path(dir), ec);
        for (const auto &entry : std::filesystem::directory_iterator(odj_path(kRecoveryDir), ec))
            std::filesystem::remove_all(entry.path(), ec);
        odj_platform_clear_exec_statuses();
    }
    static std::vector<std::string> execs() {
        std::vector<std::string> out;
        for (const std::string &line : odj_platform_recorded_commands())
            if (line.rfind("exec ", 0) == 0) out.push_back(line);
        return out;
    }
    static bool ran(const std::string &line) {
        for (const std::string &e : execs())
            if (e == line) return true;
        return false;
    }
    static bool flag_left(int image) { return is_file(in_recovery(kFlagNames[image])); }
};

// ---- a whole install ------------------------------------------------------------------------------

// The images an update carries decide the phases: a backup of each that the recovery partition
// has, then the bootloader's script, the kernel's and the root file system's copies. Each carried
// image replaces the recovery's, with the old one in the backup, and the kernel and root file
// system are flagged; the rest stays as it was.
TEST_F(OsInstallWorker, ThePhasesFollowTheImagesTheUpdateCarries) {
    struct combo {
        bool boot, linux, rootfs;
        phases_t phases;
    };
    const combo cases[] = {
        {false, false, false, {INIT, SUCCESS}},
        {false, false, true, {INIT, BACKUP_ROOTFS, COPY_ROOTFS, SUCCESS}},
        {false, true, false, {INIT, BACKUP_LINUX, COPY_LINUX, SUCCESS}},
        {false, true, true, {INIT, BACKUP_LINUX, BACKUP_ROOTFS, COPY_LINUX, COPY_ROOTFS, SUCCESS}},
        {true, false, false, {INIT, BACKUP_BOOT, COPY_BOOT, SUCCESS}},
        {true, false, true, {INIT, BACKUP_BOOT, BACKUP_ROOTFS, COPY_BOOT, COPY_ROOTFS, SUCCESS}},
        {true, true, false, {INIT, BACKUP_BOOT, BACKUP_LINUX, COPY_BOOT, COPY_LINUX, SUCCESS}},
        {true,
         true,
         true,
         {INIT, BACKUP_BOOT, BACKUP_LINUX, BACKUP_ROOTFS, COPY_BOOT, COPY_LINUX, COPY_ROOTFS, SUCCESS}},
    };
    for (const combo &c : cases) {
        SCOPED_TRACE(testing::Message() << "bootloader " << c.boot << ", kernel " << c.linux << ", rootfs "
                                        << c.rootfs);
        start_over();
        lay_out_recovery();
        update_layout layout;
        layout.has[kBoot] = c.boot;
        layout.has[kLinux] = c.linux;
        layout.has[kRootfs] = c.rootfs;
        const install_result r = install(lay_out_update(layout));
        EXPECT_EQ(r.phases, c.phases);
        EXPECT_EQ(r.err, "");
        const bool carried[kImages] = {c.boot, c.linux, c.rootfs};
        // The bootloader goes in through its script, which the stand-in does not run: the recovery's
        // file stays; the kernel and root file system are the files the record names.
        const std::string update_bytes[kImages] = {kOldBytes[kBoot], layout.bytes[kLinux], layout.bytes[kRootfs]};
        for (int i = 0; i < kImages; ++i) {
            SCOPED_TRACE(kRecoveryNames[i]);
            EXPECT_EQ(file_bytes(in_recovery(kRecoveryNames[i])), carried[i] ? update_bytes[i] : kOldBytes[i]);
            EXPECT_EQ(is_there(in_backup(kRecoveryNames[i])), carried[i]);
            if (carried[i]) {
                EXPECT_EQ(file_bytes(in_backup(kRecoveryNames[i])), kOldBytes[i]);
            }
            if (i != kBoot) {
                EXPECT_EQ(flag_left(i), carried[i]);
            }
        }
        EXPECT_EQ(ran(kUbootScript), c.boot);
        ASSERT_FALSE(execs().empty());
        EXPECT_EQ(execs().back(), kUnmount) << "the update volume is let go at the end";
    }
}

// The update volume also holds files under the recovery's fixed names; only what the record names
// was verified, and only that is installed.
TEST_F(OsInstallWorker, TheRecoveryGetsTheImagesTheRecordNames) {
    lay_out_recovery();
    const odj_os_sysreg_t update = lay_out_update();
    ASSERT_NE(file_bytes(on_update("linux_img.gz")), file_bytes(on_update(update.linux_img)));
    EXPECT_EQ(install(update).phases.back(), SUCCESS);
    EXPECT_EQ(crc_of(in_recovery("linux_img.gz")), update.linux_sum);
    EXPECT_EQ(crc_of(in_recovery("rootfs_img.gz")), update.rootfs_sum);
}

// The flags are "true" with its terminator. The new record is the recovery's with the update's
// version and the new images' checksums (or the update's own when the recovery had none), in the
// recovery partition and installed, so the OS page shows the version now installed.
TEST_F(OsInstallWorker, TheFlagsAndTheNewRecordAreWrittenByteForByte) {
    for (const bool recovery_record : {true, false}) {
        SCOPED_TRACE(recovery_record ? "the recovery's record" : "no recovery record");
        start_over();
        recovery_layout rs;
        rs.record = recovery_record;
        const odj_os_sysreg_t old = lay_out_recovery(rs);
        const odj_os_sysreg_t update = lay_out_update();
        ASSERT_EQ(install(update).phases.back(), SUCCESS);

        odj_os_sysreg_t want = update;
        if (recovery_record) {
            want = old;
            set_text(want.version_major, "1");
            set_text(want.version_minor, "2");
            set_text(want.version_hotfix, "0");
            set_text(want.version_build, "57");
            set_text(want.version_build_desc, "Spring");
            set_text(want.linux_sum, update.linux_sum);
            set_text(want.rootfs_sum, update.rootfs_sum);
        }
        EXPECT_EQ(file_bytes(in_recovery("sysreg")), record_bytes(want));
        EXPECT_EQ(file_bytes(ODJ_REGISTRY_OS_SYSREG), record_bytes(want));
        EXPECT_EQ(file_bytes(in_recovery("update_li")), kFlag);
        EXPECT_EQ(file_bytes(in_recovery("update_fs")), kFlag);
        EXPECT_EQ(file_bytes(in_backup("sysreg")), recovery_record ? record_bytes(old) : "");
        char version[64] = "", desc[64] = "";
        odj_registry_put_system_version_str(version);
        odj_registry_put_system_build_desc_str(desc);
        EXPECT_STREQ(version, "1.2.0 r57");
        EXPECT_STREQ(desc, "Spring");
    }
}

TEST_F(OsInstallWorker, ARecoveryWithoutABootloaderHasNoneBackedUpYetTheScriptRuns) {
    recovery_layout rs;
    rs.files[kBoot] = false;
    lay_out_recovery(rs);
    const install_result r = install(lay_out_update());
    EXPECT_EQ(r.phases, (phases_t{INIT, BACKUP_LINUX, BACKUP_ROOTFS, COPY_BOOT, COPY_LINUX, COPY_ROOTFS, SUCCESS}));
    EXPECT_FALSE(is_there(in_backup("bootloader.bin")));
    EXPECT_TRUE(ran(kUbootScript));
}

// ---- backups --------------------------------------------------------------------------------------

// A recovery image that does not match the recovery's own record (one left by an install that
// failed half-way) never replaces a backup: a retry keeps the good one. With no backup yet it is
// the only copy there is, and is kept.
TEST_F(OsInstallWorker, ARecoveryImageThatFailsItsRecordNeverReplacesABackup) {
    const std::string kGood = "the good old kernel\n", kHalfInstalled = "a kernel left half-installed\n";
    struct backup_case {
        const char *what;
        bool recovery_matches;
        bool had_backup;
        std::string backup_after;
    };
    const backup_case cases[] = {
        {"an image that matches replaces the backup", true, true, kOldBytes[kLinux]},
        {"an image that does not match keeps the backup", false, true, kGood},
        {"an image that does not match is the first backup", false, false, kHalfInstalled},
    };
    for (const backup_case &c : cases) {
        SCOPED_TRACE(c.what);
        start_over();
        lay_out_recovery();
        if (!c.recovery_matches) put_file(in_recovery("linux_img.gz"), kHalfInstalled);
        if (c.had_backup) put_file(in_backup("linux_img.gz"), kGood);
        const install_result r = install(lay_out_update());
        EXPECT_EQ(r.phases.back(), SUCCESS);
        EXPECT_EQ(file_bytes(in_backup("linux_img.gz")), c.backup_after);
        EXPECT_EQ(file_bytes(in_backup("rootfs_img.gz")), kOldBytes[kRootfs]) << "the others are backed up";
    }
}

// ---- failures -------------------------------------------------------------------------------------

struct failure_case {
    const char *what;
    std::function<void(odj_os_sysreg_t &update)> spoil;  // the record the worker is given, or the files
    const char *err;
    const char *printed;
};

void expect_nothing_applied(const install_result &r, const failure_case &c, const odj_os_sysreg_t &old) {
    EXPECT_EQ(r.phases.back(), ERROR);
    EXPECT_EQ(r.err, c.err);
    EXPECT_NE(r.printed.find(c.printed), std::string::npos) << r.printed;
    EXPECT_FALSE(is_file(in_recovery("update_li"))) << "no flag is left";
    EXPECT_FALSE(is_file(in_recovery("update_fs"))) << "no flag is left";
    EXPECT_EQ(file_bytes(in_recovery("sysreg")), record_bytes(old));
    if (is_file(ODJ_REGISTRY_OS_SYSREG)) {
        EXPECT_EQ(file_bytes(ODJ_REGISTRY_OS_SYSREG), record_bytes(old));
    }
}

// Each step that fails ends the install with its text; whatever was flagged goes, the records stay,
// and the update volume is let go.
TEST_F(OsInstallWorker, EachStepThatFailsEndsWithItsTextAndNoFlag) {
    const failure_case cases[] = {
        {"the bootloader's checksum", [](odj_os_sysreg_t &u) { set_text(u.bootloader_sum, "00000000"); },
         "Bootloader Image Checksum Failed.", "mismatching bootloader img hash: "},
        {"the kernel missing", [](odj_os_sysreg_t &u) { std::filesystem::remove(odj_path(on_update(u.linux_img))); },
         "Linux Image Checksum Failed.", "mismatching reset linux img hash: "},
        {"the kernel missing and its checksum empty",
         [](odj_os_sysreg_t &u) {
             std::filesystem::remove(odj_path(on_update(u.linux_img)));
             set_text(u.linux_sum, "");
         },
         "Linux Image Checksum Failed.", "mismatching reset linux img hash:  / \n"},
        {"a kernel named outside the volume",
         [](odj_os_sysreg_t &u) {
             set_text(u.linux_img, "../recovery/linux_img.gz");
             set_text(u.linux_sum, crc_of(in_recovery("linux_img.gz")));
         },
         "Linux Image Checksum Failed.", "mismatching reset linux img hash: "},
        {"a root file system checksum of no hex digits", [](odj_os_sysreg_t &u) { set_text(u.rootfs_sum, "zzzzzzzz"); },
         "RootFS Image Checksum Failed.", "mismatching rootfs img hash:  / zzzzzzzz"},
        {"the bootloader's backup", [](odj_os_sysreg_t &) { block_with_folder(in_backup("bootloader.bin")); },
         "Bootloader Backup Failed.", "failed to backup bootloader"},
        {"the kernel's backup", [](odj_os_sysreg_t &) { block_with_folder(in_backup("linux_img.gz")); },
         "Linux Image Backup Failed.", "failed to backup linux img"},
        {"the root file system's backup", [](odj_os_sysreg_t &) { block_with_folder(in_backup("rootfs_img.gz")); },
         "RootFS Image Backup Failed.", "failed to backup rootfs img"},
        {"the record's backup", [](odj_os_sysreg_t &) { block_with_folder(in_backup("sysreg")); },
         "Sysreg Backup Failed.", "failed to backup sysreg"},
        {"the bootloader's script exiting with 2",
         [](odj_os_sysreg_t &) { odj_platform_set_exec_status("/root/boot/install_uboot.sh", 2); },
         "Bootloader Update Failed.", "Script exited with status 2"},
        {"the bootloader's script killed",
         [](odj_os_sysreg_t &) { odj_platform_set_exec_status("/root/boot/install_uboot.sh", -1); },
         "Bootloader Update Failed.", "Script terminated abnormally"},
        {"the root file system's flag", [](odj_os_sysreg_t &) { block_with_folder(in_recovery("update_fs")); },
         "RootFS Update Failed.", "failed to write update_fs"},
        {"the installed record", [](odj_os_sysreg_t &) { block_with_folder(ODJ_REGISTRY_OS_SYSREG); },
         "Sysreg Update Failed.", "failed to write sysreg"},
    };
    for (const failure_case &c : cases) {
        SCOPED_TRACE(c.what);
        start_over();
        const odj_os_sysreg_t old = lay_out_recovery();
        odj_os_sysreg_t update = lay_out_update();
        c.spoil(update);
        const install_result r = install(update);
        expect_nothing_applied(r, c, old);
        ASSERT_FALSE(execs().empty());
        EXPECT_EQ(execs().back(), kUnmount);
    }
}

// A recovery partition that fills up: the copy that does not fit fails, and a kernel copied before
// it is never flagged (nor is one an earlier install left flagged), so the recovery system never
// applies a new kernel over an old root file system.
TEST_F(OsInstallWorker, ARecoveryPartitionThatFillsUpFailsTheCopyAndFlagsNothing) {
    constexpr size_t kPage = 4096;
    struct full_case {
        failure_case failure;
        size_t disk;  // the recovery partition's size; its old files take a page each
        uint64_t kernel, rootfs;
    };
    const full_case cases[] = {
        {{"the kernel does not fit", nullptr, "Linux Update Failed.", "failed to copy new linux img: "},
         8 * kPage,
         16 * kPage,
         kPage},
        {{"the root file system does not fit", nullptr, "RootFS Update Failed.", "failed to copy new rootfs img: "},
         16 * kPage,
         4 * kPage,
         16 * kPage},
    };
    for (const full_case &c : cases) {
        SCOPED_TRACE(c.failure.what);
        start_over();
        if (const std::string refused = mount_small_disk(kRecoveryDir, c.disk); !refused.empty())
            GTEST_SKIP() << refused;
        const odj_os_sysreg_t old = lay_out_recovery();
        put_file(in_recovery("update_li"), kFlag);  // left by an earlier install
        put_file(in_recovery("update_fs"), kFlag);
        update_layout layout;
        layout.sizes[kLinux] = c.kernel;
        layout.sizes[kRootfs] = c.rootfs;
        const install_result r = install(lay_out_update(layout));
        expect_nothing_applied(r, c.failure, old);
        EXPECT_EQ(file_bytes(in_backup("linux_img.gz")), kOldBytes[kLinux]);
    }
}

// ---- an install cut short ---------------------------------------------------------------------------

// An earlier update, installed and flagged but not yet applied, lies in the recovery partition when
// the next one is installed; the power fails after any step of it. Whatever the flags ask the
// recovery system to apply is never a new kernel beside an old root file system: they flag the
// earlier update's images, or the new one's once both are copied, or nothing.
TEST_F(OsInstallWorker, AnInstallCutAfterAnyStepNeverLeavesMixedImagesFlagged) {
    for (int cut_after = 0;; ++cut_after) {
        SCOPED_TRACE(testing::Message() << "cut after step " << cut_after);
        start_over();
        lay_out_recovery();  // the earlier update's images
        put_file(in_recovery("update_li"), kFlag);
        put_file(in_recovery("update_fs"), kFlag);
        update_layout layout;
        layout.has[kBoot] = false;
        const odj_os_sysreg_t update = lay_out_update(layout);
        settings_os_install_state_t report;
        report.sysreg = std::make_unique<const odj_os_sysreg_t>(update);
        testing::internal::CaptureStdout();
        bool finished;
        {
            odj_os_install_worker worker(report);
            for (int step = 0; step < cut_after && !worker.finished(); ++step) worker.step();
            finished = worker.finished();
        }  // the power fails here
        (void)testing::internal::GetCapturedStdout();
        const std::string kernel = file_bytes(in_recovery("linux_img.gz")),
                          rootfs = file_bytes(in_recovery("rootfs_img.gz"));
        const bool earlier = kernel == kOldBytes[kLinux] && rootfs == kOldBytes[kRootfs];
        const bool updated = kernel == layout.bytes[kLinux] && rootfs == layout.bytes[kRootfs];
        if (flag_left(kLinux) || flag_left(kRootfs)) {
            EXPECT_TRUE(earlier || updated) << "kernel: " << kernel << "root file system: " << rootfs;
            EXPECT_TRUE(flag_left(kLinux) && flag_left(kRootfs));
        }
        if (finished) {
            EXPECT_TRUE(updated && flag_left(kLinux) && flag_left(kRootfs));
            break;
        }
        ASSERT_LT(cut_after, 20) << "the install never finished";
    }
}

}  // namespace
}  // namespace os_install_worker_test

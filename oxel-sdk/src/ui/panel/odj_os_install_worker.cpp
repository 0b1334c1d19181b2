#include "ui/panel/odj_os_install_worker.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <optional>
#include <string>

#include "oxeldj/platform/odj_platform.h"
#include "oxeldj/system/odj_fs.h"
#include "oxeldj/system/registry/odj_registry.h"

namespace os_install_worker {
namespace {

// What the worker does with each image, and what it says when that fails.
struct image_step_t {
    const char *recovery_name;   // the recovery partition's file, and its backup's
    const char *flag_name;       // NULL: nothing to flag
    const char *mismatch_print;  // followed by ": computed / expected"
    const char *checksum_failed;
    const char *backup_print;
    const char *backup_failed;
    const char *copy_print;  // followed by ": result"
    const char *update_failed;
};
constexpr image_step_t kImageSteps[ODJ_OS_IMAGE_COUNT] = {
    {"bootloader.bin", nullptr, "mismatching bootloader img hash", "Bootloader Image Checksum Failed.",
     "failed to backup bootloader", "Bootloader Backup Failed.", nullptr, "Bootloader Update Failed."},
    {"linux_img.gz", "update_li", "mismatching reset linux img hash", "Linux Image Checksum Failed.",
     "failed to backup linux img", "Linux Image Backup Failed.", "failed to copy new linux img",
     "Linux Update Failed."},
    {"rootfs_img.gz", "update_fs", "mismatching rootfs img hash", "RootFS Image Checksum Failed.",
     "failed to backup rootfs img", "RootFS Image Backup Failed.", "failed to copy new rootfs img",
     "RootFS Update Failed."},
};
static_assert(std::size(kImageSteps) == ODJ_OS_IMAGE_COUNT);

constexpr const char *kSysregBackupFailed = "Sysreg Backup Failed.";
constexpr const char *kSysregUpdateFailed = "Sysreg Update Failed.";

// Rooted paths of the recovery partition's files and of their backups.
std::string in_recovery(const char *name) { return odj_path(std::string(ODJ_OS_RECOVERY_DIR) + "/" + name); }
std::string in_backup(const char *name) { return odj_path(std::string(ODJ_OS_BACKUP_DIR) + "/" + name); }
std::string on_update_volume(const char *name) { return odj_path(std::string(ODJ_OS_UPDATE_DIR) + "/" + name); }

bool exists(const std::string &rooted) { return ::access(rooted.c_str(), F_OK) == 0; }

template <size_t N>
void copy_field(char (&to)[N], const char (&from)[N]) {
    std::memcpy(to, from, N);
}

}  // namespace
}  // namespace os_install_worker

odj_os_install_worker::odj_os_install_worker(settings_os_install_state_t &report)
    : report_(report), update_(*report.sysreg) {
    publish(SETTINGS_OS_INSTALL_PHASE_INIT);
}

void odj_os_install_worker::run() {
    while (!finished()) step();
}

settings_os_install_phase_t odj_os_install_worker::step() {
    if (finished()) return report_.phase.load(std::memory_order_acquire);
    if (!work(stage_)) return SETTINGS_OS_INSTALL_PHASE_ERROR;
    // On to the next work that applies: one with a phase of its own waits for the next step.
    for (stage_ = stage(int(stage_) + 1); stage_ != stage::finished; stage_ = stage(int(stage_) + 1)) {
        if (!applies(stage_)) continue;
        if (const std::optional<settings_os_install_phase_t> phase = phase_of(stage_)) {
            publish(*phase);
            return *phase;
        }
        if (!work(stage_)) return SETTINGS_OS_INSTALL_PHASE_ERROR;
    }
    publish(SETTINGS_OS_INSTALL_PHASE_SUCCESS);
    odj_os_update_unmount();
    return SETTINGS_OS_INSTALL_PHASE_SUCCESS;
}

std::optional<settings_os_install_phase_t> odj_os_install_worker::phase_of(stage s) {
    switch (s) {
    case stage::backup_bootloader: return SETTINGS_OS_INSTALL_PHASE_BACKUP_BOOTLOADER;
    case stage::backup_linux: return SETTINGS_OS_INSTALL_PHASE_BACKUP_LINUX;
    case stage::backup_rootfs: return SETTINGS_OS_INSTALL_PHASE_BACKUP_ROOTFS;
    case stage::install_bootloader: return SETTINGS_OS_INSTALL_PHASE_COPY_BOOTLOADER;
    case stage::copy_linux: return SETTINGS_OS_INSTALL_PHASE_COPY_LINUX;
    case stage::copy_rootfs: return SETTINGS_OS_INSTALL_PHASE_COPY_ROOTFS;
    default: return std::nullopt;  // its work follows the stage before at once
    }
}

bool odj_os_install_worker::applies(stage s) const {
    auto backing_up = [&](odj_os_image_t image) {
        return odj_os_image_present(update_, image) && os_install_worker::exists(os_install_worker::in_recovery(
                                                           os_install_worker::kImageSteps[image].recovery_name));
    };
    switch (s) {
    case stage::backup_bootloader: return backing_up(ODJ_OS_IMAGE_BOOTLOADER);
    case stage::backup_linux: return backing_up(ODJ_OS_IMAGE_LINUX);
    case stage::backup_rootfs: return backing_up(ODJ_OS_IMAGE_ROOTFS);
    case stage::install_bootloader: return odj_os_image_present(update_, ODJ_OS_IMAGE_BOOTLOADER);
    case stage::copy_linux: return odj_os_image_present(update_, ODJ_OS_IMAGE_LINUX);
    case stage::copy_rootfs: return odj_os_image_present(update_, ODJ_OS_IMAGE_ROOTFS);
    default: return s != stage::finished;
    }
}

bool odj_os_install_worker::work(stage s) {
    switch (s) {
    case stage::verify: return verify();
    case stage::backup_bootloader: return backup(ODJ_OS_IMAGE_BOOTLOADER);
    case stage::backup_linux: return backup(ODJ_OS_IMAGE_LINUX);
    case stage::backup_rootfs: return backup(ODJ_OS_IMAGE_ROOTFS);
    case stage::backup_sysreg: return backup_sysreg();
    case stage::install_bootloader: return install_bootloader();
    case stage::copy_linux: return copy(ODJ_OS_IMAGE_LINUX);
    case stage::copy_rootfs: return copy(ODJ_OS_IMAGE_ROOTFS);
    case stage::commit: return commit();
    case stage::finished: break;
    }
    return false;
}

bool odj_os_install_worker::verify() {
    for (int i = 0; i < ODJ_OS_IMAGE_COUNT; ++i) {
        const auto image = odj_os_image_t(i);
        if (!odj_os_image_present(update_, image)) continue;
        char computed[ODJ_OS_SUM_SIZE];
        if (odj_os_update_check_image(update_, image, computed) != ODJ_OS_IMAGE_CHECK_MATCH) {
            std::printf("%s: %s / %s\n", os_install_worker::kImageSteps[i].mismatch_print, computed,
                        odj_os_image_sum(update_, image));
            return fail(os_install_worker::kImageSteps[i].checksum_failed);
        }
    }
    std::puts("reset image hashes okay");
    // The recovery's own record: what its images are checked against before they are backed up,
    // and what the new record is made from.
    has_recovery_record_ = odj_registry_read_record(odj_path(ODJ_OS_RECOVERY_SYSREG).c_str(), &recovery_record_,
                                                    sizeof recovery_record_) == ODJ_HEALTH_STATUS_UNKNOWN;
    if (has_recovery_record_) odj_registry_sanitize_record(&recovery_record_);
    return true;
}

bool odj_os_install_worker::recovery_image_matches_its_record(odj_os_image_t image) const {
    if (!has_recovery_record_) return false;
    const std::string file =
        std::string(ODJ_OS_RECOVERY_DIR) + "/" + os_install_worker::kImageSteps[image].recovery_name;
    char computed[ODJ_OS_SUM_SIZE];
    return odj_os_check_file_sum(file.c_str(), odj_os_image_sum(recovery_record_, image), computed) ==
           ODJ_OS_IMAGE_CHECK_MATCH;
}

bool odj_os_install_worker::backup(odj_os_image_t image) {
    const os_install_worker::image_step_t &step = os_install_worker::kImageSteps[image];
    const std::string from = os_install_worker::in_recovery(step.recovery_name),
                      to = os_install_worker::in_backup(step.recovery_name);
    // An image left half-installed by an earlier failure is no backup: the one kept is.
    if (!recovery_image_matches_its_record(image) && os_install_worker::exists(to)) {
        std::printf("recovery %s does not match its record: the backup is kept\n", step.recovery_name);
        return true;
    }
    if (odj_fs_copy_file_with_hash(from.c_str(), to.c_str(), true) != ODJ_ERROR_OKAY) {
        std::puts(step.backup_print);
        return fail(step.backup_failed);
    }
    return true;
}

bool odj_os_install_worker::backup_sysreg() {
    const std::string from = odj_path(ODJ_OS_RECOVERY_SYSREG), to = os_install_worker::in_backup("sysreg");
    if (os_install_worker::exists(from) &&
        odj_fs_copy_file_with_hash(from.c_str(), to.c_str(), true) != ODJ_ERROR_OKAY) {
        std::puts("failed to backup sysreg");
        return fail(os_install_worker::kSysregBackupFailed);
    }
    std::puts("recovery backup okay");
    return true;
}

bool odj_os_install_worker::install_bootloader() {
    std::puts("overwriting uboot");
    const int status = odj_sys_exec({ODJ_OS_INSTALL_UBOOT_SCRIPT});
    if (status == 0) return true;
    if (status < 0)
        std::puts("Script terminated abnormally");
    else
        std::printf("Script exited with status %d\n", status);
    return fail(os_install_worker::kImageSteps[ODJ_OS_IMAGE_BOOTLOADER].update_failed);
}

bool odj_os_install_worker::copy(odj_os_image_t image) {
    const os_install_worker::image_step_t &step = os_install_worker::kImageSteps[image];
    std::printf("overwriting %s\n", image == ODJ_OS_IMAGE_LINUX ? "linux" : "rootfs");
    // Flags an earlier install left ask for images this one is about to replace one by one: they go,
    // for good, before the first of them changes.
    if (!copies_began_ && !clear_flags()) return fail(step.update_failed);
    copies_began_ = true;
    // The file verified, by the name the record gives it.
    const std::string from = os_install_worker::on_update_volume(update_.*(odj_os_image_fields(image).name));
    const odj_error_type_t copied =
        odj_fs_copy_file_with_hash(from.c_str(), os_install_worker::in_recovery(step.recovery_name).c_str(), true);
    if (copied != ODJ_ERROR_OKAY) {
        std::printf("%s: %d\n", step.copy_print, int(copied));
        return fail(step.update_failed);
    }
    copied_[image] = true;
    return true;
}

bool odj_os_install_worker::commit() {
    std::puts("recovery overwrite okay");
    // The flags first: should the record not be written after them, they go again.
    for (int i = 0; i < ODJ_OS_IMAGE_COUNT; ++i) {
        if (!copied_[i]) continue;
        const os_install_worker::image_step_t &step = os_install_worker::kImageSteps[i];
        if (odj_fs_write_file_atomically(os_install_worker::in_recovery(step.flag_name).c_str(), ODJ_OS_UPDATE_FLAG,
                                         sizeof ODJ_OS_UPDATE_FLAG) != ODJ_HEALTH_STATUS_OKAY) {
            std::printf("failed to write %s\n", step.flag_name);
            return fail(step.update_failed);
        }
    }

    // The recovery's record with the update's version and the checksums of the images now in the
    // recovery partition; the update's own record when the recovery had none.
    odj_os_sysreg_t record = update_;
    if (has_recovery_record_) {
        record = recovery_record_;
        os_install_worker::copy_field(record.version_major, update_.version_major);
        os_install_worker::copy_field(record.version_minor, update_.version_minor);
        os_install_worker::copy_field(record.version_hotfix, update_.version_hotfix);
        os_install_worker::copy_field(record.version_build, update_.version_build);
        os_install_worker::copy_field(record.version_build_desc, update_.version_build_desc);
        for (int i = 0; i < ODJ_OS_IMAGE_COUNT; ++i) {
            const auto sum = odj_os_image_fields(odj_os_image_t(i)).sum;
            if (copied_[i]) os_install_worker::copy_field(record.*sum, update_.*sum);
        }
    }
    std::puts("updating sysreg");
    const std::string installed = odj_path(ODJ_REGISTRY_OS_SYSREG);
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(installed).parent_path(), ec);
    const std::string recovery = odj_path(ODJ_OS_RECOVERY_SYSREG);
    if (odj_fs_write_file_atomically(recovery.c_str(), &record, sizeof record) != ODJ_HEALTH_STATUS_OKAY) {
        std::puts("failed to write sysreg");
        return fail(os_install_worker::kSysregUpdateFailed);
    }
    if (odj_fs_write_file_atomically(installed.c_str(), &record, sizeof record) != ODJ_HEALTH_STATUS_OKAY) {
        std::puts("failed to write sysreg");
        // Nothing is applied: the recovery's old record comes back, which the images copied do not
        // match, so that a later install keeps the backups of the images the system runs.
        if (!has_recovery_record_ || odj_fs_write_file_atomically(recovery.c_str(), &recovery_record_,
                                                                  sizeof recovery_record_) != ODJ_HEALTH_STATUS_OKAY)
            ::unlink(recovery.c_str());
        return fail(os_install_worker::kSysregUpdateFailed);
    }
    return true;
}

void odj_os_install_worker::publish(settings_os_install_phase_t phase) {
    report_.phase.store(phase, std::memory_order_release);
    report_.view_needs_refresh.store(true, std::memory_order_release);
}

bool odj_os_install_worker::clear_flags() {
    bool cleared = true;
    for (const os_install_worker::image_step_t &step : os_install_worker::kImageSteps) {
        if (!step.flag_name) continue;
        const std::string flag = os_install_worker::in_recovery(step.flag_name);
        if (::unlink(flag.c_str()) == 0) {
            odj_fs_sync_parent_folder(flag.c_str());
        } else if (errno != ENOENT && errno != EISDIR) {  // a folder there is no flag: nothing reads it as one
            std::printf("failed to clear %s\n", step.flag_name);
            cleared = false;
        }
    }
    return cleared;
}

bool odj_os_install_worker::fail(const char *text) {
    std::snprintf(report_.err_str, sizeof report_.err_str, "%s", text);
    // Once the recovery's images began to change, no flag holds any more, this install's or one an
    // earlier install left: the recovery system applies all of an update or nothing.
    if (copies_began_) (void)clear_flags();
    stage_ = stage::finished;
    publish(SETTINGS_OS_INSTALL_PHASE_ERROR);
    odj_os_update_unmount();
    return false;
}

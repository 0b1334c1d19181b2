// The OS install worker: installs the accepted update from the mounted update volume into the
// recovery partition, which the recovery system applies at the next start. In order:
//   1. verify the images the update carries against its record (phase INIT);
//   2. back up the recovery partition's images and record to /media/internal/.backup; an image that
//      fails the recovery's own record never replaces a backup there, so a retry keeps the good one;
//   3. install the bootloader with the platform script;
//   4. copy the kernel and root file system the record names into the recovery partition, once
//      the flags an earlier install left are gone;
//   5. once every copy is in place: the flags that ask the recovery system to apply them, then the
//      new release record (the recovery's record with the update's version and the new checksums)
//      in the recovery partition and in the registry.
// A failure sets the failure text and ends in ERROR; once the recovery's images began to change it
// removes every flag first, so a new kernel is never applied over an old root file system. Either
// way the update volume is unmounted last, after the final phase is published (so that whoever sees
// the unmount knows the final phase is out). The worker runs on its own thread, one step a phase, so
// that a test can step it and see every phase.
#pragma once

#include <optional>

#include "oxeldj/ui/panel/odj_settings_os_install_view.h"
#include "ui/panel/odj_os_update_volume.h"

inline constexpr const char *ODJ_OS_RECOVERY_DIR = "/mnt/recovery";
inline constexpr const char *ODJ_OS_RECOVERY_SYSREG = "/mnt/recovery/sysreg";
inline constexpr const char *ODJ_OS_BACKUP_DIR = "/media/internal/.backup";
inline constexpr const char *ODJ_OS_INSTALL_UBOOT_SCRIPT = "/root/boot/install_uboot.sh";
// A flag's content: "true" and its terminator.
inline constexpr char ODJ_OS_UPDATE_FLAG[] = "true";

class odj_os_install_worker {
public:
    // An install of `report`'s record that publishes into `report`; the phase INIT is published.
    explicit odj_os_install_worker(settings_os_install_state_t &report);
    // Does the work of the phase published last, and of any work that has no phase of its own after
    // it, then publishes the next phase: SUCCESS or ERROR is the last. The phase published.
    settings_os_install_phase_t step();
    bool finished() const { return stage_ == stage::finished; }
    // Steps until finished: the worker thread's body.
    void run();

private:
    enum class stage {
        verify,
        backup_bootloader,
        backup_linux,
        backup_rootfs,
        backup_sysreg,
        install_bootloader,
        copy_linux,
        copy_rootfs,
        commit,
        finished,
    };
    static std::optional<settings_os_install_phase_t> phase_of(stage s);
    bool applies(stage s) const;
    bool work(stage s);
    bool verify();
    bool backup(odj_os_image_t image);
    bool backup_sysreg();
    bool install_bootloader();
    bool copy(odj_os_image_t image);
    bool commit();
    // Removes the kernel's and root file system's flags, synced: false when one cannot be removed.
    bool clear_flags();
    bool recovery_image_matches_its_record(odj_os_image_t image) const;
    void publish(settings_os_install_phase_t phase);
    bool fail(const char *text);

    settings_os_install_state_t &report_;
    const odj_os_sysreg_t &update_;
    stage stage_ = stage::verify;
    bool has_recovery_record_ = false;
    odj_os_sysreg_t recovery_record_{};
    bool copied_[ODJ_OS_IMAGE_COUNT] = {};
    bool copies_began_ = false;  // the recovery's images may have changed
};

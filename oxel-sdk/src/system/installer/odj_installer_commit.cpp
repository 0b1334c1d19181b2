// Putting the staged files in place, each file replaced first copied aside, and undoing every file
// already placed when one fails.
#include "oxeldj/system/installer/odj_installer.h"

#include "oxeldj/platform/odj_platform.h"
#include "oxeldj/system/odj_fs.h"
#include "oxeldj/system/registry/odj_registry.h"
#include "system/installer/odj_installer_internal.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace {

// One file put in place, with what undoing it needs. Paths are rooted except `system_dest`.
struct placed_file {
    std::string system_dest;
    std::string dest;
    std::string rollback;
    bool replaced = false;  // a file was there: its copy is at `rollback`
    mode_t mode = 0;        // that file's permission bits
    std::vector<std::string> made_folders;  // folders made for the file, deepest first
};

struct commit_pass {
    odj_installer_t *installer;
    std::vector<placed_file> placed;
    bool stopped = false;
};

// The folders above `rooted_path` that do not exist yet, deepest first.
std::vector<std::string> missing_folders(const std::string &rooted_path) {
    std::vector<std::string> missing;
    std::string dir = rooted_path;
    for (size_t slash = dir.rfind('/'); slash != std::string::npos && slash > 0; slash = dir.rfind('/')) {
        dir.resize(slash);
        struct stat st;
        if (lstat(dir.c_str(), &st) == 0) break;
        missing.push_back(dir);
    }
    return missing;
}

// Removes the folders a placed file needed, as far as they are empty.
void remove_folders(const std::vector<std::string> &folders) {
    for (const std::string &dir : folders) rmdir(dir.c_str());
}

void stop(commit_pass &pass, odj_health_status_t status) {
    odj_installer_fail(pass.installer, status);
    pass.stopped = true;
}

void commit_item(const odj_installer_manifest_item_t *item, void *user_data) {
    auto &pass = *static_cast<commit_pass *>(user_data);
    if (pass.stopped) return;
    std::printf("commit item cb dest:%s rb:%s\n", item->dest_path, item->rollback_path);
    // Checked again right here: a link on the disk may have appeared since the manifest was read.
    if (!odj_installer_dest_is_allowed(pass.installer, item->dest_path)) {
        std::puts("commit dest refused");
        stop(pass, ODJ_HEALTH_STATUS_BAD_MANIFEST);
        return;
    }
    placed_file file{item->dest_path, odj_path(item->dest_path), odj_path(item->rollback_path)};
    struct stat st;
    const bool there = lstat(file.dest.c_str(), &st) == 0;
    // Only a file can be copied aside and put back: a folder or anything else in the way fails, and
    // so does a destination that cannot be told absent.
    if (there ? !S_ISREG(st.st_mode) : errno != ENOENT) {
        std::puts("dest health bad");
        stop(pass, ODJ_HEALTH_STATUS_ROLLBACK);
        return;
    }
    if (there) {
        const odj_health_status_t health = odj_fs_copy_file(file.dest.c_str(), file.rollback.c_str(), true);
        if (health != ODJ_HEALTH_STATUS_OKAY) {
            std::printf("commit rollback copy bad: %d\n", int(health));
            stop(pass, health);
            return;
        }
        std::puts("commit rollback copy okay");
        file.replaced = true;
        file.mode = st.st_mode & 07777;
    } else {
        file.made_folders = missing_folders(file.dest);
    }
    if (odj_fs_copy_file(odj_path(item->extract_path).c_str(), file.dest.c_str(), true) != ODJ_HEALTH_STATUS_OKAY) {
        std::puts("dest health bad");
        remove_folders(file.made_folders);
        stop(pass, ODJ_HEALTH_STATUS_ROLLBACK);
        return;
    }
    std::puts("dest copy okay");
    pass.placed.push_back(std::move(file));
}

// Puts back what was there before `file` was placed; false when that could not be done.
bool undo(const odj_installer_t *installer, const placed_file &file) {
    // Never written or removed through a link that appeared meanwhile.
    if (!odj_installer_dest_is_allowed(installer, file.system_dest.c_str())) return false;
    if (file.replaced) {
        return odj_fs_copy_file(file.rollback.c_str(), file.dest.c_str(), true) == ODJ_HEALTH_STATUS_OKAY &&
               chmod(file.dest.c_str(), file.mode) == 0;
    }
    const bool removed = unlink(file.dest.c_str()) == 0 || errno == ENOENT;
    remove_folders(file.made_folders);
    return removed;
}

// Undoes the placed files, the last first (a file placed twice gets its first original back).
odj_health_status_t roll_back(const odj_installer_t *installer, const std::vector<placed_file> &placed) {
    bool restored = true;
    for (auto file = placed.rbegin(); file != placed.rend(); ++file) restored = undo(installer, *file) && restored;
    return restored ? ODJ_HEALTH_STATUS_OKAY : ODJ_HEALTH_STATUS_CORRUPT;
}

}  // namespace

bool odj_installer_commit(odj_installer_t *installer) {
    // A refused package changes nothing and is not recorded.
    if (!installer || !odj_installer_ready(installer)) return false;
    // Copies left by an earlier run must never be taken for this run's originals.
    odj_fs_remove_dir_contents(odj_path(ODJ_INSTALLER_ROLLBACK_DIR).c_str());
    commit_pass pass{installer, {}};
    odj_installer_iterate_manifest(installer, commit_item, &pass);
    if (pass.stopped) {
        installer->rollback_status = roll_back(installer, pass.placed);
        if (installer->rollback_status != ODJ_HEALTH_STATUS_OKAY) std::puts("rollback failed, uh oh.");
        // A failed installation is never recorded healthy.
        installer->install.health =
            installer->rollback_status == ODJ_HEALTH_STATUS_OKAY ? ODJ_HEALTH_STATUS_ROLLBACK : ODJ_HEALTH_STATUS_CORRUPT;
    }
    odj_registry_commit_install(&installer->install);
    return installer->valid;
}

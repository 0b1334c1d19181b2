// Putting the staged files in place, each file replaced first set aside, and undoing every file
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
#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

// How a file went from one place to another.
enum class move_result { renamed, copied, failed };

// How the file a placed file replaced was kept.
enum class set_aside { nothing_there, renamed, copied };

// One file put in place, with what undoing it needs. Paths are rooted except `system_dest`.
struct placed_file {
    std::string system_dest;
    std::string dest;
    std::string original;  // where the file it replaces was set aside
    set_aside kept = set_aside::nothing_there;
    mode_t mode = 0;                        // that file's permission bits
    bool new_in_place = false;              // the staged file reached `dest`
    std::vector<std::string> made_folders;  // folders made for the file, deepest first
};

struct commit_pass {
    odj_installer_t *installer;
    std::string aside_folder;  // the commit's own folder for the originals (rooted), "" when none
    std::vector<placed_file> placed;
    bool stopped = false;
};

odj_health_status_t health_of_errno() {
    return errno == ENOSPC || errno == EDQUOT ? ODJ_HEALTH_STATUS_NO_SPACE : ODJ_HEALTH_STATUS_SYS_ERROR;
}

// Moves `from` to `to` by rename, which needs no free space and keeps the file's bytes and mode as
// they are. Across file systems (EXDEV) the file is copied instead and `from` stays. `health` says
// why it failed.
move_result move_file(const std::string &from, const std::string &to, odj_health_status_t &health) {
    if (rename(from.c_str(), to.c_str()) == 0) {
        odj_fs_sync_parent_folder(to.c_str());
        return move_result::renamed;
    }
    if (errno != EXDEV) {
        health = health_of_errno();
        return move_result::failed;
    }
    health = odj_fs_copy_file(from.c_str(), to.c_str(), true);
    return health == ODJ_HEALTH_STATUS_OKAY ? move_result::copied : move_result::failed;
}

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

// Puts the staged file at `dest`, whose folder is made when missing: renamed there, so that no
// second copy and no free space are needed, with the mode a copy gives (0744: the programs stay
// runnable). Across file systems it is copied.
bool place(const std::string &staged, const std::string &dest) {
    const std::string folder = dest.substr(0, dest.rfind('/'));
    odj_health_status_t health;
    return odj_fs_mkdir_p(folder.c_str()) == 0 && chmod(staged.c_str(), 0744) == 0 &&
           move_file(staged, dest, health) != move_result::failed;
}

// A new, empty folder of the commit's own in the rollback folder (rooted); "" when it cannot be
// made.
std::string make_aside_folder() {
    const std::string rollback = odj_path(ODJ_INSTALLER_ROLLBACK_DIR);
    if (odj_fs_mkdir_p(rollback.c_str()) != 0) return {};
    std::string folder = rollback + "/commit-XXXXXX";
    return mkdtemp(folder.data()) ? folder : std::string();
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
    const std::string_view rollback_path(item->rollback_path);
    const std::string_view name = rollback_path.substr(rollback_path.rfind('/') + 1);
    placed_file file{item->dest_path, odj_path(item->dest_path), pass.aside_folder + "/" + std::string(name)};
    const std::string staged = odj_path(item->extract_path);
    struct stat st, staged_st;
    const bool there = lstat(file.dest.c_str(), &st) == 0;
    // Only a file can be set aside and put back: a folder or anything else in the way fails, and
    // so does a destination that cannot be told absent. The staged file is moved as it lies, so it
    // must be a plain file too, never a link to something else.
    if ((there ? !S_ISREG(st.st_mode) : errno != ENOENT) || lstat(staged.c_str(), &staged_st) != 0 ||
        !S_ISREG(staged_st.st_mode)) {
        std::puts("dest health bad");
        stop(pass, ODJ_HEALTH_STATUS_ROLLBACK);
        return;
    }
    if (there) {
        odj_health_status_t health = ODJ_HEALTH_STATUS_OKAY;
        const move_result moved = move_file(file.dest, file.original, health);
        if (moved == move_result::failed) {
            std::printf("commit rollback copy bad: %d\n", int(health));
            stop(pass, health);
            return;
        }
        std::puts("commit rollback copy okay");
        file.kept = moved == move_result::renamed ? set_aside::renamed : set_aside::copied;
        file.mode = st.st_mode & 07777;
    } else {
        file.made_folders = missing_folders(file.dest);
    }
    // Undone from here on whatever happens next: its original may no longer be at `dest`.
    pass.placed.push_back(std::move(file));
    placed_file &placed = pass.placed.back();
    if (!place(staged, placed.dest)) {
        std::puts("dest health bad");
        stop(pass, ODJ_HEALTH_STATUS_ROLLBACK);
        return;
    }
    placed.new_in_place = true;
    std::puts("dest copy okay");
}

// Puts back what was there before `file` was placed; false when that could not be done.
bool undo(const odj_installer_t *installer, const placed_file &file) {
    // Never written or removed through a link that appeared meanwhile.
    if (!odj_installer_dest_is_allowed(installer, file.system_dest.c_str())) return false;
    switch (file.kept) {
    case set_aside::renamed:
    case set_aside::copied: {
        // A copy set aside leaves the original where it was until the new file replaces it.
        if (file.kept == set_aside::copied && !file.new_in_place) return true;
        odj_health_status_t health;
        return move_file(file.original, file.dest, health) != move_result::failed &&
               chmod(file.dest.c_str(), file.mode) == 0;
    }
    case set_aside::nothing_there: break;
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
    // Each commit sets its originals aside in a new folder of its own. Where a rollback could not put
    // them back (or the commit was cut short) they are the only copy of the old application, so no
    // later commit may take them for its own or clear them away; nor need it, as its own names are
    // fresh.
    commit_pass pass{installer, make_aside_folder(), {}};
    if (pass.aside_folder.empty()) {
        const odj_health_status_t why = health_of_errno();
        std::puts("commit rollback folder bad");
        stop(pass, why);
    }
    odj_installer_iterate_manifest(installer, commit_item, &pass);
    if (pass.stopped) {
        installer->rollback_status = roll_back(installer, pass.placed);
        if (installer->rollback_status != ODJ_HEALTH_STATUS_OKAY) std::puts("rollback failed, uh oh.");
        // A failed installation is never recorded healthy.
        installer->install.health =
            odj_result_code(installer->rollback_status == ODJ_HEALTH_STATUS_OKAY ? ODJ_HEALTH_STATUS_ROLLBACK
                                                                                 : ODJ_HEALTH_STATUS_CORRUPT);
    }
    if (!pass.aside_folder.empty()) {
        // Once installed, or fully put back, the originals are needed no more; what a failed rollback
        // left stays.
        if (!pass.stopped || installer->rollback_status == ODJ_HEALTH_STATUS_OKAY) {
            odj_fs_remove_dir(pass.aside_folder.c_str());
        } else {
            rmdir(pass.aside_folder.c_str());
        }
        rmdir(odj_path(ODJ_INSTALLER_ROLLBACK_DIR).c_str());
    }
    odj_registry_commit_install(&installer->install);
    return installer->valid;
}

// Putting the staged files in place, each file replaced first set aside, and undoing every file
// already placed when one fails, or, at the next start, when a power loss cut the commit short.
//
// A commit works in a new folder of its own in the rollback folder. Before it changes anything it
// leaves there its plan: the manifest of the files it places (a second name of the staged one, so no
// free space is needed) and an empty file named after the application. Then the application's
// record is written with the mark ODJ_INSTALLER_COMMIT_UNDER_WAY. From then on the folder holds what
// an undo needs at every moment: each file replaced, set aside under its row's name, and for each row
// that had no file before, an empty file "added/<row>.<folders made for it>" made before the file is
// placed. The final record (healthy, or saying the commit was undone) ends the mark; the folder goes
// after it. So at the next start a folder with a plan whose record is still marked is a commit cut
// short, to be undone; one whose record is not marked changed nothing, or was installed whole.
#include "oxeldj/system/installer/odj_installer.h"

#include "oxeldj/platform/odj_platform.h"
#include "oxeldj/system/odj_fs.h"
#include "oxeldj/system/odj_sql.h"
#include "oxeldj/system/odj_unique_fd.h"
#include "oxeldj/system/registry/odj_registry.h"
#include "system/installer/odj_installer_internal.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

// The plan in a commit's folder.
constexpr const char *kPlanManifest = "manifest";
constexpr const char *kPlanApp = "app";      // holds one empty file named after the application
constexpr const char *kPlanAdded = "added";  // "<row>.<folders made>" for each row that had no file
constexpr std::string_view kCommitFolderPrefix = "commit-";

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
    std::string aside_folder;  // the commit's own folder (rooted), "" when none
    int lock = -1;             // held on the folder while the commit works in it
    std::vector<placed_file> placed;
    bool stopped = false;
    int changes = 0;  // made on the disk so far

    ~commit_pass() {
        if (lock >= 0) close(lock);
    }
};

std::atomic<odj_installer_commit_step_hook_t> step_hook{nullptr};

void before_change(commit_pass &pass) {
    if (const odj_installer_commit_step_hook_t hook = step_hook.load(std::memory_order_relaxed)) hook(pass.changes);
    ++pass.changes;
}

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

// The `count` folders right above `rooted_path`, deepest first.
std::vector<std::string> folders_above(const std::string &rooted_path, size_t count) {
    std::vector<std::string> folders;
    std::string dir = rooted_path;
    for (size_t slash = dir.rfind('/'); folders.size() < count && slash != std::string::npos && slash > 0;
         slash = dir.rfind('/')) {
        dir.resize(slash);
        folders.push_back(dir);
    }
    return folders;
}

// The folders above `rooted_path` that do not exist yet, deepest first.
std::vector<std::string> missing_folders(const std::string &rooted_path) {
    std::vector<std::string> missing;
    for (std::string &dir : folders_above(rooted_path, SIZE_MAX)) {
        struct stat st;
        if (lstat(dir.c_str(), &st) == 0) break;
        missing.push_back(std::move(dir));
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

// A new empty file (no free space needed), its folder synced; false when it cannot be made.
bool make_marker(const std::string &path) {
    odj_unique_fd fd(open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
    if (!fd.valid() || !fd.close()) return false;
    odj_fs_sync_parent_folder(path.c_str());
    return true;
}

// The folder `path` (made when missing, its parent then synced); false when it cannot be had.
bool make_folder(const std::string &path) {
    if (mkdir(path.c_str(), 0755) == 0) {
        odj_fs_sync_parent_folder(path.c_str());
        return true;
    }
    struct stat st;
    return errno == EEXIST && lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Takes the lock of a commit's folder: the descriptor holding it, or -1 when the folder cannot be
// opened or another commit holds it. The lock goes with the process that holds it, however it ends.
int lock_folder(const std::string &folder) {
    odj_unique_fd fd(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd.valid() || flock(fd.get(), LOCK_EX | LOCK_NB) != 0) return -1;
    return fd.release();
}

// The row a manifest item's set-aside name starts with ("<row>_<name>").
std::string row_of(std::string_view aside_name) { return std::string(aside_name.substr(0, aside_name.find('_'))); }

std::string_view base_name(std::string_view path) { return path.substr(path.rfind('/') + 1); }

// A new, empty folder of the commit's own in the rollback folder (rooted), locked; "" when it
// cannot be made.
std::string make_aside_folder(int &lock) {
    const std::string rollback = odj_path(ODJ_INSTALLER_ROLLBACK_DIR);
    if (odj_fs_mkdir_p(rollback.c_str()) != 0) return {};
    std::string folder = rollback + "/" + std::string(kCommitFolderPrefix) + "XXXXXX";
    if (!mkdtemp(folder.data())) return {};
    lock = lock_folder(folder);
    if (lock < 0) {
        rmdir(folder.c_str());
        return {};
    }
    odj_fs_sync_parent_folder(folder.c_str());
    return folder;
}

// Leaves the plan in the commit's folder, synced, the manifest last: a folder without one holds no
// plan.
bool write_plan(const commit_pass &pass) {
    const std::string app = pass.aside_folder + "/" + kPlanApp;
    if (!make_folder(app) || !make_marker(app + "/" + pass.installer->install.registry_name)) return false;
    const std::string staged = odj_path(ODJ_INSTALLER_MANIFEST_DB);
    const std::string manifest = pass.aside_folder + "/" + kPlanManifest;
    if (link(staged.c_str(), manifest.c_str()) != 0 &&
        odj_fs_copy_file(staged.c_str(), manifest.c_str(), false) != ODJ_HEALTH_STATUS_OKAY)
        return false;
    odj_fs_sync_parent_folder(manifest.c_str());
    return true;
}

// Takes the plan out of a commit's folder, so that nothing acts on the folder again: what is left
// are the originals an undo could not put back.
void drop_plan(const std::string &folder) {
    unlink((folder + "/" + kPlanManifest).c_str());
    odj_fs_remove_dir((folder + "/" + kPlanApp).c_str());
    odj_fs_remove_dir((folder + "/" + kPlanAdded).c_str());
    odj_fs_sync_parent_folder((folder + "/" + kPlanManifest).c_str());
}

void stop(commit_pass &pass, odj_health_status_t status) {
    odj_installer_fail(pass.installer, status);
    pass.stopped = true;
}

// Opens the commit: its folder, its plan, and the mark in the application's record.
void begin(commit_pass &pass) {
    pass.aside_folder = make_aside_folder(pass.lock);
    if (pass.aside_folder.empty()) {
        const odj_health_status_t why = health_of_errno();
        std::puts("commit rollback folder bad");
        stop(pass, why);
        return;
    }
    before_change(pass);
    if (!write_plan(pass)) {
        const odj_health_status_t why = health_of_errno();
        std::puts("commit plan bad");
        stop(pass, why);
        return;
    }
    odj_install_t marked = pass.installer->install;
    marked.health = odj_result_code(ODJ_INSTALLER_COMMIT_UNDER_WAY);
    before_change(pass);
    if (odj_registry_write_install(&marked) != 1) {
        std::puts("commit mark bad");
        stop(pass, ODJ_HEALTH_STATUS_SYS_ERROR);
    }
}

// Marks a row that had no file before as added, before its file is placed.
bool mark_added(commit_pass &pass, const placed_file &file, std::string_view aside_name) {
    const std::string added = pass.aside_folder + "/" + kPlanAdded;
    before_change(pass);
    return make_folder(added) &&
           make_marker(added + "/" + row_of(aside_name) + "." + std::to_string(file.made_folders.size()));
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
    const std::string_view name = base_name(item->rollback_path);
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
        before_change(pass);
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
        // A copy has the copy's mode: the original's is what an undo at the next start puts back.
        if (file.kept == set_aside::copied) (void)chmod(file.original.c_str(), file.mode);
    } else {
        file.made_folders = missing_folders(file.dest);
        if (!mark_added(pass, file, name)) {
            const odj_health_status_t why = health_of_errno();
            std::puts("commit added mark bad");
            stop(pass, why);
            return;
        }
    }
    // Undone from here on whatever happens next: its original may no longer be at `dest`.
    pass.placed.push_back(std::move(file));
    placed_file &placed = pass.placed.back();
    before_change(pass);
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

// Lets the commit's folder go once the record says how the commit ended: whole, or, when it keeps
// the originals an undo could not put back, as far as it is empty.
void let_folder_go(commit_pass &pass, bool keep_originals) {
    if (pass.aside_folder.empty()) return;
    before_change(pass);
    if (keep_originals) {
        rmdir(pass.aside_folder.c_str());
    } else {
        odj_fs_remove_dir(pass.aside_folder.c_str());
    }
    rmdir(odj_path(ODJ_INSTALLER_ROLLBACK_DIR).c_str());
}

// Undoes what the commit placed and records the application as the undo leaves it. The originals
// the undo could not put back are the only copy of the old application: the plan goes first, so
// that nothing acts on them again. While the record still carries the mark (it could not be
// written), everything stays for the next start: false then.
bool undo_commit(commit_pass &pass) {
    odj_installer_t *installer = pass.installer;
    if (installer->rollback_status != ODJ_HEALTH_STATUS_CORRUPT)
        installer->rollback_status = roll_back(installer, pass.placed);
    const bool restored = installer->rollback_status == ODJ_HEALTH_STATUS_OKAY;
    if (!restored) std::puts("rollback failed, uh oh.");
    // A failed installation is never recorded healthy.
    installer->install.health = odj_result_code(restored ? ODJ_HEALTH_STATUS_ROLLBACK : ODJ_HEALTH_STATUS_CORRUPT);
    if (!restored && !pass.aside_folder.empty()) drop_plan(pass.aside_folder);
    before_change(pass);
    if (odj_registry_write_install(&installer->install) != 1) return false;
    let_folder_go(pass, !restored);
    return true;
}

// ---- Commits cut short ---------------------------------------------------------------------------

// The application a plan names: the one entry of its "app" folder; "" when there is none.
std::string planned_application(const std::string &folder) {
    std::error_code ec;
    std::string name;
    for (const auto &entry : std::filesystem::directory_iterator(folder + "/" + kPlanApp, ec)) {
        if (!name.empty()) return {};
        name = entry.path().filename().string();
    }
    return odj_registry_name_is_valid(name.c_str()) ? name : std::string();
}

// The rows a plan marks as added, with the number of folders made for each.
std::map<std::string, size_t> added_rows(const std::string &folder) {
    std::map<std::string, size_t> rows;
    std::error_code ec;
    for (const auto &entry : std::filesystem::directory_iterator(folder + "/" + kPlanAdded, ec)) {
        const std::string name = entry.path().filename().string();
        const size_t dot = name.find('.');
        if (dot != std::string::npos) rows[name.substr(0, dot)] = std::strtoul(name.c_str() + dot + 1, nullptr, 10);
    }
    return rows;
}

struct found_pass {
    const std::string &folder;
    std::map<std::string, size_t> added;
    std::vector<placed_file> placed;
};

// What a cut commit did with a row, as its folder shows it: a file set aside was replaced (or was
// about to be: either way it goes back), a row marked added may have its file in place; any other
// row was not reached.
void find_placed(const odj_installer_manifest_item_t *item, void *user_data) {
    auto &found = *static_cast<found_pass *>(user_data);
    const std::string_view name = base_name(item->rollback_path);
    placed_file file{item->dest_path, odj_path(item->dest_path), found.folder + "/" + std::string(name)};
    struct stat st;
    if (lstat(file.original.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
        file.kept = set_aside::renamed;
        file.mode = st.st_mode & 07777;
        file.new_in_place = true;
    } else if (const auto row = found.added.find(row_of(name)); row != found.added.end()) {
        file.made_folders = folders_above(file.dest, row->second);
    } else {
        return;
    }
    found.placed.push_back(std::move(file));
}

// Finishes the commit of one folder of the rollback folder: false when it is left unfinished.
bool finish_interrupted(const std::string &folder) {
    commit_pass pass{nullptr, folder, lock_folder(folder)};
    if (pass.lock < 0) return false;  // a commit works in it now
    const std::string manifest = folder + "/" + kPlanManifest;
    struct stat st;
    if (lstat(manifest.c_str(), &st) != 0) {
        // No plan: one that was never finished, before anything changed, or the originals an undo
        // could not put back, which stay.
        drop_plan(folder);
        rmdir(folder.c_str());
        return true;
    }
    const std::string name = planned_application(folder);
    if (name.empty()) return true;  // not a plan of a commit's
    const std::string record_path = odj_path(std::string(ODJ_REGISTRY_INSTALL_DIR) + "/" + name);
    odj_installer_t installer{};
    installer.fd = -1;
    const bool read = odj_registry_read_record(record_path.c_str(), &installer.install, sizeof installer.install) ==
                      ODJ_HEALTH_STATUS_UNKNOWN;
    odj_registry_sanitize_record(&installer.install);
    if (!read || installer.install.health != odj_result_code(ODJ_INSTALLER_COMMIT_UNDER_WAY)) {
        // The record was never marked, or says how the commit ended: nothing is in between.
        odj_fs_remove_dir(folder.c_str());
        return true;
    }
    std::printf("finishing the commit of %s cut short\n", name.c_str());
    pass.installer = &installer;
    pass.stopped = true;
    installer.manifest_db = odj_registry_path_is_inside(ODJ_INSTALL_ROOT, installer.install.bin_dir)
                                ? odj_sql_open_readonly(manifest.c_str())
                                : nullptr;
    if (installer.manifest_db) {
        found_pass found{folder, added_rows(folder), {}};
        odj_installer_iterate_manifest(&installer, find_placed, &found);
        odj_installer_close_manifest(&installer);
        pass.placed = std::move(found.placed);
    } else {
        installer.rollback_status = ODJ_HEALTH_STATUS_CORRUPT;
    }
    return undo_commit(pass);
}

}  // namespace

void odj_installer_set_commit_step_hook(odj_installer_commit_step_hook_t hook) {
    step_hook.store(hook, std::memory_order_relaxed);
}

bool odj_installer_finish_interrupted_commits() {
    std::vector<std::string> folders;
    std::error_code ec;
    for (const auto &entry : std::filesystem::directory_iterator(odj_path(ODJ_INSTALLER_ROLLBACK_DIR), ec)) {
        if (entry.is_directory(ec) && !entry.is_symlink(ec) &&
            entry.path().filename().string().rfind(kCommitFolderPrefix, 0) == 0)
            folders.push_back(entry.path().string());
    }
    std::sort(folders.begin(), folders.end());
    bool finished = true;
    for (const std::string &folder : folders) finished = finish_interrupted(folder) && finished;
    rmdir(odj_path(ODJ_INSTALLER_ROLLBACK_DIR).c_str());
    return finished;
}

bool odj_installer_commit(odj_installer_t *installer) {
    // A refused package changes nothing and is not recorded.
    if (!installer || !odj_installer_ready(installer)) return false;
    // A commit over one cut short would mix three versions; and its undo, coming later, would take
    // this one's files away.
    if (!odj_installer_finish_interrupted_commits()) {
        std::puts("an earlier commit is left unfinished");
        odj_installer_fail(installer, ODJ_HEALTH_STATUS_SYS_ERROR);
        return false;
    }
    // Each commit sets its originals aside in a new folder of its own. Where a rollback could not put
    // them back they are the only copy of the old application, so no later commit may take them for
    // its own or clear them away; nor need it, as its own names are fresh.
    commit_pass pass{installer};
    begin(pass);
    odj_installer_iterate_manifest(installer, commit_item, &pass);
    if (!pass.stopped) {
        // The package's record, which ends the mark: a package never installs one that keeps it.
        if (installer->install.health == odj_result_code(ODJ_INSTALLER_COMMIT_UNDER_WAY))
            installer->install.health = odj_result_code(ODJ_HEALTH_STATUS_OKAY);
        before_change(pass);
        if (odj_registry_write_install(&installer->install) != 1) {
            std::puts("commit record bad");
            stop(pass, ODJ_HEALTH_STATUS_SYS_ERROR);
        }
    }
    if (pass.stopped) {
        (void)undo_commit(pass);
    } else {
        let_folder_go(pass, false);
    }
    return installer->valid;
}

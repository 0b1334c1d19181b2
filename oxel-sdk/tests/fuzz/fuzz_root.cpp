/*
 * Maps system paths into a private folder and polices what an input wrote there. Init must run
 * first, since it sets the path root that the other functions resolve against. For each input the
 * harness then puts its files, runs the code, checks the tree and cleans up; the guard files are
 * written at init and again after each clean.
 */
#include "fuzz_root.h"

#include "oxeldj/platform/odj_platform.h"
#include "oxeldj/system/odj_fs.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace {

// Files outside every place the system writes; they must survive every input.
constexpr const char *kGuards[] = {"/etc/guard", "/usr/guard", "/usr/bin-guard/keep", "/media/internal/guard"};
constexpr const char *kGuardText = "must stay";

// A file that can't be opened reads as an empty string, so a deleted guard fails the comparison
// just as a changed one does.
std::string read_all(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

[[noreturn]] void escaped(const std::string &what) {
    std::fprintf(stderr, "fuzz: a write escaped its place: %s\n", what.c_str());
    std::abort();
}

void put_guards() {
    for (const char *guard : kGuards) fuzz_root_put(guard, kGuardText, std::char_traits<char>::length(kGuardText));
}

}  // namespace

void fuzz_root_init() {
    const char *env = std::getenv("ODJ_FUZZ_ROOT");
    // An empty ODJ_FUZZ_ROOT counts as unset. The path is made absolute, so a later change of
    // working directory doesn't move the root.
    const fs::path root = fs::absolute(env && *env ? env : "fuzz-root");
    fs::create_directories(root);
    odj_platform_set_root(root.string());
    for (const char *dir : {"/usr/bin", "/etc/oxel-sdk/installer", "/etc/registry", "/media/internal/installers"}) {
        fs::create_directories(odj_path(dir));
    }
    put_guards();
}

void fuzz_root_put(const char *abs_path, const void *data, size_t size) {
    const std::string path = odj_path(abs_path);
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(static_cast<const char *>(data), std::streamsize(size));
}

void fuzz_root_check(const std::vector<std::string> &allowed) {
    const std::string root = odj_path_root();
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        // A link to a directory is not skipped: it is judged by its own path, like a file.
        if (it->is_directory(ec) && !it->is_symlink(ec)) continue;
        const std::string system_path = odj_path_unroot(it->path().string());
        bool fine = false;
        // A plain prefix match, so the closing '/' matters: "/usr/bin/" doesn't cover
        // "/usr/bin-guard/other", but "/usr/bin" would.
        for (const std::string &place : allowed) fine = fine || system_path.rfind(place, 0) == 0;
        for (const char *guard : kGuards) fine = fine || system_path == guard;
        if (!fine) escaped(system_path);
    }
    // The walk above sees only files that exist, so the guards need their own pass.
    for (const char *guard : kGuards) {
        if (read_all(odj_path(guard)) != kGuardText) escaped(std::string(guard) + " was changed");
    }
}

void fuzz_root_clean(const std::vector<std::string> &folders) {
    for (const std::string &folder : folders) {
        const std::string path = odj_path(folder);
        odj_fs_remove_dir_contents(path.c_str());
        fs::create_directories(path);
    }
    put_guards();
}

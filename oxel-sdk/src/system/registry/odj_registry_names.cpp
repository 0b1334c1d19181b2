// What a package or a record may name: registry names, and paths that stay inside a folder.
#include "oxeldj/system/registry/odj_registry.h"

#include "oxeldj/platform/odj_platform.h"

#include <sys/stat.h>

#include <string>
#include <string_view>
#include <vector>

namespace {

// The components of an absolute path; false when it is not absolute or has a "." or ".." one.
bool split_plain_absolute(std::string_view path, std::vector<std::string_view> &parts) {
    if (path.empty() || path.front() != '/') return false;
    size_t at = 0;
    while (at < path.size()) {
        size_t slash = path.find('/', at);
        if (slash == std::string_view::npos) slash = path.size();
        std::string_view part = path.substr(at, slash - at);
        if (part == "." || part == "..") return false;
        if (!part.empty()) parts.push_back(part);
        at = slash + 1;
    }
    return true;
}

bool is_name_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
           c == '-';
}

}  // namespace

bool odj_registry_name_is_valid(const char *name) {
    if (!name) return false;
    const std::string_view n(name);
    if (n.empty() || n.size() > 255 || n == "." || n == "..") return false;
    for (char c : n) {
        if (!is_name_char(c)) return false;
    }
    return true;
}

bool odj_registry_path_is_inside(const char *folder, const char *path) {
    if (!folder || !path) return false;
    std::vector<std::string_view> outer, inner;
    if (!split_plain_absolute(folder, outer) || !split_plain_absolute(path, inner)) return false;
    if (inner.size() <= outer.size()) return false;
    for (size_t i = 0; i < outer.size(); ++i) {
        if (inner[i] != outer[i]) return false;
    }
    // A link anywhere below the folder could lead the path out of it, whatever its text says.
    std::string on_disk = odj_path_root();
    for (size_t i = 0; i < inner.size(); ++i) {
        on_disk += '/';
        on_disk += inner[i];
        if (i < outer.size()) continue;
        struct stat st;
        if (lstat(on_disk.c_str(), &st) != 0) break;  // nothing further exists yet
        if (S_ISLNK(st.st_mode)) return false;
    }
    return true;
}

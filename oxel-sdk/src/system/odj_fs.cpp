#include "oxeldj/system/odj_fs.h"

#include "oxeldj/platform/odj_platform.h"
#include "oxeldj/system/odj_xml_stream.h"

#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <libgen.h>
#include <libxml/parser.h>
#include <mhash.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <vector>

namespace fs = std::filesystem;

namespace {

// A file descriptor that closes itself unless released.
struct unique_fd {
    int fd = -1;
    explicit unique_fd(int f) : fd(f) {}
    unique_fd(const unique_fd &) = delete;
    unique_fd &operator=(const unique_fd &) = delete;
    ~unique_fd() {
        if (fd >= 0) close(fd);
    }
    explicit operator bool() const { return fd >= 0; }
    // Closes now and reports whether the close succeeded (a full disk may only show here).
    bool close_checked() {
        int f = fd;
        fd = -1;
        return close(f) == 0;
    }
};

struct dir_closer {
    void operator()(DIR *d) const { closedir(d); }
};
using unique_dir = std::unique_ptr<DIR, dir_closer>;

enum class io_result { okay, read_failed, write_failed, short_source };

// Writes every byte; false (errno saying why) when a write fails.
bool write_all(int out, const char *data, size_t size) {
    for (size_t done = 0; done < size;) {
        ssize_t w = write(out, data + done, size - done);
        if (w < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        done += size_t(w);
    }
    return true;
}

// Copies `length` bytes (all that is left when negative) from `in` to `out`; on a write failure
// errno says why.
io_result copy_fd(int in, int out, int64_t length) {
    constexpr size_t kBlock = 64 * 1024;
    auto buf = std::make_unique<char[]>(kBlock);
    int64_t left = length;
    while (length < 0 || left > 0) {
        size_t want = length < 0 || left > int64_t(kBlock) ? kBlock : size_t(left);
        ssize_t n = read(in, buf.get(), want);
        if (n < 0) {
            if (errno == EINTR) continue;
            return io_result::read_failed;
        }
        if (n == 0) return length < 0 ? io_result::okay : io_result::short_source;
        if (!write_all(out, buf.get(), size_t(n))) return io_result::write_failed;
        left -= n;
    }
    return io_result::okay;
}

bool errno_means_full() { return errno == ENOSPC || errno == EDQUOT || errno == EFBIG; }

bool path_exists(const char *path) {
    struct stat st;
    return lstat(path, &st) == 0;
}

enum class copy_result { okay, src_missing, dst_exists, bad_dir, no_space, io_error, bad_perms };

// Whether `path` names the very file open as `in` (another spelling, a link to it).
bool is_same_file(int in, const char *path) {
    struct stat a, b;
    return fstat(in, &a) == 0 && stat(path, &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// A new hidden temporary file in the folder of `target` (made when missing and `make_folder`),
// named after the target and `tag`; its path goes to `temp`. Closed (-1) when it cannot be made.
unique_fd open_temp_beside(const char *target, const char *tag, std::string &temp, bool make_folder = true) {
    char parent[4096];
    std::snprintf(parent, sizeof parent, "%s", target);
    const char *folder = dirname(parent);
    if (make_folder) odj_fs_mkdir_p(folder);
    // Cut so that the name stays within the file system's limit.
    const char *slash = std::strrchr(target, '/');
    const std::string_view name = std::string_view(slash ? slash + 1 : target).substr(0, 200);
    temp = std::string(folder) + "/." + std::string(name) + "." + tag + "-XXXXXX";
    return unique_fd(mkostemp(temp.data(), O_CLOEXEC));
}

// Ends a temporary file made by open_temp_beside whose bytes went in as `written` says: synced,
// given `mode` and closed. On any failure the temporary file is removed.
copy_result finish_temp(unique_fd &out, const std::string &temp, io_result written, mode_t mode) {
    bool full = written == io_result::write_failed && errno_means_full();
    bool synced = written == io_result::okay && fsync(out.fd) == 0;
    if (!synced && written == io_result::okay && errno_means_full()) full = true;
    bool mode_set = synced && fchmod(out.fd, mode) == 0;
    bool closed = out.close_checked();
    if (!closed && errno_means_full()) full = true;
    if (!synced || !closed) {
        unlink(temp.c_str());
        return full ? copy_result::no_space : copy_result::io_error;
    }
    if (!mode_set) {
        unlink(temp.c_str());
        return copy_result::bad_perms;
    }
    return copy_result::okay;
}

// finish_temp, then the temporary file renamed over `target`, whose folder is then synced. On any
// failure the temporary file is removed and the target is as it was.
copy_result replace_with_temp(unique_fd &out, const std::string &temp, const char *target, io_result written,
                              mode_t mode) {
    if (const copy_result r = finish_temp(out, temp, written, mode); r != copy_result::okay) return r;
    if (rename(temp.c_str(), target) != 0) {
        const bool not_a_file = errno == EISDIR || errno == ENOTDIR;
        unlink(temp.c_str());
        return not_a_file ? copy_result::bad_dir : copy_result::io_error;
    }
    odj_fs_sync_parent_folder(target);
    return copy_result::okay;
}

// The n-th name of a free-name copy: `dst` itself, then "name (n).ext" in its folder.
std::string numbered_name(const char *dst, int n) {
    if (n == 1) return dst;
    const std::string_view path(dst);
    const size_t slash = path.rfind('/');
    const size_t base = slash == std::string_view::npos ? 0 : slash + 1;
    size_t dot = path.rfind('.');
    // A leading dot (a hidden file) starts the name, not an extension.
    if (dot == std::string_view::npos || dot <= base) dot = path.size();
    return std::string(path.substr(0, dot)) + " (" + std::to_string(n) + ")" + std::string(path.substr(dot));
}

// The copy shared by the plain and the checked copy. The bytes go to a hidden temporary file
// beside the target, which replaces the target only once it is complete and on the disk: a copy
// that fails (a full disk, a power cut) leaves the old target as it was and no partial file. A copy
// onto the source itself is refused, as it could only destroy it.
copy_result copy_file(const char *src, const char *dst, bool overwrite) {
    unique_fd in(open(src, O_RDONLY | O_CLOEXEC));
    if (!in) return copy_result::src_missing;
    if (path_exists(dst) && (!overwrite || is_same_file(in.fd, dst))) return copy_result::dst_exists;
    std::string temp;
    unique_fd out = open_temp_beside(dst, "copy", temp);
    if (!out) return copy_result::bad_dir;
    return replace_with_temp(out, temp, dst, copy_fd(in.fd, out.fd, -1), 0744);
}

odj_health_status_t health_of(copy_result r) {
    switch (r) {
    case copy_result::okay: return ODJ_HEALTH_STATUS_OKAY;
    case copy_result::src_missing: return ODJ_HEALTH_STATUS_FILE_MISSING;
    case copy_result::dst_exists: return ODJ_HEALTH_STATUS_FILE_EXISTS;
    case copy_result::bad_dir: return ODJ_HEALTH_STATUS_BAD_DIR;
    case copy_result::no_space: return ODJ_HEALTH_STATUS_NO_SPACE;
    case copy_result::io_error: return ODJ_HEALTH_STATUS_SYS_ERROR;
    case copy_result::bad_perms: return ODJ_HEALTH_STATUS_BAD_PERMS;
    }
    return ODJ_HEALTH_STATUS_UNKNOWN;
}

odj_error_type_t error_of(copy_result r) {
    switch (r) {
    case copy_result::okay: return ODJ_ERROR_OKAY;
    case copy_result::src_missing: return ODJ_ERROR_FILE_MISSING;
    case copy_result::dst_exists: return ODJ_ERROR_FILE_EXISTS;
    case copy_result::bad_dir: return ODJ_ERROR_BAD_DIR;
    case copy_result::no_space: return ODJ_ERROR_NO_SPACE;
    case copy_result::io_error: return ODJ_ERROR_FAILED_COPY;
    case copy_result::bad_perms: return ODJ_ERROR_BAD_PERMS;
    }
    return ODJ_ERROR_UNKNOWN;
}

// Whether `path` is `folder` or lies below it; both in the same normal form (lexical or
// canonical). Compared by whole names, so "/a/bc" is not below "/a/b".
bool is_within(const fs::path &path, const fs::path &folder) {
    auto [f, p] = std::mismatch(folder.begin(), folder.end(), path.begin(), path.end());
    // A folder written with a final "/" ends in an empty name.
    return f == folder.end() || (f->empty() && std::next(f) == folder.end());
}

bool is_dot_or_dotdot(const char *name) {
    return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

// The entry's type without following a symbolic link.
unsigned char entry_type(const std::string &dir, const dirent *e) {
    if (e->d_type != DT_UNKNOWN) return e->d_type;
    struct stat st;
    if (lstat((dir + "/" + e->d_name).c_str(), &st) != 0) return DT_UNKNOWN;
    if (S_ISDIR(st.st_mode)) return DT_DIR;
    if (S_ISREG(st.st_mode)) return DT_REG;
    if (S_ISLNK(st.st_mode)) return DT_LNK;
    return DT_UNKNOWN;
}

bool ext_in(const char *path, std::initializer_list<std::string_view> exts) {
    std::string_view ext = odj_fs_get_file_extension(path);
    if (ext.empty()) return false;
    for (std::string_view e : exts)
        if (ext == e) return true;
    return false;
}

int remove_entry(const char *path, const struct stat *, int, struct FTW *) {
    if (remove(path) != 0) perror(path);
    return 0;
}

int remove_entry_below_top(const char *path, const struct stat *st, int flag, struct FTW *ftw) {
    return ftw->level == 0 ? 0 : remove_entry(path, st, flag, ftw);
}

// Depth first, on one file system, never following a symbolic link, at most 5 folders open.
void remove_tree(const char *path, bool keep_top) {
    nftw(path, keep_top ? remove_entry_below_top : remove_entry, 5, FTW_DEPTH | FTW_MOUNT | FTW_PHYS);
}

uint64_t space_at(const char *abs_path) {
    struct statvfs vfs;
    if (statvfs(odj_path(abs_path).c_str(), &vfs) != 0) return 0;
    return uint64_t(vfs.f_bavail) * uint64_t(vfs.f_frsize);
}

constexpr size_t kCrcSize = 4;

// The CRC-32B digest bytes of the whole file, as libmhash gives them.
bool crc32b_digest(const char *path, unsigned char (&digest)[kCrcSize]) {
    MHASH td = mhash_init(MHASH_CRC32B);
    if (td == MHASH_FAILED) return false;
    static_assert(kCrcSize == 4);
    unique_fd in(open(path, O_RDONLY | O_CLOEXEC));
    bool ok = bool(in);
    if (ok) {
        constexpr size_t kBlock = 64000;
        auto buf = std::make_unique<char[]>(kBlock);
        for (;;) {
            ssize_t n = read(in.fd, buf.get(), kBlock);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) ok = false;
            if (n <= 0) break;
            mhash(td, buf.get(), mutils_word32(n));
        }
    }
    mhash_deinit(td, digest);
    return ok;
}

void put_hex(const unsigned char *bytes, size_t count, bool reversed, char *out) {
    for (size_t i = 0; i < count; ++i) {
        std::snprintf(out + 2 * i, 3, "%.2x", bytes[reversed ? count - 1 - i : i]);
    }
}

}  // namespace

// ---- Copying -----------------------------------------------------------------------------------

odj_health_status_t odj_fs_copy_file(const char *src, const char *dst, bool overwrite) {
    return health_of(copy_file(src, dst, overwrite));
}

odj_health_status_t odj_fs_copy_file_to_free_name(const char *src, const char *dst, char *placed, size_t placed_size) {
    if (placed && placed_size) placed[0] = '\0';
    unique_fd in(open(src, O_RDONLY | O_CLOEXEC));
    if (!in) return ODJ_HEALTH_STATUS_FILE_MISSING;
    std::string temp;
    unique_fd out = open_temp_beside(dst, "copy", temp);
    if (!out) return ODJ_HEALTH_STATUS_BAD_DIR;
    if (const copy_result r = finish_temp(out, temp, copy_fd(in.fd, out.fd, -1), 0744); r != copy_result::okay)
        return health_of(r);
    int rc = EEXIST;
    for (int n = 1; n <= ODJ_FS_FREE_NAME_TRIES && rc == EEXIST; ++n) {
        const std::string name = numbered_name(dst, n);
        rc = odj_fs_move_no_replace(temp.c_str(), name.c_str());
        if (rc != 0) continue;
        odj_fs_sync_parent_folder(name.c_str());
        if (placed && placed_size) std::snprintf(placed, placed_size, "%s", name.c_str());
        return ODJ_HEALTH_STATUS_OKAY;
    }
    unlink(temp.c_str());
    return rc == EEXIST ? ODJ_HEALTH_STATUS_FILE_EXISTS : ODJ_HEALTH_STATUS_SYS_ERROR;
}

odj_error_type_t odj_fs_copy_file_with_hash(const char *src, const char *dst, bool overwrite) {
    std::printf("odj_fs_copy_file_with_hash: %s -> %s, o/w: %d\n", src, dst, overwrite);
    char pre[9] = "", post[9] = "";
    if (odj_put_file_hash(src, pre) != 0) return ODJ_ERROR_FILE_MISSING;
    copy_result r = copy_file(src, dst, overwrite);
    if (r != copy_result::okay) return error_of(r);
    if (odj_put_file_hash(dst, post) != 0 || !odj_hashes_match(pre, post)) {
        std::printf("copy w/hash failed! pre:%s post:%s", pre, post);
        return ODJ_ERROR_FAILED_COPY;
    }
    return ODJ_ERROR_OKAY;
}

namespace {

int copy_dir_contents(const char *src, const char *dst, bool overwrite) {
    unique_dir dir(opendir(src));
    if (!dir) {
        perror("Error opening source directory");
        return -1;
    }
    odj_fs_mkdir_p(dst);
    while (const dirent *e = readdir(dir.get())) {
        if (is_dot_or_dotdot(e->d_name)) continue;
        std::string from = std::string(src) + "/" + e->d_name;
        std::string to = std::string(dst) + "/" + e->d_name;
        unsigned char type = entry_type(src, e);
        if (type == DT_REG) {
            if (odj_fs_copy_file(from.c_str(), to.c_str(), overwrite) != ODJ_HEALTH_STATUS_OKAY) {
                perror("Error copying file");
                return -1;
            }
        } else if (type == DT_DIR) {
            if (copy_dir_contents(from.c_str(), to.c_str(), overwrite) != 1) return -1;
        }
    }
    return 1;
}

}  // namespace

int odj_fs_copy_dir_contents(const char *src, const char *dst, bool overwrite) {
    // A target inside the source (however spelled, or reached through a link) would have the copy
    // walk into its own output without end.
    std::error_code ec_src, ec_dst;
    const fs::path from = fs::weakly_canonical(src, ec_src);
    const fs::path to = fs::weakly_canonical(dst, ec_dst);
    if (ec_src || ec_dst || is_within(to, from)) {
        std::fprintf(stderr, "Error copying %s into itself: %s\n", src, dst);
        return -1;
    }
    return copy_dir_contents(src, dst, overwrite);
}

odj_health_status_t odj_fs_extract_file_from_binary(const char *bin, const char *dst, int64_t offset, int64_t length,
                                                    bool overwrite) {
    std::printf("extract %s to %s @%lld/%lld\n", bin, dst, (long long)offset, (long long)length);
    // The target is replaced whole either way, never emptied first: `overwrite` is kept for the callers.
    (void)overwrite;
    unique_fd in(open(bin, O_RDONLY | O_CLOEXEC));
    if (!in) return ODJ_HEALTH_STATUS_MISSING;
    // A range that does not lie inside the file is a damaged package, not something to pad.
    struct stat st;
    if (fstat(in.fd, &st) != 0 || offset < 0 || length < 0 || offset > st.st_size || length > st.st_size - offset ||
        lseek(in.fd, offset, SEEK_SET) != offset) {
        return ODJ_HEALTH_STATUS_BAD_FILESIZE;
    }
    // Written beside the target and renamed over it once complete, so a failed extraction leaves the
    // old file as it was. The folder is not made: a missing staging folder is a fault of its own.
    std::string temp;
    unique_fd out = open_temp_beside(dst, "extract", temp, false);
    if (!out) return ODJ_HEALTH_STATUS_BAD_DIR;
    const io_result written = copy_fd(in.fd, out.fd, length);
    const copy_result replaced = replace_with_temp(out, temp, dst, written, 0644);
    // A file that ends before the range does (it shrank since it was measured) is a damaged package.
    if (written == io_result::short_source) return ODJ_HEALTH_STATUS_BAD_FILESIZE;
    return health_of(replaced);
}

int odj_fs_first_free_number(int from, const std::function<std::string(int)> &path_of) {
    int number = from;
    while (number < INT_MAX && path_exists(path_of(number).c_str())) ++number;
    return number;
}

int odj_fs_move_no_replace(const char *from, const char *to) {
    if (renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS) return errno;
    if (link(from, to) != 0) return errno;
    unlink(from);
    return 0;
}

// ---- Directories -------------------------------------------------------------------------------

void odj_fs_sync_parent_folder(const char *path) {
    char parent[4096];
    std::snprintf(parent, sizeof parent, "%s", path);
    unique_fd dir(open(dirname(parent), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir) fsync(dir.fd);
}

int odj_fs_mkdir_p(const char *path) {
    if (!path || !*path) return -1;
    std::string p(path);
    auto make = [](const std::string &dir) {
        if (mkdir(dir.c_str(), 0777) == 0) return true;
        if (errno != EEXIST) return false;
        struct stat st;
        if (stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return true;
        errno = ENOTDIR;
        return false;
    };
    for (size_t slash = p.find('/', 1); slash != std::string::npos; slash = p.find('/', slash + 1)) {
        if (p[slash - 1] == '/') continue;  // "a//b"
        if (!make(p.substr(0, slash))) return -1;
    }
    return make(p) ? 0 : -1;
}

void odj_fs_remove_dir(const char *path) { remove_tree(path, false); }

void odj_fs_remove_dir_contents(const char *path) { remove_tree(path, true); }

namespace {

bool filename_match(const char *name, const odj_fs_scan_pattern_t *pattern) {
    return !pattern || std::strstr(name, pattern->substr) != nullptr;
}

}  // namespace

void odj_fs_scan_dir(const char *path, bool recursive, const odj_fs_scan_pattern_t *pattern, odj_fs_scan_cb_t cb,
                     void *user_data) {
    unique_dir dir(opendir(path));
    if (!dir) return;
    while (const dirent *e = readdir(dir.get())) {
        std::string full = std::string(path) + "/" + e->d_name;
        unsigned char type = entry_type(path, e);
        if (type == DT_DIR) {
            if (recursive && !is_dot_or_dotdot(e->d_name)) odj_fs_scan_dir(full.c_str(), true, pattern, cb, user_data);
            continue;
        }
        if (e->d_name[0] == '.') continue;
        if (type == DT_LNK) {
            // Reported when it leads to a regular file; never walked.
            struct stat st;
            if (stat(full.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
        } else if (type != DT_REG) {
            continue;
        }
        if (filename_match(e->d_name, pattern) && cb) cb(full.c_str(), user_data);
    }
}

odj_health_status_t odj_fs_put_parent_dir(const char *path, char *dir) {
    char buf[1024];
    std::snprintf(buf, sizeof buf, "%s", path ? path : "");
    std::snprintf(dir, 1024, "%s", dirname(buf));
    return odj_fs_path_is_dir(dir) ? ODJ_HEALTH_STATUS_OKAY : ODJ_HEALTH_STATUS_BAD_DIR;
}

// ---- Path tests --------------------------------------------------------------------------------

const char *odj_fs_get_file_extension(const char *path) {
    if (!path) return "";
    const char *slash = std::strrchr(path, '/');
    const char *name = slash ? slash + 1 : path;
    const char *dot = std::strrchr(name, '.');
    return !dot || dot == name ? "" : dot + 1;
}

bool odj_fs_put_file_extension(char *dest, const char *path) {
    if (!dest || !path) return false;
    const char *ext = odj_fs_get_file_extension(path);
    if (!*ext) return false;
    std::strcpy(dest, ext - 1);
    return true;
}

bool odj_fs_path_is_audio_filename(const char *path) {
    return ext_in(path, {"mp3", "MP3", "wav", "WAV", "flac", "FLAC", "aac", "AAC", "m4a", "M4A"});
}

bool odj_fs_path_is_image_filename(const char *path) {
    return ext_in(path, {"bmp", "BMP", "jpg", "JPG", "jpeg", "JPEG", "png", "PNG"});
}

bool odj_fs_path_is_external_database_filename(const char *path) {
    return ext_in(path, {"xml", "XML", "json", "JSON", "db", "DB"});
}

bool odj_fs_path_is_external_database_dir(const char *) { return false; }

bool odj_fs_path_is_attached_msd(const char *) { return false; }

bool odj_fs_path_is_dir(const char *path) { return path && unique_dir(opendir(path)) != nullptr; }

bool odj_fs_path_is_dir_with_files(const char *path) {
    unique_dir dir(path ? opendir(path) : nullptr);
    if (!dir) return false;
    int count = 0;
    while (readdir(dir.get()) && ++count < 3) {
    }
    return count >= 3;
}

bool odj_fs_path_is_audio_dir(const char *path) {
    unique_dir dir(path ? opendir(path) : nullptr);
    if (!dir) return false;
    while (const dirent *e = readdir(dir.get())) {
        if (is_dot_or_dotdot(e->d_name)) continue;
        if (entry_type(path, e) == DT_DIR) return true;
        if (e->d_name[0] != '.' && ext_in(e->d_name, {"mp3", "MP3", "wav", "WAV"})) return true;
    }
    return false;
}

std::string odj_fs_resolved_path(std::string_view path) noexcept try {
    char out[PATH_MAX];
    return realpath(odj_path(path).c_str(), out) ? std::string(out) : std::string();
} catch (const std::bad_alloc &) {
    return {};
}

bool odj_fs_resolved_within(const std::string &resolved, const std::vector<std::string> &folders, bool folder_itself) {
    for (const std::string &folder : folders) {
        if (resolved == folder) {
            if (folder_itself) return true;
            continue;
        }
        if (folder != "/" && resolved.size() > folder.size() && resolved.compare(0, folder.size(), folder) == 0 &&
            resolved[folder.size()] == '/')
            return true;
    }
    return false;
}

bool odj_fs_path_is_media_partition(const char *path) {
    if (!path) return false;
    // The file helpers are handed rooted paths (on a PC the partition lies below the root), and
    // stored paths name the partition as the console sees it: either form counts.
    const fs::path p = fs::path(path).lexically_normal();
    return is_within(p, fs::path("/media/internal")) ||
           is_within(p, fs::path(odj_path("/media/internal")).lexically_normal());
}

bool odj_fs_path_is_logfile(const char *path) {
    if (!path) return false;
    const char *slash = std::strrchr(path, '/');
    return std::strcmp(slash ? slash + 1 : path, "log") == 0;
}

bool odj_fs_path_is_rb_xml_library(const char *path) {
    if (!ext_in(path, {"xml", "XML"})) return false;
    // A collection comes from a user's drive: no network, no entity expansion, no external DTD. It
    // is read whole but never held whole (a large one would take a gigabyte); the parser's
    // process-wide state stays, since an import thread may be reading a collection now.
    odj_xml_stream_t document;
    if (!document.read_file(path, XML_PARSE_NONET)) {
        std::puts("error: could not parse RB xml file");
        return false;
    }
    return true;
}

// ---- Sizes and space ---------------------------------------------------------------------------

int64_t odj_fs_get_size(const char *path) {
    struct stat st;
    return path && stat(path, &st) == 0 ? int64_t(st.st_size) : 0;
}

float odj_fs_get_filesize(const char *path) { return float(double(odj_fs_get_size(path)) / 1000000.0); }

uint64_t odj_fs_sys_space() { return space_at("/usr/"); }

uint64_t odj_fs_media_space() { return space_at("/media/internal"); }

float odj_fs_get_free_media_space() { return float(double(space_at("/media/internal/")) / 1000000.0); }

// ---- Whole files and commands ------------------------------------------------------------------

char *odj_fs_read_buffer(const char *path) {
    FILE *f = path ? std::fopen(path, "rb") : nullptr;
    if (!f) return nullptr;
    size_t cap = 16384, len = 0;
    char *buf = static_cast<char *>(std::malloc(cap));
    while (buf) {
        len += std::fread(buf + len, 1, cap - len, f);
        if (len < cap) break;
        char *bigger = static_cast<char *>(std::realloc(buf, cap * 2));
        if (!bigger) std::free(buf);
        buf = bigger;
        cap *= 2;
    }
    bool failed = !buf || std::ferror(f);
    std::fclose(f);
    if (failed) {
        std::fputs("File I/O error occurred!", stderr);
        std::free(buf);
        return nullptr;
    }
    if (len > 0 && buf[len - 1] == '\n') --len;
    buf[len] = '\0';  // len < cap: the loop stops only with room left
    return buf;
}

odj_health_status_t odj_fs_write_file_atomically(const char *path, const void *data, size_t size) {
    if (!path || (!data && size)) return ODJ_HEALTH_STATUS_SYS_ERROR;
    std::string temp;
    unique_fd out = open_temp_beside(path, "write", temp);
    if (!out) return ODJ_HEALTH_STATUS_BAD_DIR;
    const io_result written =
        write_all(out.fd, static_cast<const char *>(data), size) ? io_result::okay : io_result::write_failed;
    // Readable by every program, as a file made afresh would be.
    return health_of(replace_with_temp(out, temp, path, written, 0644));
}

int64_t odj_fs_write_buffer(const char *path, const char *text) {
    FILE *f = path && text ? std::fopen(path, "wb") : nullptr;
    if (!f) return -1;
    size_t len = std::strlen(text);
    size_t written = std::fwrite(text, 1, len, f);
    bool closed = std::fclose(f) == 0;
    return written == len && closed ? int64_t(written) : -1;
}

void odj_fs_get_popen(const char *cmd, char *out) {
    std::string printed;
    if (odj_sys_popen(cmd, printed) != 0) {
        std::puts("odj_fs_get_popen failed");
        return;
    }
    // The last piece a 256-byte line reader would return: up to a newline, at most 255 characters.
    constexpr size_t kPiece = 255;
    size_t start = 0, last = 0, last_len = 0;
    while (start < printed.size()) {
        size_t nl = printed.find('\n', start);
        size_t len = nl == std::string::npos ? printed.size() - start : nl - start + 1;
        if (len > kPiece) len = kPiece;
        last = start;
        last_len = len;
        start += len;
    }
    std::memcpy(out, printed.data() + last, last_len);
    out[last_len] = '\0';
}

// ---- Digests -----------------------------------------------------------------------------------

int odj_put_file_hash(const char *path, char *out) {
    unsigned char digest[kCrcSize];
    if (!crc32b_digest(path, digest)) return -1;
    put_hex(digest, kCrcSize, false, out);
    return 0;
}

int odj_put_crc32_file_hash(const char *path, char *out) {
    // libmhash hands out the CRC least significant byte first; the crc32 command prints the value.
    unsigned char digest[kCrcSize];
    if (!crc32b_digest(path, digest)) {
        out[0] = '\0';
        return -1;
    }
    put_hex(digest, kCrcSize, true, out);
    return 0;
}

bool odj_hashes_match(const char *a, const char *b) { return a && b && std::strcmp(a, b) == 0; }

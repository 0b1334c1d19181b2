// Plain helpers over files and directories, and CRC-32 digests of files. Paths given to these are
// already rooted (odj_path) by the caller; none of them adds the root.
#pragma once

#include "oxeldj/system/odj_error.h"

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// A stdio file that is closed when its owner goes. The close's result is lost there: a writer that
// must know whether its data reached the disk closes the file itself (std::fclose(f.release())).
struct odj_file_closer {
    void operator()(std::FILE *f) const { std::fclose(f); }
};
using odj_file_ptr = std::unique_ptr<std::FILE, odj_file_closer>;

// A file name matches when `substr` occurs in it.
typedef struct {
    char substr[512];
} odj_fs_scan_pattern_t;

typedef void (*odj_fs_scan_cb_t)(const char *path, void *user_data);

// ---- Copying -----------------------------------------------------------------------------------
// The copy is written beside `dst` and replaces it only when complete and synced (its folder synced
// after), so an existing target is never lost to a failed copy. FILE_MISSING when `src` cannot be opened; FILE_EXISTS
// when `dst` exists and not `overwrite`, or when `dst` is `src` itself (another spelling, a symbolic or hard link): the
// target is untouched; BAD_DIR when `dst` cannot be created (its folder is made first); NO_SPACE (full disk or size
// limit) or SYS_ERROR when a read, write or close fails, the partial copy then removed; BAD_PERMS when the mode 0744
// cannot be set; OKAY.
[[nodiscard]] odj_health_status_t odj_fs_copy_file(const char *src, const char *dst, bool overwrite);
// Names tried by odj_fs_copy_file_to_free_name.
inline constexpr int ODJ_FS_FREE_NAME_TRIES = 9999;
// Copies `src` into the folder of `dst` under the first free name of `dst`, "name (2).ext",
// "name (3).ext", ... : written as a synced temporary file beside, then given the name without ever
// replacing a file, so copies running at once never take the same name. The name given goes to
// `placed` (placed_size bytes; "" on failure). OKAY; FILE_MISSING when `src` cannot be opened;
// BAD_DIR when the folder cannot be made or written; NO_SPACE or SYS_ERROR when writing or naming
// fails; FILE_EXISTS when every name tried is taken. No temporary file is left on failure.
[[nodiscard]] odj_health_status_t odj_fs_copy_file_to_free_name(const char *src, const char *dst, char *placed,
                                                                size_t placed_size);
// The same with the ODJ_ERROR_ codes, checking the copy's digest against the source's afterwards:
// FAILED_COPY when they differ (or a read fails), NO_SPACE when the disk is full.
[[nodiscard]] odj_error_type_t odj_fs_copy_file_with_hash(const char *src, const char *dst, bool overwrite);
// Copies every entry of `src` into `dst` (made with its parents): regular files and folders, hidden
// ones included; symbolic links and other entries are skipped. 1, or -1 on the first failure; -1
// before anything is written when `dst` is `src` or lies inside it (compared after resolving
// links, "." and "..").
[[nodiscard]] int odj_fs_copy_dir_contents(const char *src, const char *dst, bool overwrite);
// Copies `length` bytes at `offset` of `bin` into `dst`, written beside it and renamed over it only
// when complete and synced (mode 0644), as the copy does: an existing `dst` is replaced whole or
// left as it was, whatever `overwrite` says. MISSING when `bin` cannot be opened; BAD_FILESIZE when
// the range does not lie inside `bin`; BAD_DIR when `dst` cannot be created (its folder is not made)
// or is a folder; NO_SPACE / SYS_ERROR when writing fails (no temporary file left); OKAY.
odj_health_status_t odj_fs_extract_file_from_binary(const char *bin, const char *dst, int64_t offset, int64_t length,
                                                    bool overwrite);

// The first number from `from` on whose name, `path_of(number)`, nothing holds yet: no file,
// folder or link (a link leading nowhere too). INT_MAX when every number up to it is taken.
int odj_fs_first_free_number(int from, const std::function<std::string(int)> &path_of);

// Gives `from` the name `to` unless `to` exists: 0, or the errno of the refusal (EEXIST when it
// exists). Where the file system cannot rename that way, a hard link and the removal of the old
// name do the same (should the removal fail, the file keeps both names); neither ever replaces a
// file, so two callers never both take one name.
int odj_fs_move_no_replace(const char *from, const char *to);

// ---- Directories -------------------------------------------------------------------------------
// Syncs the folder holding `path`, so that a rename into or out of it survives a power cut.
void odj_fs_sync_parent_folder(const char *path);
// Creates every folder of the path (mode 0777). 0, or -1 (ENOTDIR when a component is a file).
int odj_fs_mkdir_p(const char *path);
// Removes the whole tree depth first, on one file system, never following symbolic links.
void odj_fs_remove_dir(const char *path);
// The same, keeping `path` itself.
void odj_fs_remove_dir_contents(const char *path);
// Reports every matching file of the folder (pattern NULL: every file) as "folder/name". Names
// beginning with "." are skipped as files; folders are walked only when `recursive` (hidden ones
// too). Symbolic links are never walked; one that leads to a regular file is reported as a file.
void odj_fs_scan_dir(const char *path, bool recursive, const odj_fs_scan_pattern_t *pattern, odj_fs_scan_cb_t cb,
                     void *user_data);
// The parent folder of `path` into `dir` (1024 bytes): OKAY when it opens as a folder, else BAD_DIR.
odj_health_status_t odj_fs_put_parent_dir(const char *path, char *dir);

// ---- Path tests --------------------------------------------------------------------------------
// The extension: the text after the last "." of the file name ("" when none, or path NULL). The
// returned text lies inside `path`.
const char *odj_fs_get_file_extension(const char *path);
// The extension with its dot into `dest`; false when a pointer is NULL or there is none.
bool odj_fs_put_file_extension(char *dest, const char *path);
bool odj_fs_path_is_audio_filename(const char *path);
bool odj_fs_path_is_image_filename(const char *path);
bool odj_fs_path_is_external_database_filename(const char *path);
bool odj_fs_path_is_external_database_dir(const char *path);  // always false
bool odj_fs_path_is_attached_msd(const char *path);           // always false
bool odj_fs_path_is_dir(const char *path);
bool odj_fs_path_is_dir_with_files(const char *path);
bool odj_fs_path_is_audio_dir(const char *path);
// The path is "/media/internal" or lies below it once "." and ".." are resolved (by the text, not
// the disk), as the console names it or below the root (odj_path).
// The resolved form of a system path on the file system (under the root, links followed, no "."
// or ".." left), "" when it does not resolve (it does not exist, or there is no memory).
std::string odj_fs_resolved_path(std::string_view path) noexcept;
// Whether a resolved path lies inside one of the resolved `folders` (or is one, when
// `folder_itself`).
bool odj_fs_resolved_within(const std::string &resolved, const std::vector<std::string> &folders, bool folder_itself);
bool odj_fs_path_is_media_partition(const char *path);
bool odj_fs_path_is_logfile(const char *path);  // the file name is "log"
// An .xml/.XML file that parses (no network access, no entity expansion, no external DTD).
bool odj_fs_path_is_rb_xml_library(const char *path);

// ---- Sizes and space ---------------------------------------------------------------------------
int64_t odj_fs_get_size(const char *path);    // bytes; 0 when it cannot be examined
float odj_fs_get_filesize(const char *path);  // megabytes (bytes / 1,000,000)
uint64_t odj_fs_sys_space();                  // bytes available to users on /usr/
uint64_t odj_fs_media_space();                // the same for /media/internal
float odj_fs_get_free_media_space();          // megabytes of /media/internal/

// ---- Whole files and commands ------------------------------------------------------------------
// A new text (free with free()) holding the file without its final newline; NULL on a read error
// ("File I/O error occurred!" on standard error) or when it cannot be opened.
char *odj_fs_read_buffer(const char *path);
// Creates or truncates the file and writes the text without its terminator: bytes written or -1.
// Replaces the file with `size` bytes whole or not at all, as the copy does (mode 0644): a synced
// temporary file beside it renamed over it, the folder then synced. OKAY; BAD_DIR when the temporary
// file cannot be made or the target is a folder; NO_SPACE or SYS_ERROR when writing fails (the
// target then untouched and no temporary file left).
[[nodiscard]] odj_health_status_t odj_fs_write_file_atomically(const char *path, const void *data, size_t size);
int64_t odj_fs_write_buffer(const char *path, const char *text);
// Runs the command through the shell and puts the last piece it printed (a last line with its
// newline, at most 255 characters) into `out` (256 bytes), or "" when it printed nothing.
void odj_fs_get_popen(const char *cmd, char *out);

// ---- Digests -----------------------------------------------------------------------------------
// The CRC-32B digest of the file, 8 lower-case hex digits in the digest's own byte order, into
// `out` (9 bytes). 0, or -1 when the digest cannot be set up or the file read.
int odj_put_file_hash(const char *path, char *out);
// The CRC-32 of the file as the system's crc32 command prints it (the conventional value, most
// significant byte first), computed in-process. 0, or -1 (and "" in `out`) when it cannot be read.
int odj_put_crc32_file_hash(const char *path, char *out);
bool odj_hashes_match(const char *a, const char *b);

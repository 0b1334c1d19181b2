// Application packages and their installation. A package carries the application's install record,
// an SQLite manifest naming the files to install, and the files' contents as blobs:
//
//   offset 0      4000 bytes the installer does not read
//   offset 4000   the install record (odj_install_t, 3640 bytes)
//   offset 7640   odj_installer_offsets_t (24 bytes)
//   offset 7664   4136 bytes read with the header and not used: a package is at least 11800 bytes
//   ...           the manifest database and the blob area, where the offsets say
//
// The installation, as the install worker runs it: open the package, count its files (which
// extracts the manifest), extract the files into the staging folder, validate their sizes, and
// commit them into place, every file replaced set aside to be put back should the commit fail. One
// installer at a time, used by one thread. Paths taken here are the system's (rooted inside, odj_path).
#pragma once

#include <sqlite3.h>

#include "oxeldj/system/odj_error.h"
#include "oxeldj/system/registry/odj_registry_records.h"

#include <cstddef>
#include <cstdint>
#include <memory>

inline constexpr const char *ODJ_INSTALLER_PACKAGE_DIR = "/media/internal/installers";
inline constexpr const char *ODJ_INSTALLER_STAGING_DIR = "/etc/oxel-sdk/installer";
inline constexpr const char *ODJ_INSTALLER_ROLLBACK_DIR = "/etc/oxel-sdk/rollback";
inline constexpr const char *ODJ_INSTALLER_MANIFEST_DB = "/etc/oxel-sdk/installer/manifest_db";
inline constexpr const char *ODJ_INSTALL_REQ = "/etc/oxel-sdk/install_req";

inline constexpr int64_t ODJ_PACKAGE_INSTALL_OFFSET = 4000;
inline constexpr int64_t ODJ_PACKAGE_OFFSETS_OFFSET = 7640;
inline constexpr size_t ODJ_PACKAGE_HEADER_SIZE = 7800;  // read from ODJ_PACKAGE_INSTALL_OFFSET
inline constexpr int64_t ODJ_PACKAGE_MIN_SIZE = 11800;

typedef struct {
    char tag[4];              // not checked
    int32_t header_offset;    // not used
    int32_t manifest_offset;  // file offset of the manifest database
    int32_t manifest_length;
    int32_t binary_offset;  // file offset of the blob area
    int32_t binary_length;
} odj_installer_offsets_t;
static_assert(sizeof(odj_installer_offsets_t) == 24);

// The bytes read at ODJ_PACKAGE_INSTALL_OFFSET.
typedef struct {
    odj_install_t install;
    odj_installer_offsets_t data_offsets;
    char unused[4136];
} odj_installer_package_header_t;
static_assert(sizeof(odj_installer_package_header_t) == ODJ_PACKAGE_HEADER_SIZE);
static_assert(offsetof(odj_installer_package_header_t, data_offsets) ==
              ODJ_PACKAGE_OFFSETS_OFFSET - ODJ_PACKAGE_INSTALL_OFFSET);
static_assert(ODJ_PACKAGE_INSTALL_OFFSET + int64_t(ODJ_PACKAGE_HEADER_SIZE) == ODJ_PACKAGE_MIN_SIZE);

// One row of the manifest. The paths are the system's; extract_path and rollback_path are named
// after the row's position as well as the file's name, so that two rows never share a file. A
// commit sets the file replaced aside under rollback_path's name in a folder of its own inside
// ODJ_INSTALLER_ROLLBACK_DIR (see odj_installer_commit).
typedef struct {
    char dest_path[4096];      // where the file goes (inside the application's folder)
    char extract_path[4096];   // its staged copy in ODJ_INSTALLER_STAGING_DIR
    char rollback_path[4096];  // the name of the file it replaces once set aside, in ODJ_INSTALLER_ROLLBACK_DIR
    int32_t blob_start;        // relative to binary_offset
    int32_t blob_length;
} odj_installer_manifest_item_t;

typedef void (*odj_installer_manifest_cb_t)(const odj_installer_manifest_item_t *item, void *user_data);

// One opened package.
typedef struct odj_installer_t {
    odj_install_t install;  // the record read from the package
    odj_installer_offsets_t data_offsets;
    char path[4096];             // the package's path (the system's)
    int fd;                      // the package, open for the installer's life (-1 once closed)
    sqlite3 *manifest_db;        // the extracted manifest, read-only; NULL until extracted
    bool valid;                  // false once any step failed
    odj_health_status_t status;  // the failure, 0 when none
    // How the last rollback went, apart from the installation's own status: UNKNOWN when none ran,
    // OKAY when every original is back, CORRUPT when one could not be restored.
    odj_health_status_t rollback_status;
    struct odj_installer_t *next;
    struct odj_installer_t *prev;
} odj_installer_t;

// ---- Opening ------------------------------------------------------------------------------------
// Opens the package: NULL ("Failed to open installer binary.") when it cannot be opened, or when it
// is shorter than ODJ_PACKAGE_MIN_SIZE. The installer is then valid unless its areas do not lie
// inside the file (BAD_FILESIZE), its record names no registry name or a folder outside the install
// root (BAD_REG_RECORD), or the system partition lacks the space (NO_SPACE).
odj_installer_t *odj_installer_for_filepath(const char *path);
// Whether `free_bytes` cover 3 x the blob area plus the manifest.
bool odj_installer_space_suffices(uint64_t free_bytes, const odj_installer_offsets_t &offsets);
// Closes the package and the manifest and frees the installer (the staged files stay).
void odj_installer_free(odj_installer_t *installer);
struct odj_installer_deleter {
    void operator()(odj_installer_t *installer) const { odj_installer_free(installer); }
};
using odj_installer_ptr = std::unique_ptr<odj_installer_t, odj_installer_deleter>;

// ---- The manifest -------------------------------------------------------------------------------
// The number of files, extracting the manifest first when needed; 0 (and the installer invalid)
// when it cannot be had.
int odj_installer_file_count(odj_installer_t *installer);
// Copies the manifest out of the package into the staging folder (made when missing) and opens it
// read-only. False, with the installer invalid,
// when it cannot be copied or opened (the copy's health) or is not a manifest this system can
// install from (BAD_MANIFEST): no Manifest table, a row whose columns are not a text path and two
// integers, a blob outside the blob area, or a destination outside the application's folder.
bool odj_installer_extract_manifest(odj_installer_t *installer);
// Calls `cb` with every row's item in row order; nothing when the manifest is not open.
void odj_installer_iterate_manifest(odj_installer_t *installer, odj_installer_manifest_cb_t cb, void *user_data);

// ---- Installing ---------------------------------------------------------------------------------
// Copies every file's blob to its staged path. Returns `valid`.
bool odj_installer_extract_files(odj_installer_t *installer);
// Checks every staged file's size against its blob length (BAD_FILESIZE). Returns `valid`.
bool odj_installer_validate_files(odj_installer_t *installer);
// The health an application's record carries while a commit changes its files: written before the
// first file is touched, replaced by the final record when the commit ends.
inline constexpr odj_health_status_t ODJ_INSTALLER_COMMIT_UNDER_WAY = ODJ_HEALTH_STATUS_NOT_INITIALIZED;
// Moves the staged files into place (mode 0744), each file it replaces first set aside in a new
// folder of the commit's own inside ODJ_INSTALLER_ROLLBACK_DIR. Both are renames, so neither the
// commit nor its undo needs free space; only across file systems are files copied. Before it touches
// a file it leaves its plan in that folder and marks the application's record
// (ODJ_INSTALLER_COMMIT_UNDER_WAY), so that a commit a power loss cuts short is undone at the next
// start (odj_installer_finish_interrupted_commits), which it also runs first itself. When any file
// fails, every file already placed is undone (replaced files restored exactly, added files and the
// folders made for them removed). The package's record is written in any case: after a failure
// with health ROLLBACK (everything undone) or CORRUPT (the undo failed), never as it came, nor with
// the mark. The commit's folder goes once it is installed or fully undone; after a CORRUPT undo it
// keeps the originals that could not be put back. Refuses an installer that is not valid, and
// one while an earlier commit cut short cannot be finished (SYS_ERROR), touching nothing. Returns
// `valid`.
bool odj_installer_commit(odj_installer_t *installer);
// Finishes the commits a power loss or a kill cut short, as the next start finds them: each one
// whose record still carries the mark is undone as a failed commit is (and recorded ROLLBACK or
// CORRUPT); the folder of one that never changed anything, or that was installed whole, goes.
// Originals a failed undo left are kept. True when none is left unfinished (one that another
// process is committing now is left alone).
bool odj_installer_finish_interrupted_commits();
// Closes the manifest and the package and removes the staging folder, and of the rollback folder
// only what holds no file: originals a failed rollback left there are kept.
void odj_installer_cleanup(odj_installer_t *installer);

// ---- The install request -------------------------------------------------------------------------
// ODJ_INSTALL_REQ, exactly 512 bytes: the package's path (the system's), NUL-terminated, then zeros.
inline constexpr size_t ODJ_INSTALL_REQ_SIZE = 512;
typedef struct {
    char path[ODJ_INSTALL_REQ_SIZE];
} odj_install_req_t;
static_assert(sizeof(odj_install_req_t) == ODJ_INSTALL_REQ_SIZE);
// Writes the request whole or not at all; false when the path does not fit or the write fails.
[[nodiscard]] bool odj_install_req_write(const char *package_path);
// Reads the request: false when it is missing or short. The path is terminated.
[[nodiscard]] bool odj_install_req_read(odj_install_req_t *out);
void odj_install_req_remove();
// Hands the package to the installer application: the request is written, then a launch request
// for oxel-install with oxel-config to fall back on is committed. False when the request could not
// be written; nothing is committed then. The caller ends the application after a true.
[[nodiscard]] bool odj_install_req_hand_over(const char *package_path);

// Installing a database file that comes from outside (a file the performer picked) in the place of
// one the system keeps: only a healthy database of the right kind ever replaces the old one, and
// the old one is replaced whole or not at all.
#pragma once

#include <sqlite3.h>

#include <functional>

#include "oxeldj/system/odj_error.h"

// Puts a copy of `src` in the place of the database `dst` (both rooted paths). The copy is written
// beside `dst` as "<dst>.incoming" (the same folder, so the last step is a rename) and opened for
// reading only: it must be SQLite's, pass SQLite's integrity check ("ok") and `check` (the owner's
// test of its tables: ODJ_ERROR_OKAY, or the refusal to give back; NULL: any). Only then is
// `release_old` called, for the owner to close whatever holds the old file open; the old file's
// journals ("-journal", "-wal", "-shm") are removed, so none of them is ever played into the new
// file, and the copy is renamed over `dst`.
// ODJ_ERROR_OKAY; ODJ_ERROR_FILE_MISSING when `src` is no regular file; ODJ_ERROR_CORRUPT when it is
// not a whole SQLite database, or what `check` refused it with; ODJ_ERROR_NO_SPACE, ODJ_ERROR_BAD_DIR
// or ODJ_ERROR_SYS_ERROR when the copy cannot be written. In each of these `dst` is untouched,
// `release_old` has not been called and no copy is left. ODJ_ERROR_FAILED_COPY when the final rename
// fails: `release_old` has been called, `dst` is the old file.
[[nodiscard]] odj_error_type_t odj_db_install_file(const char *src, const char *dst,
                                                   odj_error_type_t (*check)(sqlite3 *db),
                                                   const std::function<void()> &release_old);

#include "oxeldj/system/odj_db_install.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "oxeldj/system/odj_fs.h"
#include "oxeldj/system/odj_sql.h"

namespace db_install {
namespace {

constexpr const char *kJournalSuffixes[] = {"-journal", "-wal", "-shm"};

void remove_journals(const std::string &db_path) {
    for (const char *suffix : kJournalSuffixes) unlink((db_path + suffix).c_str());
}

// A file from outside: read through a connection that cannot write it and trusts nothing in its
// schema; every page checked, not only the header. ODJ_ERROR_OKAY, or why it is refused.
odj_error_type_t check_database(const std::string &path, odj_error_type_t (*check)(sqlite3 *)) {
    sqlite3 *db = odj_sql_open_readonly(path.c_str());
    if (!db) return ODJ_ERROR_CORRUPT;
    bool ok = false;
    {
        odj_sql_stmt_ptr integrity(odj_sql_prep_row_stepper("PRAGMA integrity_check", db));
        int rc = integrity ? sqlite3_step(integrity.get()) : SQLITE_ERROR;
        ok = rc == SQLITE_ROW && odj_sql_column_text(integrity.get(), 0) == "ok";
        // "ok" is the only row of a healthy file; a damaged one lists its faults instead.
        if (ok) ok = sqlite3_step(integrity.get()) == SQLITE_DONE;
    }
    const odj_error_type_t found = !ok ? ODJ_ERROR_CORRUPT : check ? check(db) : ODJ_ERROR_OKAY;
    (void)odj_sql_close(db);  // read only: nothing to lose; a failure has printed its line
    return found;
}

odj_error_type_t copy_result(odj_health_status_t copied) {
    if (copied == ODJ_HEALTH_STATUS_OKAY) return ODJ_ERROR_OKAY;
    if (copied == ODJ_HEALTH_STATUS_FILE_MISSING) return ODJ_ERROR_FILE_MISSING;
    if (copied == ODJ_HEALTH_STATUS_NO_SPACE) return ODJ_ERROR_NO_SPACE;
    if (copied == ODJ_HEALTH_STATUS_BAD_DIR) return ODJ_ERROR_BAD_DIR;
    return ODJ_ERROR_SYS_ERROR;
}

}  // namespace
}  // namespace db_install

odj_error_type_t odj_db_install_file(const char *src, const char *dst, odj_error_type_t (*check)(sqlite3 *),
                                     const std::function<void()> &release_old) {
    using namespace db_install;
    struct stat st {};
    if (!src || !dst || stat(src, &st) != 0 || !S_ISREG(st.st_mode)) return ODJ_ERROR_FILE_MISSING;
    const std::string incoming = std::string(dst) + ".incoming";
    remove_journals(incoming);  // left by an install cut short, they would be played into the copy
    // What is checked is the copy itself, so the file that replaces the old one is the file found good.
    const odj_error_type_t copied = copy_result(odj_fs_copy_file(src, incoming.c_str(), true));
    if (copied != ODJ_ERROR_OKAY) return copied;
    const odj_error_type_t found = check_database(incoming, check);
    remove_journals(incoming);  // a read-only check may leave a WAL file's index beside the copy
    if (found != ODJ_ERROR_OKAY) {
        unlink(incoming.c_str());
        std::printf("not a database of this kind: %s\n", src);
        return found;
    }
    if (release_old) release_old();
    remove_journals(dst);
    if (rename(incoming.c_str(), dst) != 0) {
        unlink(incoming.c_str());
        return ODJ_ERROR_FAILED_COPY;
    }
    odj_fs_sync_parent_folder(dst);
    return ODJ_ERROR_OKAY;
}

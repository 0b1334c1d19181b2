// The manifest: copied out of the package, checked whole once, then read row by row.
#include "oxeldj/system/installer/odj_installer.h"

#include "oxeldj/platform/odj_platform.h"
#include "oxeldj/system/odj_fs.h"
#include "oxeldj/system/odj_sql.h"
#include "system/installer/odj_installer_internal.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

namespace {

constexpr const char *kSelectRows = "select * from Manifest";
// A view could name itself and recurse without end, and a virtual table runs a module's code: only
// a plain table is read.
constexpr const char *kManifestIsTable =
    "select count(*) from pragma_table_list where schema = 'main' and type = 'table' and "
    "name = 'Manifest' collate nocase";
constexpr size_t kMaxPathBytes = sizeof(odj_installer_manifest_item_t::dest_path) - 1;

// Column `col` as one of the item's counts: an INTEGER from 0 to the largest int32.
bool read_count(sqlite3_stmt *s, int col, int32_t &out) {
    if (sqlite3_column_type(s, col) != SQLITE_INTEGER) return false;
    const sqlite3_int64 v = sqlite3_column_int64(s, col);
    if (v < 0 || v > INT32_MAX) return false;
    out = int32_t(v);
    return true;
}

template <size_t N>
bool put_path(char (&out)[N], const char *folder, std::string_view name) {
    const int n = std::snprintf(out, N, "%s/%.*s", folder, int(name.size()), name.data());
    return n >= 0 && size_t(n) < N;
}

template <size_t N>
bool put_row_path(char (&out)[N], const char *folder, int row, std::string_view base) {
    const int n = std::snprintf(out, N, "%s/%d_%.*s", folder, row, int(base.size()), base.data());
    return n >= 0 && size_t(n) < N;
}

// The item of the current row, the row's position being `row`. False when the columns are not a
// file's path and two counts, or a path does not fit its field.
bool read_item(const odj_installer_t *installer, sqlite3_stmt *s, int row, odj_installer_manifest_item_t &item) {
    std::memset(&item, 0, sizeof item);
    if (sqlite3_column_type(s, 0) != SQLITE_TEXT) return false;
    const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(s, 0));
    const int bytes = sqlite3_column_bytes(s, 0);
    // A NUL inside the text would make the path the code uses differ from the one the row holds.
    if (!text || bytes <= 0 || size_t(bytes) > kMaxPathBytes || std::strlen(text) != size_t(bytes)) return false;
    if (!read_count(s, 1, item.blob_start) || !read_count(s, 2, item.blob_length)) return false;
    const std::string_view dest(text, size_t(bytes));
    const size_t slash = dest.rfind('/');
    const std::string_view base = slash == std::string_view::npos ? dest : dest.substr(slash + 1);
    if (base.empty()) return false;
    // A relative destination is taken below the application's folder.
    const bool placed = dest.front() == '/' ? put_path(item.dest_path, "", dest.substr(1))
                                            : put_path(item.dest_path, installer->install.bin_dir, dest);
    // The staged and rollback files are named after the row as well: two rows with one file name
    // never share them, and no row is named as the manifest itself.
    return placed && put_row_path(item.extract_path, ODJ_INSTALLER_STAGING_DIR, row, base) &&
           put_row_path(item.rollback_path, ODJ_INSTALLER_ROLLBACK_DIR, row, base);
}

// Steps through the manifest's rows, handing each with its position to `on_row` until it returns
// false. True when every row was read and taken.
template <typename OnRow>
bool walk_rows(sqlite3 *db, OnRow &&on_row) {
    odj_sql_stmt_ptr rows(odj_sql_prep_row_stepper(kSelectRows, db));
    if (!rows || sqlite3_column_count(rows.get()) < 3) return false;
    int rc;
    for (int row = 0; (rc = sqlite3_step(rows.get())) == SQLITE_ROW; ++row) {
        if (!on_row(rows.get(), row)) return false;
    }
    return rc == SQLITE_DONE;
}

// Whether this is a manifest the system can install from: every row a well-formed item whose blob
// lies inside the blob area and whose destination lies inside the application's folder.
bool manifest_is_sound(const odj_installer_t *installer) {
    sqlite3 *db = installer->manifest_db;
    odj_sql_stmt_ptr table(odj_sql_prep_row_stepper(kManifestIsTable, db));
    if (!table || sqlite3_step(table.get()) != SQLITE_ROW || sqlite3_column_int(table.get(), 0) != 1) {
        std::puts("odj_installer_extract_manifest: no Manifest table");
        return false;
    }
    odj_installer_manifest_item_t item;
    return walk_rows(db, [&](sqlite3_stmt *s, int row) {
        const bool sound =
            read_item(installer, s, row, item) &&
            odj_installer_area_inside(item.blob_start, item.blob_length, installer->data_offsets.binary_length) &&
            odj_installer_dest_is_allowed(installer, item.dest_path);
        if (!sound) std::printf("odj_installer_extract_manifest: bad row %d\n", row);
        return sound;
    });
}

}  // namespace

bool odj_installer_extract_manifest(odj_installer_t *installer) {
    if (!installer) return false;
    std::puts("odj_installer_extract_manifest");
    odj_installer_close_manifest(installer);
    if (installer->fd < 0) {
        odj_installer_fail(installer, ODJ_HEALTH_STATUS_SYS_ERROR);
        return false;
    }
    // The staging folder goes with every cleanup: the next package makes it anew.
    (void)odj_fs_mkdir_p(odj_path(ODJ_INSTALLER_STAGING_DIR).c_str());
    const std::string db_path = odj_path(ODJ_INSTALLER_MANIFEST_DB);
    const odj_health_status_t health = odj_fs_extract_file_from_binary(
        odj_path(installer->path).c_str(), db_path.c_str(), installer->data_offsets.manifest_offset,
        installer->data_offsets.manifest_length, true);
    if (health != ODJ_HEALTH_STATUS_UNKNOWN && health != ODJ_HEALTH_STATUS_OKAY) {
        odj_installer_fail(installer, health);
        return false;
    }
    installer->manifest_db = odj_sql_open_readonly(db_path.c_str());
    if (!installer->manifest_db) {
        odj_installer_fail(installer, ODJ_HEALTH_STATUS_SYS_ERROR);
        return false;
    }
    if (!manifest_is_sound(installer)) {
        odj_installer_close_manifest(installer);
        odj_installer_fail(installer, ODJ_HEALTH_STATUS_BAD_MANIFEST);
        return false;
    }
    std::puts("odj_installer_extract_manifest done");
    return true;
}

int odj_installer_file_count(odj_installer_t *installer) {
    if (!installer) return 0;
    if (!installer->manifest_db && !odj_installer_extract_manifest(installer)) return 0;
    return odj_sql_rows_in_table("Manifest", nullptr, installer->manifest_db);
}

void odj_installer_iterate_manifest(odj_installer_t *installer, odj_installer_manifest_cb_t cb, void *user_data) {
    if (!installer || !installer->manifest_db || !cb) return;
    odj_installer_manifest_item_t item;
    // The whole manifest was checked when extracted; a row that no longer reads as an item is
    // still never handed on.
    (void)walk_rows(installer->manifest_db, [&](sqlite3_stmt *s, int row) {
        if (read_item(installer, s, row, item)) cb(&item, user_data);
        return true;
    });
}

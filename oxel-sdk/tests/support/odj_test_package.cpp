/*
 * Builds an application package as one byte vector: a zero-filled header area that receives the
 * install record and the offsets block, then a SQLite image of the manifest, then the file
 * contents end to end. The manifest is made in an in-memory database, from the file list or from
 * the caller's own statements. Offsets are computed from the real layout and then replaced where
 * the caller set a value, so a package can state wrong numbers about bytes that are still laid out
 * normally. Writing the package to disk and reading a committed launch request back are separate
 * steps.
 */
#include "support/odj_test_package.h"

#include "oxeldj/system/registry/odj_registry.h"

#include <sqlite3.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>

namespace {

// sqlite3_close refuses a connection that still has unfinalized statements, so each statement must
// be gone before this runs.
struct db_closer {
    void operator()(sqlite3 *db) const { sqlite3_close(db); }
};

bool exec(sqlite3 *db, const std::string &sql) {
    return sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
}

bool add_usual_rows(sqlite3 *db, const odj_test_package &package) {
    if (!exec(db, "create table Manifest(path text, blob_start integer, blob_length integer)")) return false;
    sqlite3_stmt *raw = nullptr;
    if (sqlite3_prepare_v2(db, "insert into Manifest values (?1, ?2, ?3)", -1, &raw, nullptr) != SQLITE_OK)
        return false;
    // Finalized on each return path, which leaves no open statement when the caller serializes and
    // closes the database.
    std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt *)> insert(raw, sqlite3_finalize);
    for (size_t i = 0; i < package.files.size(); ++i) {
        const std::string &dest = package.files[i].dest;
        // A statement that has been stepped must be reset before it can be bound again; on the
        // first pass this changes nothing.
        sqlite3_reset(insert.get());
        sqlite3_bind_text(insert.get(), 1, dest.data(), int(dest.size()), SQLITE_TRANSIENT);
        // Relative to the blob area, not to the package: contents of 3 and 5 bytes give the rows
        // (0, 3) and (3, 5).
        sqlite3_bind_int(insert.get(), 2, odj_test_package_blob_start(package, i));
        sqlite3_bind_int(insert.get(), 3, int(package.files[i].content.size()));
        if (sqlite3_step(insert.get()) != SQLITE_DONE) return false;
    }
    return true;
}

// The manifest database's bytes, as the file SQLite would write.
bool manifest_bytes(const odj_test_package &package, std::vector<unsigned char> &out) {
    sqlite3 *raw = nullptr;
    if (sqlite3_open(":memory:", &raw) != SQLITE_OK) {
        // SQLite can hand back a handle even when opening fails, and it still has to be closed;
        // closing null does nothing.
        sqlite3_close(raw);
        return false;
    }
    std::unique_ptr<sqlite3, db_closer> db(raw);
    if (package.manifest_sql.empty()) {
        if (!add_usual_rows(db.get(), package)) return false;
    } else {
        // No table exists at this point, so the statements must create whatever they fill.
        for (const std::string &sql : package.manifest_sql) {
            if (!exec(db.get(), sql)) return false;
        }
    }
    sqlite3_int64 size = 0;
    // Without flags SQLite returns a copy in its own memory, hence the sqlite3_free once the bytes
    // are in `out`.
    unsigned char *image = sqlite3_serialize(db.get(), "main", &size, 0);
    if (!image) return false;
    out.assign(image, image + size);
    sqlite3_free(image);
    return true;
}

// The vector is not grown, so `offset` plus the size of T must lie inside it. Copying bytes also
// works at an offset that is not aligned for T.
template <typename T>
void put(std::vector<unsigned char> &bytes, size_t offset, const T &value) {
    std::memcpy(bytes.data() + offset, &value, sizeof value);
}

}  // namespace

odj_install_t odj_test_install_record(const std::string &name, const std::string &bin_dir,
                                      const std::string &category) {
    odj_install_t install{};
    // snprintf cuts a name that is too long for its field and still ends it with a zero.
    std::snprintf(install.registry_name, sizeof install.registry_name, "%s", name.c_str());
    std::snprintf(install.display_name, sizeof install.display_name, "%s", name.c_str());
    std::snprintf(install.category, sizeof install.category, "%s", category.c_str());
    std::snprintf(install.bin_dir, sizeof install.bin_dir, "%s", bin_dir.c_str());
    install.version.major = 1;
    std::snprintf(install.version.desc, sizeof install.version.desc, "1.0.0");
    return install;
}

odj_test_package odj_test_package_of(const std::string &name, const std::string &bin_dir,
                                     std::vector<odj_test_package_file> files) {
    odj_test_package package;
    package.install = odj_test_install_record(name, bin_dir);
    package.files = std::move(files);
    return package;
}

int32_t odj_test_package_blob_start(const odj_test_package &package, size_t index) {
    size_t start = 0;
    // An index past the last file gives the total length of all contents.
    for (size_t i = 0; i < index && i < package.files.size(); ++i) start += package.files[i].content.size();
    return int32_t(start);
}

std::vector<unsigned char> odj_test_package_bytes(const odj_test_package &package) {
    std::vector<unsigned char> manifest;
    if (!manifest_bytes(package, manifest)) return {};
    std::vector<unsigned char> bytes(size_t(ODJ_PACKAGE_MIN_SIZE), 0);
    odj_install_t install = package.install;
    // The links are addresses in this process and mean nothing in a package.
    install.next = nullptr;
    install.prev = nullptr;
    put(bytes, size_t(ODJ_PACKAGE_INSTALL_OFFSET), install);

    odj_installer_offsets_t offsets{};
    std::memcpy(offsets.tag, "ODJP", sizeof offsets.tag);
    offsets.manifest_offset = int32_t(bytes.size());
    offsets.manifest_length = int32_t(manifest.size());
    bytes.insert(bytes.end(), manifest.begin(), manifest.end());
    offsets.binary_offset = int32_t(bytes.size());
    for (const odj_test_package_file &file : package.files)
        bytes.insert(bytes.end(), file.content.begin(), file.content.end());
    offsets.binary_length = int32_t(bytes.size()) - offsets.binary_offset;

    // Applied after the body is appended, so an override changes the stated number and moves no
    // bytes. A set value of 0 counts as an override too.
    offsets.manifest_offset = package.manifest_offset.value_or(offsets.manifest_offset);
    offsets.manifest_length = package.manifest_length.value_or(offsets.manifest_length);
    offsets.binary_offset = package.binary_offset.value_or(offsets.binary_offset);
    offsets.binary_length = package.binary_length.value_or(offsets.binary_length);
    put(bytes, size_t(ODJ_PACKAGE_OFFSETS_OFFSET), offsets);
    // Only ever shortens: a limit at or above the real size leaves the package whole.
    if (package.truncate_to && *package.truncate_to < bytes.size()) bytes.resize(*package.truncate_to);
    return bytes;
}

bool odj_test_package_write(const std::string &path, const std::vector<unsigned char> &bytes) {
    std::error_code ec;
    // An error here is ignored because opening the file then fails and the result below is false.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
    // Closing flushes the buffered bytes, so a late write error shows in the stream state only
    // after it.
    out.close();
    return bool(out);
}

std::pair<std::string, std::string> odj_test_committed_launch_request() {
    odj_registry_reset_for_test();
    const odj_launch_req_t *req = odj_registry_load_launch_req(ODJ_REGISTRY_NEW_LAUNCH_REQ);
    if (!req) return {};
    return {req->app_install.registry_name, req->fallback_install.registry_name};
}

// The device database: one table of known devices, looked up by identity digest or entity id.
// Nothing is stored in it yet, so every scan gives each device a fresh record.
#include <sqlite3.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <string_view>

#include "oxeldj/platform/odj_platform.h"
#include "oxeldj/system/odj_log.h"
#include "oxeldj/system/odj_sql.h"
#include "oxeldj/system/odj_util.h"
#include "oxeldj/system/usb/odj_usb_device.h"
#include "system/usb/odj_usb_area_state.h"
#include "system/usb/odj_usb_device_db_lookup.h"

namespace {

constexpr const char *kCreateTable =
    "CREATE TABLE IF NOT EXISTS 'Device_Entity' ( 'entity_id' TEXT NOT NULL, 'hash' TEXT, "
    "'usb_vendor_id' TEXT, 'usb_product_id' TEXT, 'name_user' TEXT, 'manufacturer' TEXT, "
    "'product' TEXT, 'serial' TEXT, PRIMARY KEY('entity_id'))";

std::string db_path() { return odj_path(ODJ_USB_DEVICE_DB_PATH); }

// The module's connection (see odj_usb_device_db_t).
odj_usb_device_db_t &device_db() { return odj_usb_area_state().device_db; }

sqlite3 *open_locked() {
    odj_usb_device_db_t &d = device_db();
    if (!d.db) d.db = odj_sql_open(db_path().c_str());
    return d.db;
}

void close_locked() {
    odj_usb_device_db_t &d = device_db();
    if (d.db) (void)odj_sql_close(d.db);  // a failure is printed; the record lets go of it all the same
    d.db = nullptr;
}

// Copies `src` into a record's field, cut to the field.
template <size_t N>
void put_field(char (&field)[N], const char *src) {
    std::snprintf(field, N, "%s", src ? src : "");
}

odj_usb_device_ptr new_record() {
    odj_usb_device_ptr d(new odj_usb_device_t{});
    put_field(d->mount_path, "/");
    return d;
}

// The last row of `sql` with `value` bound to its one parameter, or null.
odj_usb_device_ptr fetch_last(const char *sql, const char *value, sqlite3 *db) {
    if (!db || !value) return nullptr;
    odj_sql_stmt_ptr stmt = odj_sql_prepare_bound(db, sql, value);
    if (!stmt) return nullptr;
    odj_usb_device_ptr found;
    while (sqlite3_step(stmt.get()) == SQLITE_ROW) {
        if (!found) found = new_record();
        auto col = [&](int i) { return odj_sql_column_text(stmt.get(), i); };
        put_field(found->entity_id, col(0).c_str());
        put_field(found->hash, col(1).c_str());
        put_field(found->usb_vendor_id, col(2).c_str());
        put_field(found->usb_product_id, col(3).c_str());
        put_field(found->name_user, col(4).c_str());
        put_field(found->manufacturer, col(5).c_str());
        put_field(found->product, col(6).c_str());
        put_field(found->serial, col(7).c_str());
    }
    return found;
}

}  // namespace

bool odj_usb_devices_db_needs_init() {
    sqlite3 *db = odj_sql_open(db_path().c_str());
    if (!db) return false;
    bool needs = true;  // a file that cannot answer is no database of ours either
    {
        odj_sql_stmt_ptr stmt(odj_sql_prep_row_stepper(
            "SELECT count(*) FROM sqlite_master WHERE type='table' AND name='Device_Entity'", db));
        if (stmt && sqlite3_step(stmt.get()) == SQLITE_ROW) needs = sqlite3_column_int(stmt.get(), 0) == 0;
    }
    (void)odj_sql_close(db);  // read only: a failure is printed, nothing is lost
    return needs;
}

void odj_usb_reset_devices_db() {
    odj_log(ODJ_LOG_USB, ODJ_LOG_MSG, "Reset Device DB");
    std::lock_guard<std::mutex> hold(device_db().lock);
    close_locked();
    const std::string path = db_path();
    // A journal left beside a new file would be played back into it.
    for (const char *suffix : {"", "-journal", "-wal", "-shm"}) ::unlink((path + suffix).c_str());
    sqlite3 *db = odj_sql_open(path.c_str());
    if (!db) {
        odj_log(ODJ_LOG_USB, ODJ_LOG_ERROR, "DB Reset Failed");
        return;
    }
    // Failures are printed; the next open finds the table missing and the reset is asked for again.
    (void)odj_sql_exec(kCreateTable, db);
    (void)odj_sql_close(db);
}

sqlite3 *odj_usb_get_device_db() {
    std::lock_guard<std::mutex> hold(device_db().lock);
    return open_locked();
}

void odj_usb_close_device_db() {
    std::lock_guard<std::mutex> hold(device_db().lock);
    close_locked();
}

odj_usb_device_ptr odj_usb_device_fetch_dto_for_hash(const char *hash, sqlite3 *db) {
    return fetch_last("select * from Device_Entity where hash like ?", hash, db);
}

odj_usb_device_ptr odj_usb_device_fetch_dto_for_entity_id(const char *id, sqlite3 *db) {
    return fetch_last("select * from Device_Entity where entity_id like ?", id, db);
}

odj_usb_device_ptr odj_usb_device_create_dto(const char *hash, const char *vendor, const char *product_id,
                                             const char *manufacturer, const char *product, const char *serial,
                                             const char *name_user) {
    odj_usb_device_ptr d = new_record();
    odj_put_uuid_no_dash(d->entity_id);
    put_field(d->hash, hash);
    put_field(d->usb_vendor_id, vendor);
    put_field(d->usb_product_id, product_id);
    put_field(d->manufacturer, manufacturer);
    put_field(d->product, product);
    put_field(d->serial, serial);
    put_field(d->name_user, name_user);
    return d;
}

odj_usb_device_ptr odj_usb_device_record_for_hash(const char *hash, const char *vendor, const char *product_id,
                                                  const char *manufacturer, const char *product, const char *serial,
                                                  const char *name_user) {
    {
        std::lock_guard<std::mutex> hold(device_db().lock);
        if (odj_usb_device_ptr known = odj_usb_device_fetch_dto_for_hash(hash, open_locked())) return known;
    }
    return odj_usb_device_create_dto(hash, vendor, product_id, manufacturer, product, serial, name_user);
}

int odj_usb_device_cleanup_str(char *buf, size_t len) {
    if (!buf) return 1;
    for (size_t i = 0; i < len && buf[i]; ++i) {
        if (buf[i] == '\n') {
            buf[i] = '\0';
            break;
        }
    }
    return 1;
}

void odj_usb_device_store_dto(const odj_usb_device_t *, sqlite3 *) {}
void odj_usb_device_free_dto(odj_usb_device_t *) {}
void odj_usb_device_fetch_all_entity_ids(sqlite3 *) {}
int odj_usb_device_count_in_db(sqlite3 *) { return 0; }
void odj_usb_create_devices_db() {}

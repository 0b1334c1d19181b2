#include "oxeldj/system/odj_settings.h"

#include "oxeldj/platform/odj_platform.h"
#include "oxeldj/system/odj_generation_profile.h"
#include "oxeldj/system/odj_refresh.h"
#include "oxeldj/system/odj_sql.h"
#include "oxeldj/system/odj_stores.h"
#include "system/odj_system_state.h"

#include <pthread.h>
#include <unistd.h>
#include <array>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <span>

namespace {

constexpr const char *kDevFlagFile = "/media/internal/.system/oxeld_dev";
constexpr const char *kCrashFlagFile = "/media/internal/.system/debug_crash";

constexpr const char *kCreateTable =
    "CREATE TABLE IF NOT EXISTS 'Settings' ( 'id' INT NOT NULL, 'type' INT NOT NULL, 'i_val' INT, "
    "'b_val' INT, 'd_val' REAL, 'c_val' TEXT, PRIMARY KEY('id'))";
constexpr const char *kUpsert =
    "INSERT INTO Settings(id,type,i_val,b_val,d_val,c_val) VALUES(?1,?2,?3,?4,?5,?6)\n"
    "ON CONFLICT(id) DO UPDATE SET id=?1,type=?2,i_val=?3,b_val=?4,d_val=?5,c_val=?6";

struct setting_default_t {
    int id;
    odj_setting_type_t type;
    int value;  // the i_val of an INT row, the b_val of a BOOL row
};

// What a factory reset writes, in ascending id order; the ids without a row here get none.
constexpr setting_default_t kDefaults[] = {
    {ODJ_SETTING_SCREENSHOT_COUNTER, ODJ_SETTING_TYPE_INT, 0},
    {ODJ_SETTING_RECORDING_COUNTER, ODJ_SETTING_TYPE_INT, 0},
    {ODJ_SETTING_DISPLAY_FLIP, ODJ_SETTING_TYPE_INT, 0},
    {ODJ_SETTING_REFRESH_RATE, ODJ_SETTING_TYPE_INT, ODJ_SETTING_REFRESH_RATE_115},
    {ODJ_SETTING_DECK_SCRATCH_OVERRIDE, ODJ_SETTING_TYPE_BOOL, false},
    {ODJ_SETTING_DECK_STRETCH_OVERRIDE, ODJ_SETTING_TYPE_BOOL, false},
    {ODJ_SETTING_DECK_1_DC_COUPLE, ODJ_SETTING_TYPE_BOOL, false},
    {ODJ_SETTING_DECK_2_DC_COUPLE, ODJ_SETTING_TYPE_BOOL, false},
    {ODJ_SETTING_DECK_EXT_DC_COUPLE, ODJ_SETTING_TYPE_BOOL, false},
    {ODJ_SETTING_LIB_MENU_SHOW_BPM, ODJ_SETTING_TYPE_BOOL, false},
    {ODJ_SETTING_LIB_MENU_SHOW_KEY, ODJ_SETTING_TYPE_BOOL, false},
    {ODJ_SETTING_LIB_MENU_SHOW_CAMELOT, ODJ_SETTING_TYPE_BOOL, false},
    {ODJ_SETTING_LIB_MENU_HIDE_ERROR_SONGS, ODJ_SETTING_TYPE_BOOL, true},
    {ODJ_SETTING_DEBUG_SHOW_CRASH, ODJ_SETTING_TYPE_BOOL, false},
    {ODJ_SETTING_LOG_DEPLOY_AT_BOOT, ODJ_SETTING_TYPE_BOOL, false},
    {ODJ_SETTING_LOG_CRASH, ODJ_SETTING_TYPE_BOOL, true},
    {ODJ_SETTING_LOG_UI, ODJ_SETTING_TYPE_BOOL, false},
    {ODJ_SETTING_LOG_USB, ODJ_SETTING_TYPE_BOOL, false},
    {ODJ_SETTING_LOG_LIBRARY, ODJ_SETTING_TYPE_BOOL, false},
    {ODJ_SETTING_LOG_DEBUG, ODJ_SETTING_TYPE_BOOL, false},
    {ODJ_SETTING_LOG_PLAYBACK, ODJ_SETTING_TYPE_BOOL, false},
    {ODJ_SETTING_LOG_INIT, ODJ_SETTING_TYPE_BOOL, false},
    {ODJ_SETTING_LOG_FS, ODJ_SETTING_TYPE_BOOL, false},
    {ODJ_SETTING_LOG_RECORD, ODJ_SETTING_TYPE_BOOL, false},
    {ODJ_SETTING_LOG_MIXER, ODJ_SETTING_TYPE_BOOL, false},
    {ODJ_SETTING_LOG_PRINTF, ODJ_SETTING_TYPE_BOOL, false},
    {ODJ_SETTING_LOG_TO_FILE, ODJ_SETTING_TYPE_BOOL, false},
    {ODJ_SETTING_LOG_SCREEN_LINE_COUNT, ODJ_SETTING_TYPE_INT, 5},
    {ODJ_SETTING_LOG_LEVEL, ODJ_SETTING_TYPE_INT, 0},
    {ODJ_SETTING_USB_INIT_OPTION, ODJ_SETTING_TYPE_INT, 3},
    {ODJ_SETTING_USB_PREV_MODE, ODJ_SETTING_TYPE_INT, 3},
    {ODJ_SETTING_RECORD_WIDGET_ALWAYS_METER, ODJ_SETTING_TYPE_BOOL, false},
};
static_assert(std::size(kDefaults) == 32);

// The earlier generation (oxel-lib, oxel-drive) knows three settings only, under ids of its own;
// the SDK's callers ask by the current ids, which are stored under these. Its reset writes the
// integer 0 into each.
struct setting_earlier_id_t {
    int id;      // what callers ask for
    int stored;  // the earlier database's row
};
constexpr setting_earlier_id_t kEarlierIds[] = {
    {ODJ_SETTING_SCREENSHOT_COUNTER, 1},
    {ODJ_SETTING_RECORDING_COUNTER, 2},
    {ODJ_SETTING_DISPLAY_FLIP, 3},
};
constexpr setting_default_t kEarlierDefaults[] = {
    {kEarlierIds[0].stored, ODJ_SETTING_TYPE_INT, 0},
    {kEarlierIds[1].stored, ODJ_SETTING_TYPE_INT, 0},
    {kEarlierIds[2].stored, ODJ_SETTING_TYPE_INT, 0},
};

bool earlier_rows() { return odj_generation_profile().system.settings_earlier_rows; }

// The row that holds setting `id` in the running generation's database.
int stored_id(int id) {
    if (earlier_rows())
        for (const setting_earlier_id_t &e : kEarlierIds)
            if (e.id == id) return e.stored;
    return id;
}
static_assert([] {
    for (size_t i = 1; i < std::size(kDefaults); ++i)
        if (kDefaults[i - 1].id >= kDefaults[i].id) return false;
    return true;
}());

// The one connection and its lock (odj_system_state.h).
odj_settings_db_lock_t &db_lock() { return odj_system_state().settings.db_lock; }
sqlite3 *&settings_db() { return odj_system_state().settings.db; }

odj_setting_t *read_setting(sqlite3 *db, int id) {
    auto *s = static_cast<odj_setting_t *>(std::calloc(1, sizeof(odj_setting_t)));
    if (!s) return nullptr;
    s->id = id;
    if (!db) return s;
    odj_sql_stmt_ptr stmt(odj_sql_prep_row_stepper("select * from Settings where id=?1", db));
    if (!stmt || !odj_sql_ok(odj_sql_bind_all(stmt.get(), id))) return s;
    if (sqlite3_step(stmt.get()) != SQLITE_ROW) return s;
    s->type = odj_sql_column_enum(stmt.get(), 1, ODJ_SETTING_TYPE_CHAR, ODJ_SETTING_TYPE_INT);
    s->i_val = sqlite3_column_int(stmt.get(), 2);
    s->b_val = sqlite3_column_int(stmt.get(), 3) != 0;
    s->d_val = sqlite3_column_double(stmt.get(), 4);
    if (const unsigned char *text = sqlite3_column_text(stmt.get(), 5)) {
        std::strncpy(s->c_val, reinterpret_cast<const char *>(text), sizeof s->c_val - 1);
    }
    s->valid = true;
    return s;
}

// Reads the row, lets `change` set the type and one value, and writes all six columns back, in one
// transaction: the settings file is shared by every program of the console, and a change another
// program makes between the read and the write would otherwise be lost. `change` returns
// ODJ_ERROR_OKAY to store the row, or the code to return with nothing stored.
template <typename Change>
odj_error_type_t write_setting(sqlite3 *db, int id, Change change) {
    if (!db) return ODJ_ERROR_NOT_INITIALIZED;
    odj_sql_transaction_t transaction(db);
    if (!transaction.is_open()) return ODJ_ERROR_SYS_ERROR;
    odj_setting_ptr s(read_setting(db, id));
    if (!s) return ODJ_ERROR_SYS_ERROR;
    // The earlier generation's rows keep the type they were made with (INT for a new one).
    const odj_setting_type_t kept = s->valid ? s->type : ODJ_SETTING_TYPE_INT;
    if (odj_error_type_t refused = change(*s); refused != ODJ_ERROR_OKAY) return refused;
    if (earlier_rows()) s->type = kept;
    const odj_sql_result_t rc = odj_sql_exec_bound(db, kUpsert, id, int(s->type), s->i_val, s->b_val, s->d_val,
                                                   static_cast<const char *>(s->c_val));
    return odj_sql_ok(rc) && transaction.commit() ? ODJ_ERROR_OKAY : ODJ_ERROR_SYS_ERROR;
}

void _reset_default(sqlite3 *db) {
    for (const setting_default_t &d : earlier_rows() ? std::span<const setting_default_t>(kEarlierDefaults)
                                                     : std::span<const setting_default_t>(kDefaults)) {
        // A default that cannot be written has printed the SQL error lines; the others still go in.
        (void)write_setting(db, d.id, [&](odj_setting_t &s) {
            s.type = d.type;
            if (d.type == ODJ_SETTING_TYPE_BOOL)
                s.b_val = d.value != 0;
            else
                s.i_val = d.value;
            return ODJ_ERROR_OKAY;
        });
    }
}

void create_table(sqlite3 *db) {
    std::puts("Creating new Settings DB Table");
    (void)odj_sql_exec(kCreateTable, db);  // a failure is printed, and each default's write fails after it
    _reset_default(db);
}

bool table_exists(sqlite3 *db) {
    odj_sql_stmt_ptr stmt(
        odj_sql_prep_row_stepper("SELECT count(*) FROM sqlite_master WHERE type='table' AND name='Settings'", db));
    if (!stmt) return false;
    bool exists = false;
    while (sqlite3_step(stmt.get()) == SQLITE_ROW)
        if (sqlite3_column_int(stmt.get(), 0) > 0) exists = true;
    return exists;
}

// A write reads the row and writes it back: exclusive within the process too, as its threads
// share the one connection and so its one transaction at a time.
template <typename Change>
odj_error_type_t set_exclusive(int id, Change change) {
    std::unique_lock lock(db_lock());
    return write_setting(settings_db(), stored_id(id), change);
}

// Adds `step` (+1 or -1) to the stored integer. A counter at the end of the int range stays there
// (ODJ_ERROR_FULL): wrapping round would hand out numbers already used.
odj_error_type_t step_int(int id, int step, int *value) {
    int stored = 0;
    odj_error_type_t rc = set_exclusive(id, [&](odj_setting_t &s) {
        stored = s.i_val;
        if (step > 0 ? s.i_val == INT_MAX : s.i_val == INT_MIN) return ODJ_ERROR_FULL;
        s.type = ODJ_SETTING_TYPE_INT;
        stored = s.i_val += step;
        return ODJ_ERROR_OKAY;
    });
    if (value && (rc == ODJ_ERROR_OKAY || rc == ODJ_ERROR_FULL)) *value = stored;
    return rc;
}

// Other programs hold the write lock only for one short transaction; waiting for them is always
// better than losing a setting.
constexpr int kBusyTimeoutMs = 10000;

// Opens the settings file into the connection, checked (a damaged one is kept aside and made anew; a fresh
// root or a wiped media partition lacks the folder, which is made).
odj_health_status_t open_db(const std::string &path) {
    odj_health_status_t found = odj_sql_open_checked(path.c_str(), &settings_db());
    if (settings_db()) sqlite3_busy_timeout(settings_db(), kBusyTimeoutMs);
    return found;
}

bool flag_file_exists(const char *abs_path) { return access(odj_path(abs_path).c_str(), F_OK) == 0; }

void set_flag_file(const char *abs_path, bool on) {
    std::string path = odj_path(abs_path);
    if (!on) {
        unlink(path.c_str());
        return;
    }
    if (FILE *f = std::fopen(path.c_str(), "wb")) {
        std::fwrite("true", 1, 5, f);  // with its terminator
        std::fclose(f);
    }
}

}  // namespace

odj_error_type_t odj_settings_init() {
    std::unique_lock lock(db_lock());
    if (settings_db()) {
        (void)odj_sql_close(settings_db());  // a failure is printed; the connection is opened anew below
        settings_db() = nullptr;
    }
    const odj_health_status_t found = open_db(odj_path(odj_stores().settings_db));
    if (!settings_db()) {
        std::puts("failed to open settings db");
        return ODJ_ERROR_FILE_MISSING;
    }
    if (!table_exists(settings_db())) create_table(settings_db());
    // The earlier generation stores no refresh rate: its programs keep their fixed frame sleeps.
    if (odj_generation_profile().system.settings_apply_refresh_rate) {
        const odj_setting_ptr rate(read_setting(settings_db(), ODJ_SETTING_REFRESH_RATE));
        odj_ui_set_refresh_hz(odj_setting_refresh_rate(rate ? rate->i_val : 0).applied_hz);
    }
    return found == ODJ_HEALTH_STATUS_CORRUPT ? ODJ_ERROR_CORRUPT : ODJ_ERROR_OKAY;
}

odj_setting_t *odj_setting_get(int id) {
    std::shared_lock lock(db_lock());
    odj_setting_ptr s(read_setting(settings_db(), stored_id(id)));
    if (!s) return nullptr;
    s->id = id;
    // The earlier generation's callers take a missing record for a missing row, and make the row.
    if (!s->valid && odj_generation_profile().system.settings_get_needs_row) return nullptr;
    return s.release();
}

odj_error_type_t odj_setting_set_int(int id, int value) {
    return set_exclusive(id, [&](odj_setting_t &s) {
        s.type = ODJ_SETTING_TYPE_INT;
        s.i_val = value;
        return ODJ_ERROR_OKAY;
    });
}

odj_error_type_t odj_setting_set_bool(int id, bool value) {
    return set_exclusive(id, [&](odj_setting_t &s) {
        s.type = ODJ_SETTING_TYPE_BOOL;
        s.b_val = value;
        return ODJ_ERROR_OKAY;
    });
}

odj_error_type_t odj_setting_set_double(int id, double value) {
    return set_exclusive(id, [&](odj_setting_t &s) {
        s.type = ODJ_SETTING_TYPE_DOUBLE;
        s.d_val = value;
        return ODJ_ERROR_OKAY;
    });
}

odj_error_type_t odj_setting_set_char(int id, const char *value) {
    return set_exclusive(id, [&](odj_setting_t &s) {
        s.type = ODJ_SETTING_TYPE_CHAR;
        std::memset(s.c_val, 0, sizeof s.c_val);
        if (value) std::strncpy(s.c_val, value, sizeof s.c_val - 1);
        return ODJ_ERROR_OKAY;
    });
}

odj_error_type_t odj_setting_increment_int(int id, int *value) { return step_int(id, 1, value); }

odj_error_type_t odj_setting_decrement_int(int id, int *value) { return step_int(id, -1, value); }

odj_error_type_t odj_setting_flip_bool(int id, bool *value) {
    bool stored = false;
    odj_error_type_t rc = set_exclusive(id, [&](odj_setting_t &s) {
        s.type = ODJ_SETTING_TYPE_BOOL;
        stored = s.b_val = !s.b_val;
        return ODJ_ERROR_OKAY;
    });
    if (value && rc == ODJ_ERROR_OKAY) *value = stored;
    return rc;
}

void odj_setting_put_char(int, const char *) {}

void odj_drop_settings() {
    std::unique_lock lock(db_lock());
    if (settings_db()) (void)odj_sql_close(settings_db());  // a failure is printed; the file goes all the same
    std::string path = odj_path(odj_stores().settings_db);
    unlink(path.c_str());
    (void)open_db(path);  // anything still there that is not a database is kept aside
    if (!settings_db()) {
        std::puts("failed to open settings db");
        return;
    }
    create_table(settings_db());
}

bool odj_setting_get_dev_oxeld_flag() { return flag_file_exists(kDevFlagFile); }
bool odj_setting_get_crash_flag() { return flag_file_exists(kCrashFlagFile); }
void odj_setting_set_dev_oxeld_flag(bool on) { set_flag_file(kDevFlagFile, on); }
void odj_setting_set_crash_flag(bool on) { set_flag_file(kCrashFlagFile, on); }

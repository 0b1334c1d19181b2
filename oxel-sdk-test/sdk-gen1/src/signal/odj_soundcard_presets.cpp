/*
 * Keeps mixer presets as rows of an SQLite table and converts them to and from the running mixer's
 * record. One column list, built once, drives the SQL text, the binding and the reading, so all of
 * them share its order. Calls on the store open their own preset_db, which first makes the table
 * or keeps aside one with another column count. Loading fetches a row and passes it to
 * odj_soundcard_preset_to_mixer; storing fetches the old row, overlays the mixer's values and
 * writes it back. The register function publishes these operations through kPresets.
 */
#include "oxeldj/gen1/signal/odj_soundcard_presets.h"

#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "oxeldj/gen1/signal/odj_signal_helpers.h"
#include "oxeldj/platform/odj_platform.h"
#include "oxeldj/signal/deck/odj_xport_deck.h"
#include "oxeldj/signal/soundcard/odj_soundcard_dsp.h"
#include "oxeldj/signal/soundcard/odj_soundcard_numbering.h"
#include "oxeldj/signal/soundcard/odj_soundcard_presets.h"
#include "oxeldj/system/odj_generation_profile.h"
#include "oxeldj/system/odj_sql.h"
#include "oxeldj/system/odj_sql_rows.h"
#include "oxeldj/system/odj_stores.h"
#include "oxeldj/system/odj_util.h"

namespace odj_gen1 {
namespace {

using record_t = odj_soundcard_dto_t;
using mixer_t = ::odj_soundcard_dto_t;

constexpr const char *kOpenFailed = "failed to open soundcard db";
constexpr int kNames = ODJ_SOUNDCARD_NODE_NAME_COUNT;

// ---- The columns --------------------------------------------------------------------------------

// Each node's columns are named after the node as the record names it.
constexpr std::array<const char *, kNames> kNodeColumns = {
    "unknown",        "none",           "ana_out_0",    "ana_out_1",        "ana_out_2",    "ana_out_3",
    "ana_in_0",       "ana_in_1",       "ana_in_2",     "ana_in_3",         "main_bus",     "cue_bus",
    "annot_bus",      "record_bus",     "aux_bus_0",    "aux_bus_1",        "aux_bus_2",    "aux_bus_3",
    "clock_0",        "clock_1",        "clock_2",      "clock_3",          "cv_0",         "cv_1",
    "cv_2",           "cv_3",           "usb_out",      "usb_in",           "deck_1_input", "deck_1_edge",
    "deck_1_bus",     "deck_1_prefade", "deck_2_input", "deck_2_edge",      "deck_2_bus",   "deck_2_prefade",
    "deck_ext_input", "deck_ext_edge",  "deck_ext_bus", "deck_ext_prefade",
};

// Tells bind_column and read_column where a column's value lives: in one of the four per-node
// arrays, or in a single int reached through a member pointer.
enum class col_kind { link_map, sig, stereo, mute, field };

struct field_column_t {
    const char *name;
    int record_t::*field;
};

// The member's name doubles as the column's name, so renaming a member renames its column. The
// column count stays the same then, and the count is what preset_db compares with an existing
// table.
#define ODJ_FIELD(f) \
    field_column_t { #f, &record_t::f }
// The order of these rows is the order of the table's last columns. Since reading goes by
// position, reordering them would put stored values into other members without changing the column
// count.
constexpr field_column_t kFieldColumns[] = {
    ODJ_FIELD(ana_in_0_trim),   ODJ_FIELD(ana_in_0_pan),   ODJ_FIELD(ana_in_1_trim),  ODJ_FIELD(ana_in_1_pan),
    ODJ_FIELD(ana_in_2_trim),   ODJ_FIELD(ana_in_2_pan),   ODJ_FIELD(ana_in_3_trim),  ODJ_FIELD(ana_in_3_pan),
    ODJ_FIELD(main_bus_pan),    ODJ_FIELD(cue_bus_pan),    ODJ_FIELD(annot_bus_trim), ODJ_FIELD(annot_bus_pan),
    ODJ_FIELD(record_bus_trim), ODJ_FIELD(record_bus_pan), ODJ_FIELD(aux_bus_0_trim), ODJ_FIELD(aux_bus_0_pan),
    ODJ_FIELD(aux_bus_1_trim),  ODJ_FIELD(aux_bus_1_pan),  ODJ_FIELD(aux_bus_2_trim), ODJ_FIELD(aux_bus_2_pan),
    ODJ_FIELD(aux_bus_3_trim),  ODJ_FIELD(aux_bus_3_pan),  ODJ_FIELD(cv_0_gain),      ODJ_FIELD(cv_1_gain),
    ODJ_FIELD(cv_2_gain),       ODJ_FIELD(cv_3_gain),      ODJ_FIELD(cv_0_invert),    ODJ_FIELD(cv_1_invert),
    ODJ_FIELD(cv_2_invert),     ODJ_FIELD(cv_3_invert),
};
#undef ODJ_FIELD
// Every int of the record past its four per-node arrays has a column.
static_assert(sizeof(record_t) ==
              sizeof(uint64_t) * kNames + sizeof(int) * 3 * kNames + sizeof(int) * std::size(kFieldColumns));

// One column after the two leading ones. Either node or field is meaningful, depending on kind;
// the other is filled with 0 or null.
struct column_t {
    std::string name;
    col_kind kind;
    int node;              // the record's node name, for the per-node kinds
    int record_t::*field;  // for col_kind::field
};

// Entity id and name first, then each node's four columns in the record's name order, then the
// levels in the record's order.
const std::vector<column_t> &columns() {
    // Built on the first call and kept for the life of the program, so the returned reference
    // stays valid.
    static const std::vector<column_t> all = [] {
        std::vector<column_t> c;
        const std::pair<const char *, col_kind> per_node[] = {{"_link_map", col_kind::link_map},
                                                              {"_sig", col_kind::sig},
                                                              {"_stereo", col_kind::stereo},
                                                              {"_mute", col_kind::mute}};
        for (int node = 0; node < kNames; ++node)
            for (const auto &[suffix, kind] : per_node)
                c.push_back({std::string(kNodeColumns[node]) + suffix, kind, node, nullptr});
        // With 40 node names and four columns each, these start at list position 160.
        for (const field_column_t &f : kFieldColumns) c.push_back({f.name, col_kind::field, 0, f.field});
        return c;
    }();
    return all;
}
// The offset between a position in columns() and a position in the table: list position 0 is
// result column 2.
constexpr int kLeadColumns = 2;  // entity_id, name

struct statements_t {
    std::string create, upsert, select;
};

// Generates the three statements from columns() once, so a new record member needs only its column
// entry to appear in each of them.
const statements_t &statements() {
    static const statements_t s = [] {
        statements_t out;
        std::string decls, names, values, updates;
        int index = kLeadColumns;
        for (const column_t &c : columns()) {
            // The default of 0 matches a zeroed record, and NOT NULL means a column always reads
            // back as a number.
            decls += ", '" + c.name + "' INT NOT NULL DEFAULT 0";
            names += ", " + c.name;
            // The index starts at 2 and is raised before use, so the first listed column takes ?3,
            // after ?1 for the id and ?2 for the name. The link map of ana_in_0, at list position
            // 24, takes ?27.
            values += ",?" + std::to_string(++index);
            // In SQLite, excluded names the row the insert tried to add, so an existing row takes
            // the new values.
            updates += ", " + c.name + "=excluded." + c.name;
        }
        const std::string table = ODJ_SOUNDCARD_PRESET_TABLE;
        out.create = "CREATE TABLE " + table + " ('entity_id' TEXT NOT NULL UNIQUE, 'name' TEXT NOT NULL" + decls +
                     ", PRIMARY KEY('entity_id'))";
        // A conflict updates the row in place, so a preset saved again keeps its rowid and its
        // position in the queries ordered by rowid.
        out.upsert = "INSERT INTO " + table + " (entity_id, name" + names + ") VALUES(?1,?2" + values +
                     ") ON CONFLICT(entity_id) DO UPDATE SET name=excluded.name" + updates;
        // The star gives columns in table order, which read_column relies on; the create statement
        // above lays them out in the order of columns().
        out.select = "SELECT * FROM " + table + " WHERE entity_id=?1";
        return out;
    }();
    return s;
}

// Comes to 192 for 40 nodes: 2 leading columns, 40 times 4 per-node columns and 30 levels.
int column_count() { return kLeadColumns + int(columns().size()); }

// Here index is an SQLite parameter number, which counts from 1, whereas read_column takes a
// result column, which counts from 0.
odj_sql_result_t bind_column(sqlite3_stmt *s, int index, const column_t &c, const record_t &r) {
    switch (c.kind) {
    // SQLite integers are signed 64-bit, so the map is stored through a signed type and cast back
    // in read_column with its bits intact.
    case col_kind::link_map: return odj_sql_bind_value(s, index, static_cast<long long>(r.link_map[c.node]));
    case col_kind::sig: return odj_sql_bind_value(s, index, r.signal_type[c.node]);
    case col_kind::stereo: return odj_sql_bind_value(s, index, r.stereo[c.node]);
    case col_kind::mute: return odj_sql_bind_value(s, index, r.mute[c.node]);
    case col_kind::field: return odj_sql_bind_value(s, index, r.*c.field);
    }
    // Reached only for a kind outside the enum; the error code makes write_row stop before
    // stepping.
    return ODJ_SQL_MISUSE;
}

void read_column(sqlite3_stmt *s, int col, const column_t &c, record_t &r) {
    switch (c.kind) {
    // Needs the 64-bit read: a link to node 35 sets bit 35, which a 32-bit read would lose.
    case col_kind::link_map: r.link_map[c.node] = static_cast<uint64_t>(sqlite3_column_int64(s, col)); break;
    case col_kind::sig: r.signal_type[c.node] = sqlite3_column_int(s, col); break;
    case col_kind::stereo: r.stereo[c.node] = sqlite3_column_int(s, col); break;
    case col_kind::mute: r.mute[c.node] = sqlite3_column_int(s, col); break;
    case col_kind::field: r.*c.field = sqlite3_column_int(s, col); break;
    }
}

// ---- The connection -----------------------------------------------------------------------------

// The columns of a table (0: no such table), or -1 when it cannot tell.
int table_columns(sqlite3 *db, const std::string &table) {
    odj_sql_stmt_ptr stmt = odj_sql_prepare_bound(db, "SELECT count(*) FROM pragma_table_info(?1)", table.c_str());
    return stmt && sqlite3_step(stmt.get()) == SQLITE_ROW ? sqlite3_column_int(stmt.get(), 0) : -1;
}

// Names tried for a table kept aside.
constexpr int kAsideNames = 9999;

// The first "Preset_aside_<n>" no table holds, where a table of another layout is kept; "" when
// none is free or the file cannot tell.
std::string free_aside_name(sqlite3 *db) {
    // If the names ending in 1 and 2 are taken, 3 is returned. A failed lookup ends the search at
    // once, since an unknown count must not be taken for a free name.
    for (int n = 1; n <= kAsideNames; ++n) {
        std::string name = std::string(ODJ_SOUNDCARD_PRESET_TABLE) + "_aside_" + std::to_string(n);
        const int columns = table_columns(db, name);
        if (columns == 0) return name;
        if (columns < 0) break;
    }
    return "";
}

// Inserts or overwrites the row for entity_id. It opens no transaction itself, so callers that
// need several rows to stand or fall together wrap the calls in one.
bool write_row(sqlite3 *db, const char *entity_id, const char *name, const record_t &r) {
    const std::string &sql = statements().upsert;
    odj_sql_stmt_ptr stmt(odj_sql_prepare_checked(sql.c_str(), db));
    if (!stmt) return false;
    odj_sql_result_t rc = odj_sql_bind_all(stmt.get(), entity_id, name);
    const std::vector<column_t> &cols = columns();
    // Stops at the first failed bind and leaves its code in rc. List position i binds to parameter
    // i + 3.
    for (size_t i = 0; i < cols.size() && odj_sql_ok(rc); ++i)
        rc = bind_column(stmt.get(), kLeadColumns + int(i) + 1, cols[i], r);
    // A bind failure takes the place of the step result, so one check and one report below serve
    // both. SQLITE_DONE is the success code because an upsert returns no rows.
    const int step = odj_sql_ok(rc) ? sqlite3_step(stmt.get()) : odj_result_code(rc);
    if (step == SQLITE_DONE) return true;
    odj_sql_report_error(step, db, sql.c_str());
    return false;
}

// The factory preset as "Default" under a fresh id, and again as the working preset.
bool write_factory_rows(sqlite3 *db) {
    // Each call adds another default row, since its id is new, while the working preset has a
    // fixed id and is overwritten.
    const record_t factory = odj_soundcard_preset_factory();
    // Holds the 32 hex digits of a UUID without dashes and the terminator.
    char id[33] = {};
    odj_put_uuid_no_dash(id);
    return write_row(db, id, ODJ_SOUNDCARD_PRESET_FACTORY_NAME, factory) &&
           write_row(db, ODJ_SOUNDCARD_PRESET_TEMP_ENTITY_ID, ODJ_SOUNDCARD_PRESET_TEMP_NAME, factory);
}

// The table made anew with the factory rows, in one transaction, after `clear_sql` (when not
// empty) has taken away what stood under its name.
bool make_table(sqlite3 *db, const std::string &clear_sql) {
    // The chain stops at the first step that fails. Clearing has to come first, because the create
    // statement has no IF NOT EXISTS and fails while a table of that name stands.
    return odj_sql_in_transaction(db, [&] {
        return (clear_sql.empty() || odj_sql_ok(odj_sql_exec(clear_sql.c_str(), db))) &&
               odj_sql_ok(odj_sql_exec(statements().create.c_str(), db)) && write_factory_rows(db);
    });
}

// A table of another layout holds a user's presets (another build's): renamed in the same
// transaction that makes the new one, never dropped. The file is shared with the earlier
// generation's tables, so it is the table that is kept aside, not the file.
bool make_table_keeping_aside(sqlite3 *db, const std::string &path) {
    const std::string aside = free_aside_name(db);
    // Without a free name the old table stays where it is and no new one is made.
    if (aside.empty()) return false;
    std::printf("Mixer presets of another layout kept as %s: %s\nCreating new.\n", aside.c_str(), path.c_str());
    // SQL cannot bind a table name as a parameter, so the names are joined into the text; both
    // come from the table constant and a counter.
    return make_table(db, std::string("ALTER TABLE ") + ODJ_SOUNDCARD_PRESET_TABLE + " RENAME TO " + aside);
}

// One connection for one call, with the table in place: a file without it gets it, a table of
// another layout is kept aside and made anew. The rest of the file is never touched.
class preset_db {
public:
    // Opens the file, then compares the table's column count with the one this code expects: an
    // equal count is used as it is, 0 makes the table, and a different count keeps the old one
    // aside first.
    preset_db() {
        const std::string path = odj_path(odj_stores().soundcard_db);
        (void)odj_sql_open_checked(path.c_str(), &db_);  // only a file that is no database is set aside
        if (!db_) {
            std::puts(kOpenFailed);
            return;
        }
        const int found = table_columns(db_, ODJ_SOUNDCARD_PRESET_TABLE);
        // On a failed count the table is left alone, because making or renaming it could displace
        // presets that are really there.
        if (found == column_count() || found < 0) return;  // a count that cannot be read: the calls tell
        if (found == 0) std::printf("Mixer presets not found: %s\nCreating new.\n", path.c_str());
        if (!(found == 0 ? make_table(db_, "") : make_table_keeping_aside(db_, path)))
            std::printf("Mixer presets could not be made: %s\n", path.c_str());
        (void)odj_sql_db_flush(db_);
    }
    ~preset_db() {
        if (db_) (void)odj_sql_close(db_);  // a failure has printed its line
    }
    // A copy would close the same connection a second time.
    preset_db(const preset_db &) = delete;
    preset_db &operator=(const preset_db &) = delete;
    // Tells only that the connection is open. If the table could not be made this is still true,
    // and the caller's own statement then fails.
    explicit operator bool() const { return db_ != nullptr; }
    sqlite3 *get() const { return db_; }

private:
    sqlite3 *db_ = nullptr;
};

// ---- The mixer's side ---------------------------------------------------------------------------

// The mixer's node for the record's name, through the running numbering.
int mixer_name(int record_name) { return ::odj_soundcard_node_name_of_number(record_name); }
// Goes the other way from mixer_name. The gain and pan accessors take the record's numbers, so a
// mixer node's name passes through here first.
int record_name(int mixer_name) { return ::odj_soundcard_node_number(mixer_name); }

// Sets up one mixer node's chain from the record. A node for which the mixer has no chain is
// skipped.
void put_chain(mixer_t &mixer, int record_name_, const record_t &r) {
    odj_soundcard_dsp_dto_t *chain = ::odj_soundcard_dto_get_dsp_for_node_name(&mixer, mixer_name(record_name_));
    if (!chain) return;
    // A node without a stored gain passes at unity. Taking the getter's 0 for it would silence the
    // node.
    const float gain =
        odj_soundcard_dto_holds_gain_for_node_name(record_name_)
            ? odj_soundcard_preset_gain_for_steps(odj_soundcard_dto_get_gain_for_node_name(&r, record_name_))
            : 1.0f;
    // Scales the stored steps to -1 to 1, clamping first so that an out-of-range stored number
    // cannot go past either side. Half of the side value gives 0.5.
    const float pan = odj_soundcard_dto_holds_pan_for_node_name(record_name_)
                          ? float(std::clamp(odj_soundcard_dto_get_pan_for_node_name(&r, record_name_),
                                             -ODJ_SOUNDCARD_PRESET_PAN_SIDE, ODJ_SOUNDCARD_PRESET_PAN_SIDE)) /
                                float(ODJ_SOUNDCARD_PRESET_PAN_SIDE)
                          : 0.0f;
    chain->gain = chain->gain_n1 = gain;
    chain->pan = chain->pan_n1 = pan;
    // The record keeps no stages: this generation's deck EQ is an empty node.
    for (odj_soundcard_dsp_stage_dto_t &stage : chain->stages) stage.type = stage.id = 0;
    ::odj_soundcard_put_dsp_state_for_dto(chain);
}

// Undoes the scaling in put_chain, rounding to the nearest step. A NaN or infinite pan becomes the
// centre, since lround has no usable result for it.
int pan_steps_of(float pan) {
    if (!std::isfinite(pan)) return 0;
    return std::clamp(int(std::lround(pan * float(ODJ_SOUNDCARD_PRESET_PAN_SIDE))), -ODJ_SOUNDCARD_PRESET_PAN_SIDE,
                      ODJ_SOUNDCARD_PRESET_PAN_SIDE);
}

// ---- The registration ---------------------------------------------------------------------------

odj_error_type_t registered_fetch(const char *entity_id, mixer_t *mixer) {
    if (!entity_id || !mixer) return ODJ_ERROR_SOUNDCARD_DB_NO_RECORD;
    // The row is read into a local record first, so a failed fetch leaves the caller's mixer as it
    // was.
    record_t record{};
    char name[256] = {};
    const odj_error_type_t found = odj_soundcard_preset_fetch(entity_id, record, &name);
    if (found != ODJ_ERROR_OKAY) return found;
    odj_soundcard_preset_to_mixer(record, *mixer);
    // The conversion sets neither id nor name, so both are filled in here, cut to fit if they are
    // too long.
    std::snprintf(mixer->entity_id, sizeof mixer->entity_id, "%s", entity_id);
    std::snprintf(mixer->name, sizeof mixer->name, "%s", name);
    return ODJ_ERROR_OKAY;
}

// Reads the stored row, overlays what the mixer holds and writes the result. cv_0_invert, for
// instance, is not touched by the overlay and so survives a save. An id with no row yet starts
// from a zeroed record.
odj_error_type_t registered_store(const mixer_t *mixer) {
    if (!mixer) return ODJ_ERROR_SOUNDCARD_DB_ERROR;
    record_t record{};
    (void)odj_soundcard_preset_fetch(mixer->entity_id, record);  // what the mixer does not hold stays
    odj_soundcard_preset_from_mixer(*mixer, record);
    return odj_soundcard_preset_store(mixer->entity_id, mixer->name, record);
}

// A database that cannot be opened also answers false, the same as an unknown id.
bool registered_exists(const char *entity_id) {
    record_t record{};
    return entity_id && odj_soundcard_preset_fetch(entity_id, record) == ODJ_ERROR_OKAY;
}

// Lists ids by rowid, including that of the working preset, which is an ordinary row. The list is
// empty when the database cannot be opened.
std::vector<std::string> registered_entity_ids() {
    std::vector<std::string> ids;
    preset_db db;
    if (!db) return ids;
    const std::string sql = std::string("SELECT entity_id FROM ") + ODJ_SOUNDCARD_PRESET_TABLE + " ORDER BY rowid";
    odj_sql_stmt_ptr stmt(odj_sql_prepare_checked(sql.c_str(), db.get()));
    while (stmt && sqlite3_step(stmt.get()) == SQLITE_ROW) ids.push_back(odj_sql_column_text(stmt.get(), 0));
    return ids;
}

// Several presets may share a name; the rows come in rowid order and the last one wins. A null
// name is looked up as an empty one, and a null or zero-sized buffer makes this a plain existence
// check.
odj_error_type_t registered_find_by_name(const char *name, char *entity_id, size_t size) {
    preset_db db;
    if (!db) return ODJ_ERROR_SOUNDCARD_DB_ERROR;
    const std::string sql =
        std::string("SELECT entity_id FROM ") + ODJ_SOUNDCARD_PRESET_TABLE + " WHERE name=?1 ORDER BY rowid";
    odj_sql_stmt_ptr stmt = odj_sql_prepare_bound(db.get(), sql.c_str(), name ? name : "");
    const std::optional<std::string> last = odj_sql_rows::last_text(stmt.get());
    if (!last) return ODJ_ERROR_SOUNDCARD_DB_NO_RECORD;
    if (entity_id && size > 0) std::snprintf(entity_id, size, "%s", last->c_str());
    return ODJ_ERROR_OKAY;
}

odj_error_type_t registered_write_factory() {
    preset_db db;
    if (!db) return ODJ_ERROR_SOUNDCARD_DB_ERROR;
    // One transaction covers both rows, the default and the working preset.
    const bool written = odj_sql_in_transaction(db.get(), [&] { return write_factory_rows(db.get()); });
    (void)odj_sql_db_flush(db.get());
    return written ? ODJ_ERROR_OKAY : ODJ_ERROR_SOUNDCARD_DB_ERROR;
}

void registered_put_factory(mixer_t *mixer) {
    if (mixer) odj_soundcard_preset_to_mixer(odj_soundcard_preset_factory(), *mixer);
}

// Converts the live gain back to fader steps, so the answer is the nearest step. A node with no
// stored gain or no chain gives 0.
int registered_gain_steps(const odj_soundcard_node_t *node) {
    const int name = record_name(node->name);
    if (!odj_soundcard_dto_holds_gain_for_node_name(name) || !node->dsp_dto) return 0;
    return odj_soundcard_preset_steps_for_gain(node->dsp_dto->gain.load());
}

// Changes the live chain only; the preset row stays as it is until a store.
void registered_set_gain_steps(odj_soundcard_node_t *node, int steps) {
    if (!node || !node->dsp_dto || !odj_soundcard_dto_holds_gain_for_node_name(record_name(node->name))) return;
    node->dsp_dto->gain = odj_soundcard_preset_gain_for_steps(steps);
}

int registered_pan_steps(const odj_soundcard_node_t *node) {
    if (!odj_soundcard_dto_holds_pan_for_node_name(record_name(node->name)) || !node->dsp_dto) return 0;
    return pan_steps_of(node->dsp_dto->pan.load());
}

// Steps beyond either side are clamped, so twice the side value still gives a pan of 1.
void registered_set_pan_steps(odj_soundcard_node_t *node, int steps) {
    if (!node || !node->dsp_dto || !odj_soundcard_dto_holds_pan_for_node_name(record_name(node->name))) return;
    node->dsp_dto->pan = float(std::clamp(steps, -ODJ_SOUNDCARD_PRESET_PAN_SIDE, ODJ_SOUNDCARD_PRESET_PAN_SIDE)) /
                         float(ODJ_SOUNDCARD_PRESET_PAN_SIDE);
}

// Has static storage, as registration passes on its address rather than a local object.
constexpr odj_soundcard_presets_t kPresets{
    .reset = odj_soundcard_preset_reset,
    .write_factory = registered_write_factory,
    .exists = registered_exists,
    .fetch = registered_fetch,
    .store = registered_store,
    .entity_ids = registered_entity_ids,
    .find_by_name = registered_find_by_name,
    .put_factory = registered_put_factory,
    .gain_steps = registered_gain_steps,
    .set_gain_steps = registered_set_gain_steps,
    .pan_steps = registered_pan_steps,
    .set_pan_steps = registered_set_pan_steps,
};

}  // namespace

// ---- The fader law ------------------------------------------------------------------------------

float odj_soundcard_preset_gain_for_steps(int steps) {
    // Out-of-range steps are clamped to the ends of the fader. The top gives a gain of 3.162,
    // about +10 dB, and half travel gives 0.5^5 times 3.162, about 0.099.
    const int v = std::clamp(steps, 0, ODJ_SOUNDCARD_PRESET_GAIN_TOP);
    return odj_calc_fader_gain(float(v) / float(ODJ_SOUNDCARD_PRESET_GAIN_TOP));
}

int odj_soundcard_preset_steps_for_gain(float gain) {
    // Zero, negative, NaN and infinite gains all map to the bottom, before pow could be given a
    // value it has no real root for.
    if (!std::isfinite(gain) || gain <= 0.0f) return 0;
    const double top = odj_calc_fader_gain(1.0f);
    // The gain law is travel to the fifth power times its top value, so dividing by the top and
    // taking the fifth root inverts it. Unity gain gives (1 / 3.162)^0.2, about 0.794 of the
    // travel.
    const double travel = std::pow(double(gain) / top, 0.2);
    return std::clamp(int(std::lround(travel * ODJ_SOUNDCARD_PRESET_GAIN_TOP)), 0, ODJ_SOUNDCARD_PRESET_GAIN_TOP);
}

// ---- The factory preset -------------------------------------------------------------------------

odj_soundcard_dto_t odj_soundcard_preset_factory() {
    // Starts zeroed, so whatever is not set below stays mono, unmuted, centred and unlinked. The
    // general loop has to run before the port and bus settings, which refine its result.
    record_t r{};
    // Bit n of a node's map is a link to node n, so a link to the main bus, number 10, sets 1024.
    // The 64-bit one is needed because a link to the second deck's prefade shifts by 35, too far
    // for an int.
    auto link = [&](int from, int to) { r.link_map[from] |= uint64_t{1} << to; };
    // As the mixer reports every node: a signal kind stored only for the ports, clocks and CV
    // nodes, and a deck channel's nodes always stereo.
    for (int name = ODJ_SOUNDCARD_NODE_NAME_NONE; name < kNames; ++name) {
        // Both ranges rely on the enum keeping ports together, and clocks next to CV nodes. Their
        // kind stays 0 here, and four of the ports get one below.
        const bool kind_stored =
            (name >= ODJ_SOUNDCARD_NODE_NAME_ANALOG_OUT_0 && name <= ODJ_SOUNDCARD_NODE_NAME_ANALOG_IN_3) ||
            (name >= ODJ_SOUNDCARD_NODE_NAME_CLOCK_0 && name <= ODJ_SOUNDCARD_NODE_NAME_CV_3);
        if (!kind_stored) r.signal_type[name] = ODJ_SOUNDCARD_SIGNAL_INTERNAL_CANONICAL;
        // A single lower bound is enough because the deck nodes are the last names in the enum.
        if (name >= ODJ_SOUNDCARD_NODE_NAME_DECK_1_INPUT) r.stereo[name] = 1;
    }
    for (int port : {ODJ_SOUNDCARD_NODE_NAME_ANALOG_IN_0, ODJ_SOUNDCARD_NODE_NAME_ANALOG_IN_1}) {
        r.stereo[port] = 1;
        r.signal_type[port] = ODJ_SOUNDCARD_SIGNAL_MINUS_10_DBV;
    }
    // What an output takes from an audio source in this generation.
    for (int port : {ODJ_SOUNDCARD_NODE_NAME_ANALOG_OUT_0, ODJ_SOUNDCARD_NODE_NAME_ANALOG_OUT_1}) {
        r.stereo[port] = 1;
        r.signal_type[port] = ODJ_SOUNDCARD_SIGNAL_CON_0_DBV;
    }
    for (int bus :
         {ODJ_SOUNDCARD_NODE_NAME_MAIN_BUS, ODJ_SOUNDCARD_NODE_NAME_CUE_BUS, ODJ_SOUNDCARD_NODE_NAME_RECORD_BUS})
        r.stereo[bus] = 1;
    // Audio runs from each of the two decks through edge, prefade and bus into the main bus, where
    // analog input 0 joins. The main bus feeds two outputs and the record bus.
    link(ODJ_SOUNDCARD_NODE_NAME_ANALOG_IN_0, ODJ_SOUNDCARD_NODE_NAME_MAIN_BUS);
    link(ODJ_SOUNDCARD_NODE_NAME_DECK_1_EDGE, ODJ_SOUNDCARD_NODE_NAME_DECK_1_PREFADE);
    link(ODJ_SOUNDCARD_NODE_NAME_DECK_1_PREFADE, ODJ_SOUNDCARD_NODE_NAME_DECK_1_BUS);
    link(ODJ_SOUNDCARD_NODE_NAME_DECK_1_BUS, ODJ_SOUNDCARD_NODE_NAME_MAIN_BUS);
    link(ODJ_SOUNDCARD_NODE_NAME_DECK_2_EDGE, ODJ_SOUNDCARD_NODE_NAME_DECK_2_PREFADE);
    link(ODJ_SOUNDCARD_NODE_NAME_DECK_2_PREFADE, ODJ_SOUNDCARD_NODE_NAME_DECK_2_BUS);
    link(ODJ_SOUNDCARD_NODE_NAME_DECK_2_BUS, ODJ_SOUNDCARD_NODE_NAME_MAIN_BUS);
    link(ODJ_SOUNDCARD_NODE_NAME_MAIN_BUS, ODJ_SOUNDCARD_NODE_NAME_ANALOG_OUT_0);
    link(ODJ_SOUNDCARD_NODE_NAME_MAIN_BUS, ODJ_SOUNDCARD_NODE_NAME_ANALOG_OUT_1);
    link(ODJ_SOUNDCARD_NODE_NAME_MAIN_BUS, ODJ_SOUNDCARD_NODE_NAME_RECORD_BUS);
    // A bus linked later passes at unity, as the inputs do.
    for (int name = 0; name < kNames; ++name)
        odj_soundcard_dto_set_gain_for_node_name(&r, name, ODJ_SOUNDCARD_PRESET_UNITY_GAIN);
    return r;
}

// ---- Between the two records --------------------------------------------------------------------

void odj_soundcard_preset_to_mixer(const odj_soundcard_dto_t &r, ::odj_soundcard_dto_t &mixer) {
    // Begins at NONE, so the unknown slot never reaches the mixer; odj_soundcard_preset_from_mixer
    // leaves that slot of the record alone as well.
    for (int name = ODJ_SOUNDCARD_NODE_NAME_NONE; name < kNames; ++name) {
        // The two records number nodes differently, so the node's name is translated here and the
        // bits of its link map are translated separately.
        const int m = mixer_name(name);
        ::odj_soundcard_dto_set_linkmap_for_node_name(&mixer, m,
                                                      ::odj_soundcard_link_map_from_numbers(r.link_map[name]));
        ::odj_soundcard_dto_set_sigtype_for_node_name(&mixer, m, r.signal_type[name]);
        ::odj_soundcard_dto_set_stereo_for_node_name(&mixer, m, r.stereo[name] ? 1 : 0);
        ::odj_soundcard_dto_set_mute_for_node_name(&mixer, m, r.mute[name] ? 1 : 0);
        put_chain(mixer, name, r);
    }
    // The record keeps no clock settings: the clocks start as the transport does.
    for (int clock = ODJ_SOUNDCARD_NODE_NAME_XPORT_0; clock <= ODJ_SOUNDCARD_NODE_NAME_XPORT_3; ++clock) {
        ::odj_soundcard_dto_set_val_for_node_name(&mixer, clock, ODJ_XPORT_DECK_START_BPM);
        ::odj_soundcard_dto_set_source_for_node_name(&mixer, clock, 0);
        ::odj_soundcard_dto_set_sync_for_node_name(&mixer, clock, 0);
    }
}

// Overwrites only what the mixer can supply. The invert values keep what r held, as do gain and
// pan for a node without a chain, so r should already hold the stored preset when those matter.
void odj_soundcard_preset_from_mixer(const ::odj_soundcard_dto_t &mixer, odj_soundcard_dto_t &r) {
    auto &m = const_cast<::odj_soundcard_dto_t &>(mixer);  // the getters only look
    for (int name = ODJ_SOUNDCARD_NODE_NAME_NONE; name < kNames; ++name) {
        const int n = mixer_name(name);
        r.link_map[name] = ::odj_soundcard_link_map_to_numbers(::odj_soundcard_dto_get_linkmap_for_node_name(&m, n));
        r.signal_type[name] = ::odj_soundcard_dto_get_sigtype_for_node_name(&m, n);
        r.stereo[name] = ::odj_soundcard_dto_get_stereo_for_node_name(&m, n);
        r.mute[name] = ::odj_soundcard_dto_get_mute_for_node_name(&m, n);
        const odj_soundcard_dsp_dto_t *chain = ::odj_soundcard_dto_get_dsp_for_node_name(&m, n);
        if (!chain) continue;
        // The setters ignore nodes without such a member, so no check is needed. Gain is rounded
        // to a fader step, so a stored preset may differ slightly from the live value.
        odj_soundcard_dto_set_gain_for_node_name(&r, name, odj_soundcard_preset_steps_for_gain(chain->gain.load()));
        odj_soundcard_dto_set_pan_for_node_name(&r, name, pan_steps_of(chain->pan.load()));
    }
}

// ---- The stored presets -------------------------------------------------------------------------

odj_error_type_t odj_soundcard_preset_fetch(const char *entity_id, odj_soundcard_dto_t &record, char (*name)[256]) {
    // Fills record only once a row is found, which lets registered_store ignore a failed fetch and
    // carry on with its zeroed record.
    if (!entity_id) return ODJ_ERROR_SOUNDCARD_DB_NO_RECORD;
    preset_db db;
    if (!db) return ODJ_ERROR_SOUNDCARD_DB_ERROR;
    odj_sql_stmt_ptr stmt = odj_sql_prepare_bound(db.get(), statements().select.c_str(), entity_id);
    // A statement that could not be prepared is reported as a missing record too.
    if (!stmt || sqlite3_step(stmt.get()) != SQLITE_ROW) return ODJ_ERROR_SOUNDCARD_DB_NO_RECORD;
    if (name) std::snprintf(*name, sizeof *name, "%s", odj_sql_column_text(stmt.get(), 1).c_str());
    const std::vector<column_t> &cols = columns();
    // List position 0 is read from result column 2, after the id and the name.
    for (size_t i = 0; i < cols.size(); ++i) read_column(stmt.get(), kLeadColumns + int(i), cols[i], record);
    return ODJ_ERROR_OKAY;
}

odj_error_type_t odj_soundcard_preset_store(const char *entity_id, const char *name,
                                            const odj_soundcard_dto_t &record) {
    if (!entity_id) return ODJ_ERROR_SOUNDCARD_DB_ERROR;
    preset_db db;
    if (!db) return ODJ_ERROR_SOUNDCARD_DB_ERROR;
    const bool stored =
        odj_sql_in_transaction(db.get(), [&] { return write_row(db.get(), entity_id, name ? name : "", record); });
    (void)odj_sql_db_flush(db.get());  // the commit tells whether the row is stored
    return stored ? ODJ_ERROR_OKAY : ODJ_ERROR_SOUNDCARD_DB_ERROR;
}

// Throws away every preset in the current table and starts again with the factory rows; the
// default preset gets a new id each time. Tables kept aside under other names are not touched.
odj_error_type_t odj_soundcard_preset_reset() {
    preset_db db;  // makes the table when it is missing: making it again is the same
    if (!db) return ODJ_ERROR_SOUNDCARD_DB_ERROR;
    const bool made = make_table(db.get(), std::string("DROP TABLE IF EXISTS ") + ODJ_SOUNDCARD_PRESET_TABLE);
    (void)odj_sql_db_flush(db.get());
    return made ? ODJ_ERROR_OKAY : ODJ_ERROR_SOUNDCARD_DB_ERROR;
}

void odj_soundcard_presets_register() { odj_soundcard_set_presets(&kPresets); }

}  // namespace odj_gen1

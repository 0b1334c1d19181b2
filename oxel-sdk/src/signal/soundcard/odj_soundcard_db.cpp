#include "oxeldj/signal/soundcard/odj_soundcard_db.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "oxeldj/platform/odj_platform.h"
#include "oxeldj/signal/deck/odj_xport_deck.h"
#include "oxeldj/signal/math/odj_signal_math.h"
#include "oxeldj/signal/soundcard/odj_soundcard_dsp.h"
#include "oxeldj/signal/soundcard/odj_soundcard_numbering.h"
#include "oxeldj/signal/soundcard/odj_soundcard_presets.h"
#include "oxeldj/system/odj_db_install.h"
#include "oxeldj/system/odj_generation_profile.h"
#include "oxeldj/system/odj_sql.h"
#include "oxeldj/system/odj_sql_rows.h"
#include "oxeldj/system/odj_stores.h"

namespace {

using dto_t = odj_soundcard_dto_t;

constexpr const char *kOpenFailed = "failed to open soundcard db";
constexpr const char *kStoreOpenFailed = "failed to open oxel db";
constexpr const char *kLinkageTable = "Linkage";
constexpr const char *kDspTable = "DSP";
// The fastest tempo a stored clock holds: far above any tempo played, and at 96 pulses per quarter
// note still a pulse of some 28 samples.
constexpr double kClockTopBpm = 999.0;

// ---- The column tables ------------------------------------------------------------------------------

enum class col_kind { key, text, link_map, stereo, integer, real, dsp_gain, dsp_real, dsp_int };

struct col_decl_t {
    col_kind kind;
    const char *decl;
};

constexpr col_decl_t kDecls[] = {
    {col_kind::key, "TEXT NOT NULL UNIQUE"},        {col_kind::text, "TEXT NOT NULL"},
    {col_kind::link_map, "INT NOT NULL DEFAULT 0"}, {col_kind::stereo, "INT NOT NULL DEFAULT 1"},
    {col_kind::integer, "INT NOT NULL DEFAULT 0"},  {col_kind::real, "REAL NOT NULL DEFAULT 0"},
    {col_kind::dsp_gain, "REAL DEFAULT 1.0"},       {col_kind::dsp_real, "REAL DEFAULT 0.0"},
    {col_kind::dsp_int, "INT DEFAULT 0"},
};
static_assert([] {
    for (size_t i = 0; i < std::size(kDecls); ++i)
        if (kDecls[i].kind != static_cast<col_kind>(i)) return false;
    return true;
}());

const char *decl_of(col_kind kind) { return kDecls[static_cast<size_t>(kind)].decl; }

// A `Linkage` column is the record's field of the same name.
using linkage_field = std::variant<char (dto_t::*)[64], char (dto_t::*)[256], char (dto_t::*)[37], int dto_t::*,
                                   odj_soundcard_link_map_t dto_t::*, double dto_t::*>;

struct linkage_column {
    const char *name;
    col_kind kind;
    linkage_field field;
};

#define ODJ_COL(kind, field) \
    linkage_column { #field, col_kind::kind, &dto_t::field }
#define ODJ_ANA_OUT(k) ODJ_COL(integer, ana_out_##k##_sig), ODJ_COL(stereo, ana_out_##k##_stereo)
#define ODJ_ANA_IN(k)                                                                                                  \
    ODJ_COL(link_map, ana_in_##k##_link_map), ODJ_COL(text, ana_in_##k##_dsp_eid), ODJ_COL(integer, ana_in_##k##_sig), \
        ODJ_COL(stereo, ana_in_##k##_stereo), ODJ_COL(integer, ana_in_##k##_mute)
#define ODJ_BUS(b) \
    ODJ_COL(link_map, b##_link_map), ODJ_COL(text, b##_dsp_eid), ODJ_COL(stereo, b##_stereo), ODJ_COL(integer, b##_mute)
#define ODJ_DECK(d)                                                                                                \
    ODJ_COL(link_map, d##_input_link_map), ODJ_COL(text, d##_input_dsp_eid), ODJ_COL(link_map, d##_edge_link_map), \
        ODJ_COL(link_map, d##_prefade_link_map), ODJ_COL(text, d##_prefade_dsp_eid),                               \
        ODJ_COL(link_map, d##_postfade_link_map), ODJ_COL(text, d##_postfade_dsp_eid),                             \
        ODJ_COL(link_map, d##_cue_link_map), ODJ_COL(text, d##_cue_dsp_eid)
#define ODJ_CLOCK(k)                                                                                                  \
    ODJ_COL(integer, clock_##k##_sig), ODJ_COL(link_map, clock_##k##_link_map), ODJ_COL(integer, clock_##k##_source), \
        ODJ_COL(real, clock_##k##_val), ODJ_COL(integer, clock_##k##_sync)
#define ODJ_CV(k)                                                                                          \
    ODJ_COL(integer, cv_##k##_sig), ODJ_COL(link_map, cv_##k##_link_map), ODJ_COL(text, cv_##k##_dsp_eid), \
        ODJ_COL(integer, cv_##k##_source), ODJ_COL(integer, cv_##k##_mute)

// In table order: the analog outputs, the analog inputs, the main, cue, annotation and recording
// busses, the three deck channels, the aux busses, the clocks, the CV nodes, the crossfader sides,
// the USB outputs and inputs.
constexpr linkage_column kLinkage[] = {
    ODJ_COL(key, entity_id),
    ODJ_COL(text, name),
    ODJ_ANA_OUT(0),
    ODJ_ANA_OUT(1),
    ODJ_ANA_OUT(2),
    ODJ_ANA_OUT(3),
    ODJ_ANA_IN(0),
    ODJ_ANA_IN(1),
    ODJ_ANA_IN(2),
    ODJ_ANA_IN(3),
    ODJ_BUS(main_bus),
    ODJ_BUS(cue_bus),
    ODJ_BUS(annot_bus),
    ODJ_COL(text, record_bus_dsp_eid),
    ODJ_COL(stereo, record_bus_stereo),
    ODJ_DECK(deck_1),
    ODJ_DECK(deck_2),
    ODJ_DECK(deck_ext),
    ODJ_BUS(aux_bus_0),
    ODJ_BUS(aux_bus_1),
    ODJ_BUS(aux_bus_2),
    ODJ_BUS(aux_bus_3),
    ODJ_CLOCK(0),
    ODJ_CLOCK(1),
    ODJ_CLOCK(2),
    ODJ_CLOCK(3),
    ODJ_CV(0),
    ODJ_CV(1),
    ODJ_CV(2),
    ODJ_CV(3),
    ODJ_COL(link_map, xfade_a_link_map),
    ODJ_COL(text, xfade_a_dsp_eid),
    ODJ_COL(link_map, xfade_b_link_map),
    ODJ_COL(text, xfade_b_dsp_eid),
    ODJ_COL(stereo, usb_out_0_stereo),
    ODJ_COL(stereo, usb_out_1_stereo),
    ODJ_BUS(usb_in_0),
    ODJ_BUS(usb_in_1),
};

#undef ODJ_COL
#undef ODJ_ANA_OUT
#undef ODJ_ANA_IN
#undef ODJ_BUS
#undef ODJ_DECK
#undef ODJ_CLOCK
#undef ODJ_CV

constexpr bool ends_with(std::string_view s, std::string_view suffix) {
    return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

// The field's type fits the kind, and the column's name says its kind.
constexpr bool linkage_column_is_sound(const linkage_column &c) {
    const std::string_view n = c.name;
    const auto &f = c.field;
    bool fits = false;
    switch (c.kind) {
    case col_kind::key: fits = std::holds_alternative<char(dto_t::*)[64]>(f); break;
    case col_kind::text:
        fits = std::holds_alternative<char(dto_t::*)[256]>(f) ? n == "name"
                                                              : std::holds_alternative<char(dto_t::*)[37]>(f);
        break;
    case col_kind::link_map: fits = std::holds_alternative<odj_soundcard_link_map_t dto_t::*>(f); break;
    case col_kind::stereo:
    case col_kind::integer: fits = std::holds_alternative<int dto_t::*>(f); break;
    case col_kind::real: fits = std::holds_alternative<double dto_t::*>(f); break;
    default: break;
    }
    return fits && ends_with(n, "_link_map") == (c.kind == col_kind::link_map) &&
           ends_with(n, "_stereo") == (c.kind == col_kind::stereo) &&
           ends_with(n, "_dsp_eid") == (c.kind == col_kind::text && n != "name") &&
           ends_with(n, "_val") == (c.kind == col_kind::real);
}

static_assert(std::size(kLinkage) == 141);
static_assert(std::string_view(kLinkage[2].name) == "ana_out_0_sig");
static_assert(std::string_view(kLinkage[140].name) == "usb_in_1_mute");

// A generation without the USB columns keeps the table up to the crossfader sides.
constexpr size_t kLinkageWithoutUsb = 131;
static_assert(std::string_view(kLinkage[kLinkageWithoutUsb - 1].name) == "xfade_b_dsp_eid");
static_assert([] {
    for (size_t i = 0; i < std::size(kLinkage); ++i)
        if (std::string_view(kLinkage[i].name).starts_with("usb_") != (i >= kLinkageWithoutUsb)) return false;
    return true;
}());

// The generation's `Linkage` columns, in table order.
std::span<const linkage_column> linkage_columns(bool usb_columns) {
    return std::span(kLinkage).first(usb_columns ? std::size(kLinkage) : kLinkageWithoutUsb);
}
bool generation_has_usb_columns() { return odj_generation_profile().mixer.usb_preset_columns; }
static_assert([] {
    int chains = 0;
    for (size_t i = 0; i < std::size(kLinkage); ++i) {
        if (!linkage_column_is_sound(kLinkage[i])) return false;
        chains += ends_with(kLinkage[i].name, "_dsp_eid");
        for (size_t j = 0; j < i; ++j)
            if (std::string_view(kLinkage[i].name) == kLinkage[j].name) return false;
    }
    return chains == ODJ_SOUNDCARD_DSP_CHAIN_COUNT;
}());

// A `DSP` column: the chain's id, gain or pan, or one stage's type, id or knob.
enum class dsp_part { entity_id, gain, pan, stage_type, stage_id, knob };

struct dsp_column {
    std::array<char, 16> name;
    col_kind kind;
    dsp_part part;
    int stage;
    int knob;
};

constexpr int kDspColumnCount = 3 + ODJ_SOUNDCARD_DSP_STAGE_COUNT * (2 + ODJ_SOUNDCARD_DSP_KNOB_COUNT);
static_assert(kDspColumnCount == 83);

// "<head><stage><middle><knob>" with single-digit numbers, -1 leaving a number out.
constexpr std::array<char, 16> column_name(std::string_view head, int stage = -1, std::string_view middle = {},
                                           int knob = -1) {
    std::array<char, 16> out{};
    size_t n = 0;
    for (char c : head) out[n++] = c;
    if (stage >= 0) out[n++] = static_cast<char>('0' + stage);
    for (char c : middle) out[n++] = c;
    if (knob >= 0) out[n++] = static_cast<char>('0' + knob);
    return out;
}

constexpr std::array<dsp_column, kDspColumnCount> make_dsp_columns() {
    std::array<dsp_column, kDspColumnCount> cols{};
    size_t n = 0;
    cols[n++] = {column_name("entity_id"), col_kind::key, dsp_part::entity_id, 0, 0};
    cols[n++] = {column_name("gain"), col_kind::dsp_gain, dsp_part::gain, 0, 0};
    cols[n++] = {column_name("pan"), col_kind::dsp_real, dsp_part::pan, 0, 0};
    for (int s = 0; s < ODJ_SOUNDCARD_DSP_STAGE_COUNT; ++s) {
        cols[n++] = {column_name("stg_", s, "_type"), col_kind::dsp_int, dsp_part::stage_type, s, 0};
        cols[n++] = {column_name("stg_", s, "_id"), col_kind::dsp_int, dsp_part::stage_id, s, 0};
        for (int k = 0; k < ODJ_SOUNDCARD_DSP_KNOB_COUNT; ++k)
            cols[n++] = {column_name("stg_", s, "_knob_", k), col_kind::dsp_real, dsp_part::knob, s, k};
    }
    return cols;
}

constexpr auto kDsp = make_dsp_columns();
static_assert(std::string_view(kDsp[3].name.data()) == "stg_0_type");
static_assert(std::string_view(kDsp[5].name.data()) == "stg_0_knob_0");
static_assert(std::string_view(kDsp[82].name.data()) == "stg_7_knob_7");

std::string_view name_of(const linkage_column &c) { return c.name; }
std::string_view name_of(const dsp_column &c) { return c.name.data(); }

// ---- SQL text, made once from the tables (identifiers only; every value is a parameter) -------------

template <typename Columns>
std::string create_sql(const char *table, const Columns &cols) {
    std::string sql = std::string("CREATE TABLE '") + table + "' (";
    for (const auto &c : cols) sql.append(" '").append(name_of(c)).append("' ").append(decl_of(c.kind)).append(",");
    return sql + " PRIMARY KEY('entity_id'))";
}

// An insert of every column that, for an entity id already stored, assigns every column again.
template <typename Columns>
std::string upsert_sql(const char *table, const Columns &cols) {
    std::string names, values, updates;
    int i = 0;
    for (const auto &c : cols) {
        const std::string param = std::string("?").append(std::to_string(++i));
        const char *sep = i > 1 ? "," : "";
        names.append(sep).append(name_of(c));
        values.append(sep).append(param);
        updates.append(sep).append(name_of(c)).append("=").append(param);
    }
    // Appended, not added up: GCC 12's optimizer warns falsely of overlapping copies in operator+.
    std::string sql = "INSERT INTO ";
    sql.append(table).append("(").append(names).append(") VALUES(").append(values);
    sql.append(") ON CONFLICT(entity_id) DO UPDATE SET ").append(updates);
    return sql;
}

template <typename Columns>
std::string select_sql(const char *table, const Columns &cols) {
    std::string names;
    for (const auto &c : cols) names.append(names.empty() ? "" : ",").append(name_of(c));
    return "SELECT " + names + " FROM " + table + " WHERE entity_id=?1";
}

// Drops every chain no preset names. A load gives the working preset chains of its own, and so
// does storing the working mixer over a preset; the rows they named before would otherwise stay
// for good. A chain another preset still names is kept (earlier versions stored the working preset
// over the chains of the preset it came from), and a NULL id column names nothing.
std::string drop_unnamed_chains_sql(std::span<const linkage_column> linkage) {
    std::string named;
    for (const linkage_column &c : linkage) {
        if (!ends_with(c.name, "_dsp_eid")) continue;
        named.append(named.empty() ? "" : " UNION ALL ").append("SELECT ").append(c.name).append(" AS eid FROM ");
        named.append(kLinkageTable);
    }
    return std::string("DELETE FROM ") + kDspTable + " WHERE entity_id NOT IN (SELECT eid FROM (" + named +
           ") WHERE eid IS NOT NULL)";
}

// One generation's statements, over its `Linkage` columns.
struct statements_t {
    explicit statements_t(bool usb_columns) : linkage(linkage_columns(usb_columns)) {}
    std::span<const linkage_column> linkage;
    std::string create_linkage = create_sql(kLinkageTable, linkage);
    std::string create_dsp = create_sql(kDspTable, kDsp);
    std::string upsert_linkage = upsert_sql(kLinkageTable, linkage);
    std::string upsert_dsp = upsert_sql(kDspTable, kDsp);
    std::string select_linkage = select_sql(kLinkageTable, linkage);
    std::string select_dsp = select_sql(kDspTable, kDsp);
    std::string drop_unnamed_chains = drop_unnamed_chains_sql(linkage);
};

// The generation's statements: both are made once, as a test may run either generation.
const statements_t &statements() {
    static const statements_t with_usb(true), without_usb(false);
    return generation_has_usb_columns() ? with_usb : without_usb;
}

// ---- Values -----------------------------------------------------------------------------------------

// Real values are kept to six decimals, as the presets have always been written (a clock value of
// 123.456 in single precision is stored as 123.456001).
double six_decimals(double v) {
    if (!std::isfinite(v)) return 0.0;
    char text[400];
    const auto written = std::to_chars(text, text + sizeof text, v, std::chars_format::fixed, 6);
    double out = 0.0;
    if (written.ec != std::errc() || std::from_chars(text, written.ptr, out).ec != std::errc()) return v;
    return out;
}

template <size_t N>
odj_sql_result_t bind_field(sqlite3_stmt *s, int index, const char (&text)[N]) {
    return odj_sql_bind_value(s, index, std::string_view(text, strnlen(text, N)));
}
odj_sql_result_t bind_field(sqlite3_stmt *s, int index, int v) { return odj_sql_bind_value(s, index, v); }
// A bitmap is stored with a bit per node number of the generation's numbering. SQLite's integers
// are signed 64-bit: the bits are kept as they are.
odj_sql_result_t bind_field(sqlite3_stmt *s, int index, const odj_soundcard_link_map_t &v) {
    return odj_sql_bind_value(s, index, static_cast<long long>(odj_soundcard_link_map_to_numbers(v.load())));
}
odj_sql_result_t bind_field(sqlite3_stmt *s, int index, double v) {
    return odj_sql_bind_value(s, index, six_decimals(v));
}

// Text is copied only when the column holds some.
template <size_t N>
void read_field(sqlite3_stmt *s, int col, char (&text)[N]) {
    if (const unsigned char *t = sqlite3_column_text(s, col)) {
        std::strncpy(text, reinterpret_cast<const char *>(t), N - 1);
        text[N - 1] = '\0';
    }
}
void read_field(sqlite3_stmt *s, int col, int &v) { v = sqlite3_column_int(s, col); }
void read_field(sqlite3_stmt *s, int col, odj_soundcard_link_map_t &v) {
    v = odj_soundcard_link_map_from_numbers(static_cast<odj_soundcard_link_bitmap_t>(sqlite3_column_int64(s, col)));
}
// The only real columns are the clock nodes' tempos (checked by name above), which reach the
// transport deck. Checked as a chain's values are: not a finite number reads as the tempo the
// transport starts at and the factory presets store; anything else is held to 0 (what a clock
// without a tempo stores) ... kClockTopBpm.
void read_field(sqlite3_stmt *s, int col, double &v) {
    v = odj_signal_finite_within(sqlite3_column_double(s, col), 0.0, kClockTopBpm, ODJ_XPORT_DECK_START_BPM);
}

odj_soundcard_dsp_knob_ref_t knob_of(const odj_soundcard_dsp_dto_t &dsp, const dsp_column &c) {
    // Reads only; the knob accessor serves readers and writers alike.
    return odj_soundcard_dsp_knob(const_cast<odj_soundcard_dsp_stage_dto_t *>(&dsp.stages[c.stage]), c.knob);
}

odj_sql_result_t bind_dsp(sqlite3_stmt *s, int index, const dsp_column &c, const odj_soundcard_dsp_dto_t &dsp,
                          const char *eid) {
    const odj_soundcard_dsp_stage_dto_t &stage = dsp.stages[c.stage];
    switch (c.part) {
    case dsp_part::entity_id: return odj_sql_bind_value(s, index, eid);
    case dsp_part::gain: return bind_field(s, index, double(dsp.gain));
    case dsp_part::pan: return bind_field(s, index, double(dsp.pan));
    case dsp_part::stage_type: return bind_field(s, index, stage.type);
    case dsp_part::stage_id: return bind_field(s, index, stage.id);
    case dsp_part::knob: return bind_field(s, index, double(*knob_of(dsp, c).value));
    }
    return ODJ_SQL_MISUSE;
}

// A chain's gain, pan and knobs are read into their last-block (_n1) values too, so nothing ramps
// from what the record held before (a generation whose chains keep no last-block gain and pan
// reads only the knobs' twice). The values are checked as the chain's operations keep them: one
// infinite gain in the working preset would otherwise silence every start. A stage's id is read
// before its knobs (the column order), so each knob is checked by its stage's kind.
void read_dsp(sqlite3_stmt *s, int col, const dsp_column &c, odj_soundcard_dsp_dto_t &dsp) {
    odj_soundcard_dsp_stage_dto_t &stage = dsp.stages[c.stage];
    const auto real = static_cast<float>(sqlite3_column_double(s, col));
    const bool previous = odj_generation_profile().mixer.chain_previous_values;
    switch (c.part) {
    case dsp_part::entity_id: read_field(s, col, dsp.entity_id); break;
    case dsp_part::gain:
        dsp.gain = odj_soundcard_dsp_stored_gain(real);
        if (previous) dsp.gain_n1 = dsp.gain.load();
        break;
    case dsp_part::pan:
        dsp.pan = odj_soundcard_dsp_stored_pan(real);
        if (previous) dsp.pan_n1 = dsp.pan.load();
        break;
    case dsp_part::stage_type: read_field(s, col, stage.type); break;
    case dsp_part::stage_id: read_field(s, col, stage.id); break;
    case dsp_part::knob: {
        const odj_soundcard_dsp_knob_ref_t k = odj_soundcard_dsp_knob(&stage, c.knob);
        *k.value = *k.n1 = odj_soundcard_dsp_stored_knob(stage.id, c.knob, real);
        break;
    }
    }
}

// ---- Connections ------------------------------------------------------------------------------------

// The columns of a table (0: no such table), or -1 when it cannot tell.
int columns_of(sqlite3 *db, const char *table) {
    odj_sql_stmt_ptr stmt(odj_sql_prep_row_stepper("SELECT count(*) FROM pragma_table_info(?1)", db));
    if (!stmt || !odj_sql_ok(odj_sql_bind_all(stmt.get(), table))) return -1;
    return sqlite3_step(stmt.get()) == SQLITE_ROW ? sqlite3_column_int(stmt.get(), 0) : -1;
}

// Neither preset table: a file that holds only what another generation keeps beside them (the
// earliest generation's presets share the earlier one's file). The tables are made in it; the file
// is never set aside for it.
bool lacks_preset_tables(sqlite3 *db) { return columns_of(db, kLinkageTable) == 0 && columns_of(db, kDspTable) == 0; }

// A database of the running generation: both tables, with exactly its columns (another
// generation's `Linkage` has more or fewer, and its bitmaps count the nodes otherwise).
bool has_preset_tables(sqlite3 *db) {
    const std::pair<const char *, int> tables[] = {{kLinkageTable, int(statements().linkage.size())},
                                                   {kDspTable, kDspColumnCount}};
    for (const auto &[table, columns] : tables) {
        const int found = columns_of(db, table);
        if (found >= 0 && found != columns) return false;
    }
    return true;
}

// The file the presets are kept in: this generation's tables, or neither (they are made beside
// what it holds).
bool may_hold_presets(sqlite3 *db) { return lacks_preset_tables(db) || has_preset_tables(db); }

// Set while a missing or damaged file is made anew, so that the stores of the factory presets
// inside it never start another rebuild.
thread_local bool g_rebuilding = false;

// One connection for one call. A file that was missing, empty or damaged is made anew with the
// factory presets before the call goes on (unless the call is the one that makes it).
class soundcard_db {
public:
    enum class when_new { rebuild, keep };

    explicit soundcard_db(const char *failure_line, when_new on_new = when_new::rebuild) {
        const std::string path = odj_path(odj_stores().soundcard_db);
        odj_health_status_t found = odj_sql_open_checked(path.c_str(), &db_, may_hold_presets);
        if (db_ && found == ODJ_HEALTH_STATUS_OKAY && lacks_preset_tables(db_)) found = ODJ_HEALTH_STATUS_MISSING;
        if (db_ && on_new == when_new::rebuild && !g_rebuilding &&
            (found == ODJ_HEALTH_STATUS_MISSING || found == ODJ_HEALTH_STATUS_CORRUPT)) {
            (void)odj_sql_close(std::exchange(db_, nullptr));  // a failure has printed its line
            std::printf(found == ODJ_HEALTH_STATUS_MISSING ? "Mixer presets not found: %s\nCreating new.\n"
                                                           : "Mixer presets damaged: %s\nCreating new.\n",
                        path.c_str());
            g_rebuilding = true;
            (void)odj_drop_soundcard();  // a failure has printed its lines; the open below tells
            g_rebuilding = false;
            db_ = odj_sql_open(path.c_str());
        }
        if (!db_) std::puts(failure_line);
    }
    ~soundcard_db() {
        if (db_) (void)odj_sql_close(db_);  // a failure is printed; a caller who must know calls close()
    }
    soundcard_db(const soundcard_db &) = delete;
    soundcard_db &operator=(const soundcard_db &) = delete;

    explicit operator bool() const { return db_ != nullptr; }
    sqlite3 *get() const { return db_; }
    [[nodiscard]] bool close() {
        sqlite3 *db = std::exchange(db_, nullptr);
        return db && odj_sql_ok(odj_sql_close(db));
    }

private:
    sqlite3 *db_ = nullptr;
};

// Steps a statement whose values are bound; true when it ran to its end.
bool run_bound(sqlite3 *db, sqlite3_stmt *stmt, odj_sql_result_t bind_rc, const std::string &sql) {
    const int rc = odj_sql_ok(bind_rc) ? sqlite3_step(stmt) : odj_result_code(bind_rc);
    if (rc == SQLITE_DONE) return true;
    odj_sql_report_error(rc, db, sql.c_str());
    return false;
}

// ---- Rows -------------------------------------------------------------------------------------------

bool write_rows(sqlite3 *db, const dto_t &dto) {
    const statements_t &sql = statements();
    odj_sql_stmt_ptr linkage(odj_sql_prepare_checked(sql.upsert_linkage.c_str(), db));
    odj_sql_stmt_ptr dsp_row(odj_sql_prepare_checked(sql.upsert_dsp.c_str(), db));
    if (!linkage || !dsp_row) return false;
    odj_sql_result_t rc = ODJ_SQL_OKAY;
    for (size_t i = 0; i < sql.linkage.size() && odj_sql_ok(rc); ++i)
        rc = std::visit([&](auto member) { return bind_field(linkage.get(), int(i) + 1, dto.*member); },
                        sql.linkage[i].field);
    if (!run_bound(db, linkage.get(), rc, sql.upsert_linkage)) return false;

    auto &record = const_cast<dto_t &>(dto);  // the chain getters only look
    for (int name : odj_soundcard_dsp_chain_names) {
        const odj_soundcard_dsp_dto_t *dsp = odj_soundcard_dto_get_dsp_for_node_name(&record, name);
        const char *eid = odj_soundcard_dto_get_dsp_eid_for_node_name(&record, name);
        if (!dsp || !eid) continue;
        sqlite3_reset(dsp_row.get());
        rc = ODJ_SQL_OKAY;
        for (size_t i = 0; i < kDsp.size() && odj_sql_ok(rc); ++i)
            rc = bind_dsp(dsp_row.get(), int(i) + 1, kDsp[i], *dsp, eid);
        if (!run_bound(db, dsp_row.get(), rc, sql.upsert_dsp)) return false;
    }
    return true;
}

// Reads the chain's row into it; a chain without a row keeps its values.
void read_chain(sqlite3_stmt *select, const char *eid, odj_soundcard_dsp_dto_t &dsp) {
    sqlite3_reset(select);
    if (!odj_sql_ok(odj_sql_bind_all(select, eid)) || sqlite3_step(select) != SQLITE_ROW) return;
    for (size_t i = 0; i < kDsp.size(); ++i) read_dsp(select, int(i), kDsp[i], dsp);
}

// False when the preset is not stored: the record is left as it was.
bool read_preset(sqlite3 *db, const char *entity_id, dto_t &dto) {
    const statements_t &sql = statements();
    odj_sql_stmt_ptr linkage = odj_sql_prepare_bound(db, sql.select_linkage.c_str(), entity_id);
    if (!linkage || sqlite3_step(linkage.get()) != SQLITE_ROW) return false;
    for (size_t i = 0; i < sql.linkage.size(); ++i)
        std::visit([&](auto member) { read_field(linkage.get(), int(i), dto.*member); }, sql.linkage[i].field);

    odj_sql_stmt_ptr dsp_row(odj_sql_prepare_checked(sql.select_dsp.c_str(), db));
    for (int name : odj_soundcard_dsp_chain_names) {
        odj_soundcard_dsp_dto_t *dsp = odj_soundcard_dto_get_dsp_for_node_name(&dto, name);
        const char *eid = odj_soundcard_dto_get_dsp_eid_for_node_name(&dto, name);
        if (!dsp || !eid) continue;
        if (dsp_row) read_chain(dsp_row.get(), eid, *dsp);
        // Releases the states the chain held, whatever its stages have become.
        odj_soundcard_put_dsp_state_for_dto(dsp);
    }
    return true;
}

}  // namespace

// ---- Interface --------------------------------------------------------------------------------------

namespace {
// A generation's own presets, where one is registered.
const odj_soundcard_presets_t *own_presets() { return odj_soundcard_registered_presets(); }
}  // namespace

odj_error_type_t odj_drop_soundcard() {
    if (const odj_soundcard_presets_t *own = own_presets()) return own->reset();
    {
        soundcard_db db(kOpenFailed, soundcard_db::when_new::keep);
        if (!db) return ODJ_ERROR_SOUNDCARD_DB_ERROR;
        const statements_t &sql = statements();
        const bool made = odj_sql_in_transaction(db.get(), [&] {
            for (const char *statement : {"DROP TABLE IF EXISTS Linkage", "DROP TABLE IF EXISTS DSP",
                                          sql.create_linkage.c_str(), sql.create_dsp.c_str()})
                if (!odj_sql_ok(odj_sql_exec(statement, db.get()))) return false;
            return true;
        });
        (void)odj_sql_db_flush(db.get());  // the commit and the close tell whether the tables are stored
        if (!db.close() || !made) return ODJ_ERROR_SOUNDCARD_DB_ERROR;
    }
    return odj_soundcard_reset_db_defaults();
}

odj_error_type_t odj_soundcard_install_db(const char *path, const std::function<void()> &stop_users) {
    // A picked file holds this table layout's presets, never a generation's own form.
    if (own_presets()) return ODJ_ERROR_CORRUPT;
    const auto check = [](sqlite3 *db) { return has_preset_tables(db) ? ODJ_ERROR_OKAY : ODJ_ERROR_CORRUPT; };
    return odj_db_install_file(path, odj_path(odj_stores().soundcard_db).c_str(), check, stop_users);
}

bool odj_soundcard_check_dto_exists_in_db(const char *entity_id) {
    if (!entity_id) return false;
    if (const odj_soundcard_presets_t *own = own_presets()) return own->exists(entity_id);
    soundcard_db db(kOpenFailed);
    if (!db) return false;
    odj_sql_stmt_ptr stmt = odj_sql_prepare_bound(db.get(), "SELECT 1 FROM Linkage WHERE entity_id=?1", entity_id);
    return stmt && sqlite3_step(stmt.get()) == SQLITE_ROW;
}

odj_error_type_t odj_soundcard_put_default_entity_id(char *entity_id, size_t size) {
    if (const odj_soundcard_presets_t *own = own_presets()) return own->find_by_name("Default", entity_id, size);
    soundcard_db db(kOpenFailed);
    if (!db) return ODJ_ERROR_SOUNDCARD_DB_ERROR;
    odj_sql_stmt_ptr stmt = odj_sql_prepare_bound(db.get(), "SELECT entity_id FROM Linkage WHERE name=?1", "Default");
    const std::optional<std::string> last = odj_sql_rows::last_text(stmt.get());
    if (!last) return ODJ_ERROR_SOUNDCARD_DB_NO_RECORD;
    if (entity_id && size > 0) std::snprintf(entity_id, size, "%s", last->c_str());
    return ODJ_ERROR_OKAY;
}

odj_error_type_t odj_soundcard_fetch_dto(const char *entity_id, odj_soundcard_dto_t *dto) {
    if (!entity_id || !dto) return ODJ_ERROR_SOUNDCARD_DB_NO_RECORD;
    if (const odj_soundcard_presets_t *own = own_presets()) return own->fetch(entity_id, dto);
    soundcard_db db(kOpenFailed);
    if (!db) return ODJ_ERROR_LIBRARY_DB_ERROR;
    const bool found = read_preset(db.get(), entity_id, *dto);
    if (!db.close()) return ODJ_ERROR_LIBRARY_DB_ERROR;
    return found ? ODJ_ERROR_OKAY : ODJ_ERROR_SOUNDCARD_DB_NO_RECORD;
}

odj_error_type_t odj_soundcard_store_dto(const odj_soundcard_dto_t *dto) {
    if (!dto) return ODJ_ERROR_LIBRARY_DB_ERROR;
    if (const odj_soundcard_presets_t *own = own_presets()) return own->store(dto);
    soundcard_db db(kStoreOpenFailed);
    if (!db) return ODJ_ERROR_LIBRARY_DB_ERROR;
    const bool stored = odj_sql_in_transaction(db.get(), [&] {
        return write_rows(db.get(), *dto) &&
               odj_sql_ok(odj_sql_exec(statements().drop_unnamed_chains.c_str(), db.get()));
    });
    (void)odj_sql_db_flush(db.get());  // the commit and the close tell whether the preset is stored
    const bool closed = db.close();
    return stored && closed ? ODJ_ERROR_OKAY : ODJ_ERROR_LIBRARY_DB_ERROR;
}

int odj_soundcard_count_stored_records() {
    if (const odj_soundcard_presets_t *own = own_presets()) return int(own->entity_ids().size());
    soundcard_db db(kOpenFailed);
    if (!db) return 0;
    const int count = odj_sql_rows_in_table(kLinkageTable, nullptr, db.get());
    return db.close() ? count : 0;
}

odj_error_type_t odj_soundcard_fetch_all_dtos(std::span<odj_soundcard_dto_ptr> records) {
    std::vector<std::string> ids;
    if (const odj_soundcard_presets_t *own = own_presets()) {
        ids = own->entity_ids();
        if (ids.size() > records.size()) ids.resize(records.size());
    } else {
        soundcard_db db(kOpenFailed);
        if (!db) return ODJ_ERROR_UNKNOWN;
        odj_sql_stmt_ptr stmt(odj_sql_prepare_checked("SELECT entity_id FROM Linkage ORDER BY rowid", db.get()));
        while (stmt && ids.size() < records.size() && sqlite3_step(stmt.get()) == SQLITE_ROW)
            ids.push_back(odj_sql_column_text(stmt.get(), 0));
    }
    for (size_t i = 0; i < records.size(); ++i) {
        records[i].reset();
        if (i >= ids.size()) continue;
        records[i].reset(odj_soundcard_new_empty_dto());
        if (records[i]) (void)odj_soundcard_fetch_dto(ids[i].c_str(), records[i].get());  // a lost row stays empty
    }
    return ODJ_ERROR_LIBRARY_QUERY_OKAY;
}

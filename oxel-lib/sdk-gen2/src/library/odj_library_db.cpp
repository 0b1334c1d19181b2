#include "oxeldj/gen2/library/odj_library_db.h"

#include <array>
#include <string_view>

#include "oxeldj/gen2/library/odj_library_query.h"
#include "oxeldj/library/odj_library_db.h"
#include "oxeldj/library/odj_library_generation.h"
#include "oxeldj/library/odj_library_schema.h"
#include "oxeldj/system/odj_sql.h"

namespace odj_gen2 {

namespace library_db {
namespace {

constexpr size_t cuepoint_table = 9;
static_assert(std::string_view(odj_library_entity_tables[cuepoint_table].name) == "Cuepoint_Entity");

constexpr const char *cuepoint_columns =
    "\"entity_id\" TEXT NOT NULL, \"performance_entity_id\" TEXT, \"name\" TEXT, \"sample\" INT, \"is_loop\" INT, "
    "\"loop_len\" INT";

// This generation's cue point columns are the current ones without `num`, in the same order, so a
// change to the current columns cannot leave this copy behind unnoticed.
constexpr bool cuepoint_columns_follow_current() {
    constexpr std::string_view num = "\"num\" INT, ";
    const std::string_view current = odj_library_entity_tables[cuepoint_table].columns;
    const std::string_view earlier = cuepoint_columns;
    const size_t at = current.find(num);
    return at != std::string_view::npos && earlier.substr(0, at) == current.substr(0, at) &&
           earlier.substr(at) == current.substr(at + num.size());
}
static_assert(cuepoint_columns_follow_current());

constexpr std::array<odj_library_table_schema_t, 12> tables = [] {
    std::array<odj_library_table_schema_t, 12> earlier = odj_library_entity_tables;
    earlier[cuepoint_table].columns = cuepoint_columns;
    return earlier;
}();

constexpr odj_library_generation_t generation{
    .create_db_tables = _odj_library_create_db_tables,
    .create_library_indexes = odj_library_create_query_indexes,
};

}  // namespace
}  // namespace library_db

void _odj_library_create_db_tables(sqlite3 *db) {
    auto lock = odj_library_lock();
    for (const odj_library_table_schema_t &table : library_db::tables) {
        (void)odj_sql_exec(odj_library_create_table_sql(table).c_str(), db);  // a failure is printed, and only printed
    }
}

void odj_library_gen2_register() { odj_library_register_generation(&library_db::generation); }

void odj_library_gen2_unregister() { odj_library_register_generation(nullptr); }

}  // namespace odj_gen2

/*
 * Plugs this generation's table and index creation into the shared library code through a record
 * of two functions. Table creation goes through the earlier schema list under the library lock.
 */
#include "oxeldj/gen2/library/odj_library_db.h"

#include "oxeldj/gen2/library/odj_library_query.h"
#include "oxeldj/library/odj_library_db.h"
#include "oxeldj/library/odj_library_generation.h"
#include "oxeldj/library/odj_library_schema.h"
#include "oxeldj/system/odj_sql.h"

namespace odj_gen2 {

namespace library_db {
namespace {

constexpr odj_library_generation_t generation{
    .create_db_tables = _odj_library_create_db_tables,
    .create_library_indexes = odj_library_create_query_indexes,
};

}  // namespace
}  // namespace library_db

// The loop goes on after a failed statement, so one bad table does not keep the later ones from
// being created.
void _odj_library_create_db_tables(sqlite3 *db) {
    auto lock = odj_library_lock();
    for (const odj_library_table_schema_t &table : odj_library_earlier_entity_tables) {
        (void)odj_sql_exec(odj_library_create_table_sql(table).c_str(), db);  // a failure is printed, and only printed
    }
}

void odj_library_gen2_register() { odj_library_register_generation(&library_db::generation); }

void odj_library_gen2_unregister() { odj_library_register_generation(nullptr); }

}  // namespace odj_gen2

/*
 * Looks up one library row by its entity id and hands it back as a new record that the caller
 * owns. The lock is taken before the database handle is fetched and outlives the statement, so the
 * stepping happens under it. A null id, an unavailable database, a failed prepare or bind and an
 * unmatched id each give null.
 */
#include "oxeldj/gen1/library/odj_library_library.h"

#include <cstring>

#include "oxeldj/library/odj_library_db.h"
#include "oxeldj/system/odj_sql.h"

namespace odj_gen1 {

std::unique_ptr<odj_library_t> odj_library_get_library_for_entity_id(const char *library_entity_id) {
    if (!library_entity_id) return nullptr;
    auto lock = odj_library_lock();
    sqlite3 *db = odj_library_db();
    if (!db) return nullptr;
    // Columns by name: a library row of a later schema has its playlist-links table between them.
    odj_sql_stmt_ptr stmt(
        odj_sql_prep_row_stepper("select entity_id, name, song_links, curation_data_links, setting_links from "
                                 "Library_Entity where entity_id = ?",
                                 db));
    if (!stmt || !odj_sql_ok(odj_sql_bind_all(stmt.get(), library_entity_id))) return nullptr;
    std::unique_ptr<odj_library_t> library;
    // A later row replaces an earlier one, and no row leaves the pointer null.
    while (sqlite3_step(stmt.get()) == SQLITE_ROW) {
        library = std::make_unique<odj_library_t>();
        const std::string id = odj_sql_column_text(stmt.get(), 0);
        std::strncpy(library->entity_id, id.c_str(), sizeof library->entity_id - 1);
        library->name = odj_sql_column_text(stmt.get(), 1);
        library->song_links = odj_sql_column_text(stmt.get(), 2);
        library->curation_data_links = odj_sql_column_text(stmt.get(), 3);
        library->setting_links = odj_sql_column_text(stmt.get(), 4);
    }
    return library;
}

}  // namespace odj_gen1

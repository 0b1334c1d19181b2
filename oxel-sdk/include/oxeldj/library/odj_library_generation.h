// Where a generation's library is made by code of its own: the earlier generation's library and
// staging databases are made of its own tables (a cue point row without a number), and its library
// has the indexes of its own queries. Its library registers a record of functions here once at start; nothing
// registered: the tables are this generation's (odj_library_entity_tables).
//
// Threads: registered on the program's main thread before any database is opened; read by whichever
// thread makes a library or staging database.
#pragma once

#include <sqlite3.h>

struct odj_library_generation_t {
    // Makes the entity tables of a new library or staging database. A table that exists already
    // stays as it is.
    void (*create_db_tables)(sqlite3 *db);
    // Makes the indexes the generation's own queries of the library need. Run on every open and
    // reset of the library database (not the staging one), so a library written by an older build
    // gains them; an index changes no row. Not set: none.
    void (*create_library_indexes)(sqlite3 *db);
};

// Registers the record (which must outlive its use; null takes it away).
void odj_library_register_generation(const odj_library_generation_t *generation);
// The registered record, or null.
const odj_library_generation_t *odj_library_registered_generation();

// The tables of this generation's library and staging databases. They are the current library's
// entity tables, except that a cue point row has no number of its own (Cuepoint_Entity without
// `num`).
#pragma once

#include <sqlite3.h>

namespace odj_gen2 {

// Executes the twelve plain CREATE TABLE statements on `db`, in the order of the current library's
// entity tables. A table that exists already stays as it is (its statement fails, is printed by
// the SQL layer and is otherwise ignored).
void _odj_library_create_db_tables(sqlite3 *db);

// Makes these tables the ones of every library and staging database the SDK makes, and the
// indexes of this generation's queries part of every library it opens or resets
// (odj_gen2_install calls it); the unregister gives the SDK its own tables back.
void odj_library_gen2_register();
void odj_library_gen2_unregister();

}  // namespace odj_gen2

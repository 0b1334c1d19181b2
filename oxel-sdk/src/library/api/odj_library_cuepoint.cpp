/*
 * Stores, fetches, counts and deletes cue points as rows of Cuepoint_Entity, in whichever of two
 * column layouts the generation profile selects. A cue belongs to a song only through the id of
 * the song's performance, so the calls that take a song first turn it into that id. Loading a
 * song's cues runs in three stages: a count, a list of ids of that size, then one fetch by id. The
 * statements run under the library lock, on the caller's database handle except in the two
 * removals, which use the library's own. Records handed out belong to the caller.
 */
#include "oxeldj/library/odj_library_cuepoint.h"

#include <cstdio>
#include <cstdlib>

#include "library/odj_library_sql.h"
#include "oxeldj/library/odj_library_db.h"
#include "oxeldj/system/odj_generation_profile.h"

using namespace odj_library_sql;

namespace {

// A generation's cue point rows: the store, the fetch by id, and whether a row holds the cue's
// number. The earlier rows have none: nothing orders them, and an unnamed cue keeps its empty name.
// Its fetch names the columns it reads, so that a row of a table made with the number (a library
// written before this generation's own tables) reads as well.
struct cuepoint_layout_t {
    // An upsert keyed on entity_id, so storing a cue a second time rewrites its row. The ?N
    // numbers must follow the argument order in odj_library_store_cuepoint.
    const char *store_sql;
    // The fetch reads the columns by position: id, performance id, name, then num if numbered,
    // then sample, is_loop, loop_len. With "select *" that order is the table's own, so a column
    // added in the middle would shift the rest.
    const char *fetch_sql;
    // Must agree with both statements: it decides whether num is bound on storing and whether
    // column 3 is read as num.
    bool numbered;
};

// In the order of odj_generation_layout_t.
constexpr cuepoint_layout_t cuepoint_layouts[] = {
    {"INSERT INTO Cuepoint_Entity(entity_id,performance_entity_id,name,num,sample,is_loop,loop_len) "
     "VALUES(?1,?2,?3,?4,?5,?6,?7)\n"
     "ON CONFLICT(entity_id) DO UPDATE SET entity_id=?1,performance_entity_id=?2,name=?3,num=?4,sample=?5,"
     "is_loop=?6,loop_len=?7",
     "select * from Cuepoint_Entity where entity_id = ? order by num", true},
    {"INSERT INTO Cuepoint_Entity(entity_id,performance_entity_id,name,sample,is_loop,loop_len) "
     "VALUES(?1,?2,?3,?4,?5,?6)\n"
     "ON CONFLICT(entity_id) DO UPDATE SET entity_id=?1,performance_entity_id=?2,name=?3,sample=?4,is_loop=?5,"
     "loop_len=?6",
     "select entity_id, performance_entity_id, name, sample, is_loop, loop_len from Cuepoint_Entity "
     "where entity_id = ?",
     false},
};
// The profile's layout value is used directly as the array index. The build stops if the enum's
// values change; the order of the array's entries has to be kept in step by hand.
static_assert(ODJ_GENERATION_LAYOUT_CURRENT == 0 && ODJ_GENERATION_LAYOUT_EARLIER == 1);

const cuepoint_layout_t &cuepoint_layout() {
    return cuepoint_layouts[odj_generation_profile().library.cuepoint_layout];
}

// Null when there is no song or it has no performance, which the callers treat as a song without
// cues. The text is borrowed from the song and lasts no longer than its performance record.
const char *performance_id_of(const odj_library_song_t *song) {
    return song && song->performance ? song->performance->entity_id : nullptr;
}

}  // namespace

// Writes no row: the cue gets a fresh id here and reaches the database through
// odj_library_store_cuepoint. Null when the record cannot be allocated.
odj_library_cuepoint_t *odj_library_create_cuepoint_dto() {
    auto *cuepoint = new_record<odj_library_cuepoint_t>();
    if (cuepoint) odj_library_put_uuid(cuepoint->entity_id);
    return cuepoint;
}

// Null for a malformed id, for an id without a row and when allocation fails; the caller cannot
// tell these apart.
odj_library_cuepoint_t *odj_library_fetch_cuepoint_dto_for_entity_id(const char *id, sqlite3 *db) {
    if (!odj_library_is_entity_id(id)) return nullptr;
    const cuepoint_layout_t &layout = cuepoint_layout();
    // Taken before the statement is made and so released after it is destroyed, since locals go in
    // reverse order.
    auto lock = odj_library_lock();
    odj_sql_stmt_ptr stmt = prepare(db, layout.fetch_sql, id);
    odj_library_cuepoint_t *cuepoint = nullptr;
    for_each_row(stmt.get(), [&](sqlite3_stmt *s) {
        // Allocated on the first row, so a null result means that nothing was read; a further row
        // would reuse the same record.
        if (!cuepoint) cuepoint = new_record<odj_library_cuepoint_t>();
        if (!cuepoint) return;
        copy_column(cuepoint->entity_id, s, 0);
        copy_column(cuepoint->performance_entity_id, s, 1);
        copy_column(cuepoint->name, s, 2);
        // With a number the columns are num 3, sample 4, is_loop 5, loop_len 6; without it sample
        // is 3, is_loop 4 and loop_len 5.
        int col = 3;
        if (layout.numbered) {
            cuepoint->num = sqlite3_column_int(s, col++);
            // num counts from 0 and the name shown from 1, so an unnamed cue with num 0 is called
            // "1". The row itself stays unnamed until this record is stored again, which writes
            // the made-up name.
            if (cuepoint->name[0] == '\0')
                std::snprintf(cuepoint->name, sizeof cuepoint->name, "%d", cuepoint->num + 1);
        }
        cuepoint->sample = sqlite3_column_int(s, col++);
        cuepoint->is_loop = sqlite3_column_int(s, col++) != 0;
        cuepoint->loop_len = sqlite3_column_int(s, col);
    });
    return cuepoint;
}

void odj_library_free_cuepoint_dto(odj_library_cuepoint_t *cuepoint) { std::free(cuepoint); }

odj_health_status_t odj_library_store_cuepoint(odj_library_cuepoint_t *cuepoint, sqlite3 *db) {
    if (!cuepoint) return ODJ_HEALTH_STATUS_LIBRARY_DB_ERROR;
    auto lock = odj_library_lock();
    const odj_library_cuepoint_t &c = *cuepoint;
    const cuepoint_layout_t &layout = cuepoint_layout();
    const auto sample = static_cast<long long>(c.sample);
    const auto loop_len = static_cast<long long>(c.loop_len);
    // The argument count must match the layout's statement: seven values with num as ?4 and sample
    // as ?5, or six with sample as ?4.
    const odj_sql_result_t rc = layout.numbered
                                    ? odj_sql_exec_bound(db, layout.store_sql, c.entity_id, c.performance_entity_id,
                                                         c.name, c.num, sample, int(c.is_loop), loop_len)
                                    : odj_sql_exec_bound(db, layout.store_sql, c.entity_id, c.performance_entity_id,
                                                         c.name, sample, int(c.is_loop), loop_len);
    return odj_sql_ok(rc) ? ODJ_HEALTH_STATUS_OKAY : ODJ_HEALTH_STATUS_LIBRARY_DB_ERROR;
}

// Having no cues to delete is no error to SQLite, so this can be called for a performance without
// any.
odj_error_type_t odj_library_remove_cuepoints_for_performance_eid(const char *performance_id) {
    if (!odj_library_is_entity_id(performance_id)) return ODJ_ERROR_BAD_COMMAND;
    auto lock = odj_library_lock();
    return odj_sql_ok(odj_sql_exec_bound(odj_library_db(), "DELETE FROM Cuepoint_Entity WHERE performance_entity_id=?;",
                                         performance_id))
               ? ODJ_ERROR_OKAY
               : ODJ_ERROR_LIBRARY_DB_ERROR;
}

// Deletes the row by the record's id; the record stays the caller's to free.
odj_error_type_t odj_library_remove_cuepoint(odj_library_cuepoint_t *cuepoint) {
    if (!cuepoint) return ODJ_ERROR_BAD_COMMAND;
    auto lock = odj_library_lock();
    return odj_sql_ok(odj_sql_exec_bound(odj_library_db(), "DELETE FROM Cuepoint_Entity WHERE entity_id=?;",
                                         cuepoint->entity_id))
               ? ODJ_ERROR_OKAY
               : ODJ_ERROR_LIBRARY_DB_ERROR;
}

int odj_library_query_count_cuepoints_for_song(odj_library_song_t *song, sqlite3 *db) {
    const char *performance_id = performance_id_of(song);
    if (!performance_id) return 0;
    auto lock = odj_library_lock();
    return query_int(db, "select count(*) from Cuepoint_Entity where performance_entity_id = ?", performance_id);
}

// The lock is let go between the stages, so rows can change in between. The result keeps one slot
// per counted cue, and a slot is null when its cue was gone or unreadable by the time it was
// fetched; callers must check.
std::vector<odj_library_cuepoint_t *> odj_library_fetch_cuepoints_for_song(odj_library_song_t *song, sqlite3 *db) {
    const int count = odj_library_query_count_cuepoints_for_song(song, db);
    if (count <= 0) return {};
    // Starts as nulls because the query writes only as many slots as it finds rows.
    std::vector<char *> ids(size_t(count), nullptr);
    (void)odj_library_query_cuepoints_for_song(song, ids.data(), count, db);
    std::vector<odj_library_cuepoint_t *> cues(size_t(count), nullptr);
    for (int i = 0; i < count; ++i) {
        if (ids[i]) cues[size_t(i)] = odj_library_fetch_cuepoint_dto_for_entity_id(ids[i], db);
        std::free(ids[i]);
    }
    return cues;
}

// Slots beyond the rows found are left untouched, so the caller has to clear the array first. The
// result is the same with or without rows, and the strings written are the caller's to free. The
// statement asks for no order.
odj_error_type_t odj_library_query_cuepoints_for_song(odj_library_song_t *song, char **ids, int count, sqlite3 *db) {
    const char *performance_id = performance_id_of(song);
    if (!performance_id || !ids || count <= 0) return ODJ_ERROR_LIBRARY_QUERY_OKAY;
    auto lock = odj_library_lock();
    odj_sql_stmt_ptr stmt =
        prepare(db, "select entity_id from Cuepoint_Entity where performance_entity_id = ?", performance_id);
    int i = 0;
    for_each_row(stmt.get(), [&](sqlite3_stmt *s) {
        // A cue added after the caller counted has no slot and is passed over.
        if (i < count) ids[i++] = dup_column(s, 0);
    });
    return ODJ_ERROR_LIBRARY_QUERY_OKAY;
}

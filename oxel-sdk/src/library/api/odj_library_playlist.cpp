/*
 * Keeps playlists both as doubly linked lists of menu rows in memory and as one SQLite table each,
 * named by a checked prefix plus id, with Playlist_Links mapping table names to titles. Loading
 * joins a playlist's table with the song tables and links the resulting rows in num order; storing
 * writes the link row first, then the table and its rows. Appending and moving change only the
 * list, so a store has to follow for the database to see them. Database work runs under the
 * library lock, and table names pass one check before they become part of any statement's text.
 */
#include "oxeldj/library/odj_library_playlist.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "library/odj_library_sql.h"
#include "oxeldj/library/odj_library_db.h"

using namespace odj_library_sql;

namespace {

constexpr char playlist_prefix[] = "Playlist_";
// Without the terminator that sizeof counts: 10 bytes, so 9 characters to compare and skip.
constexpr size_t playlist_prefix_len = sizeof playlist_prefix - 1;

// Four separate parameters, so the name is bound at 1 and 3 and the title at 2 and 4. Storing a
// known playlist again updates its title instead of failing on the duplicate name.
constexpr const char *link_store_sql =
    "INSERT INTO Playlist_Links (table_name,display_name) VALUES(?,?)\n"
    "ON CONFLICT(table_name) DO UPDATE SET table_name=?,display_name=?";

// A statement over one playlist table; false when the name is not a playlist table name or the
// text does not fit. The name is checked first: it becomes part of the statement's text.
bool compose(char (&sql)[1024], const char *fmt, const char *table_name) {
    return odj_library_is_playlist_table_name(table_name) && odj_sql_format(sql, sizeof sql, fmt, table_name);
}

// The row must be in no list, since its old links are overwritten. Neither this nor unlink_row
// touches row_count; callers adjust it, which lets a move leave it alone.
void link_row_at_tail(odj_library_playlist_t *playlist, odj_library_menu_row_t *row) {
    row->next = nullptr;
    row->prev = playlist->row_tail;
    if (playlist->row_tail) {
        playlist->row_tail->next = row;
    } else {
        playlist->row_head = row;
    }
    playlist->row_tail = row;
}

// The row must belong to this playlist: one without a prev or next is taken for the head or tail,
// and a foreign row would overwrite row_head or row_tail. Callers check with holds_row first. The
// links are cleared at the end so the row can be linked in again.
void unlink_row(odj_library_playlist_t *playlist, odj_library_menu_row_t *row) {
    if (row->prev) {
        row->prev->next = row->next;
    } else {
        playlist->row_head = row->next;
    }
    if (row->next) {
        row->next->prev = row->prev;
    } else {
        playlist->row_tail = row->prev;
    }
    row->next = row->prev = nullptr;
}

// Compares addresses, not song ids, so a copy of a listed row does not count as held.
bool holds_row(const odj_library_playlist_t *playlist, const odj_library_menu_row_t *row) {
    for (const odj_library_menu_row_t *r = playlist->row_head; r; r = r->next) {
        if (r == row) return true;
    }
    return false;
}

// The link row goes, then the table.
odj_error_type_t delete_playlist_table(const char *table_name, sqlite3 *db) {
    char sql[1024];
    if (!compose(sql, "DROP TABLE IF EXISTS %s", table_name)) return ODJ_ERROR_BAD_COMMAND;
    auto lock = odj_library_lock();
    // A link row left behind names no table and is only printed; the drop decides the result.
    (void)odj_sql_exec_bound(db, "DELETE FROM Playlist_Links WHERE table_name = ?", table_name);
    return odj_sql_ok(odj_sql_exec(sql, db)) ? ODJ_ERROR_OKAY : ODJ_ERROR_LIBRARY_DB_ERROR;
}

// Step 5 of storing: one row per existing song, inside the open transaction.
bool store_rows(const odj_library_playlist_t *playlist, sqlite3 *db) {
    char sql[1024];
    if (!compose(sql, "INSERT INTO %s VALUES(?1, ?2)\nON CONFLICT(entity_id) DO UPDATE SET entity_id=?1, num=?2",
                 playlist->table_name)) {
        return false;
    }
    for (const odj_library_menu_row_t *row = playlist->row_head; row; row = row->next) {
        // A row that names no song of the library (or no entity id at all) is left out.
        if (!odj_library_is_entity_id(row->song_entity_id)) continue;
        if (!odj_library_query_song_eid_exists(row->song_entity_id, db)) continue;
        if (!odj_sql_ok(odj_sql_exec_bound(db, sql, row->song_entity_id, row->num))) return false;
    }
    return true;
}

}  // namespace

// The prefix must match in full before the pointer moves past it, so the id check never starts
// beyond the end of a short name. Null is refused too.
bool odj_library_is_playlist_table_name(const char *table_name) {
    return table_name && std::strncmp(table_name, playlist_prefix, playlist_prefix_len) == 0 &&
           odj_library_is_entity_id(table_name + playlist_prefix_len);
}

// Only memory is set up here; the table and its link row come with the first store. Null when the
// allocation fails.
odj_library_playlist_t *odj_library_create_playlist_dto() {
    auto *playlist = new_record<odj_library_playlist_t>();
    if (!playlist) return nullptr;
    char id[ODJ_LIBRARY_ID_SIZE];
    odj_library_put_uuid(id);
    std::snprintf(playlist->table_name, sizeof playlist->table_name, "%s%s", playlist_prefix, id);
    return playlist;
}

// Returns null only for a refused name or a failed allocation; a playlist with no rows comes back
// as an empty list. The left joins keep an entry whose song has no matching row in the other
// tables, with those columns NULL.
odj_library_playlist_t *odj_library_make_playlist_dto_for_table_name(const char *table_name, sqlite3 *db) {
    std::printf("odj_library_make_playlist_dto_for_table_name: %s\n", table_name ? table_name : "(null)");
    char count_sql[1024];
    char rows_sql[1024];
    if (!compose(count_sql, "select count(*) from %s", table_name) ||
        !compose(rows_sql,
                 "SELECT p.entity_id, cat.artist, cat.title, cat.genre, cat.year, a.filepath, perf.bpm, "
                 "perf.key, s.has_error, s.error_flags, p.num FROM %s p "
                 "LEFT JOIN Song_Entity s ON s.entity_id = p.entity_id "
                 "LEFT JOIN Audio_Data_Entity a ON a.song_entity_id = p.entity_id "
                 "LEFT JOIN Catalog_Data_Entity cat ON cat.song_entity_id = p.entity_id "
                 "LEFT JOIN Performance_Data_Entity perf ON perf.song_entity_id = p.entity_id ORDER BY p.num",
                 table_name)) {
        return nullptr;
    }
    auto *playlist = new_record<odj_library_playlist_t>();
    if (!playlist) return nullptr;
    copy_text(playlist->table_name, table_name);
    auto lock = odj_library_lock();
    // Takes the library lock again while it is held here, so the lock must be one that a thread
    // can take twice.
    odj_library_put_playlist_name_for_playlist(playlist, db);
    int row_count = query_int(db, count_sql);
    if (row_count <= 0) return playlist;
    odj_sql_stmt_ptr stmt = prepare(db, rows_sql);
    for_each_row(stmt.get(), [&](sqlite3_stmt *s) {
        // The count comes from the playlist's table alone, while the joins can give a song several
        // rows; the list stops at that count. The callback cannot end the loop, so it skips what
        // is left.
        if (playlist->row_count >= row_count) return;
        odj_library_menu_row_t *row = menu_row_from(s);
        if (!row) return;
        link_row_at_tail(playlist, row);
        ++playlist->row_count;
    });
    return playlist;
}

void odj_library_put_playlist_name_for_playlist(odj_library_playlist_t *playlist, sqlite3 *db) {
    if (!playlist) return;
    // Every library shares the one links table.
    auto lock = odj_library_lock();
    odj_sql_stmt_ptr stmt = prepare(db, "select * from Playlist_Links where table_name = ?", playlist->table_name);
    // Column 1 of "select *" is the second column of Playlist_Links, so this depends on that
    // table's column order. With no link row the title stays as it was.
    for_each_row(stmt.get(), [&](sqlite3_stmt *s) { copy_column(playlist->title, s, 1); });
}

// With free_rows false the rows outlive the playlist, so the caller must already hold row_head to
// free them later.
void odj_library_free_playlist_dto(odj_library_playlist_t *playlist, bool free_rows) {
    if (!playlist) return;
    if (free_rows) odj_library_free_menu_rows(playlist->row_head);
    std::free(playlist);
}

// The first parameter is ignored. A null db ends as SQLITE_MISUSE in the prepare step, before
// anything is written.
odj_error_type_t odj_library_store_playlist(const char *, odj_library_playlist_t *playlist, sqlite3 *db) {
    if (!playlist || !odj_library_is_playlist_table_name(playlist->table_name)) return ODJ_ERROR_LIBRARY_DB_ERROR;
    char create_sql[1024];
    compose(create_sql,
            "CREATE TABLE IF NOT EXISTS \"%s\" ( \"entity_id\" TEXT NOT NULL, \"num\" INTEGER, "
            "PRIMARY KEY(\"entity_id\"))",
            playlist->table_name);
    // The lock keeps other threads' statements out of the transaction below.
    auto lock = odj_library_lock();
    {
        sqlite3_stmt *raw = nullptr;
        int rc = db ? sqlite3_prepare_v2(db, link_store_sql, -1, &raw, nullptr) : SQLITE_MISUSE;
        odj_sql_stmt_ptr stmt(raw);
        if (rc != SQLITE_OK) {
            std::printf("\nCould not prepare statement: (%d) %s\n", rc, link_store_sql);
            return ODJ_ERROR_LIBRARY_DB_ERROR;
        }
        // i = 0 fills parameters 1 and 2, i = 2 fills 3 and 4.
        for (int i = 0; i < 4; i += 2) {
            if (!odj_sql_ok(odj_sql_bind_value(raw, i + 1, playlist->table_name)) ||
                !odj_sql_ok(odj_sql_bind_value(raw, i + 2, playlist->title))) {
                return ODJ_ERROR_LIBRARY_DB_ERROR;
            }
        }
        if (sqlite3_step(raw) != SQLITE_DONE) {
            std::printf("\nCould not step (execute) stmt.");
            return ODJ_ERROR_LIBRARY_DB_ERROR;
        }
    }
    flush_outside_lock(db, lock);
    lock.lock();                         // again, for the playlist's table and the transaction
    (void)odj_sql_exec(create_sql, db);  // a missing table fails the first row's insert below
    // Nothing of a failed store stays half-written (a part of the caller's transaction when one is
    // open), and the connection is free for others.
    odj_sql_transaction_t transaction(db);
    if (!transaction.is_open() || !store_rows(playlist, db) || !transaction.commit()) return ODJ_ERROR_LIBRARY_DB_ERROR;
    return ODJ_ERROR_OKAY;
}

void odj_library_delete_playlist(odj_library_playlist_t *playlist, sqlite3 *db) {
    if (playlist) delete_playlist_table(playlist->table_name, db);
}

odj_error_type_t odj_library_delete_playlist_named(const char *table_name, sqlite3 *db) {
    if (table_name) delete_playlist_table(table_name, db);
    return ODJ_ERROR_OKAY;
}

// A null table_name asks only whether the title exists. When several playlists share the title,
// the last row read gives the name; when none has it, the buffer is untouched.
bool odj_library_playlist_title_exists_in_db(const char *title, char *table_name, sqlite3 *db) {
    if (!title) return false;
    auto lock = odj_library_lock();
    odj_sql_stmt_ptr stmt = prepare(db, "select table_name from Playlist_Links where display_name = ?", title);
    bool found = false;
    for_each_row(stmt.get(), [&](sqlite3_stmt *s) {
        found = true;
        if (!table_name) return;
        // Only the name and its terminator: callers size their buffer for a table name, which may
        // be less than the whole field.
        char name[256] = "";
        copy_column(name, s, 0);
        std::memcpy(table_name, name, std::strlen(name) + 1);
    });
    return found;
}

// The playlist takes over the target's table name and the old table and link row go. The
// playlist's own rows are not written here: that takes a store afterwards, which makes the table
// anew under the same name.
odj_error_type_t odj_library_replace_playlist(odj_library_playlist_t *playlist, const char *target_table_name,
                                              sqlite3 *db) {
    if (!playlist || !target_table_name) return ODJ_ERROR_OKAY;
    if (!odj_library_is_playlist_table_name(target_table_name)) return ODJ_ERROR_BAD_COMMAND;
    copy_text(playlist->table_name, target_table_name);
    return delete_playlist_table(playlist->table_name, db);
}

odj_error_type_t odj_library_merge_playlist(odj_library_playlist_t *playlist, const char *source_table_name,
                                            sqlite3 *db) {
    return odj_library_replace_playlist(playlist, source_table_name, db);
}

void odj_library_playlist_append_row(odj_library_playlist_t *playlist, const odj_library_menu_row_t *row) {
    if (!playlist || !row) return;
    // The copy has texts of its own: the given row may be freed before the list.
    odj_library_menu_row_t *copy = odj_library_new_menu_row(row);
    if (!copy) return;
    link_row_at_tail(playlist, copy);
    ++playlist->row_count;
}

// On true the row has been freed and the caller's pointer is dead. The delete statement reads the
// row's song id, so it must run before that. With a null db only the list changes. The other rows
// keep their num; a gap such as 0, 2 does not disturb the order.
bool odj_library_playlist_remove_row(odj_library_playlist_t *playlist, odj_library_menu_row_t *row, sqlite3 *db) {
    if (!playlist || !row || !holds_row(playlist, row)) return false;
    char sql[1024];
    if (db && compose(sql, "DELETE FROM %s WHERE entity_id = ?", playlist->table_name)) {
        auto lock = odj_library_lock();
        (void)odj_sql_exec_bound(db, sql, row->song_entity_id);  // printed; the row leaves the list all the same
    }
    unlink_row(playlist, row);
    --playlist->row_count;
    std::free(row);
    return true;
}

// The index counts places after the row has been taken out: in A B C D, moving A to 2 walks B C D
// to D and gives B C A D. An index past the end puts the row last, a negative one first.
bool odj_library_playlist_move_row(odj_library_playlist_t *playlist, odj_library_menu_row_t *row, int index) {
    if (!playlist || !row || !holds_row(playlist, row)) return false;
    unlink_row(playlist, row);
    odj_library_menu_row_t *at = playlist->row_head;
    for (int i = 0; at && i < index; ++i) at = at->next;
    if (!at) {
        link_row_at_tail(playlist, row);
    } else {
        row->next = at;
        row->prev = at->prev;
        if (at->prev) {
            at->prev->next = row;
        } else {
            playlist->row_head = row;
        }
        at->prev = row;
    }
    // Every row is numbered again from 0, as a move shifts all rows between the old and new place,
    // and num is what a store saves.
    int num = 0;
    for (odj_library_menu_row_t *r = playlist->row_head; r; r = r->next) r->num = num++;
    return true;
}

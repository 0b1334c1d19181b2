/*
 * Keeps playlists in memory as a linked list of songs and in the database as one row in the
 * library's links table plus a table per playlist holding its song ids. Storing rewrites the
 * playlist's table whole, and loading reads it back in row order and fetches each song again.
 * Stores and deletes run in one transaction under the library lock, so the link row and the song
 * table change together. Table names are checked and quoted before they enter the SQL text, while
 * values are bound.
 */
#include "oxeldj/gen2/library/odj_library_playlist.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "oxeldj/library/odj_library_db.h"
#include "oxeldj/library/odj_library_library.h"
#include "oxeldj/library/odj_library_menu_query.h"
#include "oxeldj/library/odj_library_playlist.h"
#include "oxeldj/system/odj_sql_rows.h"

namespace odj_gen2 {

namespace library_playlist {
namespace {

using odj_sql_rows::for_each_row;
using odj_sql_rows::prepare;

// The SQL texts over one stored playlist, with its two identifiers checked and quoted: the
// library's links table and the playlist's own table. Empty when either is not this generation's.
struct playlist_sql_t {
    std::string links;  // the quoted links table
    std::string table;  // the quoted playlist table

    // SQL cannot bind a table name as a parameter, so the names have to be put into the text. Both
    // strings are set together or neither is, which is why ok() can look at one alone.
    playlist_sql_t(const char *library_id, const char *table_name) {
        const std::string links_table = odj_library_playlist_links_table(library_id);
        if (links_table.empty() || !::odj_library_is_playlist_table_name(table_name)) return;
        links = '"' + links_table + '"';
        table = std::string("\"") + table_name + '"';
    }
    bool ok() const { return !links.empty(); }
};

// Runs `body` in one transaction (the caller holds the library lock): committed when it returns
// true, else rolled back so that nothing of it stays.
template <typename F>
bool in_transaction(sqlite3 *db, F &&body) {
    // SQLite does not nest transactions, so this fails if one is already open on the connection,
    // and the body is then not run.
    if (!odj_sql_ok(odj_sql_exec("BEGIN TRANSACTION;", db))) return false;
    if (body() && odj_sql_ok(odj_sql_exec("COMMIT;", db))) return true;
    // Reached when the body or the commit failed. SQLite ends the transaction by itself on some
    // errors; autocommit is then on again and a rollback would be an error of its own.
    if (!sqlite3_get_autocommit(db)) (void)odj_sql_exec("ROLLBACK;", db);  // a failure is printed
    return false;
}

bool store_rows(const playlist_sql_t &sql, const odj_library_playlist_t *playlist, sqlite3 *db) {
    // The primary key is what the upsert below relies on: storing a playlist again changes its
    // title instead of adding a second link.
    const std::string links = "CREATE TABLE IF NOT EXISTS " + sql.links +
                              " (\"table_name\" TEXT NOT NULL, \"display_name\" TEXT, PRIMARY KEY(\"table_name\"))";
    const std::string link = "INSERT INTO " + sql.links +
                             " (table_name, display_name) VALUES(?1, ?2)"
                             " ON CONFLICT(table_name) DO UPDATE SET display_name = ?2";
    // The id has no unique constraint, so a song may appear in a playlist more than once.
    const std::string create = "CREATE TABLE IF NOT EXISTS " + sql.table + " (\"entity_id\" TEXT NOT NULL)";
    const std::string clear = "DELETE FROM " + sql.table;
    const std::string insert = "INSERT INTO " + sql.table + " (entity_id) VALUES(?1)";
    if (!odj_sql_ok(odj_sql_exec(links.c_str(), db)) ||
        !odj_sql_ok(odj_sql_exec_bound(db, link.c_str(), playlist->table_name, playlist->title)) ||
        !odj_sql_ok(odj_sql_exec(create.c_str(), db)) || !odj_sql_ok(odj_sql_exec(clear.c_str(), db))) {
        return false;
    }
    for (const odj_library_song_t *song = playlist->songs; song; song = song->next) {
        // Songs the database does not know are passed over without failing the store: a list of A,
        // B and C with B unknown is saved as A, C. The in-memory list keeps B.
        if (!odj_library_query_song_eid_exists(song->entity_id, db)) continue;
        if (!odj_sql_ok(odj_sql_exec_bound(db, insert.c_str(), song->entity_id))) return false;
    }
    return true;
}

}  // namespace
}  // namespace library_playlist

// Zeroed memory gives an empty title, no songs and a count of 0. The random id gives each new
// playlist its own table name. The caller owns the result and frees it with
// odj_library_free_playlist_dto.
odj_library_playlist_t *odj_library_create_playlist_dto() {
    auto *playlist = static_cast<odj_library_playlist_t *>(std::calloc(1, sizeof(odj_library_playlist_t)));
    if (!playlist) return nullptr;
    char id[ODJ_LIBRARY_ID_SIZE];
    odj_library_put_uuid(id);
    std::snprintf(playlist->table_name, sizeof playlist->table_name, "Playlist_%s", id);
    return playlist;
}

// With `free_songs` false the songs stay allocated and linked to each other, so the caller must
// still hold a pointer to them.
void odj_library_free_playlist_dto(odj_library_playlist_t *playlist, bool free_songs) {
    if (!playlist) return;
    for (odj_library_song_t *song = playlist->songs; free_songs && song;) {
        odj_library_song_t *next = song->next;
        odj_library_free_song_graph(song);
        song = next;
    }
    std::free(playlist);
}

// Appends the song itself, not a copy, and overwrites its links, so it must not be in any list
// already. The tail is found by walking from the front, so each append takes longer as the list
// grows.
void odj_library_playlist_add_song(odj_library_playlist_t *playlist, odj_library_song_t *song) {
    if (!playlist || !song) return;
    odj_library_song_t *tail = playlist->songs;
    while (tail && tail->next) tail = tail->next;
    song->prev = tail;
    song->next = nullptr;
    if (tail) {
        tail->next = song;
    } else {
        playlist->songs = song;
    }
    ++playlist->song_count;
}

// Removes and frees every entry with the song's id, not just the one given: taking A out of A, B,
// A leaves B and lowers the count by 2. If the given song was an entry, the caller's pointer is
// dead afterwards. The stored playlist is unchanged until the next store.
void odj_library_playlist_remove_song(odj_library_playlist_t *playlist, odj_library_song_t *song, sqlite3 *) {
    if (!playlist || !song) return;
    // Compared by a copy: the given song may be an entry, freed during the walk.
    char id[ODJ_LIBRARY_ID_SIZE];
    std::memcpy(id, song->entity_id, sizeof id);
    // Ends the copy even if the id fills its whole array, since strcmp needs a terminator.
    id[sizeof id - 1] = '\0';
    const void *given = song;
    for (odj_library_song_t *entry = playlist->songs; entry;) {
        odj_library_song_t *next = entry->next;
        if (std::strcmp(entry->entity_id, id) == 0) {
            std::printf("found matching song eid - removing %p %p\n", static_cast<void *>(entry), given);
            if (entry->prev) {
                entry->prev->next = next;
            } else {
                playlist->songs = next;
            }
            if (next) next->prev = entry->prev;
            odj_library_free_song_graph(entry);
            --playlist->song_count;
        }
        entry = next;
    }
}

void odj_library_playlist_move_song(odj_library_playlist_t *, odj_library_song_t *) {}

odj_error_type_t odj_library_store_playlist(const char *library_id, const odj_library_playlist_t *playlist,
                                            sqlite3 *db) {
    const library_playlist::playlist_sql_t sql(library_id, playlist ? playlist->table_name : nullptr);
    if (!sql.ok() || !db) return ODJ_ERROR_LIBRARY_DB_ERROR;
    auto lock = odj_library_lock();
    const bool stored =
        library_playlist::in_transaction(db, [&] { return library_playlist::store_rows(sql, playlist, db); });
    return stored ? ODJ_ERROR_OKAY : ODJ_ERROR_LIBRARY_DB_ERROR;
}

odj_library_playlist_t *odj_library_make_playlist_dto_for_table_name(const char *library_id, const char *table_name,
                                                                     sqlite3 *db) {
    std::printf("odj_library_make_playlist_dto_for_table_name: %s\n", table_name ? table_name : "(null)");
    const library_playlist::playlist_sql_t sql(library_id, table_name);
    if (!sql.ok()) return nullptr;
    odj_library_playlist_ptr playlist(odj_library_create_playlist_dto());
    if (!playlist) return nullptr;
    // Replaces the fresh name made above, so that storing this playlist later writes to the table
    // it came from.
    odj_sql_rows::copy_text(playlist->table_name, table_name);
    auto lock = odj_library_lock();
    const std::string title = "SELECT display_name FROM " + sql.links + " WHERE table_name = ?1";
    odj_sql_stmt_ptr stmt = library_playlist::prepare(db, title.c_str(), table_name);
    // If no link row matches, the title stays empty and loading carries on.
    library_playlist::for_each_row(stmt.get(),
                                   [&](sqlite3_stmt *s) { odj_sql_rows::copy_column(playlist->title, s, 0); });
    // The rows' order is the list's: the table is rewritten whole at every store.
    const std::string rows = "SELECT entity_id FROM " + sql.table + " ORDER BY rowid";
    stmt = library_playlist::prepare(db, rows.c_str());
    library_playlist::for_each_row(stmt.get(), [&](sqlite3_stmt *s) {
        const auto *id = reinterpret_cast<const char *>(sqlite3_column_text(s, 0));
        odj_library_song_t *song = odj_library_fetch_song_dto_for_entity_id(id, db);
        if (!song) return;  // a song deleted since
        odj_library_fetch_menu_song_graph(song, db);
        odj_library_playlist_add_song(playlist.get(), song);
    });
    return playlist.release();
}

// Removes the link row and the song table together, or neither. A missing song table is no
// failure. The in-memory playlist is left for the caller to free.
odj_error_type_t odj_library_delete_playlist(const char *library_id, const odj_library_playlist_t *playlist,
                                             sqlite3 *db) {
    const library_playlist::playlist_sql_t sql(library_id, playlist ? playlist->table_name : nullptr);
    if (!sql.ok() || !db) return ODJ_ERROR_LIBRARY_DB_ERROR;
    const std::string unlink = "DELETE FROM " + sql.links + " WHERE table_name = ?1";
    const std::string drop = "DROP TABLE IF EXISTS " + sql.table;
    auto lock = odj_library_lock();
    const bool deleted = library_playlist::in_transaction(db, [&] {
        return odj_sql_ok(odj_sql_exec_bound(db, unlink.c_str(), playlist->table_name)) &&
               odj_sql_ok(odj_sql_exec(drop.c_str(), db));
    });
    return deleted ? ODJ_ERROR_OKAY : ODJ_ERROR_LIBRARY_DB_ERROR;
}

}  // namespace odj_gen2

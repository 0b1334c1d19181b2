// Keeping the browse table Menu_Query in step with the entity tables it is made from. The first
// refresh on a connection builds the table whole. From then on, the connection notes the songs its
// own writes touch as they happen (temporary triggers, which live and die with the connection), and
// a refresh rewrites only the rows of the songs noted, in the place a whole build would give them:
// at 100,000 songs a whole build takes the better part of a second, and the root menu refreshes
// after every edit and import. What the notes cannot place exactly as a whole build would (a song
// that moved within its table, rows that outgrew their place, a large share of the songs at once,
// a write made by another connection) is built whole again.
#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "library/odj_library_sql.h"
#include "oxeldj/library/odj_library_db.h"
#include "oxeldj/library/odj_library_menu_query.h"
#include "oxeldj/system/odj_log.h"

using namespace odj_library_sql;

namespace {

// The browse rows and the order the table keeps them in: songs in their table's order, and a song
// with several rows of one kind (two catalog rows) once for each combination, in their tables'
// order. The lookup indexes give this order as they are read, so it costs no sorting.
#define ODJ_BROWSE_ROWS                                                                                             \
    "SELECT s.entity_id, cat.artist, cat.title, cat.genre, cat.year, a.filepath, perf.bpm, perf.key, s.has_error, " \
    "s.error_flags FROM Song_Entity s "                                                                             \
    "LEFT JOIN Audio_Data_Entity a ON a.song_entity_id = s.entity_id "                                              \
    "LEFT JOIN Catalog_Data_Entity cat ON cat.song_entity_id = s.entity_id "                                        \
    "LEFT JOIN Performance_Data_Entity perf ON perf.song_entity_id = s.entity_id "
#define ODJ_BROWSE_COLUMNS "song_entity_id, artist, title, genre, year, filepath, bpm, key, has_error, error_flags"
constexpr int kBrowseColumnCount = 10;

// The table whole, in one transaction, so a failure leaves the previous table as it was; the
// indexes are made after the fill, which is quicker than keeping them up to date row by row. They
// serve the menus' lookups by genre and key (rows of one genre still come in the table's order), the
// artist list and the BPM keys, read in their order so that opening the menus sorts no songs (and
// the artist list stops at the rows its menu shows), and the rewriting of a noted song's rows. The
// BPM and key indexes hold the error flag too, so the keys of those menus are read from them alone.
constexpr const char *kBuildTable =
    "DROP TABLE IF EXISTS Menu_Query;"
    "CREATE TABLE \"Menu_Query\" (\"song_entity_id\" TEXT NOT NULL, \"artist\" TEXT, \"title\" TEXT, "
    "\"genre\" TEXT, \"year\" INTEGER, \"filepath\" TEXT, \"bpm\" REAL, \"key\" INTEGER, \"has_error\" INTEGER, "
    "\"error_flags\" INTEGER);"
    "INSERT INTO Menu_Query (" ODJ_BROWSE_COLUMNS ") " ODJ_BROWSE_ROWS
    "ORDER BY s.rowid, a.rowid, cat.rowid, perf.rowid;"
    "CREATE INDEX Menu_Query_genre ON Menu_Query(genre);"
    "CREATE INDEX Menu_Query_key ON Menu_Query(key, has_error);"
    "CREATE INDEX Menu_Query_artist ON Menu_Query(artist);"
    "CREATE INDEX Menu_Query_bpm ON Menu_Query(bpm, has_error);"
    "CREATE INDEX Menu_Query_song ON Menu_Query(song_entity_id);"
    // Marks a build made on the connection open now (see table_state).
    "CREATE TEMP TABLE IF NOT EXISTS Menu_Query_Built (unused);";

// ---- the notes ---------------------------------------------------------------------------------------

// A table the browse rows are made from: the column naming a row's song and the columns the rows
// show. A song row that comes or goes, or changes its id or its place in its table, moves the
// song: its rows must go where its new place is. A data row only changes what its song's rows hold.
struct source_table_t {
    const char *name;
    const char *song_column;
    std::array<const char *, 4> shown;  // unused slots nullptr
    bool moves_song;
};

constexpr source_table_t kSourceTables[] = {
    {"Song_Entity", "entity_id", {"has_error", "error_flags"}, true},
    {"Audio_Data_Entity", "song_entity_id", {"filepath"}, false},
    {"Catalog_Data_Entity", "song_entity_id", {"artist", "title", "genre", "year"}, false},
    {"Performance_Data_Entity", "song_entity_id", {"bpm", "key"}, false},
};

// The notes table, the build mark and three triggers a source table.
constexpr int kTrackingObjects = 2 + 3 * int(std::size(kSourceTables));

// Notes song `song` (an OLD. or NEW. column) as changed, as moved when `moved` holds; a song noted
// twice stays moved once it has moved.
std::string note_song(const std::string &song, const std::string &moved) {
    return "INSERT INTO Menu_Query_Changed SELECT " + song + ", " + moved + " WHERE " + song +
           " IS NOT NULL ON CONFLICT DO UPDATE SET moved = max(moved, excluded.moved);";
}

// The notes table, emptied, and the triggers that fill it; an update that changes nothing the rows
// show (an analysis's progress) notes nothing.
std::string tracking_sql() {
    std::string sql =
        "CREATE TEMP TABLE IF NOT EXISTS Menu_Query_Changed (song_entity_id TEXT PRIMARY KEY, moved INTEGER NOT "
        "NULL) WITHOUT ROWID;"
        "DELETE FROM temp.Menu_Query_Changed;";
    for (const source_table_t &t : kSourceTables) {
        const std::string table = t.name;
        const std::string trigger = "CREATE TEMP TRIGGER IF NOT EXISTS Menu_Query_" + table;
        const std::string old_song = std::string("OLD.") + t.song_column;
        const std::string new_song = std::string("NEW.") + t.song_column;
        const std::string comes_or_goes = t.moves_song ? "1" : "0";
        sql += trigger + "_inserted AFTER INSERT ON main." + table + " BEGIN " + note_song(new_song, comes_or_goes) +
               " END;";
        sql += trigger + "_deleted AFTER DELETE ON main." + table + " BEGIN " + note_song(old_song, comes_or_goes) +
               " END;";
        const std::string moved_by_place = "OLD.rowid IS NOT NEW.rowid OR " + old_song + " IS NOT " + new_song;
        std::string changed = moved_by_place;
        for (const char *column : t.shown) {
            if (column) changed += std::string(" OR OLD.") + column + " IS NOT NEW." + column;
        }
        const std::string moved = t.moves_song ? "(" + moved_by_place + ")" : "0";
        sql += trigger + "_updated AFTER UPDATE ON main." + table + " WHEN " + changed + " BEGIN " +
               note_song(old_song, moved) + note_song(new_song, moved) + " END;";
    }
    return sql;
}

const std::string &build_sql() {
    // With recursive triggers on, a row that an INSERT OR REPLACE puts aside is noted as deleted too.
    // Nothing else of the library's schema has triggers.
    static const std::string sql =
        std::string("PRAGMA recursive_triggers = ON;BEGIN TRANSACTION;") + kBuildTable + tracking_sql() + "COMMIT;";
    return sql;
}

// ---- what the table was built from ---------------------------------------------------------------------

// The connection, the rows it had written by then and the version of the data others had committed.
// The temporary objects go with the connection, so a connection opened later at the same address,
// on a file that may have changed meanwhile, finds none and builds whole. Kept under the library
// lock.
struct built_from_t {
    sqlite3 *db;
    sqlite3_int64 changes;
    int data_version;
};

built_from_t &built_from() {
    static built_from_t built{};
    return built;
}

// Read without the lock by menus checking that their keys still hold.
std::atomic<uint64_t> g_builds{0};

built_from_t current_data(sqlite3 *db) {
    return {db, sqlite3_total_changes64(db), query_int(db, "PRAGMA data_version")};
}

enum class table_state_t {
    current,  // nothing written since
    noted,    // this connection wrote since; its notes tell which songs
    unknown,  // build whole
};

table_state_t table_state(sqlite3 *db) {
    const built_from_t now = current_data(db);
    const built_from_t &built = built_from();
    if (built.db != db || built.data_version != now.data_version ||
        query_int(db, "SELECT count(*) FROM temp.sqlite_master WHERE name GLOB 'Menu_Query_*'") != kTrackingObjects) {
        return table_state_t::unknown;
    }
    return built.changes == now.changes ? table_state_t::current : table_state_t::noted;
}

// ---- rewriting the noted songs ---------------------------------------------------------------------

struct noted_song_t {
    std::string id;
    bool moved;
};

// The most songs rewritten one by one: past that share of the table a whole build is quicker.
int most_songs_rewritten(sqlite3 *db) { return 256 + query_int(db, "SELECT count(*) FROM Menu_Query") / 8; }

// The noted songs, or more than `most` of them when there are more (then none is of use).
std::vector<noted_song_t> noted_songs(sqlite3 *db, int most) {
    std::vector<noted_song_t> songs;
    odj_sql_stmt_ptr stmt = prepare(db, "SELECT song_entity_id, moved FROM temp.Menu_Query_Changed LIMIT ?1", most + 1);
    for_each_row(stmt.get(), [&](sqlite3_stmt *s) {
        songs.push_back({odj_sql_column_text(s, 0), sqlite3_column_int(s, 1) != 0});
    });
    return songs;
}

// The rows of the noted songs made again, each song's where a whole build would put them. Every
// step either does that or reports that it cannot (a failed statement included), and the caller
// then builds whole.
class song_rewrite_t {
public:
    explicit song_rewrite_t(sqlite3 *db)
        : song_rowids_(prepare(db, "SELECT rowid FROM Song_Entity WHERE entity_id = ?1")),
          rows_of_song_(prepare(db, "SELECT rowid FROM Menu_Query WHERE song_entity_id = ?1 ORDER BY rowid")),
          rows_between_(prepare(db, "SELECT count(*) FROM Menu_Query WHERE rowid BETWEEN ?1 AND ?2")),
          next_row_(prepare(db, "SELECT min(rowid) FROM Menu_Query WHERE rowid > ?1")),
          last_row_(prepare(db, "SELECT max(rowid) FROM Menu_Query")),
          songs_from_(prepare(db, "SELECT count(*) FROM Song_Entity WHERE rowid >= ?1")),
          delete_rows_(prepare(db, "DELETE FROM Menu_Query WHERE song_entity_id = ?1")),
          song_rows_(prepare(db, ODJ_BROWSE_ROWS "WHERE s.rowid = ?1 ORDER BY a.rowid, cat.rowid, perf.rowid")),
          insert_row_(prepare(db, "INSERT INTO Menu_Query (rowid, " ODJ_BROWSE_COLUMNS
                                  ") VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11)")) {}

    bool ready() const {
        return song_rowids_ && rows_of_song_ && rows_between_ && next_row_ && last_row_ && songs_from_ &&
               delete_rows_ && song_rows_ && insert_row_;
    }

    // A song that stayed in its place gets its rows made again in the place its old rows had; a
    // song that moved, came or went loses its rows, and one that is there gets them made at the end
    // (place_new_songs).
    bool rewrite(const noted_song_t &song) {
        std::vector<sqlite3_int64> song_rowid;
        if (!values(song_rowids_.get(), song_rowid, song.id)) return false;
        // Two songs of one id: their rows are no single run to rewrite.
        if (song_rowid.size() > 1) return false;
        const bool exists = song_rowid.size() == 1;
        std::vector<sqlite3_int64> old_rows;
        if (!song.moved && exists && !values(rows_of_song_.get(), old_rows, song.id)) return false;
        if (old_rows.empty()) {
            if (exists) new_songs_.push_back({song_rowid[0], song.id});
            return done(delete_rows_.get(), song.id);
        }
        // The old rows must be one run, and the new ones fit before the next song's.
        std::vector<sqlite3_int64> between, next;
        if (!values(rows_between_.get(), between, old_rows.front(), old_rows.back()) ||
            between != std::vector<sqlite3_int64>{sqlite3_int64(old_rows.size())} ||
            !values(next_row_.get(), next, old_rows.back()) || !done(delete_rows_.get(), song.id)) {
            return false;
        }
        sqlite3_int64 at = old_rows.front();
        return insert_rows(song_rowid[0], at, next.empty() ? INT64_MAX : next[0]);
    }

    // The songs that came or moved, after every other row, in their table's order. That is their
    // place only when they are the last songs of their table; otherwise false.
    bool place_new_songs() {
        if (new_songs_.empty()) return true;
        std::sort(new_songs_.begin(), new_songs_.end());
        std::vector<sqlite3_int64> from_first, last;
        if (!values(songs_from_.get(), from_first, new_songs_.front().first) ||
            from_first != std::vector<sqlite3_int64>{sqlite3_int64(new_songs_.size())} ||
            !values(last_row_.get(), last)) {
            return false;
        }
        if (!last.empty() && last[0] == INT64_MAX) return false;
        sqlite3_int64 at = last.empty() ? 1 : last[0] + 1;
        for (const auto &song : new_songs_) {
            if (!insert_rows(song.first, at, INT64_MAX)) return false;
        }
        return true;
    }

private:
    // Runs `stmt` with `args` and collects its first column's values that are not NULL.
    template <typename... Args>
    static bool values(sqlite3_stmt *stmt, std::vector<sqlite3_int64> &out, const Args &...args) {
        sqlite3_reset(stmt);
        if (!odj_sql_ok(odj_sql_bind_all(stmt, args...))) return false;
        int rc;
        while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
            if (sqlite3_column_type(stmt, 0) != SQLITE_NULL) out.push_back(sqlite3_column_int64(stmt, 0));
        }
        sqlite3_reset(stmt);
        return rc == SQLITE_DONE;
    }

    template <typename... Args>
    static bool done(sqlite3_stmt *stmt, const Args &...args) {
        std::vector<sqlite3_int64> none;
        return values(stmt, none, args...);
    }

    // The browse rows of the song at `song_rowid` in the table, with the rowids from `at` on, each
    // below `limit`; `at` ends past the last one.
    bool insert_rows(sqlite3_int64 song_rowid, sqlite3_int64 &at, sqlite3_int64 limit) {
        sqlite3_stmt *rows = song_rows_.get();
        sqlite3_stmt *insert = insert_row_.get();
        sqlite3_reset(rows);
        if (sqlite3_bind_int64(rows, 1, song_rowid) != SQLITE_OK) return false;
        int rc;
        while ((rc = sqlite3_step(rows)) == SQLITE_ROW) {
            if (at >= limit) return false;
            sqlite3_reset(insert);
            bool bound = sqlite3_bind_int64(insert, 1, at++) == SQLITE_OK;
            // The values as the entity tables hold them, as a whole build copies them.
            for (int c = 0; c < kBrowseColumnCount; ++c)
                bound = bound && sqlite3_bind_value(insert, c + 2, sqlite3_column_value(rows, c)) == SQLITE_OK;
            if (!bound || sqlite3_step(insert) != SQLITE_DONE) return false;
        }
        sqlite3_reset(rows);
        sqlite3_reset(insert);
        return rc == SQLITE_DONE;
    }

    odj_sql_stmt_ptr song_rowids_, rows_of_song_, rows_between_, next_row_, last_row_, songs_from_, delete_rows_,
        song_rows_, insert_row_;
    std::vector<std::pair<sqlite3_int64, std::string>> new_songs_;  // their rowid in Song_Entity, id
};

#undef ODJ_BROWSE_ROWS
#undef ODJ_BROWSE_COLUMNS

enum class rewrite_result_t { nothing_noted, rewritten, build_whole };

// The noted songs' rows made again, and the notes emptied, in one transaction: whatever keeps that
// from being exact leaves the table as it was.
rewrite_result_t rewrite_noted_songs(sqlite3 *db) {
    const int most = most_songs_rewritten(db);
    const std::vector<noted_song_t> songs = noted_songs(db, most);
    if (songs.empty()) return rewrite_result_t::nothing_noted;
    if (songs.size() > size_t(most)) return rewrite_result_t::build_whole;
    odj_sql_transaction_t transaction(db);
    song_rewrite_t rewrite(db);
    if (!transaction.is_open() || !rewrite.ready()) return rewrite_result_t::build_whole;
    for (const noted_song_t &song : songs) {
        if (!rewrite.rewrite(song)) return rewrite_result_t::build_whole;
    }
    if (!rewrite.place_new_songs()) return rewrite_result_t::build_whole;
    if (!odj_sql_ok(odj_sql_exec("DELETE FROM temp.Menu_Query_Changed;", db))) return rewrite_result_t::build_whole;
    return transaction.commit() ? rewrite_result_t::rewritten : rewrite_result_t::build_whole;
}

void build_whole(sqlite3 *db) {
    built_from() = {};
    if (odj_sql_ok(odj_sql_exec(build_sql().c_str(), db))) {
        built_from() = current_data(db);
        g_builds.fetch_add(1, std::memory_order_relaxed);
    } else if (db && !sqlite3_get_autocommit(db)) {
        (void)odj_sql_exec("ROLLBACK;", db);  // printed; the refresh reports nothing either way
    }
}

}  // namespace

void odj_library_refresh_menu_query_table() {
    odj_log(ODJ_LOG_LIBRARY, ODJ_LOG_DEBUG, "Refresh Menu Query");
    auto lock = odj_library_lock();
    sqlite3 *db = odj_library_db();
    const table_state_t state = db ? table_state(db) : table_state_t::unknown;
    if (state == table_state_t::current) return;
    // Inside a transaction of the caller's, which may yet roll back under the rewritten rows, the
    // table is built whole as it always was.
    if (state == table_state_t::noted && sqlite3_get_autocommit(db)) {
        switch (rewrite_noted_songs(db)) {
        case rewrite_result_t::nothing_noted: built_from() = current_data(db); return;
        case rewrite_result_t::rewritten:
            built_from() = current_data(db);
            g_builds.fetch_add(1, std::memory_order_relaxed);
            return;
        case rewrite_result_t::build_whole: break;
        }
    }
    build_whole(db);
}

uint64_t odj_library_menu_query_builds() { return g_builds.load(std::memory_order_relaxed); }

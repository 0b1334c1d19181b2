#include "oxeldj/gen2/library/odj_library_query.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "oxeldj/library/odj_library_db.h"
#include "oxeldj/system/odj_sql.h"

namespace odj_gen2 {

namespace library_query {
namespace {

// The catalog columns a library can be browsed by; the only names placed into the statements.
enum class tag_column { artist, genre };

constexpr std::string_view column_name(tag_column column) { return column == tag_column::artist ? "artist" : "genre"; }

// "<select> FROM <the library's songs with their catalog rows> WHERE <member> AND <condition>",
// with every <col> of `select` and `condition` replaced by the column's name. Empty when the
// library id is not an entity id: the id becomes part of a table name, so nothing else may.
std::string library_sql(const char *library_id, tag_column column, std::string_view select,
                        std::string_view condition) {
    if (!odj_library_is_entity_id(library_id)) return {};
    std::string sql;
    sql.append(select)
        .append(
            " FROM Song_Entity INNER JOIN Catalog_Data_Entity"
            " ON Song_Entity.catalog_data_entity_id = Catalog_Data_Entity.entity_id"
            " WHERE Song_Entity.entity_id IN (SELECT entity_id FROM \"Song_Links_")
        .append(library_id)
        .append("\") AND ")
        .append(condition);
    const std::string_view name = column_name(column);
    for (size_t at = sql.find("<col>"); at != std::string::npos; at = sql.find("<col>", at + name.size())) {
        sql.replace(at, 5, name);
    }
    return sql;
}

// The condition that matches a bound name taken literally: LIKE (which ignores ASCII letter case)
// with its wildcards escaped in the value.
constexpr std::string_view matches_name = "<col> LIKE ?1 ESCAPE '\\'";

std::string literal_like_pattern(const char *value) {
    std::string pattern;
    for (const char *c = value; *c; ++c) {
        if (*c == '%' || *c == '_' || *c == '\\') pattern += '\\';
        pattern += *c;
    }
    return pattern;
}

// The statement with `args` bound; nullptr when there is none to run (no connection, no text, a
// failure to prepare or bind), which the queries answer with no rows.
template <typename... Args>
odj_sql_stmt_ptr prepare(sqlite3 *db, const std::string &sql, const Args &...args) {
    if (sql.empty()) return nullptr;
    odj_sql_stmt_ptr stmt(odj_sql_prep_row_stepper(sql.c_str(), db));
    if (!stmt || !odj_sql_ok(odj_sql_bind_all(stmt.get(), args...))) return nullptr;
    return stmt;
}

// The first column of the last row; 0 without a row.
int last_count(sqlite3_stmt *stmt) {
    int count = 0;
    while (stmt && sqlite3_step(stmt) == SQLITE_ROW) count = sqlite3_column_int(stmt, 0);
    return count;
}

// The count and the list leave out the same rows (a missing name), so a list never holds fewer
// names than its count promised, nor a NULL in their place.
int count_names(const char *library_id, tag_column column, sqlite3 *db) {
    auto lock = odj_library_lock();
    return last_count(
        prepare(db, library_sql(library_id, column, "SELECT count(DISTINCT <col>)", "<col> IS NOT NULL")).get());
}

void list_names(const char *library_id, tag_column column, char **names, int count, sqlite3 *db) {
    if (!names || count <= 0) return;
    auto lock = odj_library_lock();
    odj_sql_stmt_ptr stmt =
        prepare(db, library_sql(library_id, column, "SELECT DISTINCT <col>", "<col> IS NOT NULL ORDER BY <col>"));
    int filled = 0;
    while (stmt && filled < count && sqlite3_step(stmt.get()) == SQLITE_ROW) {
        const unsigned char *text = sqlite3_column_text(stmt.get(), 0);
        char *name = text ? strdup(reinterpret_cast<const char *>(text)) : nullptr;
        if (name) names[filled++] = name;  // out of memory: the name is left out, never a NULL slot
    }
}

int count_songs(const char *library_id, tag_column column, const char *value, sqlite3 *db) {
    if (!value) return 0;
    auto lock = odj_library_lock();
    return last_count(
        prepare(db, library_sql(library_id, column, "SELECT count(*)", matches_name), literal_like_pattern(value))
            .get());
}

// Fills `songs` with the matching songs' menu graphs; `print` adds the genre query's lines.
void list_songs(const char *library_id, tag_column column, const char *value, odj_library_song_t **songs, int count,
                sqlite3 *db, bool print) {
    if (!songs || count <= 0 || !value) return;
    auto lock = odj_library_lock();
    odj_sql_stmt_ptr stmt = prepare(db, library_sql(library_id, column, "SELECT Song_Entity.entity_id", matches_name),
                                    literal_like_pattern(value));
    int filled = 0;
    while (stmt && filled < count && sqlite3_step(stmt.get()) == SQLITE_ROW) {
        const auto *id = reinterpret_cast<const char *>(sqlite3_column_text(stmt.get(), 0));
        odj_library_song_t *song = odj_library_fetch_song_dto_for_entity_id(id, db);
        if (!song) continue;
        odj_library_fetch_menu_song_graph(song, db);
        if (print) {
            std::printf("songs[%d]: %p\n", filled, static_cast<void *>(song));
            std::printf("catalog: %p\n", static_cast<void *>(song->catalog));
        }
        songs[filled++] = song;
    }
}

}  // namespace
}  // namespace library_query

using namespace library_query;

int odj_library_query_count_songs(const char *library_id, sqlite3 *db) {
    if (!odj_library_is_entity_id(library_id)) return 0;
    const std::string sql = std::string("SELECT count(*) FROM \"Song_Links_") + library_id + '"';
    auto lock = odj_library_lock();
    return last_count(prepare(db, sql).get());
}

int odj_library_query_count_all_artists(const char *library_id, sqlite3 *db) {
    return count_names(library_id, tag_column::artist, db);
}

int odj_library_query_count_all_genres(const char *library_id, sqlite3 *db) {
    return count_names(library_id, tag_column::genre, db);
}

odj_error_type_t odj_library_query_all_artists(const char *library_id, char **artists, int count, sqlite3 *db) {
    list_names(library_id, tag_column::artist, artists, count, db);
    return ODJ_ERROR_LIBRARY_QUERY_OKAY;
}

odj_error_type_t odj_library_query_all_genres(const char *library_id, char **genres, int count, sqlite3 *db) {
    std::puts("odj_library_query_all_genres");
    list_names(library_id, tag_column::genre, genres, count, db);
    return ODJ_ERROR_LIBRARY_QUERY_OKAY;
}

int odj_library_query_count_songs_by_artist(const char *library_id, const char *artist, sqlite3 *db) {
    return count_songs(library_id, tag_column::artist, artist, db);
}

odj_error_type_t odj_library_query_songs_by_artist(const char *library_id, const char *artist,
                                                   odj_library_song_t **songs, int count, sqlite3 *db) {
    list_songs(library_id, tag_column::artist, artist, songs, count, db, false);
    return ODJ_ERROR_LIBRARY_QUERY_OKAY;
}

odj_error_type_t odj_library_query_songs_in_genre(const char *library_id, const char *genre, odj_library_song_t **songs,
                                                  int count, sqlite3 *db) {
    std::puts("odj_library_query_songs_in_genre");
    list_songs(library_id, tag_column::genre, genre, songs, count, db, true);
    return ODJ_ERROR_LIBRARY_QUERY_OKAY;
}

}  // namespace odj_gen2

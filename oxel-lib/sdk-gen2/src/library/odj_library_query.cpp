#include "oxeldj/gen2/library/odj_library_query.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <initializer_list>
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

// The indexes the statements below name, made on every open of the library (a library from before
// them gains them then). A column's names in byte order, with the catalog id beside them, list the
// names by stepping from one name to the next; the artists ignoring ASCII letter case find one
// artist's songs as LIKE matches them; a song by its catalog id, with its own id beside it, joins
// the catalog to the songs without reading the song rows. Nothing asks for one genre's songs, so
// the genre has no case-free index.
struct query_index {
    const char *name;
    const char *definition;
};
constexpr query_index name_order_index[] = {
    {"Catalog_Data_Entity_artist", "Catalog_Data_Entity(artist, entity_id)"},
    {"Catalog_Data_Entity_genre", "Catalog_Data_Entity(genre, entity_id)"},
};
static_assert(std::string_view(name_order_index[int(tag_column::artist)].name).ends_with("_artist"));
static_assert(std::string_view(name_order_index[int(tag_column::genre)].name).ends_with("_genre"));
constexpr query_index artist_match_index{"Catalog_Data_Entity_artist_nocase",
                                         "Catalog_Data_Entity(artist COLLATE NOCASE)"};
constexpr query_index song_by_catalog_index{"Song_Entity_catalog", "Song_Entity(catalog_data_entity_id, entity_id)"};
constexpr query_index query_indexes[] = {name_order_index[0], name_order_index[1], artist_match_index,
                                         song_by_catalog_index};

// The statement's text with "<col>" and "<links>" replaced by the column's name and the library's
// membership table. Empty when the library id is not an entity id: the id becomes part of a table
// name, so nothing else may.
std::string compose(std::string sql, const char *library_id, tag_column column) {
    if (!odj_library_is_entity_id(library_id)) return {};
    auto replace = [&sql](std::string_view key, std::string_view value) {
        for (size_t at = sql.find(key); at != std::string::npos; at = sql.find(key, at + value.size())) {
            sql.replace(at, key.size(), value);
        }
    };
    replace("<links>", std::string("\"Song_Links_") + library_id + '"');
    replace("<col>", column_name(column));
    return sql;
}

// "<select> FROM <the library's songs with their catalog rows> WHERE <member> AND <condition>", led
// by the library's members: its cost follows the library's size, and it needs no index of its own.
std::string member_led(std::string_view select, std::string_view condition) {
    std::string sql(select);
    sql.append(
           " FROM Song_Entity INNER JOIN Catalog_Data_Entity"
           " ON Song_Entity.catalog_data_entity_id = Catalog_Data_Entity.entity_id"
           " WHERE Song_Entity.entity_id IN (SELECT entity_id FROM <links>) AND ")
        .append(condition);
    return sql;
}

// The same songs led by the catalog rows that `condition` finds in the catalog index `index`, each
// joined to its song and kept when the song is a member: its cost follows the rows found. The
// membership test is kept out of the song lookup ("+"): as a term of the lookup it would step
// through every member for each catalog row. The named indexes hold the plan; a library without
// them cannot prepare it.
std::string catalog_led(const char *index, std::string_view select, std::string_view condition) {
    std::string sql(select);
    sql.append(" FROM Catalog_Data_Entity INDEXED BY ")
        .append(index)
        .append(" CROSS JOIN Song_Entity INDEXED BY ")
        .append(song_by_catalog_index.name)
        .append(
            " ON Song_Entity.catalog_data_entity_id = Catalog_Data_Entity.entity_id"
            " WHERE +Song_Entity.entity_id IN (SELECT entity_id FROM <links>) AND ")
        .append(condition);
    return sql;
}

// The library's distinct names in byte order, by stepping through the column's index from one name
// to the next and keeping a name when one of its songs is a member: its cost follows the number of
// names, as long as most names have a member among their first few songs.
std::string stepped_names(tag_column column) {
    const std::string index = name_order_index[int(column)].name;
    return "WITH RECURSIVE names(name) AS (SELECT min(<col>) FROM Catalog_Data_Entity INDEXED BY " + index +
           " UNION ALL SELECT (SELECT min(<col>) FROM Catalog_Data_Entity INDEXED BY " + index +
           " WHERE <col> > names.name) FROM names WHERE names.name IS NOT NULL)"
           " SELECT name FROM names WHERE name IS NOT NULL AND EXISTS (" +
           catalog_led(index.c_str(), "SELECT 1", "<col> = names.name") + ")";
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

// The first of the statements that prepares, with `args` bound; nullptr when none does (no
// connection, no text, a failure to prepare or bind), which the queries answer with no rows.
template <typename... Args>
odj_sql_stmt_ptr prepare(sqlite3 *db, std::initializer_list<std::string> statements, const Args &...args) {
    for (const std::string &sql : statements) {
        if (sql.empty()) continue;
        odj_sql_stmt_ptr stmt(odj_sql_prep_row_stepper(sql.c_str(), db));
        if (stmt && odj_sql_ok(odj_sql_bind_all(stmt.get(), args...))) return stmt;
    }
    return nullptr;
}

// The first column of the last row; 0 without a row.
int last_count(sqlite3_stmt *stmt) {
    int count = 0;
    while (stmt && sqlite3_step(stmt) == SQLITE_ROW) count = sqlite3_column_int(stmt, 0);
    return count;
}

int count_members(const char *library_id, sqlite3 *db) {
    return last_count(prepare(db, {compose("SELECT count(*) FROM <links>", library_id, tag_column::artist)}).get());
}

// Whether stepping through the names suits the library: it holds at least a quarter of all songs,
// so most names have a member among their first few songs. A small library among many songs is
// cheaper gone through member by member.
bool names_are_stepped(const char *library_id, sqlite3 *db) {
    const int members = count_members(library_id, db);
    const int songs = last_count(prepare(db, {"SELECT count(*) FROM Song_Entity"}).get());
    return members > 0 && int64_t(members) * 4 >= songs;
}

// The count and the list leave out the same rows (a missing name), so a list never holds fewer
// names than its count promised, nor a NULL in their place.
int count_names(const char *library_id, tag_column column, sqlite3 *db) {
    auto lock = odj_library_lock();
    const std::string stepped =
        names_are_stepped(library_id, db) ? "SELECT count(*) FROM (" + stepped_names(column) + ")" : std::string();
    return last_count(
        prepare(db, {compose(stepped, library_id, column),
                     compose(member_led("SELECT count(DISTINCT <col>)", "<col> IS NOT NULL"), library_id, column)})
            .get());
}

void list_names(const char *library_id, tag_column column, char **names, int count, sqlite3 *db) {
    if (!names || count <= 0) return;
    auto lock = odj_library_lock();
    const std::string stepped = names_are_stepped(library_id, db) ? stepped_names(column) + " ORDER BY name" : "";
    odj_sql_stmt_ptr stmt = prepare(
        db, {compose(stepped, library_id, column),
             compose(member_led("SELECT DISTINCT <col>", "<col> IS NOT NULL ORDER BY <col>"), library_id, column)});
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
    const std::string led =
        column == tag_column::artist ? catalog_led(artist_match_index.name, "SELECT count(*)", matches_name) : "";
    return last_count(prepare(db,
                              {compose(led, library_id, column),
                               compose(member_led("SELECT count(*)", matches_name), library_id, column)},
                              literal_like_pattern(value))
                          .get());
}

// Fills `songs` with the matching songs' menu graphs, in the order of the songs' ids; `print` adds
// the genre query's lines.
void list_songs(const char *library_id, tag_column column, const char *value, odj_library_song_t **songs, int count,
                sqlite3 *db, bool print) {
    if (!songs || count <= 0 || !value) return;
    auto lock = odj_library_lock();
    const std::string by_id = std::string(matches_name) + " ORDER BY Song_Entity.entity_id";
    const std::string led =
        column == tag_column::artist ? catalog_led(artist_match_index.name, "SELECT Song_Entity.entity_id", by_id) : "";
    odj_sql_stmt_ptr stmt = prepare(db,
                                    {compose(led, library_id, column),
                                     compose(member_led("SELECT Song_Entity.entity_id", by_id), library_id, column)},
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

void odj_library_create_query_indexes(sqlite3 *db) {
    if (!db) return;
    auto lock = odj_library_lock();
    for (const query_index &index : query_indexes) {
        // Quiet: without an index the queries go member by member, with the same rows.
        const std::string sql = std::string("CREATE INDEX IF NOT EXISTS ") + index.name + " ON " + index.definition;
        (void)sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr);
    }
}

int odj_library_query_count_songs(const char *library_id, sqlite3 *db) {
    auto lock = odj_library_lock();
    return count_members(library_id, db);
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

#include "oxeldj/library/odj_library_menu_query.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <numeric>
#include <string>
#include <utility>
#include <vector>

#include "library/odj_library_sql.h"
#include "oxeldj/library/odj_import_probe.h"
#include "oxeldj/library/odj_library_db.h"
#include "oxeldj/system/odj_log.h"

using namespace odj_library_sql;

namespace {

// The distinct values of one browse column that are not NULL, in order: one index seek per value
// instead of a pass over every song. `column` is one of the code's own column names.
#define ODJ_DISTINCT_VALUES(column)                                                                           \
    "WITH RECURSIVE v(value) AS (SELECT min(" column ") FROM Menu_Query UNION ALL SELECT (SELECT min(" column \
    ") FROM Menu_Query WHERE " column                                                                         \
    " > v.value) FROM v WHERE v.value IS NOT NULL) "                                                          \
    "SELECT value FROM v WHERE value IS NOT NULL"

constexpr const char *distinct_genres_sql = ODJ_DISTINCT_VALUES("genre");
constexpr const char *count_genres_sql = "SELECT count(*) FROM (" ODJ_DISTINCT_VALUES("genre") ")";
#undef ODJ_DISTINCT_VALUES

// A row's texts, in the order they are packed.
enum row_text_t { kArtist, kTitle, kGenre, kFilepath, kTextCount };

struct text_t {
    const char *data;
    size_t size;
};

// The one text every empty field points at: it needs no room in the row.
constexpr char kNoText[] = "";

// `fixed` with its links cleared and `texts` copied after it, in one allocation.
odj_library_menu_row_t *pack_row(const odj_library_menu_row_t &fixed, const text_t (&texts)[kTextCount]) {
    size_t bytes = sizeof(odj_library_menu_row_t);
    for (const text_t &t : texts) bytes += t.size ? t.size + 1 : 0;
    auto *row = static_cast<odj_library_menu_row_t *>(std::malloc(bytes));
    if (!row) return nullptr;
    *row = fixed;
    row->next = row->prev = nullptr;
    const char **fields[kTextCount] = {&row->artist, &row->title, &row->genre, &row->filepath};
    char *at = reinterpret_cast<char *>(row + 1);
    for (int i = 0; i < kTextCount; ++i) {
        if (!texts[i].size) {
            *fields[i] = kNoText;
            continue;
        }
        std::memcpy(at, texts[i].data, texts[i].size);
        at[texts[i].size] = '\0';
        *fields[i] = at;
        at += texts[i].size + 1;
    }
    return row;
}

text_t text_of(const char *text) { return {text, text ? std::strlen(text) : 0}; }

// A column's text up to its first NUL, as the row's C string will read it; none for NULL.
text_t column_text(sqlite3_stmt *s, int col) {
    if (col < 0) return {nullptr, 0};
    const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(s, col));
    if (!text) return {nullptr, 0};
    const auto bytes = static_cast<size_t>(sqlite3_column_bytes(s, col));
    return {text, strnlen(text, bytes)};
}

// Where a statement's columns are; -1 for a field it does not read (left zero or empty).
struct row_columns_t {
    int id, artist, title, genre, year, filepath, bpm, key, has_error, error_flags, num;
};

// "SELECT *" of Menu_Query, and a playlist's query, which adds the position.
constexpr row_columns_t kAllColumns{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
// What the BPM, genre and key menus show.
#define ODJ_BROWSE_SELECT \
    "SELECT song_entity_id, artist, title, genre, year, bpm, key, has_error, error_flags FROM Menu_Query"
constexpr const char *kBrowseSelect = ODJ_BROWSE_SELECT;
constexpr const char *kKeyedSelect = ODJ_BROWSE_SELECT " where rowid = ?";
constexpr const char *kGenreSelect = ODJ_BROWSE_SELECT " where genre = ?";
// The key index lists a key's songs by error flag first: the rows are put back in table order.
constexpr const char *kKeySelect = ODJ_BROWSE_SELECT " where key = ? ORDER BY rowid";
#undef ODJ_BROWSE_SELECT
constexpr row_columns_t kBrowseColumns{0, 1, 2, 3, 4, -1, 5, 6, 7, 8, -1};
// The BPM keys, from the BPM index alone.
constexpr const char *kBpmKeysSelect = "SELECT rowid, bpm, has_error FROM Menu_Query ORDER BY bpm";
// One key's songs from the key index alone, by error flag and then in table order.
constexpr const char *kKeyKeysSelect = "SELECT rowid, has_error FROM Menu_Query WHERE key = ?";
// What the artist menu shows.
constexpr const char *kArtistSelect =
    "SELECT song_entity_id, artist, title, bpm, key, has_error, error_flags FROM Menu_Query ORDER BY artist";
constexpr row_columns_t kArtistColumns{0, 1, 2, -1, -1, -1, 3, 4, 5, 6, -1};

odj_library_menu_row_t *row_from(sqlite3_stmt *s, const row_columns_t &c) {
    odj_library_menu_row_t fixed{};
    copy_column(fixed.song_entity_id, s, c.id);
    if (c.year >= 0) fixed.year = sqlite3_column_int(s, c.year);
    fixed.bpm = static_cast<float>(sqlite3_column_double(s, c.bpm));
    fixed.key = sqlite3_column_int(s, c.key);
    fixed.has_error = sqlite3_column_int(s, c.has_error) != 0;
    fixed.error_flags = sqlite3_column_int(s, c.error_flags);
    if (c.num >= 0 && sqlite3_column_count(s) > c.num) fixed.num = sqlite3_column_int(s, c.num);
    const text_t texts[kTextCount] = {column_text(s, c.artist), column_text(s, c.title), column_text(s, c.genre),
                                      column_text(s, c.filepath)};
    return pack_row(fixed, texts);
}

}  // namespace

odj_library_menu_row_t *odj_library_sql::menu_row_from(sqlite3_stmt *s) { return row_from(s, kAllColumns); }

odj_library_menu_row_t *odj_library_new_menu_row(const odj_library_menu_row_t *fields) {
    if (!fields) return nullptr;
    const text_t texts[kTextCount] = {text_of(fields->artist), text_of(fields->title), text_of(fields->genre),
                                      text_of(fields->filepath)};
    return pack_row(*fields, texts);
}

namespace {

// Fills at most `count` slots of `rows` with the statement's rows.
template <typename... Args>
odj_error_type_t fill_rows(odj_library_menu_row_t **rows, int count, sqlite3 *db, const char *sql,
                           const Args &...args) {
    if (!rows || count <= 0) return ODJ_ERROR_LIBRARY_QUERY_OKAY;
    auto lock = odj_library_lock();
    odj_sql_stmt_ptr stmt = prepare(db, sql, args...);
    int i = 0;
    for_each_row(stmt.get(), [&](sqlite3_stmt *s) {
        if (i < count) rows[i++] = row_from(s, kBrowseColumns);
    });
    return ODJ_ERROR_LIBRARY_QUERY_OKAY;
}

// The values of one column, collected row by row, put in the order "ORDER BY <column>" gives them
// under the BINARY collation: NULL first, then numbers by value (compared as doubles, exact for the
// stored BPMs), then texts, then blobs, both bytewise with the shorter first on a common prefix;
// equal values keep the order they were read in, as SQLite's sort does. Sorting here, on the values
// alone, spares SQLite's sorter from carrying every whole row through the sort, which was about a
// quarter of the time of the all-songs lists.
class column_order_t {
public:
    explicit column_order_t(size_t expected) { keys_.reserve(expected); }

    // Reads column `col` of the current row. Call it before any other read of that column, which
    // may convert the value in place.
    void add(sqlite3_stmt *stmt, int col) {
        key_t key{};
        switch (sqlite3_column_type(stmt, col)) {
        case SQLITE_NULL: key.rank = 0; break;
        case SQLITE_INTEGER:
        case SQLITE_FLOAT:
            key.rank = 1;
            key.number = sqlite3_column_double(stmt, col);
            break;
        default: {
            const bool blob = sqlite3_column_type(stmt, col) == SQLITE_BLOB;
            key.rank = blob ? 3 : 2;
            const void *data = blob ? sqlite3_column_blob(stmt, col) : sqlite3_column_text(stmt, col);
            key.size = static_cast<uint32_t>(sqlite3_column_bytes(stmt, col));
            key.offset = static_cast<uint32_t>(bytes_.size());
            if (data && key.size) bytes_.append(static_cast<const char *>(data), key.size);
            break;
        }
        }
        keys_.push_back(key);
    }

    // Positions of the rows read, in the column's order.
    std::vector<uint32_t> order() const {
        std::vector<uint32_t> positions(keys_.size());
        std::iota(positions.begin(), positions.end(), 0u);
        std::stable_sort(positions.begin(), positions.end(),
                         [this](uint32_t a, uint32_t b) { return compare(keys_[a], keys_[b]) < 0; });
        return positions;
    }

private:
    struct key_t {
        int rank;  // 0 NULL, 1 number, 2 text, 3 blob
        double number;
        uint32_t offset;
        uint32_t size;
    };

    int compare(const key_t &a, const key_t &b) const {
        if (a.rank != b.rank) return a.rank < b.rank ? -1 : 1;
        if (a.rank == 0) return 0;
        if (a.rank == 1) return a.number < b.number ? -1 : (b.number < a.number ? 1 : 0);
        const int c = std::memcmp(bytes_.data() + a.offset, bytes_.data() + b.offset, std::min(a.size, b.size));
        if (c != 0) return c;
        return a.size < b.size ? -1 : (b.size < a.size ? 1 : 0);
    }

    std::vector<key_t> keys_;
    std::string bytes_;
};

// Where the runs of equal values of a column start, as "ORDER BY <column>" lists them under the
// BINARY collation: a value starts a run unless it equals the one before (same type and value).
// For artists a missing value and the empty text count as equal (both show as no name).
class value_run_t {
public:
    explicit value_run_t(bool empty_is_missing) : empty_is_missing_(empty_is_missing) {}

    // Reads column `col` of the current row. Call it before any other read of that column, which
    // may convert the value in place.
    bool starts_at(sqlite3_stmt *stmt, int col) {
        value_t now{};
        now.type = sqlite3_column_type(stmt, col);
        if (now.type == SQLITE_INTEGER || now.type == SQLITE_FLOAT) {
            now.type = SQLITE_INTEGER;  // numbers compare by value
            now.number = sqlite3_column_double(stmt, col);
        } else if (now.type != SQLITE_NULL) {
            const void *data =
                now.type == SQLITE_BLOB ? sqlite3_column_blob(stmt, col) : sqlite3_column_text(stmt, col);
            const auto size = static_cast<size_t>(sqlite3_column_bytes(stmt, col));
            if (data) now.bytes.assign(static_cast<const char *>(data), size);
            if (empty_is_missing_ && now.type == SQLITE_TEXT && now.bytes.empty()) now.type = SQLITE_NULL;
        }
        const bool starts = first_ || !(now == last_);
        first_ = false;
        last_ = std::move(now);
        return starts;
    }

private:
    struct value_t {
        int type;
        double number;
        std::string bytes;
        bool operator==(const value_t &o) const {
            if (type != o.type) return false;
            if (type == SQLITE_INTEGER) return number == o.number;
            return type == SQLITE_NULL || bytes == o.bytes;
        }
    };
    bool empty_is_missing_;
    bool first_ = true;
    value_t last_{};
};

// Escapes LIKE's wildcards (and the escape character) so the pattern matches only the text itself.
std::string like_exact(const char *text) {
    std::string out;
    for (const char *p = text ? text : ""; *p; ++p) {
        if (*p == '%' || *p == '_' || *p == '\\') out += '\\';
        out += *p;
    }
    return out;
}

}  // namespace

int odj_library_query_count_all_songs(sqlite3 *db) {
    auto lock = odj_library_lock();
    return query_int(db, "SELECT count(*) from Menu_Query");
}

int odj_library_query_count_all_artists(sqlite3 *db) {
    auto lock = odj_library_lock();
    return query_int(db, "SELECT count(DISTINCT artist) from Menu_Query");
}

int odj_library_query_count_all_genres(sqlite3 *db) {
    auto lock = odj_library_lock();
    return query_int(db, count_genres_sql);
}

int odj_library_query_count_songs_in_genre(sqlite3 *db, const char *genre) {
    if (!genre) return 0;
    auto lock = odj_library_lock();
    return query_int(db, "SELECT count(*) from Menu_Query where genre = ?", genre);
}

int odj_library_query_count_songs_in_key(sqlite3 *db, int key) {
    auto lock = odj_library_lock();
    return query_int(db, "SELECT count(*) from Menu_Query where key = ?", key);
}

odj_error_type_t odj_library_query_artist_menu(odj_library_menu_row_t **rows, sqlite3 *db) {
    return odj_library_query_artist_menu_rows(rows, INT_MAX, db);
}

odj_error_type_t odj_library_query_artist_menu_rows(odj_library_menu_row_t **rows, int limit, sqlite3 *db) {
    if (!rows) return ODJ_ERROR_LIBRARY_QUERY_OKAY;
    *rows = nullptr;
    auto lock = odj_library_lock();
    // In artist order from the index (equal artists in table order), read only as far as the limit.
    odj_sql_stmt_ptr stmt = prepare(db, kArtistSelect);
    odj_library_menu_row_t *head = nullptr;
    odj_library_menu_row_t *tail = nullptr;
    int count = 0;
    auto append = [&](odj_library_menu_row_t *row) {
        if (!row) return;
        row->prev = tail;
        if (tail) {
            tail->next = row;
        } else {
            head = row;
        }
        tail = row;
        ++count;
    };
    // Every run of equal artists gets one section row. A missing artist and an empty one are shown
    // alike ("No Artist"), so they form one run; they sort first.
    value_run_t run(true);
    while (stmt && count < limit && sqlite3_step(stmt.get()) == SQLITE_ROW) {
        sqlite3_stmt *s = stmt.get();
        // The artist is compared before any other read of it, which may convert it in place.
        if (run.starts_at(s, kArtistColumns.artist)) {
            odj_library_menu_row_t section{};
            section.is_section = true;
            section.artist = reinterpret_cast<const char *>(sqlite3_column_text(s, kArtistColumns.artist));
            append(odj_library_new_menu_row(&section));
            if (count >= limit) break;
        }
        append(row_from(s, kArtistColumns));
    }
    *rows = head;
    odj_log(ODJ_LOG_LIBRARY, ODJ_LOG_DEBUG, "[Q]artist: %d", count);
    return ODJ_ERROR_LIBRARY_QUERY_OKAY;
}

odj_error_type_t odj_library_query_bpm_menu(odj_library_menu_row_t **rows, int count, sqlite3 *db) {
    if (!rows || count <= 0) return ODJ_ERROR_LIBRARY_QUERY_OKAY;
    auto lock = odj_library_lock();
    // Rows are read in table order and put in BPM order here; only the first `count` of that
    // order become rows.
    odj_sql_stmt_ptr stmt = prepare(db, kBrowseSelect);
    std::vector<odj_library_menu_row_t *> scanned;
    column_order_t bpms(static_cast<size_t>(count));
    for_each_row(stmt.get(), [&](sqlite3_stmt *s) {
        bpms.add(s, kBrowseColumns.bpm);
        scanned.push_back(row_from(s, kBrowseColumns));
    });
    int i = 0;
    for (uint32_t at : bpms.order()) {
        if (i < count) {
            rows[i++] = scanned[at];
        } else {
            odj_library_free_menu_row(scanned[at]);
        }
    }
    return ODJ_ERROR_LIBRARY_QUERY_OKAY;
}

odj_error_type_t odj_library_query_bpm_menu_keys(odj_library_menu_key_t *keys, int count, int *filled, sqlite3 *db) {
    if (filled) *filled = 0;
    if (!keys || count <= 0) return ODJ_ERROR_LIBRARY_QUERY_OKAY;
    auto lock = odj_library_lock();
    odj_sql_stmt_ptr stmt = prepare(db, kBpmKeysSelect);
    // The index orders equal BPMs by error flag before table order: each run of them is put back in
    // table order (the rowids) once it is read whole.
    std::vector<odj_library_menu_key_t> read;
    read.reserve(static_cast<size_t>(count));
    value_run_t run(false);
    size_t run_start = 0;
    auto end_run = [&] {
        std::sort(read.begin() + static_cast<ptrdiff_t>(run_start), read.end(),
                  [](const odj_library_menu_key_t &a, const odj_library_menu_key_t &b) { return a.key < b.key; });
        run_start = read.size();
    };
    while (stmt && sqlite3_step(stmt.get()) == SQLITE_ROW) {
        sqlite3_stmt *s = stmt.get();
        const bool starts = run.starts_at(s, 1);
        if (starts && read.size() >= static_cast<size_t>(count)) break;  // past the slots: the rest is unread
        if (starts) end_run();
        read.push_back({sqlite3_column_int64(s, 0), static_cast<float>(sqlite3_column_double(s, 1)),
                        sqlite3_column_int(s, 2) != 0});
    }
    end_run();
    const int n = static_cast<int>(std::min(read.size(), static_cast<size_t>(count)));
    std::copy_n(read.begin(), n, keys);
    if (filled) *filled = n;
    return ODJ_ERROR_LIBRARY_QUERY_OKAY;
}

odj_library_menu_row_t *odj_library_query_menu_row(int64_t key, sqlite3 *db) {
    auto lock = odj_library_lock();
    odj_sql_stmt_ptr stmt = prepare(db, kKeyedSelect, key);
    odj_library_menu_row_t *row = nullptr;
    for_each_row(stmt.get(), [&](sqlite3_stmt *s) {
        if (!row) row = row_from(s, kBrowseColumns);
    });
    return row;
}

odj_error_type_t odj_library_query_genre_menu(odj_library_menu_row_t **rows, const char *genre, int count,
                                              sqlite3 *db) {
    if (!genre) return ODJ_ERROR_LIBRARY_QUERY_OKAY;
    return fill_rows(rows, count, db, kGenreSelect, genre);
}

odj_error_type_t odj_library_query_key_menu(odj_library_menu_row_t **rows, int key, int count, sqlite3 *db) {
    return fill_rows(rows, count, db, kKeySelect, key);
}

odj_error_type_t odj_library_query_key_menu_keys(odj_library_menu_key_t *keys, int key, int count, int *filled,
                                                 sqlite3 *db) {
    if (filled) *filled = 0;
    if (!keys || count <= 0) return ODJ_ERROR_LIBRARY_QUERY_OKAY;
    auto lock = odj_library_lock();
    odj_sql_stmt_ptr stmt = prepare(db, kKeyKeysSelect, key);
    // Every song of the key is read: the first in table order may come last from the index.
    std::vector<odj_library_menu_key_t> read;
    for_each_row(stmt.get(), [&](sqlite3_stmt *s) {
        read.push_back({sqlite3_column_int64(s, 0), 0.0f, sqlite3_column_int(s, 1) != 0});
    });
    std::sort(read.begin(), read.end(),
              [](const odj_library_menu_key_t &a, const odj_library_menu_key_t &b) { return a.key < b.key; });
    const int n = static_cast<int>(std::min(read.size(), static_cast<size_t>(count)));
    std::copy_n(read.begin(), n, keys);
    if (filled) *filled = n;
    return ODJ_ERROR_LIBRARY_QUERY_OKAY;
}

odj_error_type_t odj_library_query_genres_menu(char **names, sqlite3 *db, int count) {
    if (!names || count <= 0) return ODJ_ERROR_LIBRARY_QUERY_OKAY;
    auto lock = odj_library_lock();
    odj_sql_stmt_ptr stmt = prepare(db, distinct_genres_sql);
    int i = 0;
    for_each_row(stmt.get(), [&](sqlite3_stmt *s) {
        if (i < count && sqlite3_column_type(s, 0) != SQLITE_NULL) names[i++] = dup_column(s, 0);
    });
    return ODJ_ERROR_LIBRARY_QUERY_OKAY;
}

bool odj_library_query_song_eid_exists(const char *id, sqlite3 *db) {
    if (!odj_library_is_entity_id(id)) return false;
    auto lock = odj_library_lock();
    return query_int(db, "SELECT count(*) from Song_Entity where entity_id = ?", id) > 0;
}

namespace {

constexpr const char *import_match_by_file_sql =
    "SELECT s.entity_id FROM Audio_Data_Entity a "
    "JOIN Song_Entity s ON s.entity_id = a.song_entity_id WHERE a.filepath = ?1";
constexpr const char *import_match_by_title_sql =
    "SELECT s.entity_id FROM Catalog_Data_Entity cat "
    "JOIN Song_Entity s ON s.entity_id = cat.song_entity_id "
    "WHERE cat.title LIKE ?1 ESCAPE '\\' AND cat.artist LIKE ?2 ESCAPE '\\'";

}  // namespace

bool odj_library_query_import_song_match(odj_library_song_t *song, char *match, sqlite3 *db) {
    if (!song || !song->catalog) return false;
    const odj_library_catalog_t &c = *song->catalog;
    // A song that has no title of its own is known only by its file: two untitled files (or two
    // files of one name in different folders) are two songs, and only the same file is the same.
    const bool by_file = odj_import_title_is_file_name(song);
    if (by_file && (!song->audio || !song->audio->filepath[0])) return false;
    auto lock = odj_library_lock();
    // The connection's kept statements: an import asks this for every song of a collection. LIKE
    // keeps the comparison blind to letter case; the wildcards in a title or artist are escaped so
    // that they stand only for themselves.
    odj_library_fetch_statement_t stmt(db, by_file ? import_match_by_file_sql : import_match_by_title_sql);
    if (!stmt.get()) return false;
    const odj_sql_result_t bound = by_file ? odj_sql_bind_all(stmt.get(), song->audio->filepath)
                                           : odj_sql_bind_all(stmt.get(), like_exact(c.title), like_exact(c.artist));
    if (!odj_sql_ok(bound)) return false;
    bool found = false;
    for_each_row(stmt.get(), [&](sqlite3_stmt *s) {
        if (sqlite3_column_type(s, 0) == SQLITE_NULL) return;
        found = true;
        if (match) {
            char id[ODJ_LIBRARY_ID_SIZE];
            id[0] = '\0';
            copy_column(id, s, 0);
            std::memcpy(match, id, sizeof id);
        }
    });
    if (found) odj_log(ODJ_LOG_LIBRARY, ODJ_LOG_DEBUG, "Match: %s - %s - %s\n", c.title, c.artist, c.album);
    return found;
}

void odj_library_free_menu_row(odj_library_menu_row_t *row) { std::free(row); }

void odj_library_free_menu_rows(odj_library_menu_row_t *head) {
    while (head) {
        odj_library_menu_row_t *next = head->next;
        std::free(head);
        head = next;
    }
}

// The earlier generation's library queries on one library of 100,000 songs (~8,000 artists, 60
// genres, as the current library's bench generates them), opened as the program opens it (which
// makes the indexes): the artist list, the genre list and one artist's songs with their menu
// graphs, each through the library functions on the library's connection and through the same
// statements prepared and stepped on plain SQLite, in the same run. Prints the median of several
// alternating runs of each and their ratio; the goal is within 1.2 times the plain cost and at most
// 100 ms.
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "bench_library.h"
#include "bench_work_dir.h"
#include "oxeldj/gen2/library/odj_library_db.h"
#include "oxeldj/gen2/library/odj_library_query.h"
#include "oxeldj/library/odj_library_db.h"
#include "oxeldj/library/odj_library_song.h"
#include "oxeldj/platform/odj_platform.h"
#include "oxeldj/system/odj_generation.h"
#include "oxeldj/system/odj_sql.h"

namespace gen2_library_bench {
namespace {

using clock_type = std::chrono::steady_clock;

constexpr int kRuns = 9;
constexpr double kGoalRatio = 1.2;
constexpr double kGoalMs = 100.0;

double ms_since(clock_type::time_point t0) {
    return std::chrono::duration<double, std::milli>(clock_type::now() - t0).count();
}

// Fills one library's tables with generated songs in one transaction; returns the library's id.
std::string generate(sqlite3 *db) {
    std::mt19937_64 rng(42);
    const std::string library = bench_hex_id(rng);
    const std::string links = "Song_Links_" + library;
    (void)odj_sql_exec(
        ("CREATE TABLE \"" + links + "\" (\"entity_id\" TEXT NOT NULL, PRIMARY KEY(\"entity_id\"))").c_str(), db);
    (void)odj_sql_exec_bound(db, "INSERT INTO Library_Entity VALUES(?, 'Library 0', ?, ?, '', '')", library, links,
                             "Playlist_Links_" + library);
    const std::string insert_link = "INSERT INTO \"" + links + "\" VALUES(?)";
    (void)odj_sql_exec("BEGIN TRANSACTION;", db);
    for (int i = 0; i < kBenchSongs; ++i) {
        const std::string song = bench_hex_id(rng), audio = bench_hex_id(rng), cat = bench_hex_id(rng),
                          cur = bench_hex_id(rng), perf = bench_hex_id(rng);
        const int artist = std::min<int>(kBenchArtists - 1, int(std::exponential_distribution<>(1.0 / 1500)(rng)));
        const std::string artist_name = "Artist " + std::to_string(artist) + (artist % 7 ? "" : " & Friends");
        const std::string genre = "Genre " + std::to_string(rng() % kBenchGenres);
        (void)odj_sql_exec_bound(
            db, "INSERT INTO Audio_Data_Entity VALUES(?,?,?,?,?,0,'',86017,0,44100,8,2,240.0,10584000,0.0,1)", audio,
            song, "", "/etc/oxel_data/music/track_" + std::to_string(i) + ".mp3", "");
        (void)odj_sql_exec_bound(db, "INSERT INTO Catalog_Data_Entity VALUES(?,?,?,?,?,?,?,?,?,1)", cat, song, "",
                                 "Title " + std::to_string(i), artist_name, "Album " + std::to_string(i / 10), "Label",
                                 genre, 1990 + int(rng() % 35));
        (void)odj_sql_exec_bound(db, "INSERT INTO Curation_Data_Entity VALUES(?,?,'','','',1)", cur, song);
        (void)odj_sql_exec_bound(db, "INSERT INTO Performance_Data_Entity VALUES(?,?,'',10584000,?,?,1,100,'',1)", perf,
                                 song, 1 + int(rng() % 24), 70.0 + double(rng() % 110000) / 1000.0);
        (void)odj_sql_exec_bound(db, "INSERT INTO Song_Entity VALUES(?,?,?,?,?,6,1.0,0,0)", song, cat, perf, cur,
                                 audio);
        (void)odj_sql_exec_bound(db, insert_link.c_str(), song);
    }
    (void)odj_sql_exec("COMMIT;", db);
    return library;
}

// ---- The plain reference: the same statements, prepared and stepped directly ----------------------

bool plain_failed = false;

sqlite3_stmt *prepare(sqlite3 *db, const std::string &sql) {
    sqlite3_stmt *stmt = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK) {
        std::fprintf(stderr, "cannot prepare: %s\n", sql.c_str());
        plain_failed = true;  // stepping a null statement finds nothing; the run fails at its end
    }
    return stmt;
}

std::string catalog_led(const std::string &library, const std::string &index, const std::string &condition) {
    return " FROM Catalog_Data_Entity INDEXED BY " + index +
           " CROSS JOIN Song_Entity INDEXED BY Song_Entity_catalog"
           " ON Song_Entity.catalog_data_entity_id = Catalog_Data_Entity.entity_id"
           " WHERE +Song_Entity.entity_id IN (SELECT entity_id FROM \"Song_Links_" +
           library + "\") AND " + condition;
}

// The first column of the statement's last row.
long plain_count(sqlite3 *db, const std::string &sql) {
    sqlite3_stmt *stmt = prepare(db, sql);
    long count = 0;
    while (sqlite3_step(stmt) == SQLITE_ROW) count = sqlite3_column_int64(stmt, 0);
    sqlite3_finalize(stmt);
    return count;
}

// The names as new strings, as the list function hands them out: after the counts of the library's
// songs and of all songs that choose the way, stepped through the column's index from one name to
// the next, as for a library that holds most of the songs.
int plain_names(sqlite3 *db, const std::string &library, const char *column, std::vector<char *> &names) {
    if (plain_count(db, "SELECT count(*) FROM \"Song_Links_" + library + "\"") * 4 <
        plain_count(db, "SELECT count(*) FROM Song_Entity"))
        plain_failed = true;  // the library would go member by member: this is not its reference
    const std::string c = column, index = "Catalog_Data_Entity_" + c;
    sqlite3_stmt *stmt =
        prepare(db, "WITH RECURSIVE names(name) AS (SELECT min(" + c + ") FROM Catalog_Data_Entity INDEXED BY " +
                        index + " UNION ALL SELECT (SELECT min(" + c + ") FROM Catalog_Data_Entity INDEXED BY " +
                        index + " WHERE " + c +
                        " > names.name) FROM names WHERE names.name IS NOT NULL)"
                        " SELECT name FROM names WHERE name IS NOT NULL AND EXISTS (SELECT 1" +
                        catalog_led(library, index, c + " = names.name") + ") ORDER BY name");
    int n = 0;
    while (n < int(names.size()) && sqlite3_step(stmt) == SQLITE_ROW) {
        names[n++] = strdup(reinterpret_cast<const char *>(sqlite3_column_text(stmt, 0)));
    }
    sqlite3_finalize(stmt);
    return n;
}

// Reads every column of the row, as a record fetch copies them.
void read_row(sqlite3_stmt *stmt, long &sink) {
    for (int c = 0, n = sqlite3_column_count(stmt); c < n; ++c) {
        const unsigned char *text = sqlite3_column_text(stmt, c);
        sink += text ? text[0] : 0;
    }
}

// The artist's songs and, for each, the same rows a menu graph loads: the song row, then its audio,
// catalog and performance rows by their ids. Each lookup prepared once and bound per song.
int plain_songs(sqlite3 *db, const std::string &library, const char *artist, long &sink) {
    sqlite3_stmt *songs = prepare(
        db, "SELECT Song_Entity.entity_id" + catalog_led(library, "Catalog_Data_Entity_artist_nocase",
                                                         "artist LIKE ?1 ESCAPE '\\' ORDER BY Song_Entity.entity_id"));
    sqlite3_bind_text(songs, 1, artist, -1, SQLITE_TRANSIENT);
    sqlite3_stmt *song = prepare(db, "select * from Song_Entity where entity_id = ?");
    sqlite3_stmt *records[] = {prepare(db, "select * from Audio_Data_Entity where entity_id = ?"),
                               prepare(db, "select * from Catalog_Data_Entity where entity_id = ?"),
                               prepare(db, "select * from Performance_Data_Entity where entity_id = ?")};
    constexpr int record_id_column[] = {4, 1, 2};  // the song row's audio, catalog and performance ids
    int n = 0;
    while (sqlite3_step(songs) == SQLITE_ROW) {
        sqlite3_bind_text(song, 1, reinterpret_cast<const char *>(sqlite3_column_text(songs, 0)), -1, SQLITE_TRANSIENT);
        if (sqlite3_step(song) == SQLITE_ROW) {
            read_row(song, sink);
            for (int r = 0; r < 3; ++r) {
                sqlite3_bind_text(records[r], 1,
                                  reinterpret_cast<const char *>(sqlite3_column_text(song, record_id_column[r])), -1,
                                  SQLITE_TRANSIENT);
                while (sqlite3_step(records[r]) == SQLITE_ROW) read_row(records[r], sink);
                sqlite3_reset(records[r]);
            }
            ++n;
        }
        sqlite3_reset(song);
    }
    for (sqlite3_stmt *s : records) sqlite3_finalize(s);
    sqlite3_finalize(song);
    sqlite3_finalize(songs);
    return n;
}

// ---- Measuring ------------------------------------------------------------------------------------

double median(std::vector<double> times) {
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

// Runs the two alternately (so both see the same machine), after one warm-up run each, and prints
// both medians and the ratio. False when the goal is missed.
bool compare(FILE *out, const char *what, const std::function<void()> &ours, const std::function<void()> &plain) {
    ours();
    plain();
    std::vector<double> ours_ms, plain_ms;
    for (int i = 0; i < kRuns; ++i) {
        auto t0 = clock_type::now();
        ours();
        ours_ms.push_back(ms_since(t0));
        t0 = clock_type::now();
        plain();
        plain_ms.push_back(ms_since(t0));
    }
    const double o = median(ours_ms), p = median(plain_ms), ratio = o / p;
    const bool met = ratio <= kGoalRatio && o <= kGoalMs;
    std::fprintf(out, "%-28s %8.3f ms (goal <= %.0f ms)   plain SQLite %8.3f ms   ratio %5.2f (goal <= %.1f)  %s\n",
                 what, o, kGoalMs, p, ratio, kGoalRatio, met ? "goal met" : "GOAL MISSED");
    std::fflush(out);
    return met;
}

}  // namespace
}  // namespace gen2_library_bench

int main() {
    using namespace gen2_library_bench;
    const bench_work_dir work = bench_work_dir::make("gen2-library-bench");
    if (work.empty()) return 1;
    odj_platform_set_root(work.path().string());
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    odj_set_sdk_generation(ODJ_SDK_GEN_EARLIER);
    odj_gen2::odj_library_gen2_register();
    // A library written before the list indexes, on a connection of its own.
    const std::string path = odj_path("/etc/oxel_data/oxel.db");
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    sqlite3 *writer = odj_sql_open(path.c_str());
    if (!writer) return 1;
    odj_gen2::_odj_library_create_db_tables(writer);
    auto t0 = clock_type::now();
    const std::string library = generate(writer);
    std::printf("generated %d songs in one library in %.0f ms\n", kBenchSongs, ms_since(t0));
    if (!odj_sql_ok(odj_sql_close(writer))) return 1;
    // Opened as the program opens it: the first open checks it and makes the indexes, then the
    // lists run on the library's own connection, with the statements it keeps.
    t0 = clock_type::now();
    if (odj_library_open_db() != ODJ_HEALTH_STATUS_OKAY) return 1;
    sqlite3 *db = odj_library_db();
    std::printf("opened it in %.0f ms (its first open checks it and makes the list indexes, once)\n", ms_since(t0));

    const int artists = odj_gen2::odj_library_query_count_all_artists(library.c_str(), db);
    const int genres = odj_gen2::odj_library_query_count_all_genres(library.c_str(), db);
    const char *artist = "Artist 1";  // among the commonest
    const int songs = odj_gen2::odj_library_query_count_songs_by_artist(library.c_str(), artist, db);
    std::printf("%d artists, %d genres, %d songs by \"%s\"\n\n", artists, genres, songs, artist);

    // Quiet the library's own printing while measuring.
    std::fflush(stdout);
    FILE *out = fdopen(dup(fileno(stdout)), "w");
    if (!out || !std::freopen("/dev/null", "w", stdout)) return 1;

    auto list = [&](auto query, int count) {
        std::vector<char *> names(count, nullptr);
        (void)query(library.c_str(), names.data(), count, db);
        for (char *s : names) std::free(s);
    };
    auto plain_list = [&](const char *column, int count) {
        std::vector<char *> names(count, nullptr);
        plain_names(db, library, column, names);
        for (char *s : names) std::free(s);
    };
    long sink = 0;
    bool met = true;
    met &= compare(
        out, "artist list", [&] { list(odj_gen2::odj_library_query_all_artists, artists); },
        [&] { plain_list("artist", artists); });
    met &= compare(
        out, "genre list", [&] { list(odj_gen2::odj_library_query_all_genres, genres); },
        [&] { plain_list("genre", genres); });
    met &= compare(
        out, "one artist's songs (graphs)",
        [&] {
            std::vector<odj_library_song_t *> found(songs, nullptr);
            (void)odj_gen2::odj_library_query_songs_by_artist(library.c_str(), artist, found.data(), songs, db);
            for (odj_library_song_t *s : found) odj_library_free_song_graph(s);
        },
        [&] { plain_songs(db, library, artist, sink); });
    std::fprintf(out, "(%ld)\n", sink % 10);

    // Fails when a statement kept for the connection would keep it open.
    if (odj_library_close_db() != ODJ_HEALTH_STATUS_OKAY) return 1;
    if (plain_failed) return 1;
    return met ? 0 : 2;
}

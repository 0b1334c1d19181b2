// Library timings at the size of a large collection: 100,000 songs (~8,000 artists, ~60 genres, all
// 24 keys, BPM 70-180). Measures the browse table's whole build and its refresh after one song was
// edited (with the counts the root menu asks for then: goal <= 100 ms), every browse query the
// library menus run, the song-graph fetch a deck load uses, and storing a full song graph. Plain
// timing; prints the median and worst of several runs in milliseconds and against one display frame
// at 115 Hz. The work folder is removed at the end (ODJ_KEEP_BENCH_ROOT keeps it).
#include <sqlite3.h>
#include <stdlib.h>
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
#include "oxeldj/library/odj_library_cuepoint.h"
#include "oxeldj/library/odj_library_db.h"
#include "oxeldj/library/odj_library_menu_query.h"
#include "oxeldj/library/odj_library_song.h"
#include "oxeldj/library/odj_library_song_data.h"
#include "oxeldj/platform/odj_platform.h"
#include "oxeldj/system/odj_sql.h"

namespace {

// About 8.70 ms. The report divides each median by it and holds the worst run of a menu query
// against it, so a median of 17.4 ms prints as 2.00 frames.
constexpr double kFrameMs = 1000.0 / 115.0;
// Held against the worst of the root menu's runs, not their median.
constexpr double kRootMenuGoalMs = 100.0;

// Removes the work folder however main ends, a failed run too.
struct work_folder_t {
    std::string root;
    // Runs on each return from main once the folder exists. An empty root removes nothing, and the
    // variable keeps the folder whatever its value, since only its presence is tested. A copy of
    // this struct would remove the same folder a second time, so keep a single one.
    ~work_folder_t() {
        // With an error code passed in, a failed removal is reported there and ignored instead of
        // being thrown out of a destructor.
        std::error_code ec;
        if (!root.empty() && !std::getenv("ODJ_KEEP_BENCH_ROOT")) std::filesystem::remove_all(root, ec);
    }
};

using clock_type = std::chrono::steady_clock;

double ms_since(clock_type::time_point t0) {
    return std::chrono::duration<double, std::milli>(clock_type::now() - t0).count();
}

// Both in milliseconds, taken from the same set of runs.
struct figure_t {
    double median;
    double worst;
};

// Times each call of fn whole, so whatever the callback allocates, counts or frees is part of the
// figure. There is no warm-up: a slow first run counts and often shows up as the worst. Needs at
// least one run, as the sorted list is indexed without a check. For an even number the median is
// the upper middle value: 20 runs take index 10, the eleventh fastest.
figure_t measure(int runs, const std::function<void()> &fn) {
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        auto t0 = clock_type::now();
        fn();
        times.push_back(ms_since(t0));
    }
    std::sort(times.begin(), times.end());
    return {times[times.size() / 2], times.back()};
}

// The frames column comes from the median but the verdict from the worst run, so the two can seem
// to disagree: a median of 4 ms with a worst of 9 ms prints 0.46 frames and still "OVER a frame".
// Without menu_query no verdict is printed.
void report(FILE *out, const char *what, int runs, const figure_t &f, bool menu_query) {
    std::fprintf(out, "%-46s %10.3f ms median %10.3f ms worst (%3d runs)  %6.2f frames%s\n", what, f.median, f.worst,
                 runs, f.median / kFrameMs,
                 menu_query ? (f.worst <= kFrameMs ? "  within a frame" : "  OVER a frame") : "");
}

}  // namespace

int main() {
    // A writable array, because mkdtemp puts the folder's real name over the X's in place.
    char tmpl[] = "/tmp/odj-library-bench-XXXXXX";
    if (!mkdtemp(tmpl)) return 1;
    // Made as soon as the folder exists and before the first step that can fail, so the early
    // returns below clean up too.
    const work_folder_t work{tmpl};
    odj_platform_set_root(work.root);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);

    if (odj_library_open_db() != ODJ_HEALTH_STATUS_OKAY) return 1;
    sqlite3 *db = odj_library_db();
    std::vector<std::string> perf_ids;
    auto t0 = clock_type::now();
    const std::vector<std::string> songs = bench_generate_library(db, perf_ids);
    std::printf("generated %d songs in %.0f ms\n\n", kBenchSongs, ms_since(t0));

    // Quiet the library's own printing while measuring.
    std::fflush(stdout);
    // The duplicate must be taken before stdout is reopened: it keeps the original destination for
    // the figures while everything printed to stdout afterwards goes to /dev/null. The flush
    // before it sends the buffered text to the real output first.
    FILE *out = fdopen(dup(fileno(stdout)), "w");
    if (!out || !std::freopen("/dev/null", "w", stdout)) return 1;
    // The new stream has its own buffer, so each line is flushed as soon as its measurement is
    // done. The runs argument is only printed; it has to match the number given to measure.
    auto print = [&](const char *what, int runs, const figure_t &f, bool menu) {
        report(out, what, runs, f, menu);
        std::fflush(out);
    };

    // A connection's first refresh builds the table whole.
    print("browse table build (a connection's first)", 3,
          measure(3,
                  [] {
                      (void)odj_library_close_db();
                      (void)odj_library_open_db();
                      // Closing and reopening are inside the timing, since only a new connection
                      // makes the refresh build everything again.
                      odj_library_refresh_menu_query_table();
                  }),
          false);
    // The build runs closed the connection this handle came from, so it is fetched again before
    // anything below uses it.
    db = odj_library_db();
    // Relies on the last build run above having left the table up to date on this same connection.
    print("browse table refresh, nothing changed", 20, measure(20, [] { odj_library_refresh_menu_query_table(); }),
          false);
    // One song edited (a shown field, as the song editor stores it), then the root menu's refresh
    // and the counts it shows its entries by.
    const figure_t root_menu = measure(20, [&] {
        (void)odj_sql_exec("UPDATE Catalog_Data_Entity SET year = year + 1 WHERE rowid = 1", db);
        // The edit before this is timed as well. It adds to the year rather than setting a fixed
        // one, so later runs do not just store the value already there.
        odj_library_refresh_menu_query_table();
        (void)odj_library_query_count_all_songs(db);
        (void)odj_library_query_count_all_genres(db);
    });
    // Not judged against a frame, because this step has its own goal on the next line.
    print("root menu after one song changed", 20, root_menu, false);
    std::fprintf(out, "%-46s goal <= %.0f ms (worst): %s\n", "", kRootMenuGoalMs,
                 root_menu.worst <= kRootMenuGoalMs ? "met" : "MISSED");
    // Sizes the row arrays of the whole-library lists below. It stays right because no song is
    // added until the storing test at the end.
    const int total = odj_library_query_count_all_songs(db);

    print("count all songs (root menu)", 20, measure(20, [&] { odj_library_query_count_all_songs(db); }), true);
    print("count all genres (genres menu)", 20, measure(20, [&] { odj_library_query_count_all_genres(db); }), true);
    print("count all artists (no menu runs it)", 20, measure(20, [&] { odj_library_query_count_all_artists(db); }),
          false);
    print("count songs in one genre (genre menu)", 20,
          measure(20, [&] { odj_library_query_count_songs_in_genre(db, "Genre 7"); }), true);
    // All 24 counts make one run and share one frame, so they must average about 0.36 ms each to
    // pass.
    print("count songs in key, x24 (key menu)", 20,
          measure(20,
                  [&] {
                      for (int k = 1; k <= 24; ++k) odj_library_query_count_songs_in_key(db, k);
                  }),
          true);
    print("genres list (genres menu)", 20,
          measure(20,
                  [&] {
                      // Count, allocate, then fill: the count gives the array its size and the
                      // query its limit, and its cost belongs to the figure.
                      int n = odj_library_query_count_all_genres(db);
                      std::vector<char *> names(n, nullptr);
                      (void)odj_library_query_genres_menu(names.data(), db, n);
                      // The strings belong to the caller. Slots start as null, so any left
                      // unfilled are harmless to free.
                      for (char *s : names) std::free(s);
                  }),
          true);
    print("one genre's songs (genre menu)", 20,
          measure(20,
                  [&] {
                      // Follows the same pattern as the genres list, but the records go back
                      // through the library's own free function.
                      int n = odj_library_query_count_songs_in_genre(db, "Genre 7");
                      std::vector<odj_library_menu_row_t *> rows(n, nullptr);
                      (void)odj_library_query_genre_menu(rows.data(), "Genre 7", n, db);
                      for (auto *r : rows) odj_library_free_menu_row(r);
                  }),
          true);
    print("one key's songs (key menu, per key)", 20,
          measure(20,
                  [&] {
                      int n = odj_library_query_count_songs_in_key(db, ODJ_LIBRARY_KEY_C);
                      std::vector<odj_library_menu_row_t *> rows(n, nullptr);
                      (void)odj_library_query_key_menu(rows.data(), ODJ_LIBRARY_KEY_C, n, db);
                      for (auto *r : rows) odj_library_free_menu_row(r);
                  }),
          true);
    print("whole key menu (all 24 keys)", 5,
          measure(5,
                  [&] {
                      // Each key's rows are freed before the next key is queried, so only one
                      // key's rows are held at a time.
                      for (int k = 1; k <= 24; ++k) {
                          int n = odj_library_query_count_songs_in_key(db, k);
                          std::vector<odj_library_menu_row_t *> rows(n, nullptr);
                          (void)odj_library_query_key_menu(rows.data(), k, n, db);
                          for (auto *r : rows) odj_library_free_menu_row(r);
                      }
                  }),
          false);
    print("BPM menu list (all songs)", 5,
          measure(5,
                  [&] {
                      std::vector<odj_library_menu_row_t *> rows(total, nullptr);
                      (void)odj_library_query_bpm_menu(rows.data(), total, db);
                      for (auto *r : rows) odj_library_free_menu_row(r);
                  }),
          false);
    print("artist menu list (all songs + sections)", 5,
          measure(5,
                  [&] {
                      // This query hands back a linked list through head, so it needs no count
                      // beforehand and one call frees it all.
                      odj_library_menu_row_t *head = nullptr;
                      (void)odj_library_query_artist_menu(&head, db);
                      odj_library_free_menu_rows(head);
                  }),
          false);

    // Where the long lists spend their time: reading the browse table alone (in table order and in
    // BPM order through SQLite's sorter, as the lists once asked for it), and the row records alone.
    auto read_all = [&](const char *sql) {
        // Prepared anew in every run, so preparing is timed too. If it fails, the loop is skipped
        // and the sum is 0.
        odj_sql_stmt_ptr stmt(odj_sql_prep_row_stepper(sql, db));
        long sink = 0;
        while (stmt && sqlite3_step(stmt.get()) == SQLITE_ROW) {
            // Each column as a row record takes it: texts, then the numbers as numbers.
            for (int c : {0, 1, 2, 3, 5}) sink += sqlite3_column_bytes(stmt.get(), c);
            // The indexes follow the column order of SELECT *, so a change to the table's layout
            // must be carried over here. Asking for the byte length of a number would make SQLite
            // turn it into text first and add work to the figure.
            for (int c : {4, 7, 8, 9}) sink += sqlite3_column_int(stmt.get(), c);
            sink += static_cast<long>(sqlite3_column_double(stmt.get(), 6));
        }
        return sink;
    };
    print("  part: read browse table in table order", 5, measure(5, [&] { read_all("SELECT * FROM Menu_Query"); }),
          false);
    // Reads the same rows as the line before, so the difference between the two is the price of
    // the ordering.
    print("  part: read browse table ORDER BY bpm", 5,
          measure(5, [&] { read_all("SELECT * FROM Menu_Query ORDER BY bpm"); }), false);
    print("  part: allocate and free one row per song", 5,
          measure(5,
                  [&] {
                      std::vector<odj_library_menu_row_t *> rows(total, nullptr);
                      // Bound by reference so that the pointer lands in the array. The memory is
                      // zeroed, leaving no stray pointers for the free function, and no texts are
                      // allocated, so this is the cost of the bare records.
                      for (auto *&r : rows) r = static_cast<odj_library_menu_row_t *>(std::calloc(1, sizeof *r));
                      for (auto *r : rows) odj_library_free_menu_row(r);
                  }),
          false);

    // A fixed seed gives the same picks in every run of the program. The tests below share the
    // generator, so changing the runs of one shifts the picks of those after it.
    std::mt19937 pick(7);
    print("song graph fetch for a deck load", 200,
          measure(200,
                  [&] {
                      // Evaluated left to right, this rounds the index down to a multiple of ten:
                      // 12347 becomes 1234, then 12340.
                      const std::string &id = songs[pick() % songs.size() / 10 * 10];  // a song with cue points
                      odj_library_song_t *song = odj_library_fetch_song_dto_for_entity_id(id.c_str(), db);
                      odj_library_fetch_playback_song_graph(song, db);
                      odj_library_free_song_graph(song);
                  }),
          false);
    print("song id lookup (playlist storing)", 200,
          measure(200, [&] { odj_library_query_song_eid_exists(songs[pick() % songs.size()].c_str(), db); }), false);
    print("duplicate test (importer)", 20,
          measure(20,
                  [&] {
                      odj_library_song_t *probe = odj_library_create_song_dto();
                      probe->catalog = odj_library_create_catalog_dto();
                      // The title varies from 0 to one below the song count while the artist stays
                      // fixed, so the pair need not belong to a generated song.
                      std::snprintf(probe->catalog->title, sizeof probe->catalog->title, "Title %u",
                                    unsigned(pick() % kBenchSongs));
                      std::snprintf(probe->catalog->artist, sizeof probe->catalog->artist, "Artist 1");
                      char match[ODJ_LIBRARY_ID_SIZE];
                      odj_library_query_import_song_match(probe, match, db);
                      odj_library_free_song_graph(probe);
                  }),
          false);
    // Placed after the queries because it adds songs, which would change their counts and list
    // lengths. Building and freeing the graph are timed along with the store.
    print("store a full song graph (with sync)", 30,
          measure(30,
                  [&] {
                      odj_library_song_t *song =
                          odj_library_create_file_import_song_graph("/media/internal/music/new.mp3");
                      std::snprintf(song->catalog->title, sizeof song->catalog->title, "New");
                      song->performance->bpm = 125.0f;
                      if (odj_library_store_song_graph(song, db) != ODJ_ERROR_OKAY) std::puts("store failed");
                      odj_library_free_song_graph(song);
                  }),
          false);

    std::fflush(stdout);
    std::fclose(out);
    (void)odj_library_close_db();
    // Goals missed above appear only in the text and do not change the exit code. The work folder
    // is removed on this return, after the database has been closed.
    return 0;
}

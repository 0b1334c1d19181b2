// The library manager's import merge: 1,000 staging songs (500 known by their file path, 250 by
// title and artist, 250 new) matched against a library of 20,000 songs, through the merge thread's
// body, against loading the same song graphs from the two databases alone (what the merge cannot do
// without) in the same run. Prints the median of alternating rounds of each and their ratio; the
// goal is within 1.5 times the load, and every expected match found.
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "bench_library.h"
#include "bench_work_dir.h"
#include "import/lib_import_engine.h"
#include "oxeldj/library/odj_library_db.h"
#include "oxeldj/library/odj_library_song.h"
#include "oxeldj/platform/odj_platform.h"
#include "oxeldj/system/odj_generation.h"
#include "oxeldj/system/odj_rt_print.h"
#include "oxeldj/system/odj_sql.h"

namespace lib_import_merge_bench {
namespace {

using clock_type = std::chrono::steady_clock;

constexpr int kLibrarySongs = 20000;
constexpr int kStagedSongs = 1000;
constexpr int kByPath = 500, kByTitle = 250;
constexpr int kRounds = 5;
constexpr double kGoalRatio = 1.5;

double ms_since(clock_type::time_point t0) {
    return std::chrono::duration<double, std::milli>(clock_type::now() - t0).count();
}

// The text of one column of the generated library's row.
std::string column_text(sqlite3 *db, const char *sql, const std::string &arg) {
    odj_sql_stmt_ptr stmt(odj_sql_prep_row_stepper(sql, db));
    std::string text;
    if (stmt && odj_sql_ok(odj_sql_bind_all(stmt.get(), arg)) && sqlite3_step(stmt.get()) == SQLITE_ROW)
        text = odj_sql_column_text(stmt.get(), 0);
    return text;
}

// The staging database: every other library song's path among the first 1,000, the title and artist
// of 250 more, and new songs.
bool stage_songs(const std::vector<std::string> &library_songs) {
    if (odj_library_open_db() != ODJ_HEALTH_STATUS_OKAY) return false;
    struct staged_t {
        std::string path, title, artist;
    };
    std::vector<staged_t> staged;
    for (int i = 0; i < kStagedSongs; ++i) {
        const std::string &id = library_songs[size_t(i) * 2];
        const std::string path =
            column_text(odj_library_db(), "SELECT filepath FROM Audio_Data_Entity WHERE song_entity_id = ?", id);
        const std::string title =
            column_text(odj_library_db(), "SELECT title FROM Catalog_Data_Entity WHERE song_entity_id = ?", id);
        const std::string artist =
            column_text(odj_library_db(), "SELECT artist FROM Catalog_Data_Entity WHERE song_entity_id = ?", id);
        if (i < kByPath) {
            staged.push_back({path, "Retitled " + std::to_string(i), artist});
        } else if (i < kByPath + kByTitle) {
            staged.push_back({"/media/internal/music/moved/" + std::to_string(i) + ".mp3", title, artist});
        } else {
            staged.push_back(
                {"/media/internal/music/new/" + std::to_string(i) + ".mp3", "New " + std::to_string(i), "Someone"});
        }
    }
    if (odj_library_close_db() != ODJ_HEALTH_STATUS_OKAY) return false;
    if (odj_library_new_import_db() != ODJ_HEALTH_STATUS_OKAY) return false;
    sqlite3 *db = odj_library_import_db();
    (void)odj_sql_exec("BEGIN TRANSACTION;", db);
    for (const staged_t &s : staged) {
        odj_library_song_graph_ptr song(odj_library_create_file_import_song_graph(s.path.c_str()));
        std::snprintf(song->catalog->title, sizeof song->catalog->title, "%s", s.title.c_str());
        std::snprintf(song->catalog->artist, sizeof song->catalog->artist, "%s", s.artist.c_str());
        (void)odj_library_store_song_graph(song.get(), db);
    }
    (void)odj_sql_exec("COMMIT;", db);
    return odj_library_close_import_db() == ODJ_HEALTH_STATUS_OKAY;
}

double load_reference() {
    const auto t0 = clock_type::now();
    if (odj_library_open_import_db() != ODJ_HEALTH_STATUS_OKAY) return -1;
    (void)odj_library_fetch_all_file_import_song_graphs(odj_library_import_db());
    if (odj_library_close_import_db() != ODJ_HEALTH_STATUS_OKAY) return -1;
    if (odj_library_open_db() != ODJ_HEALTH_STATUS_OKAY) return -1;
    (void)odj_library_fetch_all_file_import_song_graphs(odj_library_db());
    if (odj_library_close_db() != ODJ_HEALTH_STATUS_OKAY) return -1;
    return ms_since(t0);
}

double merge(int *tally) {
    auto state = std::make_unique<import_engine_t>();
    const auto t0 = clock_type::now();
    if (!import_start_thread(&state->thread, _library_merge_thread_main, state.get())) return -1;
    state->thread.join();
    const double ms = ms_since(t0);
    *tally = state->phase.load() == IMPORT_MODAL_STATE_DB_INIT_SUCCESS ? state->merge_tally.load() : -1;
    return ms;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace
}  // namespace lib_import_merge_bench

int main() {
    using namespace lib_import_merge_bench;
    const bench_work_dir work = bench_work_dir::make("lib-merge-bench");
    if (work.empty()) return 1;
    odj_platform_set_root(work.path().string());
    odj_set_sdk_generation(ODJ_SDK_GEN_EARLIER);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    odj_rt_print_start();

    // The library's and the merge's own lines (one for each song staged) go nowhere: only the
    // figures are printed.
    std::fflush(stdout);
    FILE *out = fdopen(dup(fileno(stdout)), "w");
    if (!out || !std::freopen("/dev/null", "w", stdout)) return 1;

    // This generation's open makes no library: a reset makes the new one, as the program's start does.
    odj_library_reset_db();
    if (!odj_library_db()) return 1;
    std::vector<std::string> perf_ids;
    const std::vector<std::string> library_songs = bench_generate_library(odj_library_db(), perf_ids, kLibrarySongs);
    if (odj_library_close_db() != ODJ_HEALTH_STATUS_OKAY || !stage_songs(library_songs)) return 1;

    std::vector<double> loads, merges;
    int tally = 0;
    for (int r = 0; r < kRounds; ++r) {
        loads.push_back(load_reference());
        merges.push_back(merge(&tally));
        odj_rt_print_drain();
    }
    const double load_ms = median(loads), merge_ms = median(merges), ratio = merge_ms / load_ms;
    std::fprintf(out, "%d staging songs into a library of %d songs (median of %d rounds)\n", kStagedSongs,
                 kLibrarySongs, kRounds);
    std::fprintf(out, "load of the same graphs alone  %10.1f ms\n", load_ms);
    std::fprintf(out, "merge                          %10.1f ms\n", merge_ms);
    std::fprintf(out, "ratio %.2fx (goal within %.1fx): %s\n", ratio, kGoalRatio,
                 ratio <= kGoalRatio ? "met" : "MISSED");
    std::fprintf(out, "matches %d (expected %d): %s\n", tally, kByPath + kByTitle,
                 tally == kByPath + kByTitle ? "right" : "WRONG");
    std::fclose(out);
    return ratio <= kGoalRatio && tally == kByPath + kByTitle ? 0 : 2;
}

// The importer's analysis: a folder of generated three-minute songs (MP3, FLAC and WAV) through the
// five workers and the storing (frames at the display's rate), in songs per second, against plain
// FFmpeg decoding of the same files on as many threads in the same run. Prints both and the ratio
// (goal: within 1.3x) of the median of three rounds, and whether storing (one song at a time) kept
// up: the most finished songs left waiting at a frame, and the slowest frame (goal: 16 ms at most,
// a frame of a 60 Hz display) of that round, with the range over the rounds. The work folder goes
// when the run ends.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "bench_import_songs.h"
#include "bench_ui_frames.h"
#include "import/dj_add_music_import.h"
#include "import/dj_import_probe.h"
#include "oxeldj/library/odj_library_db.h"
#include "oxeldj/library/odj_library_library.h"
#include "oxeldj/library/odj_library_song.h"
#include "oxeldj/ui/menu/odj_menu_view.h"

namespace {

using ana_clock = std::chrono::steady_clock;
using odj_bench::seconds_since;
constexpr int ana_songs_per_format = 10;
constexpr double ana_frame_hz = 115.0;
constexpr int ana_rounds = 3;
constexpr double ana_frame_goal_ms = 16.0;

struct ana_import_figures {
    double seconds;
    int stored;
    int most_waiting;  // finished songs not yet stored, at worst
    double slowest_frame_ms;
};

// One batch import of the songs, frames paced at the display's rate as the modal's draw runs them.
ana_import_figures ana_import(const std::vector<std::string> &system_paths, odj_view_t *menu) {
    add_music_import_ptr import(new add_music_import_t{});
    import->menu_view = menu;
    import->existing_option = ADD_MUSIC_EXISTING_CREATE_NEW;
    for (const std::string &path : system_paths) {
        odj_library_song_t *song = odj_library_create_file_import_song_graph(path.c_str());
        add_music_probe_file(song, path.c_str(), nullptr, true);
        add_music_push_song(import.get(), song);
    }
    ana_import_figures figures{};
    const auto period =
        std::chrono::duration_cast<ana_clock::duration>(std::chrono::duration<double>(1.0 / ana_frame_hz));
    const auto t0 = ana_clock::now();
    add_music_start_batch_analyze_ui(import.get());
    for (auto frame_at = t0; import->phase == ADD_MUSIC_PHASE_BATCH_ANALYSIS; frame_at += period) {
        std::this_thread::sleep_until(frame_at);
        int waiting = 0;
        for (odj_library_song_t *s = import->song_head; s; s = s->next)
            waiting += s->analysis_state.load() == ODJ_LIBRARY_ANALYSIS_STATE_DONE;
        figures.most_waiting = std::max(figures.most_waiting, waiting);
        const auto f0 = ana_clock::now();
        add_music_update_batch_analyze_ui(import.get());
        figures.slowest_frame_ms = std::max(figures.slowest_frame_ms, seconds_since(f0) * 1000.0);
    }
    figures.seconds = seconds_since(t0);
    figures.stored = odj_library_count_songs_in_db(odj_library_db());
    return figures;
}

// Removes the run's work folder (its songs and library) however the run ends.
struct ana_work_folder {
    std::filesystem::path root;
    ~ana_work_folder() {
        std::error_code ec;
        if (!root.empty()) std::filesystem::remove_all(root, ec);
    }
};

}  // namespace

int main() {
    av_log_set_level(AV_LOG_QUIET);
    const ana_work_folder work{bench_ui_root("odj-import-analysis-bench")};
    if (work.root.empty()) return 1;
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    if (odj_library_open_db() != ODJ_HEALTH_STATUS_OKAY) return 1;
    odj_ui_init();
    const double seconds = odj_bench::import_song_seconds();
    odj_bench::import_songs_t files;
    if (!odj_bench::make_import_songs("/media/internal/music/bench", ana_songs_per_format, seconds, files)) return 1;
    const std::vector<std::string> &system_paths = files.system_paths;
    const odj_rect_t frame{0, 0, 128, 64};
    odj_view_t *menu = odj_new_menu_view(ODJ_VERTICAL, &frame);

    FILE *out = odj_bench::figures_output();
    if (!out) return 1;

    // Three rounds of both, each import storing its songs anew; the round of the median ratio is shown.
    std::vector<odj_bench::import_round_t> rounds;
    std::vector<ana_import_figures> figures;
    int stored_before = 0;
    for (int r = 0; r < ana_rounds; ++r) {
        const double plain = odj_bench::plain_decode_seconds(files.rooted_paths, ADD_MUSIC_WORKER_COUNT);
        ana_import_figures imported = ana_import(system_paths, menu);
        imported.stored -= stored_before;
        stored_before += imported.stored;
        rounds.push_back({plain, imported.seconds});
        figures.push_back(imported);
    }
    const ana_import_figures &imported = figures[odj_bench::report_import_rounds(
        out, rounds, "import (analysis and storing)", system_paths.size(), seconds, ADD_MUSIC_WORKER_COUNT)];
    std::fprintf(out,
                 "%d stored; storing at %.0f frames/s: at most %d finished songs waiting at a frame, slowest "
                 "frame %.1f ms\n",
                 imported.stored, ana_frame_hz, imported.most_waiting, imported.slowest_frame_ms);
    const auto [fastest, slowest] = std::minmax_element(figures.begin(), figures.end(),
                                                        [](const ana_import_figures &a, const ana_import_figures &b) {
                                                            return a.slowest_frame_ms < b.slowest_frame_ms;
                                                        });
    std::fprintf(out, "slowest frame %.1f ms (goal <= %.0f ms): %s (rounds %.1f to %.1f ms)\n",
                 imported.slowest_frame_ms, ana_frame_goal_ms,
                 imported.slowest_frame_ms <= ana_frame_goal_ms ? "met" : "NOT met", fastest->slowest_frame_ms,
                 slowest->slowest_frame_ms);
    odj_free_view(menu);
    (void)odj_library_close_db();
    std::fclose(out);
    return 0;
}

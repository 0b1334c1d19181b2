// The importer's analysis: a folder of generated three-minute songs (MP3, FLAC and WAV) through the
// five workers and the per-frame storing (frames at the display's rate), in songs per second,
// against plain FFmpeg decoding of the same files on as many threads in the same run. Prints both
// and the ratio (goal: within 1.3x) of the median of three rounds, and whether storing (one song a
// frame) kept up: the most finished songs left waiting at a frame, and the slowest frame.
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

#include "../oxel-sdk/tests/signal/import_audio_fixture.h"
#include "bench_plain_stream.h"
#include "bench_ui_frames.h"
#include "dj_add_music_import.h"
#include "dj_import_probe.h"
#include "oxeldj/library/odj_library_db.h"
#include "oxeldj/library/odj_library_library.h"
#include "oxeldj/library/odj_library_song.h"
#include "oxeldj/ui/menu/odj_menu_view.h"

namespace {

using ana_clock = std::chrono::steady_clock;
constexpr int ana_songs_per_format = 10;
constexpr double ana_frame_hz = 115.0;
constexpr int ana_rounds = 3;

double ana_seconds_since(ana_clock::time_point t) {
    return std::chrono::duration<double>(ana_clock::now() - t).count();
}

// The same files decoded by as many threads as the importer has workers, each taking the next.
double ana_plain_seconds(const std::vector<std::string> &paths) {
    std::atomic<size_t> next{0};
    const auto t0 = ana_clock::now();
    std::vector<std::thread> threads;
    for (int i = 0; i < ADD_MUSIC_WORKER_COUNT; ++i)
        threads.emplace_back([&] {
            for (size_t n; (n = next.fetch_add(1)) < paths.size();) (void)odj_bench::plain_decode_file(paths[n]);
        });
    for (std::thread &t : threads) t.join();
    return ana_seconds_since(t0);
}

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
        figures.slowest_frame_ms = std::max(figures.slowest_frame_ms, ana_seconds_since(f0) * 1000.0);
    }
    figures.seconds = ana_seconds_since(t0);
    figures.stored = odj_library_count_songs_in_db(odj_library_db());
    return figures;
}

}  // namespace

int main() {
    av_log_set_level(AV_LOG_QUIET);
    const std::filesystem::path root = bench_ui_root("odj-import-analysis-bench");
    if (root.empty()) return 1;
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    if (odj_library_open_db() != ODJ_HEALTH_STATUS_OKAY) return 1;
    odj_ui_init();
    // ODJ_BENCH_SECONDS shortens the songs for a quick run.
    const char *env_seconds = std::getenv("ODJ_BENCH_SECONDS");
    const double seconds = env_seconds ? std::atof(env_seconds) : 180.0;

    std::vector<std::string> system_paths, rooted_paths;
    for (const char *ext : {"mp3", "flac", "wav"}) {
        for (int i = 0; i < ana_songs_per_format; ++i) {
            const std::string path =
                "/media/internal/music/bench/" + std::string(ext) + "_" + std::to_string(i) + "." + ext;
            const odj_import_audio::Tags tags = {{"title", "Song " + std::to_string(i) + " " + ext},
                                                 {"artist", "Bench"}};
            if (!odj_import_audio::write_audio_file(odj_path(path), seconds, 44100, tags)) {
                std::fprintf(stderr, "cannot make %s\n", path.c_str());
                return 1;
            }
            system_paths.push_back(path);
            rooted_paths.push_back(odj_path(path));
        }
    }
    const odj_rect_t frame{0, 0, 128, 64};
    odj_view_t *menu = odj_new_menu_view(ODJ_VERTICAL, &frame);

    // The import's own printing stays out of the figures.
    std::fflush(stdout);
    FILE *out = fdopen(dup(fileno(stdout)), "w");
    if (!out || !std::freopen("/dev/null", "w", stdout)) return 1;

    // Three rounds of both, each import storing its songs anew; the round of the median ratio is shown.
    struct round_t {
        double plain;
        ana_import_figures imported;
    };
    std::vector<round_t> rounds;
    int stored_before = 0;
    for (int r = 0; r < ana_rounds; ++r) {
        round_t round{ana_plain_seconds(rooted_paths), ana_import(system_paths, menu)};
        round.imported.stored -= stored_before;
        stored_before += round.imported.stored;
        rounds.push_back(round);
    }
    std::sort(rounds.begin(), rounds.end(), [](const round_t &a, const round_t &b) {
        return a.imported.seconds / a.plain < b.imported.seconds / b.plain;
    });
    const double plain = rounds[ana_rounds / 2].plain;
    const ana_import_figures imported = rounds[ana_rounds / 2].imported;
    const double songs = double(system_paths.size());
    std::fprintf(out, "%zu songs of %.0f s (MP3, FLAC, WAV), %d threads each; the median of %d rounds\n",
                 system_paths.size(), seconds, ADD_MUSIC_WORKER_COUNT, ana_rounds);
    std::fprintf(out, "%-34s %8.2f songs/s (%.2f s)\n", "plain FFmpeg decoding", songs / plain, plain);
    std::fprintf(out, "%-34s %8.2f songs/s (%.2f s), %d stored\n", "import (analysis and storing)",
                 songs / imported.seconds, imported.seconds, imported.stored);
    const double ratio = imported.seconds / plain;
    std::fprintf(out, "ratio %.2fx (goal within 1.3x): %s (rounds %.2fx to %.2fx)\n", ratio,
                 ratio <= 1.3 ? "met" : "NOT met", rounds.front().imported.seconds / rounds.front().plain,
                 rounds.back().imported.seconds / rounds.back().plain);
    std::fprintf(out, "storing at %.0f frames/s: at most %d finished songs waiting at a frame, slowest frame %.1f ms\n",
                 ana_frame_hz, imported.most_waiting, imported.slowest_frame_ms);
    odj_free_view(menu);
    (void)odj_library_close_db();
    std::fclose(out);
    return 0;
}

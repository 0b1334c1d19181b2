// The library manager's import analysis: generated three-minute songs (MP3, FLAC and WAV), staged as
// the scan leaves them, through the analysis page at the program's frame pace (the per-frame step,
// then the program's pause between frames), in songs per second, against plain FFmpeg decoding of
// the same files on as many threads as the analysis runs workers, in the same run. Prints both and
// the ratio (goal: within 1.3x) of the median of three rounds, and the slowest frame.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "bench_import_songs.h"
#include "bench_work_dir.h"
#include "import/lib_import_modal.h"
#include "lib_app.h"
#include "oxeldj/gen2/odj_gen2.h"
#include "oxeldj/library/odj_library_db.h"
#include "oxeldj/library/odj_library_song.h"
#include "oxeldj/ui/menu/odj_menu_view.h"

namespace {

using lib_clock = std::chrono::steady_clock;
constexpr int lib_songs_per_format = 10;
constexpr int lib_rounds = 3;

struct lib_analysis_figures {
    double seconds;
    int frames;
    double slowest_frame_ms;
    int collected;
};

// One analysis of the songs from its page to its end, into a fresh staging database.
lib_analysis_figures lib_analyse(const odj_bench::import_songs_t &songs) {
    (void)odj_library_new_import_db();
    (void)odj_library_close_import_db();
    import_engine_t state;
    const odj_rect_t frame{0, 0, 128, 64};
    import_page_t page(odj_new_menu_view(ODJ_VERTICAL, &frame), nullptr);
    for (size_t i = 0; i < songs.system_paths.size(); ++i) {
        odj_library_song_t *song = odj_library_create_file_import_song_graph(songs.system_paths[i].c_str());
        (void)odj_import_test::take_stream_facts(songs.rooted_paths[i], song->audio);
        state.song_dtos.emplace_back(song);
    }
    state.dto_count = int(state.song_dtos.size());

    lib_analysis_figures figures{};
    const auto pause = std::chrono::nanoseconds(LIB_APP_FRAME_NS);
    const auto t0 = lib_clock::now();
    state.phase.store(IMPORT_MODAL_STATE_ANALYZE_PROCESSING);
    add_music_import_analyze_standup(&state, &page);
    while (state.phase.load() == IMPORT_MODAL_STATE_ANALYZE_PROCESSING) {
        std::this_thread::sleep_for(pause);
        const auto f0 = lib_clock::now();
        add_music_import_analyze_processing(&state, &page);
        figures.slowest_frame_ms = std::max(figures.slowest_frame_ms, odj_bench::seconds_since(f0) * 1000.0);
        ++figures.frames;
    }
    figures.seconds = odj_bench::seconds_since(t0);
    figures.collected = odj_library_count_songs_in_db(odj_library_import_db());
    add_music_import_analyze_teardown(&state, &page);
    odj_free_view(page.menu_view);
    return figures;
}

}  // namespace

int main() {
    av_log_set_level(AV_LOG_QUIET);
    const bench_work_dir work = bench_work_dir::make("lib-import-analysis-bench");
    if (work.empty()) return 1;
    odj_platform_set_root(work.path().string());
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    odj_gen2::odj_gen2_install();
    const double seconds = odj_bench::import_song_seconds();
    odj_bench::import_songs_t songs;
    if (!odj_bench::make_import_songs("/media/internal/music/bench", lib_songs_per_format, seconds, songs)) return 1;

    FILE *out = odj_bench::figures_output();
    if (!out) return 1;
    std::vector<odj_bench::import_round_t> rounds;
    std::vector<lib_analysis_figures> figures;
    for (int r = 0; r < lib_rounds; ++r) {
        const double plain = odj_bench::plain_decode_seconds(songs.rooted_paths, IMPORT_MAX_WORKERS);
        figures.push_back(lib_analyse(songs));
        rounds.push_back({plain, figures.back().seconds});
    }
    const lib_analysis_figures &analysed = figures[odj_bench::report_import_rounds(
        out, rounds, "analysis (workers and storing)", songs.system_paths.size(), seconds, IMPORT_MAX_WORKERS)];
    std::fprintf(out, "%d stored; %d frames with a pause of %.0f ms; slowest frame %.1f ms\n", analysed.collected,
                 analysed.frames, double(LIB_APP_FRAME_NS) / 1e6, analysed.slowest_frame_ms);
    std::fclose(out);
    return 0;
}

// One frame of the DJ application with both decks playing key-locked: the playback screen's three
// stations with their waveforms, overlays and pages and the tempo read-out, at the highest refresh
// rate (115 Hz, a frame period of 8.7 ms; the goal is under 2 ms, 23 % of the period). The program
// runs in this process as it runs on the console: every service started, the M7's audio cycle
// played by the console simulator's audio side on a timer, and the UI thread looping frame, sleep,
// frame. The frame is the whole of the application's frame step; measured alongside, on the same
// screen before any song is loaded, the frame with both stations empty.
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "app/dj_ui_state.h"
#include "bench_ui_frames.h"
#include "bench_work_dir.h"
#include "dj_app.h"
#include "oxeldj/library/odj_library_db.h"
#include "oxeldj/platform/odj_platform.h"
#include "oxeldj/signal/deck/odj_deck.h"
#include "oxeldj/signal/deck/odj_dj_deck.h"
#include "oxeldj/signal/deck/odj_dj_deck_platter.h"
#include "oxeldj/system/odj_refresh.h"
#include "oxeldj/system/odj_settings.h"
#include "oxeldj/ui/odj_ui.h"
#include "playback/dj_playback_view.h"
#include "sim_audio.h"
#include "sim_windows.h"
#include "starter_song.h"

namespace {

namespace fs = std::filesystem;

constexpr int kFrames = 3000;
constexpr double kGoalMs = 2.0;

bench_frame_figures time_frames(int frames) { return bench_time_program_frames(frames, dj_app_frame); }

// Two of the songs a new user gets, at different tempi, stored in a fresh library.
std::vector<std::string> bench_dj_songs() {
    if (odj_library_open_db() != ODJ_HEALTH_STATUS_OKAY) return {};
    const starter_song_recipe_t recipes[] = {
        {"Bench One", "Bench", "House", 124.0f, ODJ_LIBRARY_KEY_AM, 180.0, 1000, 1, {44100}},
        {"Bench Two", "Bench", "House", 128.0f, ODJ_LIBRARY_KEY_CM, 180.0, 2000, 1, {88200}},
    };
    std::vector<std::string> ids;
    for (const starter_song_recipe_t &recipe : recipes) {
        char id[ODJ_LIBRARY_ID_SIZE] = {};
        if (starter_song_add(recipe, id) != STARTER_SONG_STORED) return {};
        ids.emplace_back(id);
    }
    (void)odj_library_close_db();
    return ids;
}

bool running(const dj_station_t &station) {
    return station.deck && station.deck->status.load() == ODJ_DECK_STATUS_RUNNING;
}

}  // namespace

int main() {
    bench_work_dir root(bench_ui_root("odj-dj-frame-bench"));
    if (root.empty()) return 1;
    std::vector<std::string> songs = bench_dj_songs();
    if (songs.size() < 2) {
        std::fprintf(stderr, "the songs could not be made\n");
        return 1;
    }
    // Key lock on, as a performer plays (the stretcher's work is in the decks' threads).
    if (odj_settings_init() != ODJ_ERROR_OKAY ||
        odj_setting_set_bool(ODJ_SETTING_DECK_STRETCH_OVERRIDE, false) != ODJ_ERROR_OKAY ||
        odj_setting_set_int(ODJ_SETTING_REFRESH_RATE, ODJ_SETTING_REFRESH_RATE_115) != ODJ_ERROR_OKAY) {
        std::fprintf(stderr, "the settings could not be stored\n");
        return 1;
    }
    SimWindows windows;
    if (!sim_windows_map(windows)) return 1;
    SimAudio audio(windows, nullptr);
    dj_app_start();
    audio.start(false);
    const double period_us = double(odj_ui_get_frame_nanos()) / 1000.0;

    const bench_frame_figures empty = time_frames(kFrames);
    select_song_for_playback(1, songs[0].c_str());
    select_song_for_playback(2, songs[1].c_str());
    for (int i = 0; i < 20 * 115 && !(running(dj_ui()->station_1) && running(dj_ui()->station_2)); ++i)
        odj_sleep_ns(dj_app_frame());
    if (!running(dj_ui()->station_1) || !running(dj_ui()->station_2)) {
        std::fprintf(stderr, "the decks did not start\n");
        return 1;
    }
    for (odj_deck_t *deck : {dj_ui()->station_1.deck, dj_ui()->station_2.deck})
        (void)odj_dj_deck_post_platter_request(deck, ODJ_DECK_PLATTER_REQUEST_START_MOTOR, false, false, 0);
    (void)time_frames(115);  // the views' first frames and the decks' spin-up
    const double head_before = odj_dj_deck_state(dj_ui()->station_1.deck)->head_origin_d;
    const auto t0 = std::chrono::steady_clock::now();
    const bench_frame_figures playing = time_frames(kFrames);
    const double wall_s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    const double played_s = (odj_dj_deck_state(dj_ui()->station_1.deck)->head_origin_d - head_before) / 44100.0;

    std::printf("oxel-dj frame, %d frames at %d Hz (period %.0f us), audio cycle on a timer\n", kFrames,
                odj_ui_get_refresh_hz(), period_us);
    bench_print_frames_header();
    bench_print_frames("stations empty", empty);
    bench_print_frames("both decks playing, key lock", playing);
    std::printf("playing: mean %.3f ms, p99 %.3f ms = %.1f %% of the period; goal %.1f ms (%s)\n",
                playing.mean_us / 1000.0, playing.p99_us / 1000.0, 100.0 * playing.p99_us / period_us, kGoalMs,
                playing.p99_us <= kGoalMs * 1000.0 ? "met" : "NOT met");
    std::printf("deck 1 played %.1f s of its song in %.1f s\n", played_s, wall_s);
    std::fflush(stdout);
    audio.stop();
    // Threads still run: leave without running the static destructors under them.
    root.remove();
    std::_Exit(0);
}

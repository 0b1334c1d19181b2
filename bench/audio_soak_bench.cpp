// A soak run of the console's audio, by hand: two DJ decks play a song for ten minutes (or the
// minutes given as the argument) under the console simulator in real time, while the program's
// UI thread is kept busy, and the simulator counts the audio cycles the program missed. The goal
// is none. The song is the benchmarks' MP3, put in a fresh library; the run's own output goes to
// the root's soak.log. Alongside, as the machine's own reference, a bare real-time thread sleeps
// in the audio thread's polling step and counts how often it woke more than a block late: a
// machine (a virtual one, say) that stalls such a thread stalls the audio thread too.
#include <pthread.h>
#include <sched.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "bench_song.h"
#include "oxeldj/library/odj_library_db.h"
#include "oxeldj/library/odj_library_library.h"
#include "oxeldj/library/odj_library_song.h"
#include "oxeldj/platform/odj_platform.h"

namespace {

// The bench song as a library song; its entity id, or "" when it cannot be stored.
std::string store_song(const odj_bench::BenchSong &song) {
    if (odj_library_open_db() != ODJ_HEALTH_STATUS_OKAY) return "";
    const std::string path = odj_path_unroot(song.mp3);
    odj_library_song_graph_ptr graph(odj_library_create_file_import_song_graph(path.c_str()));
    if (!graph) return "";
    const odj_library_audio_t &probed = song.fixture->audio;
    odj_library_audio_t *audio = graph->audio;
    audio->av_codec_id = probed.av_codec_id;
    audio->av_stream_index = probed.av_stream_index;
    audio->av_sample_rate = probed.av_sample_rate;
    audio->av_sample_format = probed.av_sample_format;
    audio->av_channel_count = probed.av_channel_count;
    audio->duration_pcm = probed.duration_pcm;
    audio->duration_sec = double(probed.duration_pcm) / 44100.0;
    graph->performance->bpm = song.fixture->performance.bpm;
    graph->performance->has_beat_grid = true;
    graph->performance->sample_length = song.fixture->performance.sample_length;
    std::snprintf(graph->catalog->title, sizeof graph->catalog->title, "Soak");
    sqlite3 *db = odj_library_db();
    if (odj_library_store_song_graph(graph.get(), db) != ODJ_ERROR_OKAY ||
        odj_library_add_song_link(odj_library_config_get_current_library_id(), graph.get(), db) !=
            ODJ_HEALTH_STATUS_OKAY)
        return "";
    const std::string id = graph->entity_id;
    (void)odj_library_close_db();
    return id;
}

uint64_t mono_ns() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return uint64_t(ts.tv_sec) * 1'000'000'000ull + uint64_t(ts.tv_nsec);
}

struct Lateness {
    std::atomic<bool> stop{false};
    uint64_t wakes = 0, over_a_block = 0, worst_ns = 0;
};

// Sleeps the audio thread's polling period (1/8 block) over and over at real-time priority (when
// allowed) and records how late it wakes.
void measure_lateness(Lateness *l) {
    sched_param param{};
    param.sched_priority = sched_get_priority_max(SCHED_FIFO);
    (void)pthread_setschedparam(pthread_self(), SCHED_FIFO, &param);
    constexpr uint64_t kPollNs = 1'451'247, kBlockNs = 11'609'977;
    while (!l->stop.load()) {
        const uint64_t t0 = mono_ns();
        timespec ts{0, long(kPollNs)};
        nanosleep(&ts, nullptr);
        const uint64_t late = mono_ns() - t0 - kPollNs;
        ++l->wakes;
        l->over_a_block += late > kBlockNs;
        l->worst_ns = std::max(l->worst_ns, late);
    }
}

}  // namespace

int main(int argc, char **argv) {
    const int minutes = argc > 1 ? std::atoi(argv[1]) : 10;
    if (minutes < 1) return 2;
    const std::unique_ptr<odj_bench::BenchSong> song = odj_bench::make_bench_song("audio-soak");
    if (!song) return 1;
    const std::string id = store_song(*song);
    if (id.empty()) {
        std::printf("the song could not be stored\n");
        return 1;
    }
    const std::string log = song->root + "/soak.log";
    const std::string cmd = std::string("exec '") + ODJ_CONSOLE_SIM_EXE + "' --root '" + song->root +
                            "' --headless --realtime --time-limit " + std::to_string(minutes * 60) + " -- '" +
                            ODJ_DECK_DEMO_EXE + "' --soak " + id + " " + id + " >'" + log + "' 2>&1";
    std::printf("two decks playing for %d min under the simulator in real time, UI thread busy...\n", minutes);
    std::fflush(stdout);
    Lateness lateness;
    std::thread reference(measure_lateness, &lateness);
    const int status = std::system(cmd.c_str());
    lateness.stop = true;
    reference.join();
    std::ifstream in(log);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    long long missed = -1, cycles = -1;
    const size_t at = text.find("console-sim: the program missed ");
    if (at != std::string::npos)
        std::sscanf(text.c_str() + at, "console-sim: the program missed %lld of %lld", &missed, &cycles);
    std::printf("run status %d; missed %lld of %lld audio cycles (goal: 0)%s\n", WEXITSTATUS(status), missed, cycles,
                text.find("decks playing") == std::string::npos ? "  (the decks never played!)" : "");
    std::printf(
        "reference: a bare real-time thread woke more than a block late %llu times in %llu sleeps (worst %.1f "
        "ms)\n",
        (unsigned long long)lateness.over_a_block, (unsigned long long)lateness.wakes, lateness.worst_ns / 1e6);
    return missed == 0 ? 0 : 1;
}

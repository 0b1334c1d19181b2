// A soak run of the console's audio, by hand: two DJ decks play a song for ten minutes (or the
// minutes given as the argument) under the console simulator in real time, while the program's
// UI thread is kept busy, and the simulator counts the audio cycles the program missed. The goal
// is none. The song is the benchmarks' MP3, put in a fresh library; the run's own output goes to
// the root's soak.log. With --dj the program is the DJ application itself: two generated songs of
// the soak's length are loaded from its browser onto decks 1 and 2 and played, and the panel then
// browses the library menus over and over until the time is up.
//
//   audio_soak_bench [--dj] [MINUTES] Alongside, as the machine's own reference, a bare real-time thread sleeps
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
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "bench_song.h"
#include "oxeldj/library/odj_library_db.h"
#include "oxeldj/library/odj_library_library.h"
#include "oxeldj/library/odj_library_song.h"
#include "oxeldj/platform/odj_platform.h"
#include "starter_song.h"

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

// Two generated songs as long as the soak (at most ten minutes each), at two tempi, in a fresh
// library under the current root; false when they cannot be made.
bool store_dj_songs(int minutes) {
    if (odj_library_open_db() != ODJ_HEALTH_STATUS_OKAY) return false;
    const double seconds = std::min(600.0, minutes * 60.0 + 30.0);
    const starter_song_recipe_t recipes[] = {
        {"Soak One", "Soak A", "House", 124.0f, ODJ_LIBRARY_KEY_AM, seconds, 0, 1, {0}},
        {"Soak Two", "Soak B", "House", 128.0f, ODJ_LIBRARY_KEY_CM, seconds, 0, 1, {0}},
    };
    for (const starter_song_recipe_t &recipe : recipes) {
        char id[ODJ_LIBRARY_ID_SIZE] = {};
        if (starter_song_add(recipe, id) != STARTER_SONG_STORED) return false;
    }
    return odj_library_close_db() == ODJ_HEALTH_STATUS_OKAY;
}

// The seconds of the simulator's output file (32-bit stereo at 44.1 kHz) in which output 1 sounds.
int seconds_heard(const std::string &wav) {
    std::ifstream in(wav, std::ios::binary);
    in.seekg(44);
    std::vector<int32_t> second(2 * 44100);
    int heard = 0;
    while (in.read(reinterpret_cast<char *>(second.data()), std::streamsize(second.size() * 4))) {
        double sum = 0;
        for (size_t i = 0; i < second.size(); i += 2) sum += std::fabs(second[i] / 2147483647.0);
        heard += sum / 44100.0 > 1e-3;
    }
    return heard;
}

// The DJ's gestures in real time: the browser (open at start-up) loads song one onto deck 1 and
// song two onto deck 2, both play with their faders up, and then the menus are browsed: the
// browser opens, the jog walks down to a menu, opens it, scrolls through it and back, and NAV
// goes back and closes the browser, again and again for longer than the soak lasts.
std::string dj_soak_script(int minutes) {
    auto tap = [](const char *key) {
        return std::string("press ") + key + "\nwait 60\nrelease " + key + "\nwait 300\n";
    };
    std::string s = "fader CH1 0\nfader CH2 0\nfader XF 128\nwait 3000\n";
    s += "turn JOG 4\nwait 300\n" + tap("JOG") + "wait 500\n" + tap("FN1") + "wait 4000\n" + tap("PLAY");
    s += tap("NAV") + "wait 500\nturn JOG 4\nwait 300\n" + tap("FN3") + "wait 4000\n" + tap("PLAY");
    for (int round = 0; round < minutes * 6 + 6; ++round) {
        const int menu_steps = 4 * (1 + round % 3);  // Artists, Genre, BPM
        s += tap("NAV") + "wait 400\nturn JOG " + std::to_string(menu_steps) + "\nwait 200\n" + tap("JOG");
        s += "wait 400\nturn JOG 40\nwait 300\nturn JOG -40\nwait 300\n" + tap("NAV") + tap("NAV");
        s += "turn JOG -" + std::to_string(menu_steps) + "\nwait 5000\n";
    }
    return s;
}

}  // namespace

int main(int argc, char **argv) {
    int first = 1;
    const bool dj = argc > 1 && std::string(argv[1]) == "--dj";
    if (dj) ++first;
    const int minutes = argc > first ? std::atoi(argv[first]) : 10;
    if (minutes < 1) return 2;
    const std::unique_ptr<odj_bench::BenchSong> song = odj_bench::make_bench_song("audio-soak");
    if (!song) return 1;
    const std::string id = dj ? std::string() : store_song(*song);
    if (dj ? !store_dj_songs(minutes) : id.empty()) {
        std::printf("the songs could not be stored\n");
        return 1;
    }
    const std::string log = song->root + "/soak.log", script = song->root + "/gestures.txt";
    // The DJ application's threads ask for real-time scheduling, as on the console, so that they
    // are measured against the reference thread on equal terms.
    std::string cmd = std::string(dj ? "ODJ_RT=1 " : "") + "exec '" + ODJ_CONSOLE_SIM_EXE + "' --root '" + song->root +
                      "' --headless --realtime --time-limit " + std::to_string(minutes * 60);
    if (dj) {
        std::ofstream(script) << dj_soak_script(minutes);
        std::error_code ec;
        std::filesystem::create_directories(song->root + "/root/res", ec);
        std::filesystem::copy(ODJ_RES_DIR, song->root + "/root/res", std::filesystem::copy_options::recursive, ec);
        cmd += " --script '" + script + "' --audio-out '" + song->root + "/out.wav' -- '" + ODJ_OXEL_DJ_EXE + "' >'" +
               log + "' 2>&1";
        std::printf("oxel-dj: two decks playing for %d min while the menus are browsed, in real time...\n", minutes);
    } else {
        cmd += " -- '" + std::string(ODJ_DECK_DEMO_EXE) + "' --soak " + id + " " + id + " >'" + log + "' 2>&1";
        std::printf("two decks playing for %d min under the simulator in real time, UI thread busy...\n", minutes);
    }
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
    const bool played = dj ? seconds_heard(song->root + "/out.wav") > minutes * 60 / 2
                           : text.find("decks playing") != std::string::npos;
    if (dj) {
        std::printf("sound at output 1 in %d s of the run\n", seconds_heard(song->root + "/out.wav"));
        for (size_t line = text.find("sched: "); line != std::string::npos; line = text.find("sched: ", line + 1))
            std::printf("%s\n", text.substr(line, text.find('\n', line) - line).c_str());
    }
    std::printf("run status %d; missed %lld of %lld audio cycles (goal: 0)%s\n", WEXITSTATUS(status), missed, cycles,
                played ? "" : "  (the decks never played!)");
    std::printf(
        "reference: a bare real-time thread woke more than a block late %llu times in %llu sleeps (worst %.1f "
        "ms)\n",
        (unsigned long long)lateness.over_a_block, (unsigned long long)lateness.wakes, lateness.worst_ns / 1e6);
    return missed == 0 ? 0 : 1;
}

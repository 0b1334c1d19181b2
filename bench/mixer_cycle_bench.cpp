// The whole console's audio per 512-frame block: two DJ decks key-locked at 1.08 through the
// working preset (the factory mix), with the recorder taking the Recording Bus. Per block: the
// mixer's audio cycle (output push, request steps, mix, record copy), both decks' pipeline work,
// and the recorder's thread (writing a full buffer every 16 blocks). Against, in the same run and
// block by block in turn: plain FFmpeg decoding what both decks consume plus plain RubberBand
// stretching both decks' blocks. Thread CPU time; best of three runs; prints the share of the
// block period (11.6 ms) and the ratio to the plain floor.
#include <semaphore.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "../oxel-sdk/tests/signal/decode_fixture_files.h"
#include "bench_plain_stream.h"
#include "bench_rubberband.h"
#include "bench_song.h"
#include "oxeldj/platform/odj_m7_map.h"
#include "oxeldj/platform/odj_platform.h"
#include "oxeldj/signal/deck/odj_deck_manager.h"
#include "oxeldj/signal/deck/odj_deck_test_hooks.h"
#include "oxeldj/signal/deck/odj_dj_deck.h"
#include "oxeldj/signal/deck/odj_dj_deck_platter.h"
#include "oxeldj/signal/pipeline/node/audio/io/odj_io_analog_node.h"
#include "oxeldj/signal/pipeline/node/audio/odj_audio_record_node.h"
#include "oxeldj/signal/pipeline/node/audio/tsm/odj_tsm_tempo_node.h"
#include "oxeldj/signal/pipeline/odj_pipeline_test_hooks.h"
#include "oxeldj/signal/soundcard/odj_soundcard_lifecycle.h"
#include "oxeldj/signal/soundcard/odj_soundcard_test_hooks.h"
#include "oxeldj/system/odj_m7.h"

namespace {

using odj_bench::cpu_ns;

constexpr int kBlock = 512;
constexpr double kBlockPeriodNs = 512.0 / 44100.0 * 1e9;
constexpr double kRate = 1.08;
constexpr int kDecks = 2;

struct Timing {
    double console_ns = 0, floor_ns = 0, worst_ns = 0;
    bool key_locked = true, recording = false;
};

// The deck's pipeline thread runs when the mixer posted it (or before its first block).
void run_pipeline_if_posted(odj_deck_t *deck) {
    odj_dj_deck_state_t *s = odj_dj_deck_state(deck);
    if (!s->thread_ready.load() || sem_trywait(&s->start_cycle) == 0) odj_dj_deck_pipeline_thread_step(deck);
}

Timing run(odj_library_song_t *song, const std::string &path, const std::vector<float> &stereo, int blocks) {
    Timing t;
    odj_dj_deck_reset_stations_for_test();
    odj_deck_manager_reset_for_test();
    odj_soundcard_release_record_for_test();
    if (odj_soundcard_init(nullptr) != ODJ_ERROR_OKAY) std::puts("the mixer did not start");
    odj_soundcard_t *sc = odj_soundcard().load();
    odj_deck_t *decks[kDecks] = {
        odj_deck_manager_add_deck(ODJ_DECK_TYPE_DJ, ODJ_DECK_STATION_1, song, 10),
        odj_deck_manager_add_deck(ODJ_DECK_TYPE_DJ, ODJ_DECK_STATION_2, song, 10),
    };
    auto *audio = odj_io_analog_node_state(sc->analog_io_node)->shared_audio_state;
    auto console_block = [&] {
        odj_shared_ref(audio->cycle_ready).store(1, std::memory_order_release);
        odj_io_analog_cycle_step(sc->analog_io_node);
        for (odj_deck_t *d : decks) run_pipeline_if_posted(d);
    };
    for (int step = 0; step < 12; ++step) {
        odj_deck_manager_step();
        for (odj_deck_t *d : decks)
            if (d->status.load() >= ODJ_DECK_STATUS_WAIT_THREAD_READY) run_pipeline_if_posted(d);
    }
    for (odj_deck_t *d : decks) {
        d->controls.platter.motor.pitch_setting = kRate;
        odj_dj_deck_post_platter_request(d, ODJ_DECK_PLATTER_REQUEST_START_MOTOR, false, false, 0);
    }
    odj_audio_record_toggle(sc->recording_node);
    for (int b = 0; b < 200; ++b) {  // settles into steady key-locked play and an active take
        console_block();
        if (b % 16 == 0) odj_audio_record_thread_step(sc->recording_node);
    }
    t.recording = odj_audio_record_node_state(sc->recording_node)->status.load() == ODJ_AUDIO_RECORD_ACTIVE;

    std::vector<odj_bench::PlainStream *> plain;
    for (int i = 0; i < kDecks; ++i) plain.push_back(new odj_bench::PlainStream(path));
    std::vector<RubberBandState> rb;
    for (int i = 0; i < kDecks; ++i) rb.push_back(odj_new_tsm_tempo_stretcher());
    std::vector<float> l(kBlock), r(kBlock), ol(kBlock), orr(kBlock);
    std::vector<size_t> pos(kDecks, 0);
    for (int b = 0; b < blocks; ++b) {
        const double t0 = cpu_ns();
        console_block();
        if (b % 16 == 0) odj_audio_record_thread_step(sc->recording_node);
        const double dt = cpu_ns() - t0;
        t.console_ns += dt;
        t.worst_ns = std::max(t.worst_ns, dt);
        const double t1 = cpu_ns();
        for (int i = 0; i < kDecks; ++i) {
            plain[size_t(i)]->decode(kRate * kBlock);
            odj_bench::plain_rubberband_block(rb[size_t(i)], stereo, pos[size_t(i)], kRate, l, r, ol, orr);
        }
        t.floor_ns += cpu_ns() - t1;
    }
    for (odj_deck_t *d : decks) t.key_locked = t.key_locked && odj_dj_deck_is_in_tempo_tsm_mode(d);
    for (RubberBandState s : rb) rubberband_delete(s);
    for (odj_bench::PlainStream *p : plain) delete p;
    t.console_ns /= blocks;
    t.floor_ns /= blocks;
    return t;
}

}  // namespace

int main() {
    const std::unique_ptr<odj_bench::BenchSong> song = odj_bench::make_bench_song("mixer-cycle-bench");
    if (!song) return 1;
    odj_deck_test_hooks().manager_launcher = nullptr;
    odj_deck_test_hooks().dj_deck_thread_launcher = nullptr;
    odj_pipeline_test_hooks().analog_thread_launcher = nullptr;
    odj_soundcard_test_hooks().admin_launcher = nullptr;
    odj_pipeline_test_hooks().record_thread_launcher = nullptr;

    const int blocks = 2500;  // about 29 s of the 60 s song at 1.08
    Timing best{};
    double best_ratio = 1e18;
    for (int attempt = 0; attempt < 3; ++attempt) {
        const Timing t = run(song->fixture->get(), song->mp3, song->material, blocks);
        const double ratio = t.console_ns / t.floor_ns;
        if (ratio < best_ratio) best_ratio = ratio, best = t;
    }
    std::printf(
        "two DJ decks (MP3) key-locked at %.2f through the factory mix, recorder running, per 512-frame "
        "block, vs plain FFmpeg decode + plain RubberBand for two decks; thread CPU time, best of 3\n",
        kRate);
    std::printf("%10s %10s %7s %12s %12s\n", "console us", "floor us", "ratio", "mean %core", "worst %block");
    std::printf("%10.1f %10.1f %7.3f %12.2f %12.2f%s%s\n", best.console_ns / 1e3, best.floor_ns / 1e3, best_ratio,
                100.0 * best.console_ns / kBlockPeriodNs, 100.0 * best.worst_ns / kBlockPeriodNs,
                best.key_locked ? "" : "  (not key-locked!)", best.recording ? "" : "  (not recording!)");
    constexpr double kGoalRatio = 1.06;  // the decks' and the mixer's own work beside the libraries'
    std::printf("goals: under 15 %% of one core; ratio <= %.2fx of the floor: %s\n", kGoalRatio,
                best_ratio <= kGoalRatio ? "met" : "missed");
    return 0;
}

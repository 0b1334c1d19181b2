// One DJ deck's pipeline per 512-frame block (platter, window move and decode, key-locked stretch,
// and the mixer's copy of the block) at rates 0.92, 1.0 and 1.08, against the plain cost of the
// same work in the same run: FFmpeg decoding as much of the same file as the block consumes, plus
// plain RubberBand stretching one block at that rate. Thread CPU time; best of three runs; prints
// the ratio and the deck's share of the block period (11.6 ms).
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "../oxel-sdk/tests/signal/decode_fixture_files.h"
#include "bench_plain_stream.h"
#include "bench_rubberband.h"
#include "bench_song.h"
#include "bench_trace_file.h"
#include "oxeldj/platform/odj_platform.h"
#include "oxeldj/signal/deck/odj_deck.h"
#include "oxeldj/signal/deck/odj_deck_manager.h"
#include "oxeldj/signal/deck/odj_deck_test_hooks.h"
#include "oxeldj/signal/deck/odj_dj_deck.h"
#include "oxeldj/signal/deck/odj_dj_deck_platter.h"
#include "oxeldj/signal/pipeline/node/audio/tsm/odj_tsm_tempo_node.h"

namespace {

using odj_bench::cpu_ns;
using odj_bench::PlainStream;

constexpr int kBlock = 512;
constexpr double kBlockPeriodNs = 512.0 / 44100.0 * 1e9;

struct Timing {
    double deck_ns = 0, deck_max_ns = 0, decode_ns = 0, rubberband_ns = 0;
    bool key_locked = false;
};

// A DJ deck playing the song at `rate` (steady, key-locked) and, block by block in turn with it,
// the plain work: FFmpeg decoding as many frames as the deck's head moved, and RubberBand
// stretching one block at the deck's rate. Mean CPU ns per block of each, and the deck's worst block.
Timing run(odj_library_song_t *song, const std::string &path, const std::vector<float> &stereo, double rate,
           int blocks) {
    Timing t;
    odj_dj_deck_reset_stations_for_test();
    odj_deck_ptr deck(odj_new_deck(ODJ_DECK_TYPE_DJ, ODJ_DECK_STATION_1, song, 10));
    if (!deck) return t;
    odj_deck_t *d = deck.get();
    for (int i = 0; i < 8 && d->status.load() != ODJ_DECK_STATUS_RUNNING; ++i) {
        if (d->status.load() == ODJ_DECK_STATUS_WAIT_THREAD_READY) odj_dj_deck_pipeline_thread_step(d);
        d->update_state(d);
    }
    odj_pipeline_node_ptr edge(odj_new_audio_buffer_node(kBlock, ODJ_AUDIO_BUFFER_STEREO));
    auto deck_block = [&] {
        d->get_edge_data(d, edge.get(), 1);
        odj_deck_update_platter_req(d);
        odj_deck_update_command_req(d);
        odj_dj_deck_pipeline_thread_step(d);
    };
    PlainStream plain(path);
    RubberBandState rb = odj_new_tsm_tempo_stretcher();
    std::vector<float> l(kBlock), r(kBlock), ol(kBlock), orr(kBlock);
    size_t pos = 0;
    // The plain stretcher is given the deck's rate of each block, the ramp into steady play
    // included: RubberBand's cost depends on the ratios it has seen.
    auto *tempo = odj_tsm_tempo_node_state(odj_dj_deck_state(d)->tsm_tempo_node);
    auto plain_block = [&](bool timed) {
        const double block_rate = tempo->rate > 0.01 ? tempo->rate : rate;
        double t0 = cpu_ns();
        plain.decode(block_rate * kBlock);
        double t1 = cpu_ns();
        odj_bench::plain_rubberband_block(rb, stereo, pos, block_rate, l, r, ol, orr);
        if (timed) {
            t.decode_ns += t1 - t0;
            t.rubberband_ns += cpu_ns() - t1;
        }
    };

    d->controls.platter.motor.pitch_setting = rate;
    odj_dj_deck_post_platter_request(d, ODJ_DECK_PLATTER_REQUEST_START_MOTOR, false, false, 0);
    for (int b = 0; b < 200; ++b) {  // settles into steady key-locked play
        deck_block();
        plain_block(false);
    }
    t.key_locked = odj_dj_deck_is_in_tempo_tsm_mode(d);
    for (int b = 0; b < blocks; ++b) {
        const double t0 = cpu_ns();
        deck_block();
        const double dt = cpu_ns() - t0;
        t.deck_ns += dt;
        t.deck_max_ns = std::max(t.deck_max_ns, dt);
        plain_block(true);
    }
    rubberband_delete(rb);
    t.deck_ns /= blocks;
    t.decode_ns /= blocks;
    t.rubberband_ns /= blocks;
    return t;
}

}  // namespace

int main() {
    const std::unique_ptr<odj_bench::BenchSong> song = odj_bench::make_bench_song("dj-deck-bench");
    if (!song) return 1;
    odj_deck_test_hooks().manager_launcher = nullptr;
    odj_deck_test_hooks().dj_deck_thread_launcher = nullptr;

    const int blocks = 3000;  // about 35 s of the 60 s song
    std::printf(
        "one DJ deck per 512-frame block (MP3, key-locked) vs plain FFmpeg decode + plain RubberBand of the "
        "same audio, block by block in turn; thread CPU time, best of 3; block period %.2f ms\n",
        kBlockPeriodNs / 1e6);
    std::printf("%-6s %10s %10s %10s %10s %7s %9s %9s\n", "rate", "deck us", "decode us", "rb us", "plain us", "ratio",
                "mean %blk", "max %blk");
    // What the deck prints while measured goes into a file, counted, and the rows after it.
    bench_trace_file trace(song->root + "/deck-trace.txt");
    std::string rows;
    for (double rate : {0.92, 1.0, 1.08}) {
        Timing best{};
        double best_ratio = 1e18;
        for (int attempt = 0; attempt < 3; ++attempt) {
            const Timing t = run(song->fixture->get(), song->mp3, song->material, rate, blocks);
            const double ratio = t.deck_ns / (t.decode_ns + t.rubberband_ns);
            if (ratio < best_ratio) best_ratio = ratio, best = t;
        }
        const double reference = best.decode_ns + best.rubberband_ns;
        char row[160];
        std::snprintf(row, sizeof row, "%-6.2f %10.1f %10.1f %10.1f %10.1f %7.3f %9.2f %9.2f%s\n", rate,
                      best.deck_ns / 1e3, best.decode_ns / 1e3, best.rubberband_ns / 1e3, reference / 1e3, best_ratio,
                      100.0 * best.deck_ns / kBlockPeriodNs, 100.0 * best.deck_max_ns / kBlockPeriodNs,
                      best.key_locked ? "" : "  (not key-locked!)");
        rows += row;
    }
    const long trace_lines = trace.end();
    std::fputs(rows.c_str(), stdout);
    std::printf("(the deck printed %ld trace lines while measured; they went to a file)\n", trace_lines);
    return 0;
}

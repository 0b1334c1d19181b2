// The earlier generation's DJ deck requests, each with the cycles that carry it out and refill the
// window: a loop made, moved, resized and released, a skip and a needle drop, on a deck playing an
// MP3 at rate 1. Reference, in the same run: plain FFmpeg decoding, as a stream, as many frames of
// the same file as the deck's decoder put out during those cycles (the deck's seeks and re-decoded
// packets count on its side), and at least as many as the cycles play. Thread CPU time, best of
// three; prints each time, the frames, the ratio, and the share of a 400-frame block (9.07 ms)
// taken by the request's heaviest cycle.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "bench_plain_stream.h"
#include "bench_song.h"
#include "bench_trace_file.h"
#include "oxeldj/gen2/deck/odj_deck_extension.h"
#include "oxeldj/gen2/deck/odj_dj_deck_discon.h"
#include "oxeldj/gen2/odj_gen2.h"
#include "oxeldj/signal/deck/odj_deck.h"
#include "oxeldj/signal/deck/odj_deck_generation.h"
#include "oxeldj/signal/deck/odj_deck_test_hooks.h"
#include "oxeldj/signal/deck/odj_dj_deck.h"
#include "oxeldj/signal/pipeline/node/audio/decode/odj_decode_node.h"

// Inside this generation's namespace, so its names come before the SDK's of the same spelling.
namespace odj_gen2 {
namespace deck_discon_bench {
namespace {

using odj_bench::cpu_ns;
using odj_bench::PlainStream;

constexpr int kBlock = ODJ_DECK_BLOCK_FRAMES;
constexpr double kBlockPeriodNs = double(kBlock) / 44100.0 * 1e9;

constexpr int kWindowBuffers = 10;  // each way

struct Op {
    const char *name;
    void (*request)(odj_deck_t *deck);
    int cycles;  // the request's cycle and the refill cycles after it
};

const Op kOps[] = {
    {"loop made", [](odj_deck_t *d) { odj_deck_new_loop(d, 44100.0, false); }, 2},
    {"loop moved", [](odj_deck_t *d) { odj_deck_move_loop(d, 11025.0); }, 2},
    {"loop resized", [](odj_deck_t *d) { odj_deck_resize_loop(d, -11025.0); }, 2},
    {"loop released", [](odj_deck_t *d) { odj_deck_disable_loop(d); }, 2},
    {"skip +88200", [](odj_deck_t *d) { (void)odj_deck_new_skip(d, 88200.0, ODJ_DECK_SKIP_TYPE_UNQUANT); }, 5},
    {"needle drop", [](odj_deck_t *d) { (void)odj_deck_new_needledrop(d, 1000000.0); }, 2},
};

// Frames the deck's decoder has put out so far.
double decoded_frames(odj_deck_t *deck) {
    const odj_decode_node_state_t *s = odj_decode_node_state(odj_dj_deck_state(deck)->decode_node);
    if (!s || !s->codec_ctx) return 0.0;
    return double(s->codec_ctx->frame_number) * double(s->codec_ctx->frame_size);
}
constexpr int kOpCount = int(sizeof kOps / sizeof kOps[0]);

struct Timing {
    double op_ns[kOpCount] = {}, op_max_ns[kOpCount] = {}, plain_ns[kOpCount] = {}, frames[kOpCount] = {};
};

// One pipeline cycle as the threads run it: the mixer's copy, the control update, the pipeline step.
struct Cycler {
    odj_deck_t *deck;
    odj_pipeline_node_ptr edge{odj_new_audio_buffer_node(ODJ_DJ_DECK_BLOCK_FRAMES, ODJ_AUDIO_BUFFER_STEREO)};
    void operator()() const {
        deck->get_edge_data(deck, edge.get(), 1);
        deck->generation->control_update(deck);
        odj_dj_deck_pipeline_thread_step(deck);
    }
};

Timing run(odj_library_song_t *song, const std::string &path, int rounds) {
    Timing t;
    odj_dj_deck_reset_stations_for_test();
    odj_deck_ptr deck(odj_new_deck(ODJ_DECK_TYPE_DJ, ODJ_DECK_STATION_1, song, kWindowBuffers));
    if (!deck || !odj_deck_extension(deck.get())) return t;
    odj_deck_t *d = deck.get();
    for (int i = 0; i < 8 && d->status.load() != ODJ_DECK_STATUS_RUNNING; ++i) {
        if (d->status.load() == ODJ_DECK_STATUS_WAIT_THREAD_READY) odj_dj_deck_pipeline_thread_step(d);
        d->update_state(d);
    }
    odj_dj_deck_state(d)->tempo_tsm_enabled = false;
    odj_deck_control_state_t &c = odj_deck_extension(d)->controls;
    c.discon_quantize = false;
    c.platter.motor.pitch_setting = 1.0;
    c.platter.motor.enabled = true;
    c.platter.motor.state = ODJ_PLATTER_MOTOR_RUN;
    c.platter.slip.state = ODJ_PLATTER_SLIP_LAMINAR_PITCH;
    const Cycler cycle{d};
    PlainStream plain(path);
    for (int i = 0; i < 50; ++i) cycle();
    for (int r = 0; r < rounds; ++r) {
        for (int k = 0; k < kOpCount; ++k) {
            const Op &op = kOps[k];
            const double decoded_before = decoded_frames(d);
            op.request(d);
            for (int i = 0; i < op.cycles; ++i) {
                const double t0 = cpu_ns();
                cycle();
                const double dt = cpu_ns() - t0;
                t.op_ns[k] += dt;
                t.op_max_ns[k] = std::max(t.op_max_ns[k], dt);
            }
            // A plain player decodes at least what it plays; the deck may have decoded it ahead.
            const double frames = std::max(decoded_frames(d) - decoded_before, double(op.cycles) * kBlock);
            const double t0 = cpu_ns();
            plain.decode(frames);
            t.plain_ns[k] += cpu_ns() - t0;
            t.frames[k] += frames;
            for (int i = 0; i < 10; ++i) cycle();  // steady play between requests
        }
    }
    for (int k = 0; k < kOpCount; ++k) {
        t.op_ns[k] /= rounds;
        t.plain_ns[k] /= rounds;
        t.frames[k] /= rounds;
    }
    return t;
}

}  // namespace

int run_bench() {
    const std::unique_ptr<odj_bench::BenchSong> song = odj_bench::make_bench_song("gen2-deck-discon-bench");
    if (!song) return 1;
    odj_gen2_install();
    odj_deck_test_hooks().manager_launcher = nullptr;
    odj_deck_test_hooks().dj_deck_thread_launcher = nullptr;

    const int rounds = 40;
    std::printf(
        "earlier-generation DJ deck requests with their refill cycles (MP3, rate 1) vs plain FFmpeg decoding "
        "as many frames; thread CPU time, best of 3; block period %.2f ms\n",
        kBlockPeriodNs / 1e6);
    std::printf("%-14s %7s %8s %10s %10s %7s %9s\n", "request", "cycles", "frames", "deck us", "plain us", "ratio",
                "max %blk");
    // The requests print their trace lines (thousands of them): into a file, counted.
    bench_trace_file trace(song->root + "/deck-trace.txt");
    Timing best[kOpCount];
    double best_ratio[kOpCount];
    std::fill(std::begin(best_ratio), std::end(best_ratio), 1e18);
    for (int attempt = 0; attempt < 3; ++attempt) {
        const Timing t = run(song->fixture->get(), song->mp3, rounds);
        for (int k = 0; k < kOpCount; ++k) {
            const double ratio = t.plain_ns[k] > 0 ? t.op_ns[k] / t.plain_ns[k] : 0.0;
            if (ratio < best_ratio[k]) {
                best_ratio[k] = ratio;
                best[k] = t;
            }
        }
    }
    const long trace_lines = trace.end();
    for (int k = 0; k < kOpCount; ++k)
        std::printf("%-14s %7d %8.0f %10.1f %10.1f %7.3f %9.2f\n", kOps[k].name, kOps[k].cycles, best[k].frames[k],
                    best[k].op_ns[k] / 1e3, best[k].plain_ns[k] / 1e3, best_ratio[k],
                    100.0 * best[k].op_max_ns[k] / kBlockPeriodNs);
    std::printf("(the deck printed %ld trace lines while measured; they went to a file)\n", trace_lines);
    return 0;
}

}  // namespace deck_discon_bench
}  // namespace odj_gen2

int main() { return odj_gen2::deck_discon_bench::run_bench(); }

// Per 512-frame block: the varispeed node against the plain resampling it calls, and the
// time-stretch node against plain RubberBand fed the same audio the same way, at rates 0.92, 1.0
// and 1.08, all in this run. Then one deck's decode + key-lock per block as a share of the block
// period (11.6 ms), and the allocations the key-locked block path makes (there should be none).
// Plain timing; prints ratios.
#include <rubberband/rubberband-c.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <numbers>
#include <string>
#include <vector>

#include "bench_rubberband.h"
#include "bench_work_dir.h"
#include "oxeldj/platform/odj_platform.h"
#include "oxeldj/signal/math/odj_signal_math.h"
#include "oxeldj/signal/pipeline/node/audio/decode/odj_decode_node.h"
#include "oxeldj/signal/pipeline/node/audio/tsm/odj_tsm_pitch_node.h"
#include "oxeldj/signal/pipeline/node/audio/tsm/odj_tsm_tempo_node.h"
// The audio tests' fixtures: the stand-in decode window and the ffmpeg runner.
#include "../oxel-sdk/tests/signal/audio_test_support.h"

// ---- Allocation counting (the block path must not allocate) ------------------------------------
#if !defined(__SANITIZE_ADDRESS__)
extern "C" void *__libc_malloc(size_t);
extern "C" void *__libc_calloc(size_t, size_t);
extern "C" void *__libc_realloc(void *, size_t);
extern "C" void *__libc_memalign(size_t, size_t);
// The flag is per thread, so an allocation on another thread passes through uncounted and the
// plain counter is only touched by the thread that raised its own flag.
static thread_local bool g_counting = false;
static long g_allocs = 0;
// Defining malloc in the program takes precedence over the C library's, so allocations made inside
// the linked libraries and by operator new come through here too. The real work goes to the
// __libc_ entry points, because calling malloc again would recurse. The memory still comes from
// the library's own heap, so free needs no replacement.
extern "C" void *malloc(size_t n) {
    if (g_counting) ++g_allocs;
    return __libc_malloc(n);
}
extern "C" void *calloc(size_t a, size_t b) {
    if (g_counting) ++g_allocs;
    return __libc_calloc(a, b);
}
extern "C" void *realloc(void *p, size_t n) {
    if (g_counting) ++g_allocs;
    return __libc_realloc(p, n);
}
// The result travels in the return value, zero for success, and not through errno as with malloc.
extern "C" int posix_memalign(void **p, size_t al, size_t n) {
    if (g_counting) ++g_allocs;
    *p = __libc_memalign(al, n);
    return *p ? 0 : 12;
}
extern "C" void *aligned_alloc(size_t al, size_t n) {
    if (g_counting) ++g_allocs;
    return __libc_memalign(al, n);
}
extern "C" void *memalign(size_t al, size_t n) {
    if (g_counting) ++g_allocs;
    return __libc_memalign(al, n);
}
constexpr bool kCountAllocs = true;
#else
// Under AddressSanitizer the allocator belongs to the sanitizer, so nothing is replaced here. The
// counter then stays at zero, and kCountAllocs makes main print "n/a" in place of a misleading 0.
static bool g_counting = false;
static long g_allocs = 0;
constexpr bool kCountAllocs = false;
#endif

namespace {

using odj_test::FakeDecodeWindow;
using odj_test::run_ffmpeg;
using clk = std::chrono::steady_clock;
constexpr int kBlock = 512;
constexpr uint32_t kHalf = 5120;
// 512 / 44100 s is about 11.61 ms, the time one block of output lasts and so the budget for making
// it.
constexpr double kBlockPeriodMs = 512.0 / 44100.0 * 1000.0;

double ms_since(clk::time_point t) { return std::chrono::duration<double, std::milli>(clk::now() - t).count(); }

// Music-like material: a chord with a beat of noise bursts (transients make the stretcher work).
std::vector<float> material(int frames) {
    std::vector<float> v(size_t(frames) * 2);
    // A fixed seed gives the same noise on each run, so timings are compared on identical input.
    // The generator relies on 32-bit unsigned wrap-around.
    uint32_t rng = 12345;
    for (int i = 0; i < frames; ++i) {
        const double t = i / 44100.0;
        double x = 0.2 * std::sin(2 * std::numbers::pi * 220 * t) + 0.15 * std::sin(2 * std::numbers::pi * 277.2 * t) +
                   0.1 * std::sin(2 * std::numbers::pi * 329.6 * t);
        // Time since the last beat: a burst starts every 0.5 s and fades by 1/e each 25 ms, so it
        // is practically gone before the next one.
        const double beat = std::fmod(t, 0.5);
        rng = rng * 1664525u + 1013904223u;
        // The shift leaves 24 bits, 0 to 16777215, which the division and subtraction map to -1 up
        // to just under 1. Chord and burst together peak below 0.2 + 0.15 + 0.1 + 0.4 = 0.85, so
        // the material does not clip.
        x += 0.4 * std::exp(-beat * 40.0) * (double(rng >> 8) / 8388608.0 - 1.0);
        v[2 * i] = float(x);
        v[2 * i + 1] = float(x * 0.9);
    }
    return v;
}

// Sums over all blocks of a run; main divides by the block count when printing.
struct Timing {
    double node_ms = 0, plain_ms = 0;
};

Timing varispeed(const std::vector<float> &src, double rate, int blocks) {
    FakeDecodeWindow w(2, kHalf, src);
    odj_pipeline_node_t *node = odj_new_tsm_pitch_node(true, kBlock, w.node());
    auto *ps = odj_tsm_pitch_node_state(node);
    std::vector<float> plain_out(2 * kBlock);
    Timing t;
    double head = 20000.0;
    for (int b = 0; b < blocks; ++b) {
        // Moving the window happens before the clock starts, so only the resampling step is timed.
        w.set_head(head);
        // The source span read for one output block: at rate 1.08 it is 552.96 frames squeezed
        // into 512, at 0.92 it is 471.04 stretched to 512. The next block starts where this one
        // ends.
        ps->decode_start_coord = head - rate * kBlock;
        ps->decode_end_coord = head;
        ps->start_fade_val = ps->end_fade_val = 1.0f;
        auto t0 = clk::now();
        node->update_wait(node);
        t.node_ms += ms_since(t0);
        t0 = clk::now();
        // The plain call gets the same window buffer, span and constant gain of 1 as the node, so
        // the difference in time is what the node adds around it.
        odj_signal_naive_resample_audio(w.state()->out_buffer, 2, plain_out.data(), kBlock, 2, head - rate * kBlock,
                                        head, double(w.state()->head.transport_i - kHalf), 1.0f, 1.0f);
        t.plain_ms += ms_since(t0);
        head += rate * kBlock;
    }
    node->deinit(node);
    return t;
}

// Plain RubberBand: the same stretcher set-up, fed 512-frame batches of the material directly.
double plain_rubberband_block(RubberBandState rb, const std::vector<float> &src, size_t &pos, double rate,
                              std::vector<float> &l, std::vector<float> &r, std::vector<float> &ol,
                              std::vector<float> &orr) {
    auto t0 = clk::now();
    odj_bench::plain_rubberband_block(rb, src, pos, rate, l, r, ol, orr);
    return ms_since(t0);
}

Timing timestretch(const std::vector<float> &src, double rate, int blocks, long *allocs) {
    FakeDecodeWindow w(2, kHalf, src);
    // Two stretchers from the same factory, because a stretcher carries state from block to block
    // and sharing one would mix the two streams.
    RubberBandState rb_node = odj_new_tsm_tempo_stretcher();
    RubberBandState rb_plain = odj_new_tsm_tempo_stretcher();
    odj_pipeline_node_t *node = odj_new_tsm_tempo_node(true, kBlock, w.node());
    auto *ts = odj_tsm_tempo_node_state(node);
    ts->rb = rb_node;
    ts->rate = rate;
    double head = 20000.0;
    w.set_head(head);
    // Called once the stretcher, the rate and the head are all in place.
    odj_reset_tsm_tempo_node(node);
    // Made once, ahead of the loop, so the plain run does not pay for buffers on every block.
    std::vector<float> l(kBlock), r(kBlock), ol(kBlock), orr(kBlock);
    size_t pos = 20000;
    Timing t;
    const long before = g_allocs;
    for (int b = 0; b < blocks; ++b) {
        // Alternate with the plain run so that both see the same machine state.
        t.plain_ms += plain_rubberband_block(rb_plain, src, pos, rate, l, r, ol, orr);
        // Raised only around the node's update, so the plain run and the window moves are not
        // counted.
        g_counting = true;
        auto t0 = clk::now();
        node->update_wait(node);
        t.node_ms += ms_since(t0);
        g_counting = false;
        head += rate * kBlock;
        w.set_head(head);
    }
    *allocs = g_allocs - before;
    // The node goes first because it holds a pointer to the stretcher. The stretcher is this
    // function's to delete, as it made it.
    node->deinit(node);
    rubberband_delete(rb_node);
    rubberband_delete(rb_plain);
    return t;
}

// Allocations of the key-locked block path while the rate moves every block between 0.92 and 1.08
// (and once down to 0.5), with the given stretcher.
long allocs_while_rate_moves(const std::vector<float> &src, RubberBandState rb) {
    FakeDecodeWindow w(2, kHalf, src);
    odj_pipeline_node_t *node = odj_new_tsm_tempo_node(true, kBlock, w.node());
    auto *ts = odj_tsm_tempo_node_state(node);
    ts->rb = rb;
    ts->rate = 1.0;
    double head = 20000.0;
    w.set_head(head);
    odj_reset_tsm_tempo_node(node);
    const long before = g_allocs;
    for (int b = 0; b < 1500; ++b) {
        // The sine's absolute value swings the rate from 0.92 up to 1.08 and back about every 63
        // blocks: block 0 has 0.92, block 31 almost 1.08. Block 700 alone drops to 0.5, a sudden
        // jump well outside that range.
        ts->rate = b == 700 ? 0.5 : 0.92 + 0.16 * std::fabs(std::sin(b * 0.05));
        g_counting = true;
        node->update_wait(node);
        g_counting = false;
        // The head advances by the rate this block was played at, so the window keeps pace with
        // the varying consumption.
        head += ts->rate * kBlock;
        w.set_head(head);
    }
    node->deinit(node);
    rubberband_delete(rb);
    return g_allocs - before;
}

// The stretcher as a deck would make it without preparation: limited to 256-frame calls.
RubberBandState unprepared_stretcher() {
    RubberBandState rb = rubberband_new(
        44100, 2, RubberBandOptionProcessRealTime | RubberBandOptionChannelsTogether | RubberBandOptionTransientsMixed,
        1.0, 1.0);
    // RubberBand takes this limit only before the first process call, so it is set straight after
    // construction.
    rubberband_set_max_process_size(rb, 256);
    return rb;
}

// One deck playing an MP3 key-locked at 1.08: window move, layer refresh and decode, then the
// time-stretch block. Returns mean and worst milliseconds per block.
bool deck_share(int blocks, double *mean_ms, double *worst_ms) {
    const std::string mp3 = odj_path("/media/internal/music/bench.mp3");
    std::filesystem::create_directories(std::filesystem::path(mp3).parent_path());
    if (!run_ffmpeg({"-f", "lavfi", "-i", "sine=f=220:d=60", "-f", "lavfi", "-i", "sine=f=330:d=60", "-filter_complex",
                     "amerge=inputs=2", "-ac", "2", "-c:a", "libmp3lame", "-b:a", "320k", mp3}))
        return false;
    odj_test::TestSong t(mp3, 86017 /* MP3 */, 2, 60.0);
    t.audio.duration_pcm = 60 * 44100;
    odj_pipeline_node_t *dec = odj_new_decode_node(&t.song, kHalf, kHalf);
    if (!dec) return false;
    auto *ds = odj_decode_node_state(dec);
    RubberBandState rb = odj_new_tsm_tempo_stretcher();
    odj_pipeline_node_t *tempo = odj_new_tsm_tempo_node(true, kBlock, dec);
    auto *ts = odj_tsm_tempo_node_state(tempo);
    ts->rb = rb;
    ts->rate = 1.08;
    // The hook is optional, so it is tested before each call. The window is filled once here,
    // outside the timing, so that the tempo node has audio to read when it is reset.
    if (ds->refresh_layers) ds->refresh_layers(dec);
    dec->update_wait(dec);
    odj_reset_tsm_tempo_node(tempo);
    double total = 0, worst = 0;
    for (int b = 0; b < blocks; ++b) {
        auto t0 = clk::now();
        // The order matters: the window moves, its layers and samples are brought up to date, and
        // only then does the tempo node read from it. 2000 blocks of 552.96 frames use about 25 s
        // of the 60 s song, so the end is never reached.
        dec->move_window(dec, 1.08 * kBlock);
        if (ds->refresh_layers) ds->refresh_layers(dec);
        dec->update_wait(dec);
        tempo->update_wait(tempo);
        const double ms = ms_since(t0);
        total += ms;
        worst = std::max(worst, ms);
    }
    // Torn down from the reader back to the source, since the tempo node refers to both the
    // stretcher and the decode node.
    tempo->deinit(tempo);
    rubberband_delete(rb);
    dec->deinit(dec);
    *mean_ms = total / blocks;
    *worst_ms = worst;
    return true;
}

}  // namespace

int main() {
    const bench_work_dir work = bench_work_dir::make("tsm-bench");
    if (work.empty()) return 1;
    // Must come before deck_share, whose odj_path call places the MP3 under this root.
    odj_platform_set_root(work.path().string());
    // 40 s is 1,764,000 frames. The fastest run starts at 20000 and advances 2000 * 552.96 frames,
    // ending near 1,125,920, so no run gets to the end.
    const std::vector<float> src = material(44100 * 40);
    const int blocks = 2000;  // about 23 s of audio per run
    std::printf("per 512-frame block, %d blocks, best of 3 runs\n", blocks);
    std::printf("%-6s %12s %12s %7s %12s %12s %7s %8s\n", "rate", "vari ms", "resample ms", "ratio", "stretch ms",
                "rubberband ms", "ratio", "allocs");
    for (double rate : {0.92, 1.0, 1.08}) {
        // Start values large enough that the first run replaces them.
        Timing best_v{1e9, 1e9}, best_t{1e9, 1e9};
        long allocs = 0;
        for (int run = 0; run < 3; ++run) {
            const Timing v = varispeed(src, rate, blocks);
            // The best run is picked by the sum of both times and kept whole, so the printed ratio
            // compares two figures from the same run.
            if (v.node_ms + v.plain_ms < best_v.node_ms + best_v.plain_ms) best_v = v;
            long a = 0;
            const Timing t = timestretch(src, rate, blocks, &a);
            if (t.node_ms + t.plain_ms < best_t.node_ms + best_t.plain_ms) best_t = t;
            // Summed over all three runs, not just the best one, so an allocation in any of them
            // shows.
            allocs += a;
        }
        std::printf("%-6.2f %12.5f %12.5f %7.3f %12.5f %12.5f %7.3f %8s\n", rate, best_v.node_ms / blocks,
                    best_v.plain_ms / blocks, best_v.node_ms / best_v.plain_ms, best_t.node_ms / blocks,
                    best_t.plain_ms / blocks, best_t.node_ms / best_t.plain_ms,
                    kCountAllocs ? std::to_string(allocs).c_str() : "n/a");
    }
    // Each call measures its own before and after difference, so it does not matter which of the
    // two arguments is evaluated first.
    if (kCountAllocs)
        std::printf(
            "allocations on the key-locked block path while the rate moves: prepared stretcher %ld, "
            "unprepared stretcher (256-frame limit) %ld\n",
            allocs_while_rate_moves(src, odj_new_tsm_tempo_stretcher()),
            allocs_while_rate_moves(src, unprepared_stretcher()));
    double mean = 0, worst = 0;
    // The percentages are shares of the block period: a mean of 1.161 ms would print as 10.0%.
    // Without the MP3 the benchmark still ends normally, as the earlier figures stand on their
    // own.
    if (deck_share(2000, &mean, &worst))
        std::printf(
            "one deck, decode + key-lock at 1.08 (MP3): mean %.3f ms (%.1f%% of the %.1f ms block), worst %.3f ms "
            "(%.1f%%)\n",
            mean, 100.0 * mean / kBlockPeriodMs, kBlockPeriodMs, worst, 100.0 * worst / kBlockPeriodMs);
    else
        std::printf("one deck: no MP3 fixture (ffmpeg with libmp3lame needed)\n");
    return 0;
}

// Decode node cost per 512-frame block against the plain cost of FFmpeg decoding the same audio,
// measured in the same run, for continuous play, a running loop and repeated skips; and the
// allocations made per block, ours apart from FFmpeg's; and the packets read and the seeks made per
// block, which tell the node's own work from the decoding its layers ask of FFmpeg: beside each
// loop and skip, plain FFmpeg through the same moves (the floor of those moves), and the node's own
// work a block (what remains once its reads are priced at the plain decode's cost a packet); the
// goal (within 1.3x, where the node's own work can be cut) is checked on the node against its
// reads at that price.
//
// Allocation counting interposes the C allocator of this program. FFmpeg allocates through
// av_malloc (posix_memalign here) and av_realloc (realloc); our code and the C++ runtime use
// malloc/calloc/operator new. The two columns are counted apart on that basis.
#include <dlfcn.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include "oxeldj/platform/odj_platform.h"
#include "oxeldj/signal/deck/odj_deck_control_state.h"
#include "oxeldj/signal/pipeline/node/audio/decode/odj_decode_node.h"
// The decode tests' fixture files (a tone sweep, ffmpeg encodings, song records).
#include "../oxel-sdk/tests/signal/decode_fixture_files.h"
#include "../oxel-sdk/tests/support/odj_libc_alloc.h"

// ---- Allocation counters ----------------------------------------------------------------------

namespace {
std::atomic<long> g_ours{0};    // malloc, calloc, operator new
std::atomic<long> g_ffmpeg{0};  // posix_memalign, aligned_alloc, realloc
std::atomic<bool> g_counting{false};
inline void count(std::atomic<long> &c) {
    if (g_counting.load(std::memory_order_relaxed)) c.fetch_add(1, std::memory_order_relaxed);
}
}  // namespace

extern "C" void *malloc(size_t n) {
    count(g_ours);
    return __libc_malloc(n);
}
extern "C" void *calloc(size_t a, size_t b) {
    count(g_ours);
    return __libc_calloc(a, b);
}
extern "C" void *realloc(void *p, size_t n) {
    count(g_ffmpeg);
    return __libc_realloc(p, n);
}
extern "C" void free(void *p) { __libc_free(p); }
extern "C" int posix_memalign(void **out, size_t align, size_t n) {
    count(g_ffmpeg);
    void *p = __libc_memalign(align, n);
    if (!p) return ENOMEM;
    *out = p;
    return 0;
}
extern "C" void *aligned_alloc(size_t align, size_t n) {
    count(g_ffmpeg);
    return __libc_memalign(align, n);
}

// ---- FFmpeg's reads and seeks -------------------------------------------------------------------

// This program's own definitions are the ones its code (and the SDK linked into it) calls; they
// count and pass the call on to FFmpeg's.
namespace {
std::atomic<long> g_reads{0}, g_seeks{0};
}  // namespace

extern "C" int av_read_frame(AVFormatContext *s, AVPacket *pkt) {
    static const auto real =
        reinterpret_cast<int (*)(AVFormatContext *, AVPacket *)>(dlsym(RTLD_NEXT, "av_read_frame"));
    count(g_reads);
    return real(s, pkt);
}

extern "C" int av_seek_frame(AVFormatContext *s, int stream_index, int64_t timestamp, int flags) {
    static const auto real =
        reinterpret_cast<int (*)(AVFormatContext *, int, int64_t, int)>(dlsym(RTLD_NEXT, "av_seek_frame"));
    count(g_seeks);
    return real(s, stream_index, timestamp, flags);
}

// ---- Fixtures ---------------------------------------------------------------------------------

namespace {

constexpr int kBlock = 512;
constexpr double kBlockPeriodNs = 512.0 / 44100.0 * 1e9;
constexpr uint32_t kHalfWindow = 5120;
// The most the node may cost against the plain decode, where its own work can be cut.
constexpr double kGoalRatio = 1.3;
constexpr const char *kGoal = "<=1.3x";
// The node's head after the warm-up, where a loop and the skips start.
constexpr int64_t kWarmHead = 40 * kBlock;
// A one-bar loop at 120 BPM, starting a little behind the head.
constexpr int64_t kLoopStart = kWarmHead - 1000, kLoopLen = 88200;
// Rounds of passes the figures are the best of.
constexpr int kRounds = 9;
// A skip every 40 blocks.
constexpr int kSkipEvery = 40;

// Where a skip that departs at `depart` goes: four seconds ahead, or back to the start near the end
// of the song.
double skip_dest(double depart, double song_frames) {
    const double dest = depart + 4 * 44100;
    return dest > song_frames - 10 * 44100 ? 44100 : dest;
}

double cpu_ns() {
    timespec ts;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e9 + ts.tv_nsec;
}

// Plain FFmpeg: read every packet of the audio stream and decode it, nothing else.
struct PlainResult {
    double ns = 0;
    int64_t frames = 0;
    long ffmpeg_allocs = 0, our_allocs = 0;
    long reads = 0;
};

// Plain FFmpeg's side of a run: the file's audio stream opened for decoding, as a player without
// the node would open it; closed with the object.
struct PlainDecoder {
    AVFormatContext *fmt = nullptr;
    int idx = -1;
    AVCodecContext *cc = nullptr;
    AVPacket *pkt = av_packet_alloc();
    AVFrame *frame = av_frame_alloc();

    explicit PlainDecoder(const std::string &path) {
        avformat_open_input(&fmt, path.c_str(), nullptr, nullptr);
        avformat_find_stream_info(fmt, nullptr);
        idx = av_find_best_stream(fmt, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
        const AVCodec *codec = avcodec_find_decoder(fmt->streams[idx]->codecpar->codec_id);
        cc = avcodec_alloc_context3(codec);
        avcodec_parameters_to_context(cc, fmt->streams[idx]->codecpar);
        cc->thread_type = FF_THREAD_SLICE;
        avcodec_open2(cc, codec, nullptr);
    }
    PlainDecoder(const PlainDecoder &) = delete;
    PlainDecoder &operator=(const PlainDecoder &) = delete;
    ~PlainDecoder() {
        av_frame_free(&frame);
        av_packet_free(&pkt);
        avcodec_free_context(&cc);
        avformat_close_input(&fmt);
    }

    // Reads the next packet and decodes it, calling `on_frames` with each frame's length; false at
    // the end of the file.
    template <class OnFrames>
    bool decode_next(OnFrames &&on_frames) {
        if (av_read_frame(fmt, pkt) < 0) return false;
        if (pkt->stream_index == idx && avcodec_send_packet(cc, pkt) >= 0) {
            while (avcodec_receive_frame(cc, frame) == 0) {
                on_frames(frame->nb_samples);
                av_frame_unref(frame);
            }
        }
        av_packet_unref(pkt);
        return true;
    }
};

PlainResult plain_decode(const std::string &path) {
    PlainResult r;
    PlainDecoder d(path);
    const long o0 = g_ours, f0 = g_ffmpeg, r0 = g_reads;
    g_counting = true;
    const double t0 = cpu_ns();
    while (d.decode_next([&](int frames) { r.frames += frames; })) {
    }
    r.ns = cpu_ns() - t0;
    g_counting = false;
    r.our_allocs = g_ours - o0;
    r.ffmpeg_allocs = g_ffmpeg - f0;
    r.reads = g_reads - r0;
    return r;
}

// Plain FFmpeg through the moves of a loop or of skips: decode on, and every `every` frames seek to
// where `jump` says (a song position in 44.1 kHz frames, given the position reached) and decode on
// from there. One seek a move and the packets after it, and nothing else: no priming, no window.
// What the moves cost FFmpeg itself, the floor under the node's loop and skips.
template <class Jump>
PlainResult plain_moves(const std::string &path, int64_t start, int64_t every, int blocks, Jump jump) {
    PlainResult r;
    PlainDecoder d(path);
    const AVRational tb = d.fmt->streams[d.idx]->time_base;
    auto seek = [&](int64_t to) {
        av_seek_frame(d.fmt, d.idx, av_rescale_q(to, AVRational{1, 44100}, tb), AVSEEK_FLAG_BACKWARD);
        avcodec_flush_buffers(d.cc);
    };
    seek(start);
    const long r0 = g_reads;
    const double t0 = cpu_ns();
    int64_t pos = start, since_move = 0;
    const int64_t total = static_cast<int64_t>(blocks) * kBlock;
    auto count = [&](int frames) {
        r.frames += frames;
        pos += frames;
        since_move += frames;
    };
    while (r.frames < total && d.decode_next(count)) {
        if (since_move >= every) {
            pos = jump(pos);
            since_move = 0;
            seek(pos);
        }
    }
    r.ns = cpu_ns() - t0;
    r.reads = g_reads - r0;
    return r;
}

struct NodeResult {
    double mean_ns = 0, max_ns = 0;
    int blocks = 0;
    double our_allocs = 0, ffmpeg_allocs = 0;  // per block
    double reads = 0, seeks = 0;               // per block
    long pool_misses = 0;
};

enum class Scenario { CONTINUOUS, LOOP, SKIP };

// How a pass is timed. The clock of the thread's CPU time is a system call here that costs as much
// as a block of a plain decode (microseconds on a virtual machine): read around every block it
// would be counted in every block. So the mean comes from one reading around the whole pass, and
// the slowest block from a second pass of its own that reads it around every block.
enum class Timing { WHOLE_PASS, EVERY_BLOCK };

NodeResult run_node(odj_decode_test::SongFixture &fixture, Scenario scenario, int blocks, Timing timing) {
    NodeResult r;
    odj_pipeline_node_t *node = odj_new_decode_node(fixture.get(), kHalfWindow, kHalfWindow);
    odj_decode_node_state_t *s = odj_decode_node_state(node);
    odj_deck_control_state_t controls{};
    controls.loop_state.fade_len = 300;
    s->loop_state = &controls.loop_state;
    s->skip_state = &controls.skip_state;
    auto step = [&](bool move) {
        if (move) node->move_window(node, kBlock);
        s->refresh_layers(node);
        node->update_wait(node);
    };
    // Warm up: the first blocks fill the whole window and the record pools.
    step(false);
    for (int b = 0; b < 40; b++) step(true);
    if (scenario == Scenario::LOOP) {
        const double start = kLoopStart;
        controls.loop_state.is_enabled = true;
        controls.loop_state.start_origin_d = start;
        controls.loop_state.end_origin_d = start + kLoopLen;
        controls.loop_state.pcm_len = kLoopLen;
        odj_decode_discon_request_t req{};
        req.type = ODJ_DECODE_DISCON_REQUEST_NEW_LOOP;
        req.loop_start_origin_d = start;
        req.loop_end_origin_d = start + kLoopLen;
        s->request_discon(node, &req);
        for (int b = 0; b < 400; b++) step(true);  // several passes before measuring
    }
    const bool every_block = timing == Timing::EVERY_BLOCK;
    const long o0 = g_ours, f0 = g_ffmpeg, r0 = g_reads, s0 = g_seeks;
    g_counting = true;
    const double pass_t0 = cpu_ns();
    for (int b = 0; b < blocks; b++) {
        double t0 = every_block ? cpu_ns() : 0;
        if (scenario == Scenario::SKIP && b % kSkipEvery == 0) {
            // From a point one block ahead of the block the head plays.
            const double depart = s->head.origin_d + 2 * kBlock;
            const double dest = skip_dest(depart, s->song_pcm_duration);
            controls.skip_state.dest_origin_d = dest;
            controls.skip_state.locked = true;
            odj_decode_discon_request_t req{};
            req.type = ODJ_DECODE_DISCON_REQUEST_SKIP_PLAY_TO_PLAY;
            req.skip_depart_origin_d = depart;
            req.skip_dest_origin_d = dest;
            s->request_discon(node, &req);
            // The request is the deck's work of another moment: the block starts after it.
            if (every_block) t0 = cpu_ns();
        }
        step(true);
        if (every_block) r.max_ns = std::max(r.max_ns, cpu_ns() - t0);
    }
    const double total = cpu_ns() - pass_t0;
    g_counting = false;
    r.blocks = blocks;
    r.mean_ns = total / blocks;
    r.our_allocs = static_cast<double>(g_ours - o0) / blocks;
    r.ffmpeg_allocs = static_cast<double>(g_ffmpeg - f0) / blocks;
    r.reads = static_cast<double>(g_reads - r0) / blocks;
    r.seeks = static_cast<double>(g_seeks - s0) / blocks;
    node->deinit(node);
    return r;
}

}  // namespace

// An argument names the one format to run (MP3, AAC, FLAC or WAV); none runs them all.
int main(int argc, char **argv) {
    {
        // The counters must see this program's own allocations, or "0 ours" means nothing.
        g_counting = true;
        void *volatile probe = std::malloc(24);
        std::free(probe);
        g_counting = false;
        if (g_ours.load() != 1) {
            std::printf("allocation counting does not work here (%ld)\n", g_ours.load());
            return 1;
        }
        g_ours = 0;
    }
    char tmpl[] = "/tmp/odj-decode-bench-XXXXXX";
    const char *dir = mkdtemp(tmpl);
    if (!dir) return 1;
    odj_platform_set_root(dir);
    const std::string music = std::string(dir) + "/music";
    std::filesystem::create_directories(music);
    const std::string wav = music + "/source.wav";
    odj_decode_test::write_music_wav(wav, 44100 * 60);

    struct Format {
        const char *name;
        const char *file;
        std::vector<std::string> args;
    } const formats[] = {
        {"MP3", "song.mp3", {"-c:a", "libmp3lame", "-b:a", "320k"}},
        {"AAC", "song.m4a", {"-c:a", "aac", "-b:a", "256k"}},
        {"FLAC", "song.flac", {"-c:a", "flac"}},
        {"WAV", "song.wav", {"-c:a", "pcm_s16le"}},
    };
    std::printf(
        "decode node per 512-frame block vs plain FFmpeg decode of the same audio "
        "(thread CPU time; block period %.2f ms)\n",
        kBlockPeriodNs / 1e6);
    std::printf("%-5s %-10s %10s %10s %7s %9s %9s %10s %10s %9s %9s %8s %9s %8s %7s %8s %s\n", "fmt", "scenario",
                "node us", "plain us", "ratio", "mean %blk", "max %blk", "ours/blk", "ffmpeg/blk", "reads/blk",
                "seeks/blk", "reads x", "moves us", "x moves", "own us", "x reads", "goal");
    for (const Format &f : formats) {
        if (argc > 1 && std::strcmp(argv[1], f.name) != 0) continue;
        const std::string path = music + "/" + f.file;
        std::vector<std::string> args = {"-i", wav};
        args.insert(args.end(), f.args.begin(), f.args.end());
        args.push_back(path);
        if (!odj_decode_test::run_ffmpeg(args)) {
            std::printf("%s: ffmpeg could not encode the fixture\n", f.name);
            continue;
        }
        odj_decode_test::SongFixture song(path);
        const double song_frames = static_cast<double>(song.audio.duration_pcm);
        const struct {
            const char *name;
            Scenario scenario;
        } scenarios[] = {{"continuous", Scenario::CONTINUOUS}, {"loop", Scenario::LOOP}, {"skip", Scenario::SKIP}};
        constexpr int kScenarios = std::size(scenarios);
        auto blocks_of = [](Scenario s) { return s == Scenario::CONTINUOUS ? 4000 : 3000; };
        // "moves": plain FFmpeg through the same moves, one seek each and the packets after it; the
        // floor of what the loop or the skips cost, whatever decodes them.
        auto plain_moves_of = [&](Scenario s) {
            const int blocks = blocks_of(s);
            if (s == Scenario::LOOP)
                return plain_moves(path, kLoopStart, kLoopLen, blocks, [](int64_t) { return kLoopStart; });
            const auto jump = [&](int64_t pos) {
                return static_cast<int64_t>(skip_dest(static_cast<double>(pos + 2 * kBlock), song_frames));
            };
            return plain_moves(path, jump(kWarmHead), kSkipEvery * kBlock, blocks, jump);
        };
        // Best of several rounds, each of which runs the plain decode, and every scenario's node and
        // plain moves in turn: the cheapest honest pass of each, taken in the same stretch of the
        // machine's time, so that a slower spell of the machine weighs on neither side alone. A
        // WAV pass lasts a few milliseconds, which one interruption can lengthen by a quarter.
        PlainResult plain;
        plain.ns = 1e300;
        NodeResult node[kScenarios];
        double moves_ns[kScenarios];
        for (int i = 0; i < kScenarios; i++) node[i].mean_ns = moves_ns[i] = 1e300;
        for (int round = 0; round < kRounds; round++) {
            const PlainResult p = plain_decode(path);
            if (p.ns < plain.ns) plain = p;
            for (int i = 0; i < kScenarios; i++) {
                const Scenario s = scenarios[i].scenario;
                const NodeResult r = run_node(song, s, blocks_of(s), Timing::WHOLE_PASS);
                if (r.mean_ns < node[i].mean_ns) node[i] = r;
                if (s == Scenario::CONTINUOUS) continue;
                const PlainResult m = plain_moves_of(s);
                moves_ns[i] = std::min(moves_ns[i], m.ns / (static_cast<double>(m.frames) / kBlock));
            }
        }
        const double plain_block = plain.ns / (static_cast<double>(plain.frames) / kBlock);
        const double plain_blocks = static_cast<double>(plain.frames) / kBlock;
        const double plain_reads = static_cast<double>(plain.reads) / plain_blocks;
        std::printf("%-5s %-10s %10s %10.1f %7s %9s %9s %10.2f %10.2f %9.3f %9s %8s %9s %8s %7s %8s %s\n", f.name,
                    "plain", "-", plain_block / 1e3, "-", "-", "-", plain.our_allocs / plain_blocks,
                    plain.ffmpeg_allocs / plain_blocks, plain_reads, "-", "-", "-", "-", "-", "-", "-");
        // The plain decode's cost of a packet read and decoded.
        const double plain_packet = plain.ns / static_cast<double>(plain.reads);
        for (int i = 0; i < kScenarios; i++) {
            const auto &sc = scenarios[i];
            NodeResult &r = node[i];
            r.max_ns = run_node(song, sc.scenario, blocks_of(sc.scenario), Timing::EVERY_BLOCK).max_ns;
            const double moves_block = sc.scenario == Scenario::CONTINUOUS ? plain_block : moves_ns[i];
            // "reads x": the packets the node's layers had read against those of the plain decode of
            // the same audio; what FFmpeg alone costs the node, at the plain decode's cost a packet.
            // "own us": the rest, the node's own work a block (its window, layers and renders).
            const double reads_ns = r.reads * plain_packet;
            const double own_ns = r.mean_ns - reads_ns;
            // "x reads": the node against its reads at that price, the goal's measure. The packets
            // a layer must read are the fills' to decide (a skip's landing layer reads the window
            // behind its destination, a seek primes); what the node can cut is its own work.
            const double x_reads = r.mean_ns / reads_ns;
            std::printf(
                "%-5s %-10s %10.1f %10.1f %6.2fx %8.2f%% %8.2f%% %10.2f %10.2f %9.3f %9.4f %7.2fx %9.1f %7.2fx "
                "%7.2f %7.2fx %s %s\n",
                f.name, sc.name, r.mean_ns / 1e3, plain_block / 1e3, r.mean_ns / plain_block,
                100 * r.mean_ns / kBlockPeriodNs, 100 * r.max_ns / kBlockPeriodNs, r.our_allocs, r.ffmpeg_allocs,
                r.reads, r.seeks, r.reads / plain_reads, moves_block / 1e3, r.mean_ns / moves_block, own_ns / 1e3,
                x_reads, kGoal, x_reads <= kGoalRatio ? "met" : "missed");
        }
    }
    std::filesystem::remove_all(dir);
    return 0;
}

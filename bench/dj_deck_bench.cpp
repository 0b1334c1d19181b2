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

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include "bench_rubberband.h"
#include "oxeldj/platform/odj_platform.h"
#include "oxeldj/signal/deck/odj_deck.h"
#include "oxeldj/signal/deck/odj_deck_manager.h"
#include "oxeldj/signal/deck/odj_dj_deck.h"
#include "oxeldj/signal/deck/odj_dj_deck_platter.h"
#include "oxeldj/signal/pipeline/node/audio/tsm/odj_tsm_tempo_node.h"
#include "../oxel-sdk/tests/signal/decode_fixture_files.h"

namespace {

constexpr int kBlock = 512;
constexpr double kBlockPeriodNs = 512.0 / 44100.0 * 1e9;

double cpu_ns() {
    timespec ts;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e9 + double(ts.tv_nsec);
}

// Plain FFmpeg: the whole file decoded in order. Timed: CPU ns per decoded frame; or untimed,
// collecting the audio as interleaved stereo floats (RubberBand's reference material).
struct PlainDecode {
    std::vector<float> stereo;
    double ns_per_frame = 0;
};

PlainDecode plain_decode(const std::string &path, bool collect) {
    PlainDecode r;
    AVFormatContext *fmt = nullptr;
    if (avformat_open_input(&fmt, path.c_str(), nullptr, nullptr) < 0) return r;
    avformat_find_stream_info(fmt, nullptr);
    const int idx = av_find_best_stream(fmt, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    const AVCodec *codec = avcodec_find_decoder(fmt->streams[idx]->codecpar->codec_id);
    AVCodecContext *cc = avcodec_alloc_context3(codec);
    avcodec_parameters_to_context(cc, fmt->streams[idx]->codecpar);
    avcodec_open2(cc, codec, nullptr);
    AVPacket *pkt = av_packet_alloc();
    AVFrame *frame = av_frame_alloc();
    int64_t frames = 0;
    const double t0 = cpu_ns();
    while (av_read_frame(fmt, pkt) >= 0) {
        if (pkt->stream_index == idx && avcodec_send_packet(cc, pkt) >= 0) {
            while (avcodec_receive_frame(cc, frame) == 0) {
                frames += frame->nb_samples;
                const bool planar = av_sample_fmt_is_planar(AVSampleFormat(frame->format));
                const auto *l = reinterpret_cast<const float *>(frame->extended_data[0]);
                const auto *rr = reinterpret_cast<const float *>(frame->extended_data[planar ? 1 : 0]);
                for (int i = 0; collect && i < frame->nb_samples; ++i) {
                    r.stereo.push_back(planar ? l[i] : l[2 * i]);
                    r.stereo.push_back(planar ? rr[i] : rr[2 * i + 1]);
                }
                av_frame_unref(frame);
            }
        }
        av_packet_unref(pkt);
    }
    r.ns_per_frame = frames > 0 ? (cpu_ns() - t0) / double(frames) : 0.0;
    av_frame_free(&frame);
    av_packet_free(&pkt);
    avcodec_free_context(&cc);
    avformat_close_input(&fmt);
    return r;
}

// Plain RubberBand: mean CPU ns per block at `rate` over `blocks` blocks.
double plain_rubberband(const std::vector<float> &stereo, double rate, int blocks) {
    RubberBandState rb = odj_new_tsm_tempo_stretcher();
    std::vector<float> l(kBlock), r(kBlock), ol(kBlock), orr(kBlock);
    size_t pos = 44100;
    for (int b = 0; b < 50; ++b) odj_bench::plain_rubberband_block(rb, stereo, pos, rate, l, r, ol, orr);
    const double t0 = cpu_ns();
    for (int b = 0; b < blocks; ++b) odj_bench::plain_rubberband_block(rb, stereo, pos, rate, l, r, ol, orr);
    const double ns = (cpu_ns() - t0) / blocks;
    rubberband_delete(rb);
    return ns;
}

struct DeckTiming {
    double mean_ns = 0, max_ns = 0;
    bool key_locked = false;
};

// A DJ deck playing the song at `rate` (steady, key-locked): mean and worst CPU ns per block.
DeckTiming deck_blocks(odj_library_song_t *song, double rate, int blocks) {
    DeckTiming t;
    odj_dj_deck_reset_stations_for_test();
    odj_deck_ptr deck(odj_new_deck(ODJ_DECK_TYPE_DJ, ODJ_DECK_STATION_1, song, 10));
    if (!deck) return t;
    odj_deck_t *d = deck.get();
    for (int i = 0; i < 8 && d->status.load() != ODJ_DECK_STATUS_RUNNING; ++i) {
        if (d->status.load() == ODJ_DECK_STATUS_WAIT_THREAD_READY) odj_dj_deck_pipeline_thread_step(d);
        d->update_state(d);
    }
    odj_pipeline_node_ptr edge(odj_new_audio_buffer_node(kBlock, ODJ_AUDIO_BUFFER_STEREO));
    auto one_block = [&] {
        d->get_edge_data(d, edge.get(), 1);
        odj_deck_update_platter_req(d);
        odj_deck_update_command_req(d);
        odj_dj_deck_pipeline_thread_step(d);
    };
    d->controls.platter.motor.pitch_setting = rate;
    odj_dj_deck_post_platter_request(d, ODJ_DECK_PLATTER_REQUEST_START_MOTOR, false, false, 0);
    for (int b = 0; b < 200; ++b) one_block();  // settles into steady key-locked play
    t.key_locked = odj_dj_deck_is_in_tempo_tsm_mode(d);
    double total = 0;
    for (int b = 0; b < blocks; ++b) {
        const double t0 = cpu_ns();
        one_block();
        const double dt = cpu_ns() - t0;
        total += dt;
        t.max_ns = std::max(t.max_ns, dt);
    }
    t.mean_ns = total / blocks;
    return t;
}

}  // namespace

int main() {
    char tmpl[] = "/tmp/odj-dj-deck-bench-XXXXXX";
    const char *dir = mkdtemp(tmpl);
    if (!dir) return 1;
    odj_platform_set_root(dir);
    odj_deck_manager_set_launcher(nullptr);
    odj_dj_deck_set_thread_launcher(nullptr);
    const std::string music = std::string(dir) + "/music";
    std::filesystem::create_directories(music);
    const std::string wav = music + "/source.wav", mp3 = music + "/song.mp3";
    odj_decode_test::write_music_wav(wav, 44100 * 60);
    if (!odj_decode_test::run_ffmpeg({"-i", wav, "-c:a", "libmp3lame", "-b:a", "320k", mp3})) {
        std::printf("ffmpeg with libmp3lame is needed for the fixture\n");
        return 1;
    }
    odj_decode_test::SongFixture fixture(mp3);
    fixture.performance.bpm = 120.0f;
    fixture.performance.has_beat_grid = true;
    fixture.performance.sample_length = int(fixture.audio.duration_pcm);

    PlainDecode plain = plain_decode(mp3, true);
    plain.ns_per_frame = 1e18;
    for (int i = 0; i < 3; ++i) plain.ns_per_frame = std::min(plain.ns_per_frame, plain_decode(mp3, false).ns_per_frame);
    if (plain.stereo.empty()) return 1;

    const int blocks = 3000;  // about 35 s of the 60 s song at 1.08
    std::printf("one DJ deck per 512-frame block (MP3, key-locked) vs plain FFmpeg decode + plain RubberBand; "
                "thread CPU time, best of 3; block period %.2f ms\n", kBlockPeriodNs / 1e6);
    std::printf("%-6s %10s %10s %10s %10s %7s %9s %9s\n", "rate", "deck us", "decode us", "rb us", "plain us",
                "ratio", "mean %blk", "max %blk");
    for (double rate : {0.92, 1.0, 1.08}) {
        DeckTiming best{1e18, 0, false};
        double best_rb = 1e18;
        for (int run = 0; run < 3; ++run) {
            const DeckTiming t = deck_blocks(fixture.get(), rate, blocks);
            if (t.mean_ns < best.mean_ns) best = t;
            best_rb = std::min(best_rb, plain_rubberband(plain.stereo, rate, blocks));
        }
        const double decode_ns = plain.ns_per_frame * rate * kBlock;
        const double reference = decode_ns + best_rb;
        std::printf("%-6.2f %10.1f %10.1f %10.1f %10.1f %7.3f %9.2f %9.2f%s\n", rate, best.mean_ns / 1e3,
                    decode_ns / 1e3, best_rb / 1e3, reference / 1e3, best.mean_ns / reference,
                    100.0 * best.mean_ns / kBlockPeriodNs, 100.0 * best.max_ns / kBlockPeriodNs,
                    best.key_locked ? "" : "  (not key-locked!)");
    }
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    return 0;
}

// Waveform files for a song (the playback and the thumbnail waveform, made together from one
// library decode as the importer does) against plain FFmpeg decoding of the same song, measured in
// the same run, in the CPU time of the thread that does the work (all of it runs on that one thread),
// so that other programs on a shared machine do not count; prints the ratio per format (goal: under
// 1.2x).
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bench_plain_stream.h"
#include "oxeldj/platform/odj_platform.h"
#include "oxeldj/signal/pipeline/node/analysis/waveform/odj_waveform_maker.h"
#include "oxeldj/signal/pipeline/node/audio/odj_library_decode_node.h"
// The audio tests' fixtures: the ffmpeg runner and the song record.
#include "../oxel-sdk/tests/signal/audio_test_support.h"

namespace {

using odj_test::run_ffmpeg;
double ms_since(double t0_ns) { return (odj_bench::cpu_ns() - t0_ns) / 1e6; }

// FNV-1a of a file's bytes: pins what the makers write while their speed changes.
uint64_t file_hash(const std::string &path) {
    uint64_t h = 1469598103934665603ull;
    if (FILE *f = std::fopen(path.c_str(), "rb")) {
        for (int c; (c = std::fgetc(f)) != EOF;) h = (h ^ uint64_t(c)) * 1099511628211ull;
        std::fclose(f);
    }
    return h;
}

int64_t make_waveforms(const std::string &path, int codec_id, double seconds, const std::string &dir,
                       bool makers = true) {
    odj_test::TestSong t(path, codec_id, 2, seconds);
    odj_library_song_t &song = t.song;
    odj_pipeline_node_t *dec = odj_new_library_decode_node(&song);
    const std::string play = dir + "/play", thumb = dir + "/thumb";
    odj_pipeline_node_t *pm = odj_new_waveform_maker(dec, play.c_str(), ODJ_WAVEFORM_PLAYBACK_SAMPLES_PER_POINT, 6500);
    odj_pipeline_node_t *tm =
        odj_new_waveform_maker(dec, thumb.c_str(), odj_waveform_thumb_samples_per_point(int64_t(seconds * 44100)), 20);
    while (song.analysis_state == ODJ_LIBRARY_ANALYSIS_STATE_RUNNING) {
        dec->update_wait(dec);
        if (makers) {
            pm->update_wait(pm);
            tm->update_wait(tm);
        }
    }
    for (odj_pipeline_node_t *maker : {pm, tm})
        if (odj_close_waveform_maker(maker) != ODJ_ERROR_OKAY)
            std::fprintf(stderr, "a waveform file was not written\n");
    pm->deinit(pm);
    tm->deinit(tm);
    const int64_t frames = odj_library_decode_node_state(dec)->pcm_addr;
    dec->deinit(dec);
    return frames;
}

}  // namespace

int main() {
    av_log_set_level(AV_LOG_QUIET);
    char tmpl[] = "/tmp/odj-waveform-bench-XXXXXX";
    if (!mkdtemp(tmpl)) return 1;
    odj_platform_set_root(tmpl);
    const std::string dir = tmpl;
    // ODJ_BENCH_SECONDS and ODJ_BENCH_FORMAT (a format name's prefix) shorten a run for profiling.
    const char *env_seconds = std::getenv("ODJ_BENCH_SECONDS");
    const char *env_format = std::getenv("ODJ_BENCH_FORMAT");
    const double seconds = env_seconds ? std::atof(env_seconds) : 180.0;
    struct Format {
        const char *name;
        const char *file;
        std::vector<std::string> codec;
        int codec_id;
    };
    const Format formats[] = {
        {"MP3 320k", "song.mp3", {"-c:a", "libmp3lame", "-b:a", "320k"}, AV_CODEC_ID_MP3},
        {"AAC 256k", "song.m4a", {"-c:a", "aac", "-b:a", "256k"}, AV_CODEC_ID_AAC},
        {"FLAC", "song.flac", {"-c:a", "flac"}, AV_CODEC_ID_FLAC},
        {"WAV 16-bit", "song.wav", {"-c:a", "pcm_s16le"}, AV_CODEC_ID_PCM_S16LE},
    };
    std::printf("a %.0f s stereo song; best of 3 runs each\n", seconds);
    std::printf("%-11s %12s %14s %7s %7s\n", "format", "decode ms", "waveforms ms", "ratio", "goal");
    for (const Format &f : formats) {
        if (env_format && std::strncmp(f.name, env_format, std::strlen(env_format)) != 0) continue;
        const std::string path = dir + "/" + f.file;
        std::vector<std::string> args = {"-f",
                                         "lavfi",
                                         "-i",
                                         "sine=f=220:d=" + std::to_string(seconds),
                                         "-f",
                                         "lavfi",
                                         "-i",
                                         "anoisesrc=a=0.2:seed=7:d=" + std::to_string(seconds),
                                         "-filter_complex",
                                         "amerge=inputs=2",
                                         "-ac",
                                         "2"};
        args.insert(args.end(), f.codec.begin(), f.codec.end());
        args.push_back(path);
        if (!run_ffmpeg(args)) {
            std::printf("%-11s (no fixture)\n", f.name);
            continue;
        }
        double best_plain = 1e18, best_maker = 1e18, best_node = 1e18;
        // The importer writes new files: the last run's are removed first, or every run after the
        // first would time the file system giving back their blocks.
        const auto remove_files = [&dir] {
            std::filesystem::remove(dir + "/play");
            std::filesystem::remove(dir + "/thumb");
        };
        uint64_t play_hash = 0, thumb_hash = 0;
        for (int run = 0; run < 3; ++run) {
            double t0 = odj_bench::cpu_ns();
            (void)odj_bench::plain_decode_file(path);
            best_plain = std::min(best_plain, ms_since(t0));
            remove_files();
            t0 = odj_bench::cpu_ns();
            make_waveforms(path, f.codec_id, seconds, dir);
            best_maker = std::min(best_maker, ms_since(t0));
            play_hash = file_hash(dir + "/play");
            thumb_hash = file_hash(dir + "/thumb");
            remove_files();
            t0 = odj_bench::cpu_ns();
            make_waveforms(path, f.codec_id, seconds, dir, false);
            best_node = std::min(best_node, ms_since(t0));
        }
        std::printf("%-11s %12.1f %14.1f %7.3f %7s   (library decode alone %.1f ms, %.3f)  files %016llx %016llx\n",
                    f.name, best_plain, best_maker, best_maker / best_plain, "<=1.2x", best_node,
                    best_node / best_plain, (unsigned long long)play_hash, (unsigned long long)thumb_hash);
    }
    std::error_code ec;
    std::filesystem::remove_all(tmpl, ec);
    return 0;
}

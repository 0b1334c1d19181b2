// What the importers' analysis benchmarks share: a folder of generated songs in the three formats
// (MP3, FLAC, WAV), plain FFmpeg decoding the same files on as many threads as an importer runs
// workers (the reference), the standard output kept apart from the importers' own printing, and
// the report of the rounds.
#pragma once

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "../oxel-sdk/tests/signal/import_audio_fixture.h"
#include "bench_plain_stream.h"
#include "oxeldj/platform/odj_platform.h"

namespace odj_bench {

inline double seconds_since(std::chrono::steady_clock::time_point t) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

struct import_songs_t {
    std::vector<std::string> system_paths;
    std::vector<std::string> rooted_paths;
};

// The songs' length: three minutes, or ODJ_BENCH_SECONDS for a quick run.
inline double import_song_seconds() {
    const char *env_seconds = std::getenv("ODJ_BENCH_SECONDS");
    return env_seconds ? std::atof(env_seconds) : 180.0;
}

// `per_format` songs of each format in `folder` (a system path), tagged "Song <n> <format>" by
// "Bench". False (with the file named) when one cannot be made.
inline bool make_import_songs(const std::string &folder, int per_format, double seconds, import_songs_t &songs) {
    for (const char *ext : {"mp3", "flac", "wav"}) {
        for (int i = 0; i < per_format; ++i) {
            const std::string path = folder + "/" + ext + "_" + std::to_string(i) + "." + ext;
            const odj_import_test::Tags tags = {{"title", "Song " + std::to_string(i) + " " + ext},
                                                {"artist", "Bench"}};
            if (!odj_import_test::write_audio_file(odj_path(path), seconds, 44100, tags)) {
                std::fprintf(stderr, "cannot make %s\n", path.c_str());
                return false;
            }
            songs.system_paths.push_back(path);
            songs.rooted_paths.push_back(odj_path(path));
        }
    }
    return true;
}

// Seconds for `threads` threads, each taking the next file, to decode every file.
inline double plain_decode_seconds(const std::vector<std::string> &rooted_paths, int threads) {
    std::atomic<size_t> next{0};
    const auto t0 = std::chrono::steady_clock::now();
    std::vector<std::thread> workers;
    for (int i = 0; i < threads; ++i)
        workers.emplace_back([&] {
            for (size_t n; (n = next.fetch_add(1)) < rooted_paths.size();) (void)plain_decode_file(rooted_paths[n]);
        });
    for (std::thread &t : workers) t.join();
    return seconds_since(t0);
}

// The standard output for the figures; the process's own goes to /dev/null from here on, so that
// the importers' printing stays out of the timings. Null when it cannot be set up.
inline FILE *figures_output() {
    std::fflush(stdout);
    FILE *out = fdopen(dup(fileno(stdout)), "w");
    if (!out || !std::freopen("/dev/null", "w", stdout)) return nullptr;
    return out;
}

// One round: the reference's seconds and the importer's on the same songs.
struct import_round_t {
    double plain;
    double imported;
};

// Prints the songs, both rates and their ratio (goal: within 1.3x) for the round of the median
// ratio, with the range of the rounds' ratios. Returns that round's index in `rounds`.
inline size_t report_import_rounds(FILE *out, const std::vector<import_round_t> &rounds, const char *what, size_t songs,
                                   double seconds, int threads) {
    std::vector<size_t> order(rounds.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    const auto ratio = [&](size_t i) { return rounds[i].imported / rounds[i].plain; };
    std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return ratio(a) < ratio(b); });
    const size_t median = order[order.size() / 2];
    const import_round_t &r = rounds[median];
    std::fprintf(out, "%zu songs of %.0f s (MP3, FLAC, WAV), %d threads each; the median of %zu rounds\n", songs,
                 seconds, threads, rounds.size());
    std::fprintf(out, "%-34s %8.2f songs/s (%.2f s)\n", "plain FFmpeg decoding", double(songs) / r.plain, r.plain);
    std::fprintf(out, "%-34s %8.2f songs/s (%.2f s)\n", what, double(songs) / r.imported, r.imported);
    std::fprintf(out, "ratio %.2fx (goal within 1.3x): %s (rounds %.2fx to %.2fx)\n", ratio(median),
                 ratio(median) <= 1.3 ? "met" : "NOT met", ratio(order.front()), ratio(order.back()));
    return median;
}

}  // namespace odj_bench

// The benchmarks' song: a fresh root under $TMPDIR (or /tmp) holding 60 s of music as a 320 kb/s MP3, its song
// record (120 BPM with a beat grid) and the whole of it decoded, for the plain references.
#pragma once

#include <stdlib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "../oxel-sdk/tests/signal/decode_fixture_files.h"
#include "oxeldj/platform/odj_platform.h"

namespace odj_bench {

struct BenchSong {
    std::string root, mp3;
    std::unique_ptr<odj_decode_test::SongFixture> fixture;
    std::vector<float> material;  // interleaved stereo
    ~BenchSong() {
        std::error_code ec;
        if (!root.empty()) std::filesystem::remove_all(root, ec);
    }
};

// Sets the platform root to the new folder; null (with a line saying why) when the song cannot
// be made.
inline std::unique_ptr<BenchSong> make_bench_song(const char *name) {
    auto song = std::make_unique<BenchSong>();
    const char *tmp = std::getenv("TMPDIR");
    std::string tmpl = std::string(tmp && *tmp ? tmp : "/tmp") + "/odj-" + name + "-XXXXXX";
    if (!mkdtemp(tmpl.data())) return nullptr;
    song->root = tmpl;
    odj_platform_set_root(song->root);
    const std::string music = song->root + "/music";
    std::filesystem::create_directories(music);
    const std::string wav = music + "/source.wav";
    song->mp3 = music + "/song.mp3";
    odj_decode_test::write_music_wav(wav, 44100 * 60);
    if (!odj_decode_test::run_ffmpeg({"-i", wav, "-c:a", "libmp3lame", "-b:a", "320k", song->mp3})) {
        std::printf("ffmpeg with libmp3lame is needed for the fixture\n");
        return nullptr;
    }
    song->fixture = std::make_unique<odj_decode_test::SongFixture>(song->mp3);
    odj_library_performance_t &p = song->fixture->performance;
    p.bpm = 120.0f;
    p.has_beat_grid = true;
    p.sample_length = int(song->fixture->audio.duration_pcm);
    song->material = odj_decode_test::ffmpeg_decode_all(song->mp3);
    if (song->material.empty()) return nullptr;
    return song;
}

}  // namespace odj_bench

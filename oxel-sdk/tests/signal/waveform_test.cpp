#include "oxeldj/signal/pipeline/node/analysis/waveform/odj_waveform_maker.h"

extern "C" {
#include <libavcodec/codec_id.h>
}

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "oxeldj/signal/pipeline/node/analysis/waveform/odj_song_waveforms.h"
#include "oxeldj/signal/pipeline/node/audio/odj_library_decode_node.h"
#include "oxeldj/system/odj_generation.h"
#include "signal/audio_test_support.h"
#include "support/odj_test_root.h"

namespace {

using odj_test::TestSong;

constexpr const char *kId = "0123456789abcdef0123456789abcdef";

// The byte a full point of constant level v ends with: the follower after `spp` samples.
int settled_point(double v, double spp) { return int(std::trunc(v * (1.0 - std::pow(1.0 - 0.8 / spp, spp)) * 255.0)); }

class Waveform : public OdjRootTest {
protected:
    std::string file(const char *name) {
        return rooted(std::string("/media/internal/library/v1/thumb_waveform/tmp/") + name, true);
    }
    std::string bytes(const std::string &path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // Decodes a song through the library decode node into a waveform file, as the importer does.
    std::string make(TestSong &t, int64_t spp) {
        odj_pipeline_node_ptr dec(odj_new_library_decode_node(&t.song));
        const std::string out = file(kId);
        odj_pipeline_node_ptr maker(odj_new_waveform_maker(dec.get(), out.c_str(), spp, 20.0f));
        EXPECT_TRUE(maker);
        if (!maker) return {};
        while (t.song.analysis_state == ODJ_LIBRARY_ANALYSIS_STATE_RUNNING) {
            dec->update_wait(dec.get());
            maker->update_wait(maker.get());
        }
        EXPECT_EQ(odj_close_waveform_maker(maker.get()), ODJ_ERROR_OKAY);
        return bytes(out);
    }
    TestSong wav_song(const std::string &name, const std::vector<float> &samples, int channels) {
        const std::string path = rooted("/media/internal/music/" + name, true);
        EXPECT_TRUE(odj_test::write_wav16(path, samples, channels));
        return TestSong(path, AV_CODEC_ID_PCM_S16LE, channels, double(samples.size() / channels) / 44100.0);
    }
};

// A full-scale square wave: every sample has level 1.0 after the 16-bit normaliser.
std::vector<float> square(int frames, float amp, int channels = 2) {
    std::vector<float> v(size_t(frames) * channels);
    for (int i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c) v[size_t(i) * channels + c] = ((i / 50) % 2 ? -amp : amp);
    return v;
}

TEST_F(Waveform, HeaderBytesArePinned) {
    TestSong t = wav_song("short.wav", square(1000, 1.0f), 2);
    const std::string b = make(t, 256);
    // 1000 samples at 256 per point: 3 points, the last 232 samples dropped.
    ASSERT_EQ(b.size(), 52u + 3u);
    const int p = settled_point(1.0, 256);
    const unsigned char head[12] = {3, 0, 0, 0, (unsigned char)p, 0, 0, 0, 0, 1, 0, 0};
    EXPECT_EQ(0, std::memcmp(b.data(), head, 12));
    EXPECT_EQ(b.substr(12, 32), kId);
    EXPECT_EQ(b.substr(44, 8), std::string(8, '\0'));  // terminator, rest of the id field, padding
    EXPECT_EQ(b.substr(52), std::string(3, char(p)));
}

TEST_F(Waveform, KnownTonesGiveKnownPoints) {
    struct Case {
        float amp;
        int64_t spp;
        int channels;
    };
    const Case cases[] = {{1.0f, 256, 2}, {0.5f, 256, 2}, {1.0f, 1000, 2},
                          {0.25f, 64, 2}, {0.5f, 256, 1}, {1.0f, 997, 1}};
    for (const Case &c : cases) {
        TestSong t = wav_song("square.wav", square(20000, c.amp, c.channels), c.channels);
        const std::string b = make(t, c.spp);
        const int64_t points = 20000 / c.spp;
        ASSERT_EQ(int64_t(b.size()), 52 + points);
        odj_waveform_header_t h;
        std::memcpy(&h, b.data(), sizeof h);
        // The amplitude in 16 bits is rounded; the level follows it.
        const double level = std::lrint(c.amp * 32767.0) / 32767.0;
        const int want = settled_point(level, double(c.spp));
        EXPECT_EQ(h.frame_count, points);
        EXPECT_EQ(h.samples_per_point, c.spp);
        EXPECT_NEAR(h.norm_val, want, 1) << c.amp;
        EXPECT_LT(h.norm_val, 255);
        for (int64_t i = 0; i < points; ++i) ASSERT_NEAR((unsigned char)b[52 + i], want, 1) << c.amp << " point " << i;
    }
}

TEST_F(Waveform, ShortSongStillGetsAValidThumbnail) {
    TestSong t = wav_song("blip.wav", square(200, 1.0f), 2);
    const int32_t spp = odj_waveform_thumb_samples_per_point(200);
    EXPECT_EQ(spp, 1);
    const std::string b = make(t, spp);
    ASSERT_EQ(b.size(), 52u + 200u);
    const int fd = open(file(kId).c_str(), O_RDONLY);
    odj_waveform_header_t h;
    EXPECT_EQ(odj_waveform_read_header(fd, &h), ODJ_ERROR_OKAY);
    close(fd);
    EXPECT_EQ(h.frame_count, 200);
    EXPECT_EQ(h.samples_per_point, 1);
    EXPECT_EQ((unsigned char)b[52], 204);  // one sample: 0.8 of full scale
    // Even a maker asked for 0 samples per point writes one point per sample.
    TestSong t2 = wav_song("blip2.wav", square(10, 1.0f), 2);
    EXPECT_EQ(make(t2, 0).size(), 52u + 10u);
}

TEST_F(Waveform, ThumbSamplesPerPoint) {
    EXPECT_EQ(odj_waveform_thumb_samples_per_point(0), 1);
    EXPECT_EQ(odj_waveform_thumb_samples_per_point(299), 1);
    EXPECT_EQ(odj_waveform_thumb_samples_per_point(44100 * 60), 8820);
    EXPECT_EQ(odj_waveform_thumb_samples_per_point(int64_t(44100) * 3600), 30000);
}

// The thumbnail's samples per point from a length in seconds: the length is not cut to whole
// seconds first, and a length that tells nothing gives one sample per point.
TEST_F(Waveform, SongThumbSamplesPerPointFromSeconds) {
    struct case_t {
        double seconds;
        int rate;
        int32_t spp;
    };
    const case_t cases[] = {
        {180.9, 44100, 26592},  // trunc(7977690 / 300), not 180 s worth (26460)
        {0.5, 44100, 73},          {0.0, 44100, 1},       {-3.0, 44100, 1},          {std::nan(""), 44100, 1},
        {3600.0, 44100, 30000},    {1e300, 44100, 1},     {200.0 / 44100, 44100, 1}, {60.0, 0, 1},
        {60.0, 44100, 8820},       {205.0, 44100, 30000},  // past 9,000,000 samples: capped
        {100.0 / 44100, 44100, 1},
    };
    for (const case_t &c : cases)
        EXPECT_EQ(odj_song_thumb_samples_per_point(c.seconds, c.rate), c.spp) << c.seconds << " s at " << c.rate;
}

// One decode makes both files, closed with their headers, and they are moved up into place; a stop
// raised first leaves the song running and writes no whole file.
TEST_F(Waveform, SongWaveformsFromOneDecodeAndPlaced) {
    TestSong t = wav_song("both.wav", square(44100, 1.0f), 2);
    ASSERT_EQ(odj_song_make_waveforms(&t.song, 147, nullptr), ODJ_SONG_WAVEFORMS_OKAY);
    EXPECT_EQ(t.song.analysis_state.load(), ODJ_LIBRARY_ANALYSIS_STATE_DONE);
    for (const char *dir : {ODJ_WAVEFORM_PLAYBACK_DIR, ODJ_WAVEFORM_THUMB_DIR}) {
        SCOPED_TRACE(dir);
        ASSERT_TRUE(odj_song_place_waveform(dir, kId));
        EXPECT_FALSE(std::filesystem::exists(rooted(odj_song_waveform_path(dir, kId, true))));
        odj_waveform_header_t h;
        const int fd = odj_waveform_open(odj_song_waveform_path(dir, kId, false).c_str(), &h);
        ASSERT_GE(fd, 0);
        close(fd);
        EXPECT_STREQ(h.song_entity_id, kId);
        const bool playback = std::string(dir) == ODJ_WAVEFORM_PLAYBACK_DIR;
        EXPECT_EQ(h.samples_per_point, playback ? 256 : 147);
        EXPECT_EQ(h.frame_count, 44100 / (playback ? 256 : 147));
        // Nothing left to place.
        EXPECT_FALSE(odj_song_place_waveform(dir, kId));
    }

    TestSong stopped = wav_song("stopped.wav", square(44100, 1.0f), 2);
    const std::atomic<bool> stop{true};
    EXPECT_EQ(odj_song_make_waveforms(&stopped.song, 147, &stop), ODJ_SONG_WAVEFORMS_STOPPED);
    EXPECT_EQ(stopped.song.analysis_state.load(), ODJ_LIBRARY_ANALYSIS_STATE_RUNNING);
    // Nothing was decoded into the work file.
    odj_waveform_header_t h{};
    const int fd = open(file(kId).c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(odj_waveform_read_header(fd, &h), ODJ_ERROR_OKAY);
    close(fd);
    EXPECT_EQ(h.frame_count, 0);
    EXPECT_EQ(bytes(file(kId)).size(), ODJ_WAVEFORM_HEADER_SIZE);
}

// The earlier generation takes decoded values as they are: a 16-bit sample of 1 is a level of 1.0
// there, and 1/32767 in the current generation.
TEST_F(Waveform, EarlierGenerationAppliesNoNormaliser) {
    TestSong t = wav_song("quiet.wav", square(1000, 1.0f / 32767.0f), 2);
    EXPECT_EQ(make(t, 256).substr(52), std::string(3, '\0'));
    odj_set_sdk_generation(ODJ_SDK_GEN_EARLIER);
    t.song.analysis_state = ODJ_LIBRARY_ANALYSIS_STATE_RUNNING;
    const std::string b = make(t, 256);
    odj_set_sdk_generation(ODJ_SDK_GEN_CURRENT);
    const int p = settled_point(1.0, 256);
    EXPECT_EQ(b.substr(52), std::string(3, char(p)));
    int32_t norm = 0;
    std::memcpy(&norm, b.data() + 4, 4);
    EXPECT_EQ(norm, p);
}

TEST_F(Waveform, LevelsAboveFullScaleWrapInPointsButNotInTheNorm) {
    // A float decoder (values as they are) feeding 1.5: one sample per point gives level 1.2.
    TestSong t("", AV_CODEC_ID_MP3, 1, 1.0);
    odj_pipeline_node_ptr dec(odj_new_library_decode_node(&t.song));
    auto *ds = odj_library_decode_node_state(dec.get());
    ds->channel_count = 1;
    std::fill(ds->out_buffer, ds->out_buffer + 4, 1.5f);
    ds->available_samples = 4;
    const std::string out = file("wrap");
    odj_pipeline_node_ptr maker(odj_new_waveform_maker(dec.get(), out.c_str(), 1, 6500.0f));
    maker->update_wait(maker.get());
    ASSERT_EQ(odj_close_waveform_maker(maker.get()), ODJ_ERROR_OKAY);
    const std::string b = bytes(out);
    ASSERT_EQ(b.size(), 56u);
    EXPECT_EQ((unsigned char)b[52], 50);
    odj_waveform_header_t h;
    std::memcpy(&h, b.data(), sizeof h);
    EXPECT_EQ(h.norm_val, 306);
}

TEST_F(Waveform, NormaliserFollowsTheCodec) {
    struct Case {
        int codec;
        float in, out;
    };
    const Case cases[] = {
        {AV_CODEC_ID_PCM_S16LE, 32767.0f, 1.0f},
        {AV_CODEC_ID_PCM_S16BE, -32767.0f, -1.0f},
        {AV_CODEC_ID_PCM_U16LE, 65535.0f, 1.0f},
        {AV_CODEC_ID_PCM_S24LE, 2147483648.0f, 1.0f},
        {AV_CODEC_ID_PCM_S32BE, 1073741824.0f, 0.5f},
        {AV_CODEC_ID_PCM_U32LE, 4294967296.0f, 1.0f},
        {AV_CODEC_ID_PCM_U24BE, 2147483648.0f, 0.5f},
        {AV_CODEC_ID_PCM_S8, 100.0f, 100.0f},
        {AV_CODEC_ID_PCM_MULAW, 7.0f, 7.0f},
        {AV_CODEC_ID_MP3, 0.25f, 0.25f},
        {AV_CODEC_ID_AAC, -0.5f, -0.5f},
        {AV_CODEC_ID_FLAC, 0.5f, 0.5f},
    };
    for (const Case &c : cases) EXPECT_FLOAT_EQ(odj_waveform_norm_fn_for_codec(c.codec)(c.in), c.out) << c.codec;
}

// Lossless songs decode to integers of the source's width; their points match the WAV's instead
// of wrapping (16-bit) or vanishing.
TEST_F(Waveform, IntegerDecodersScaleToFullScale) {
    struct Case {
        const char *name;
        int codec;
        std::vector<std::string> encode;
    };
    const Case cases[] = {
        {"s16.flac", AV_CODEC_ID_FLAC, {"-c:a", "flac", "-sample_fmt", "s16"}},
        {"s24.flac", AV_CODEC_ID_FLAC, {"-c:a", "flac", "-sample_fmt", "s32"}},
        {"ulaw.wav", AV_CODEC_ID_PCM_MULAW, {"-c:a", "pcm_mulaw"}},
    };
    TestSong wav = wav_song("square.wav", square(20000, 0.5f), 2);
    const std::string want = make(wav, 256).substr(52);
    ASSERT_EQ(want.size(), 78u);
    for (const Case &c : cases) {
        const std::string path = rooted(std::string("/media/internal/music/") + c.name, true);
        std::vector<std::string> args = {"-i", wav.audio.filepath};
        args.insert(args.end(), c.encode.begin(), c.encode.end());
        args.push_back(path);
        ASSERT_TRUE(odj_test::run_ffmpeg(args)) << c.name;
        TestSong t(path, c.codec, 2, wav.audio.duration_sec);
        const std::string got = make(t, 256).substr(52);
        ASSERT_EQ(got.size(), want.size()) << c.name;
        // mu-law keeps about 14 bits: its level sits a little off the 16-bit one.
        for (size_t i = 0; i < want.size(); ++i)
            ASSERT_NEAR((unsigned char)got[i], (unsigned char)want[i], 2) << c.name << " point " << i;
    }
}

// The makers start from the per-frame peaks the decode node leaves for stereo songs; without them
// they pick the channels from the frames themselves. Both ways must give the very same levels
// (the files of songs already in libraries must not change), whatever the sample format, the
// packet sizes and where the points start within a packet.
TEST_F(Waveform, DecoderPeaksGiveTheSameLevelsAsTheFrames) {
    struct Case {
        const char *name;
        int codec;
        std::vector<std::string> encode;  // empty: the 16-bit WAV itself
    };
    const Case cases[] = {
        {"s16.wav", AV_CODEC_ID_PCM_S16LE, {}},
        {"f32.wav", AV_CODEC_ID_PCM_F32LE, {"-c:a", "pcm_f32le"}},
        {"s16.flac", AV_CODEC_ID_FLAC, {"-c:a", "flac", "-sample_fmt", "s16"}},
        {"s24.flac", AV_CODEC_ID_FLAC, {"-c:a", "flac", "-sample_fmt", "s32"}},
        {"song.mp3", AV_CODEC_ID_MP3, {"-c:a", "libmp3lame", "-b:a", "192k"}},
    };
    // A tone under noise, 30015 frames: the last WAV packet ends 7 frames past a multiple of 8.
    const int frames = 30015;
    std::vector<float> v(size_t(frames) * 2);
    uint32_t seed = 7;
    for (int i = 0; i < frames; ++i) {
        seed = seed * 1664525u + 1013904223u;
        const float noise = float(int32_t(seed >> 8) % 4000) / 32767.0f;
        v[2 * i] = 0.6f * float(std::sin(i * 0.031)) + noise;
        v[2 * i + 1] = 0.5f * float(std::sin(i * 0.017)) - noise;
    }
    TestSong wav = wav_song("source.wav", v, 2);
    for (const Case &c : cases) {
        std::string path = wav.audio.filepath;
        if (!c.encode.empty()) {
            path = rooted(std::string("/media/internal/music/") + c.name, true);
            std::vector<std::string> args = {"-i", wav.audio.filepath};
            args.insert(args.end(), c.encode.begin(), c.encode.end());
            args.push_back(path);
            ASSERT_TRUE(odj_test::run_ffmpeg(args)) << c.name;
        }
        for (int64_t spp : {int64_t(256), int64_t(997), int64_t(100)}) {
            struct Made {
                std::string bytes;
                float accum = 0.0f, norm = 0.0f;
                int steps_with_peaks = 0;
            } made[2];
            for (int with_peaks = 0; with_peaks < 2; ++with_peaks) {
                TestSong t(path, c.codec, 2, wav.audio.duration_sec);
                odj_pipeline_node_ptr dec(odj_new_library_decode_node(&t.song));
                auto *ds = odj_library_decode_node_state(dec.get());
                const std::string out = file(kId);
                odj_pipeline_node_ptr maker(odj_new_waveform_maker(dec.get(), out.c_str(), spp, 20.0f));
                ASSERT_TRUE(maker);
                // A scale no maker uses makes the node's peaks unusable: the maker takes the frames.
                if (!with_peaks) ds->frame_peaks_scale = -1.0f;
                Made &m = made[with_peaks];
                while (t.song.analysis_state == ODJ_LIBRARY_ANALYSIS_STATE_RUNNING) {
                    dec->update_wait(dec.get());
                    if (ds->frame_peaks_count > 0 && ds->frame_peaks_scale > 0.0f) ++m.steps_with_peaks;
                    maker->update_wait(maker.get());
                }
                m.accum = odj_waveform_maker_state(maker.get())->sample_accum;
                m.norm = odj_waveform_maker_state(maker.get())->accum_norm;
                ASSERT_EQ(odj_close_waveform_maker(maker.get()), ODJ_ERROR_OKAY);
                m.bytes = bytes(out);
            }
            EXPECT_GT(made[1].steps_with_peaks, 0) << c.name;
            EXPECT_EQ(made[1].bytes, made[0].bytes) << c.name << " spp " << spp;
            EXPECT_EQ(made[1].accum, made[0].accum) << c.name << " spp " << spp;
            EXPECT_EQ(made[1].norm, made[0].norm) << c.name << " spp " << spp;
        }
    }
}

TEST_F(Waveform, ReadersCheckThePointCountAgainstTheSize) {
    struct Case {
        int32_t frame_count;
        size_t points_in_file;
        odj_error_type_t result;
    };
    const Case cases[] = {{300, 300, ODJ_ERROR_OKAY},
                          {0, 0, ODJ_ERROR_OKAY},
                          {300, 100, ODJ_ERROR_BAD_FILESIZE},
                          {-1, 10, ODJ_ERROR_BAD_FILESIZE},
                          {INT32_MAX, 10, ODJ_ERROR_BAD_FILESIZE}};
    for (const Case &c : cases) {
        odj_waveform_header_t h{};
        h.frame_count = c.frame_count;
        std::string content(reinterpret_cast<const char *>(&h), sizeof h);
        content += std::string(c.points_in_file, '\x10');
        write_file("/tmp/wf", content);
        const int fd = open(rooted("/tmp/wf").c_str(), O_RDONLY);
        odj_waveform_header_t got;
        EXPECT_EQ(odj_waveform_read_header(fd, &got), c.result) << c.frame_count;
        close(fd);
    }
    write_file("/tmp/wf", std::string(20, '\0'));  // shorter than a header
    const int fd = open(rooted("/tmp/wf").c_str(), O_RDONLY);
    odj_waveform_header_t got;
    EXPECT_EQ(odj_waveform_read_header(fd, &got), ODJ_ERROR_BAD_FILESIZE);
    close(fd);
}

// A disk that refuses a write while a waveform file is written: the file has lost points (its
// header would promise more than it holds), so no maker or no close succeeds, and no file is left
// for an owner to put in place of a good one, whether or not the disk has room again by the close.
TEST_F(Waveform, AWriteRefusedByAFullDiskLeavesNoFile) {
    const std::string work = "/media/internal/library/v1/thumb_waveform/tmp";
    if (const std::string refused = mount_small_disk(work, 64 * 1024); !refused.empty()) GTEST_SKIP() << refused;
    enum class full_t { before_the_header, for_a_moment, to_the_end };
    struct case_t {
        const char *what;
        full_t full;
    };
    const case_t cases[] = {
        {"full before the header is written", full_t::before_the_header},
        {"full for one batch of points, room again after", full_t::for_a_moment},
        {"full from the first batch of points on", full_t::to_the_end},
    };
    // More points than one write holds, one per frame.
    TestSong t = wav_song("long.wav", square(20000, 1.0f), 2);
    const std::string out = file(kId);
    for (const case_t &c : cases) {
        SCOPED_TRACE(c.what);
        t.song.analysis_state = ODJ_LIBRARY_ANALYSIS_STATE_RUNNING;
        odj_pipeline_node_ptr dec(odj_new_library_decode_node(&t.song));
        ASSERT_TRUE(dec);
        if (c.full == full_t::before_the_header) {
            ASSERT_TRUE(fill_small_disk(work));
            EXPECT_EQ(odj_new_waveform_maker(dec.get(), out.c_str(), 1, 20.0f), nullptr);
            EXPECT_FALSE(std::filesystem::exists(out));
            free_small_disk(work);
            continue;
        }
        odj_pipeline_node_ptr maker(odj_new_waveform_maker(dec.get(), out.c_str(), 1, 20.0f));
        ASSERT_TRUE(maker);
        const odj_waveform_maker_state_t *ms = odj_waveform_maker_state(maker.get());
        ASSERT_TRUE(fill_small_disk(work));
        bool full = true;
        while (t.song.analysis_state == ODJ_LIBRARY_ANALYSIS_STATE_RUNNING) {
            dec->update_wait(dec.get());
            maker->update_wait(maker.get());
            if (full && c.full == full_t::for_a_moment && ms->point_tally >= sizeof ms->pending_points) {
                free_small_disk(work);
                full = false;
            }
        }
        ASSERT_FALSE(full && c.full == full_t::for_a_moment) << "no batch of points was written";
        EXPECT_EQ(ms->point_tally, 20000u);
        EXPECT_EQ(odj_close_waveform_maker(maker.get()), ODJ_ERROR_SYS_ERROR);
        EXPECT_FALSE(std::filesystem::exists(out));
        free_small_disk(work);
    }
}

// A work file that is not whole never takes the place of a song's waveform file: the file in place
// stays as it was, and the broken work file goes.
TEST_F(Waveform, OnlyAWholeWorkFileReplacesTheFileInPlace) {
    const auto waveform = [](int32_t frame_count, int32_t samples_per_point, size_t points) {
        odj_waveform_header_t h{};
        h.frame_count = frame_count;
        h.samples_per_point = samples_per_point;
        std::memcpy(h.song_entity_id, kId, 32);
        return std::string(reinterpret_cast<const char *>(&h), sizeof h) + std::string(points, '\x40');
    };
    struct case_t {
        const char *what;
        std::string work;
        bool placed;
    };
    const case_t cases[] = {
        {"whole", waveform(300, 256, 300), true},
        {"empty", "", false},
        {"shorter than its header", std::string(20, '\0'), false},
        {"points lost", waveform(1722, 256, 1000), false},
        {"header never filled in", waveform(0, 0, 300), false},
        {"points past the count", waveform(300, 256, 301), false},
        {"no samples per point", waveform(300, 0, 300), false},
    };
    const std::string good = waveform(1722, 256, 1722);
    for (const case_t &c : cases) {
        SCOPED_TRACE(c.what);
        for (const char *dir : {ODJ_WAVEFORM_PLAYBACK_DIR, ODJ_WAVEFORM_THUMB_DIR}) {
            write_file(odj_song_waveform_path(dir, kId, false), good);
            write_file(odj_song_waveform_path(dir, kId, true), c.work);
            EXPECT_EQ(odj_song_place_waveform(dir, kId), c.placed) << dir;
            EXPECT_EQ(read_file(odj_song_waveform_path(dir, kId, false)), c.placed ? c.work : good) << dir;
            EXPECT_FALSE(std::filesystem::exists(rooted(odj_song_waveform_path(dir, kId, true)))) << dir;
        }
    }
}

TEST_F(Waveform, UncreatableFileGivesNoMaker) {
    TestSong t = wav_song("x.wav", square(100, 1.0f), 2);
    odj_pipeline_node_ptr dec(odj_new_library_decode_node(&t.song));
    const std::string path = rooted("/media/internal/library/v1/nowhere/tmp/x");  // folder missing
    EXPECT_EQ(odj_new_waveform_maker(dec.get(), path.c_str(), 256, 6500.0f), nullptr);
}

}  // namespace

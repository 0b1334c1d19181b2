#include "oxeldj/signal/pipeline/node/audio/odj_library_decode_node.h"

extern "C" {
#include <libavcodec/codec_id.h>
}

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "signal/audio_test_support.h"
#include "support/odj_test_root.h"

namespace {

using odj_test::TestSong;

constexpr int kDecodeFailed = 1 << ODJ_LIBRARY_SONG_ERROR_FLAG_DECODE_FAILED;

// A stereo 16-bit song whose samples count their own frame index (left) and its negative (right).
std::vector<float> counting(int frames) {
    std::vector<float> v(size_t(frames) * 2);
    for (int i = 0; i < frames; ++i) {
        v[2 * i] = float(i % 30000) / 32767.0f;
        v[2 * i + 1] = -float(i % 30000) / 32767.0f;
    }
    return v;
}

struct Decoded {
    std::vector<float> samples;  // everything the steps published, interleaved
    int steps_with_frames = 0;
    int64_t last = 0;  // available_samples of the final step
};

// Steps the node the way an analysis worker does, until the song leaves RUNNING.
Decoded decode_all(odj_pipeline_node_t *node, odj_library_song_t *song) {
    Decoded run;
    auto *s = odj_library_decode_node_state(node);
    for (int guard = 0; song->analysis_state == ODJ_LIBRARY_ANALYSIS_STATE_RUNNING && guard < 100000; ++guard) {
        node->update_wait(node);
        run.last = s->available_samples;
        if (s->available_samples > 0) {
            ++run.steps_with_frames;
            EXPECT_LE(size_t(s->available_samples) * s->channel_count, s->out_buffer_len);
            run.samples.insert(run.samples.end(), s->out_buffer,
                               s->out_buffer + s->available_samples * s->channel_count);
        }
    }
    return run;
}

class LibraryDecode : public OdjRootTest {};

TEST_F(LibraryDecode, Pcm16FillsTheBufferWithIntegerValuedFloatsToTheEnd) {
    const int frames = 50000;
    const std::string path = rooted("/media/internal/music/count.wav", true);
    ASSERT_TRUE(odj_test::write_wav16(path, counting(frames), 2));
    TestSong t(path, AV_CODEC_ID_PCM_S16LE, 2, frames / 44100.0);
    odj_pipeline_node_ptr node(odj_new_library_decode_node(&t.song));
    const Decoded run = decode_all(node.get(), &t.song);
    ASSERT_EQ(run.samples.size(), size_t(frames) * 2);
    for (int i = 0; i < frames; ++i) {
        ASSERT_EQ(run.samples[2 * i], float(i % 30000)) << i;
        ASSERT_EQ(run.samples[2 * i + 1], -float(i % 30000)) << i;
    }
    EXPECT_EQ(run.last, 0);
    EXPECT_EQ(t.song.analysis_state, ODJ_LIBRARY_ANALYSIS_STATE_DONE);
    EXPECT_EQ(t.audio.duration_pcm, frames);
    EXPECT_FLOAT_EQ(t.song.analysis_progress, 1.0f);
    EXPECT_FALSE(t.song.has_error);
    EXPECT_EQ(t.song.error_flags, 0);
}

TEST_F(LibraryDecode, StereoStepsLeaveScaledPeaksOfTheirFrames) {
    // 3005 frames: the last packet (957 frames) ends 5 frames past a multiple of 8, so eight-,
    // four- and one-frame conversions all run.
    const int frames = 3005;
    const std::string path = rooted("/media/internal/music/peaks.wav", true);
    std::vector<float> v = counting(frames);
    for (int i = 0; i < frames; i += 3) v[2 * i] = -2.0f * v[2 * i + 1];  // the left one larger
    ASSERT_TRUE(odj_test::write_wav16(path, v, 2));
    TestSong t(path, AV_CODEC_ID_PCM_S16LE, 2, frames / 44100.0);
    odj_pipeline_node_ptr node(odj_new_library_decode_node(&t.song));
    auto *s = odj_library_decode_node_state(node.get());
    s->frame_peaks_scale = 0.5f;
    int64_t seen = 0;
    while (t.song.analysis_state == ODJ_LIBRARY_ANALYSIS_STATE_RUNNING) {
        node->update_wait(node.get());
        if (s->available_samples <= 0) {
            EXPECT_EQ(s->frame_peaks_count, 0);
            continue;
        }
        ASSERT_EQ(s->frame_peaks_count, s->available_samples);
        for (int64_t i = 0; i < s->available_samples; ++i) {
            const float want = std::max(std::fabs(s->out_buffer[2 * i]), std::fabs(s->out_buffer[2 * i + 1])) * 0.5f;
            ASSERT_EQ(s->frame_peaks[i], want) << seen + i;
        }
        seen += s->available_samples;
    }
    EXPECT_EQ(seen, frames);
}

// A damaged float file, its NaN and infinite samples in the four-frame runs and in a packet's tail:
// the analysis reads them as silence, every other sample as it is.
TEST_F(LibraryDecode, NonFiniteFloatSamplesReadAsSilence) {
    const int frames = 3005;
    const std::string path = rooted("/media/internal/music/damaged.wav", true);
    std::vector<float> v = counting(frames);
    const float inf = std::numeric_limits<float>::infinity();
    const std::pair<int, float> damage[] = {
        {2 * 8, std::numeric_limits<float>::quiet_NaN()}, {2 * 9 + 1, inf}, {2 * 10, -inf}, {2 * 3004 + 1, inf}};
    for (const auto &[at, value] : damage) v[size_t(at)] = value;
    ASSERT_TRUE(odj_decode_test::write_wav(path, v, 2));
    TestSong t(path, AV_CODEC_ID_PCM_F32LE, 2, frames / 44100.0);
    odj_pipeline_node_ptr node(odj_new_library_decode_node(&t.song));
    const Decoded run = decode_all(node.get(), &t.song);
    ASSERT_EQ(run.samples.size(), v.size());
    for (const auto &[at, value] : damage) v[size_t(at)] = 0.0f;
    EXPECT_EQ(run.samples, v);
}

TEST_F(LibraryDecode, FramesLargerThanTheBufferAreKeptWhole) {
    // FLAC frames of 8192 stereo samples (16384 floats) do not fit the first buffer. The decoder
    // delivers 16-bit FLAC as 32-bit integers (the sample in the upper half).
    const int frames = 40000;
    const std::string wav = rooted("/tmp/src.wav", true);
    const std::string flac = rooted("/media/internal/music/big.flac", true);
    ASSERT_TRUE(odj_test::write_wav16(wav, counting(frames), 2));
    ASSERT_TRUE(odj_test::run_ffmpeg({"-i", wav, "-c:a", "flac", "-frame_size", "8192", flac}));
    TestSong t(flac, AV_CODEC_ID_FLAC, 2, frames / 44100.0);
    odj_pipeline_node_ptr node(odj_new_library_decode_node(&t.song));
    const Decoded run = decode_all(node.get(), &t.song);
    ASSERT_EQ(run.samples.size(), size_t(frames) * 2);
    for (int i = 0; i < frames; ++i) ASSERT_EQ(run.samples[2 * i + 1], -65536.0f * float(i % 30000)) << i;
    EXPECT_EQ(t.audio.duration_pcm, frames);
    EXPECT_EQ(t.song.error_flags, 0);
}

TEST_F(LibraryDecode, DecoderPrimingIsNotAFailure) {
    // The AAC encoder's priming frame produces no output: the decoder answers "try again".
    const std::string wav = rooted("/tmp/tone.wav", true);
    const std::string m4a = rooted("/media/internal/music/tone.m4a", true);
    ASSERT_TRUE(odj_test::write_wav16(wav, odj_test::sine(44100, 2, 440.0), 2));
    ASSERT_TRUE(odj_test::run_ffmpeg({"-i", wav, "-c:a", "aac", "-b:a", "192k", m4a}));
    TestSong t(m4a, AV_CODEC_ID_AAC, 2, 1.0);
    odj_pipeline_node_ptr node(odj_new_library_decode_node(&t.song));
    const Decoded run = decode_all(node.get(), &t.song);
    EXPECT_EQ(t.song.error_flags & kDecodeFailed, 0);
    EXPECT_FALSE(t.song.has_error);
    EXPECT_EQ(run.last, 0);
    EXPECT_NEAR(double(t.audio.duration_pcm), 44100.0, 2048.0);
    // A float decoder delivers full scale as 1.0.
    float peak = 0.0f;
    for (float v : run.samples) peak = std::max(peak, std::fabs(v));
    EXPECT_GT(peak, 0.4f);
    EXPECT_LT(peak, 0.6f);
    const std::vector<float> middle(run.samples.begin() + 2 * 4410, run.samples.begin() + 2 * 39690);
    EXPECT_NEAR(odj_test::measured_hz(middle, 2), 440.0, 1.0);
}

TEST_F(LibraryDecode, MonoSongHasOneFloatPerFrame) {
    const std::string path = rooted("/media/internal/music/mono.wav", true);
    std::vector<float> mono(3000);
    for (size_t i = 0; i < mono.size(); ++i) mono[i] = float(i) / 32767.0f;
    ASSERT_TRUE(odj_test::write_wav16(path, mono, 1));
    TestSong t(path, AV_CODEC_ID_PCM_S16LE, 1, 3000 / 44100.0);
    odj_pipeline_node_ptr node(odj_new_library_decode_node(&t.song));
    EXPECT_EQ(odj_library_decode_node_state(node.get())->channel_count, 1);
    const Decoded run = decode_all(node.get(), &t.song);
    ASSERT_EQ(run.samples.size(), 3000u);
    EXPECT_EQ(run.samples[2999], 2999.0f);
}

TEST_F(LibraryDecode, UnopenableFileFailsAtTheFirstStep) {
    TestSong t(rooted("/media/internal/music/missing.mp3"), AV_CODEC_ID_MP3, 2, 10.0);
    odj_pipeline_node_ptr node(odj_new_library_decode_node(&t.song));
    ASSERT_TRUE(node);
    node->update_wait(node.get());
    EXPECT_EQ(odj_library_decode_node_state(node.get())->available_samples, -1);
    EXPECT_EQ(odj_library_decode_node_state(node.get())->pcm_addr, 0);
    EXPECT_EQ(t.song.analysis_state, ODJ_LIBRARY_ANALYSIS_STATE_DONE);
    EXPECT_TRUE(t.song.has_error);
    EXPECT_NE(t.song.error_flags & kDecodeFailed, 0);
}

// A 4 x 4 picture, 24-bit BMP: a container FFmpeg opens, holding a video stream only.
std::string bmp_picture() {
    const auto le = [](uint32_t v, int bytes) {
        std::string out;
        for (int i = 0; i < bytes; ++i) out += char((v >> (8 * i)) & 0xff);
        return out;
    };
    const std::string pixels(4 * 4 * 3, '\x7f');
    return "BM" + le(54 + uint32_t(pixels.size()), 4) + le(0, 4) + le(54, 4) + le(40, 4) + le(4, 4) + le(4, 4) +
           le(1, 2) + le(24, 2) + le(0, 4) + le(uint32_t(pixels.size()), 4) + le(2835, 4) + le(2835, 4) + le(0, 4) +
           le(0, 4) + pixels;
}

// A file that FFmpeg opens but that holds no audio is a bad format, as the deck's decode node
// finds it: the analysis ends at once with the song marked, not "done" with nothing decoded.
TEST_F(LibraryDecode, FileWithoutAudioIsMarkedBadFormat) {
    struct Case {
        const char *name;
        std::string content;
    } const cases[] = {
        {"a picture", bmp_picture()},
        {"subtitles", "1\n00:00:01,000 --> 00:00:02,000\nhello\n\n2\n00:00:03,000 --> 00:00:04,000\nagain\n\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        write_file("/media/internal/music/not_audio.mp3", c.content);
        TestSong t(rooted("/media/internal/music/not_audio.mp3"), AV_CODEC_ID_MP3, 2, 10.0);
        odj_pipeline_node_ptr node(odj_new_library_decode_node(&t.song));
        ASSERT_TRUE(node);
        const Decoded run = decode_all(node.get(), &t.song);
        EXPECT_EQ(run.steps_with_frames, 0);
        EXPECT_LT(run.last, 0);
        EXPECT_EQ(t.song.analysis_state, ODJ_LIBRARY_ANALYSIS_STATE_DONE);
        EXPECT_TRUE(t.song.has_error);
        EXPECT_NE(t.song.error_flags & (1 << ODJ_LIBRARY_SONG_ERROR_FLAG_BAD_FORMAT), 0);
        EXPECT_FALSE(odj_library_song_can_play(&t.song));
    }
}

// The channel count comes from the file, bounded as the decks bound it: a damaged record (none,
// a negative count, 100,000 channels) neither sizes the buffer nor changes what is decoded.
TEST_F(LibraryDecode, ChannelCountComesFromTheFileWithinBounds) {
    const int frames = 5000;
    const std::string stereo = rooted("/media/internal/music/stereo.wav", true);
    const std::string mono = rooted("/media/internal/music/mono.wav", true);
    ASSERT_TRUE(odj_test::write_wav16(stereo, counting(frames), 2));
    std::vector<float> one(frames);
    for (int i = 0; i < frames; ++i) one[i] = float(i) / 32767.0f;
    ASSERT_TRUE(odj_test::write_wav16(mono, one, 1));
    struct Case {
        const std::string &path;
        int record_channels;
        int channels;
    } const cases[] = {
        {stereo, 100000, 2}, {stereo, 0, 2}, {stereo, -3, 2}, {stereo, 1, 2},
        {mono, 100000, 1},   {mono, 2, 1},   {mono, 0, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path + " recorded as " + std::to_string(c.record_channels));
        TestSong t(c.path, AV_CODEC_ID_PCM_S16LE, c.record_channels, frames / 44100.0);
        odj_pipeline_node_ptr node(odj_new_library_decode_node(&t.song));
        ASSERT_TRUE(node);
        auto *s = odj_library_decode_node_state(node.get());
        EXPECT_EQ(s->channel_count, c.channels);
        const Decoded run = decode_all(node.get(), &t.song);
        EXPECT_LE(s->out_buffer_len, ODJ_LIBRARY_DECODE_BUFFER_FLOATS);
        ASSERT_EQ(run.samples.size(), size_t(frames) * c.channels);
        for (int i = 0; i < frames; ++i) ASSERT_EQ(run.samples[size_t(i) * c.channels], float(i)) << i;
        EXPECT_EQ(t.song.error_flags, 0);
    }
}

}  // namespace

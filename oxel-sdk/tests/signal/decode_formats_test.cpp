// Each format the console plays decodes through the node to the samples plain FFmpeg gives for
// the same file, from a fixture the test encodes itself; continuous play and play after a window
// reset (a seek with decoder priming) must agree.
#include <gtest/gtest.h>

#include <cmath>

#include "signal/decode_test_support.h"

namespace odj_decode_test {

namespace {

struct Format {
    const char *name;
    const char *file;
    std::vector<std::string> codec_args;
    AVCodecID codec;
    double tolerance;  // largest sample difference allowed against the reference
    // The same back at the song's start after playing elsewhere: AAC decodes its first frames
    // there a little apart from a fresh decoder (far below hearing, far above rounding).
    double restart_tolerance;
};

class DecodeFormatsTest : public OdjRootTest, public ::testing::WithParamInterface<Format> {};

// The offset (node play time minus reference index) at which the node's output matches the
// reference best, searched over the first frames of sound, and the worst difference there.
struct Match {
    int64_t lag = 0;
    double worst = 1e9;
};

Match best_match(const std::vector<float> &node, int64_t node_from, const std::vector<float> &ref, int64_t count) {
    Match m;
    for (int64_t lag = -4096; lag <= 4096; lag++) {
        double worst = 0;
        for (int64_t t = std::max<int64_t>(node_from, 1); t < node_from + count && worst < 0.5; t++) {
            const int64_t r = t - lag;
            const float want = r >= 0 && 2 * r + 1 < static_cast<int64_t>(ref.size()) ? ref[2 * r] : 0.0f;
            worst = std::max(worst, static_cast<double>(std::fabs(node[2 * (t - node_from)] - want)));
        }
        if (worst < m.worst) m = {lag, worst};
    }
    return m;
}

// The largest difference against the reference at the given offset; `where` (when given) gets
// the song position of the first frame that differs by more than `tolerance`.
double worst_at(const std::vector<float> &node, int64_t node_from, const std::vector<float> &ref, int64_t lag,
                double tolerance = 1.0, int64_t *where = nullptr) {
    double worst = 0;
    const int64_t frames = static_cast<int64_t>(node.size() / 2);
    for (int64_t k = 0; k < frames; k++) {
        // Play time 0 is the layer's core start, whose fade coefficient is 0.
        if (node_from + k == 0) continue;
        const int64_t r = node_from + k - lag;
        if (r < 0 || 2 * r + 1 >= static_cast<int64_t>(ref.size())) continue;
        for (int c = 0; c < 2; c++) {
            const double d = std::fabs(node[2 * k + c] - ref[2 * r + c]);
            if (where && d >= tolerance && *where < 0) *where = node_from + k;
            worst = std::max(worst, d);
        }
    }
    return worst;
}

TEST_P(DecodeFormatsTest, MatchesPlainFfmpegDecode) {
    const Format &f = GetParam();
    const std::string wav = rooted("/media/internal/music/source.wav", true);
    write_music_wav(wav, 44100 * 5);
    const std::string path = rooted(std::string("/media/internal/music/") + f.file);
    std::vector<std::string> args = {"-i", wav};
    args.insert(args.end(), f.codec_args.begin(), f.codec_args.end());
    args.push_back(path);
    ASSERT_TRUE(run_ffmpeg(args)) << "ffmpeg could not make the fixture";

    SongFixture song(path);
    ASSERT_EQ(song.audio.av_codec_id, f.codec);
    const std::vector<float> ref = ffmpeg_decode_all(path);
    ASSERT_GT(ref.size(), 2u * 44100 * 4);

    Deck deck(song.get());
    std::vector<float> played;
    deck.block(&played, false);
    // On past the song's end: the decoder must give up every frame it holds.
    for (int b = 1; b < 450; b++) deck.block(&played);
    EXPECT_FALSE(song.song.has_error);

    // Lossy codecs put their encoder delay ahead of the first frame, so find the offset once...
    const Match m = best_match(played, 0, ref, 8192 + 4096);
    EXPECT_LT(m.worst, f.tolerance) << "lag " << m.lag;
    // ...and then hold every sample of the continuous play to it.
    // (Up to a frame before the song's recorded end: past it the layer ends while the lossy
    // codecs' padding goes on.)
    const size_t song_floats = 2 * static_cast<size_t>(song.audio.duration_pcm - 2048);
    if (played.size() > song_floats) played.resize(song_floats);
    int64_t where = -1;
    EXPECT_LT(worst_at(played, 0, ref, m.lag, f.tolerance, &where), f.tolerance)
        << "from " << where << " of " << ref.size() / 2;
    double energy = 0;
    for (float v : played) energy += v * v;
    EXPECT_GT(energy / played.size(), 0.01) << "the song plays silent";

    // A cue point deep in the song: seek, prime, and the same samples at the same offset; then
    // back to the start, where the decoder must not carry anything over from where it was.
    for (const int64_t cue : {100000, 44100 * 3 + 777, 0}) {
        SCOPED_TRACE(cue);
        const double tolerance = cue == 0 ? f.restart_tolerance : f.tolerance;
        deck.node->reset_window(deck.node.get(), static_cast<double>(cue));
        std::vector<float> after;
        deck.block(&after, false);
        for (int b = 1; b < 40; b++) deck.block(&after);
        int64_t at = -1;
        EXPECT_LT(worst_at(after, cue, ref, m.lag, tolerance, &at), tolerance) << "from " << at;
    }
    // Scratching back: each block's back fill goes in front of the layer's first packet and
    // must neither leave a gap nor double what the layer already holds.
    deck.node->reset_window(deck.node.get(), 150000.0);
    deck.block(nullptr, false);
    for (int b = 0; b < 30; b++) {
        deck.node->move_window(deck.node.get(), -kBlock);
        deck.refresh_and_update();
        std::vector<float> win;
        for (int i = 0; i < kBlock; i++) {
            win.push_back(deck.at(deck.head_index() + i, 0));
            win.push_back(deck.at(deck.head_index() + i, deck.channels() > 1 ? 1 : 0));
        }
        int64_t at = -1;
        ASSERT_LT(worst_at(win, deck.state()->head.origin_i, ref, m.lag, f.tolerance, &at), f.tolerance)
            << "block " << b << " from " << at;
    }
    if (f.tolerance <= 1e-6) {
        EXPECT_EQ(m.lag, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Formats, DecodeFormatsTest,
    ::testing::Values(Format{"wav", "song.wav", {"-c:a", "pcm_s16le"}, AV_CODEC_ID_PCM_S16LE, 1e-6, 1e-6},
                      Format{"aiff", "song.aiff", {"-c:a", "pcm_s16be"}, AV_CODEC_ID_PCM_S16BE, 1e-6, 1e-6},
                      Format{"wav24", "song24.wav", {"-c:a", "pcm_s24le"}, AV_CODEC_ID_PCM_S24LE, 1e-6, 1e-6},
                      // PCM whose packets are already the decoder's frames: 8-byte frames (packets
                      // half the length the fills estimate) and mono (twice it).
                      Format{"wav32", "song32.wav", {"-c:a", "pcm_s32le"}, AV_CODEC_ID_PCM_S32LE, 1e-6, 1e-6},
                      Format{"wavfloat", "songf.wav", {"-c:a", "pcm_f32le"}, AV_CODEC_ID_PCM_F32LE, 1e-6, 1e-6},
                      Format{
                          "wavmono", "mono.wav", {"-c:a", "pcm_s16le", "-ac", "1"}, AV_CODEC_ID_PCM_S16LE, 1e-6, 1e-6},
                      Format{"flac", "song.flac", {"-c:a", "flac"}, AV_CODEC_ID_FLAC, 1e-4, 1e-4},
                      Format{"mp3", "song.mp3", {"-c:a", "libmp3lame", "-b:a", "192k"}, AV_CODEC_ID_MP3, 1e-4, 1e-4},
                      Format{"m4a", "song.m4a", {"-c:a", "aac", "-b:a", "192k"}, AV_CODEC_ID_AAC, 1e-4, 2e-3}),
    [](const ::testing::TestParamInfo<Format> &i) { return std::string(i.param.name); });

// ---- Files that are not just one clean audio stream -----------------------------------------------

class DecodeOddFilesTest : public OdjRootTest {
protected:
    std::string wav;
    void SetUp() override {
        OdjRootTest::SetUp();
        wav = rooted("/media/internal/music/source.wav", true);
        write_music_wav(wav, 44100 * 4);
    }
};

TEST_F(DecodeOddFilesTest, PicturesNeverReachTheDecoder) {
    const std::string cover = rooted("/media/internal/music/cover.png");
    ASSERT_TRUE(run_ffmpeg({"-f", "lavfi", "-i", "color=c=red:s=64x64", "-frames:v", "1", cover}));
    struct Case {
        const char *file;
        std::vector<std::string> args;
        int audio_stream;
    } const cases[] = {
        // Cover art: an attached picture.
        {"covered.mp3",
         {"-i", wav, "-i", cover, "-map", "0:a", "-map", "1:v", "-c:v", "png", "-disposition:v", "attached_pic", "-c:a",
          "libmp3lame", "-b:a", "192k", "-id3v2_version", "3"},
         0},
        // A picture track ahead of the audio: the audio is stream 1, and its packets interleave.
        {"pictured.mp4",
         {"-loop", "1", "-framerate", "5", "-i", cover, "-i", wav, "-map", "0:v", "-map", "1:a", "-c:v", "png", "-c:a",
          "aac", "-b:a", "192k", "-shortest"},
         1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        const std::string path = rooted(std::string("/media/internal/music/") + c.file);
        std::vector<std::string> args = c.args;
        args.push_back(path);
        ASSERT_TRUE(run_ffmpeg(args));
        SongFixture song(path);
        ASSERT_EQ(song.audio.av_stream_index, c.audio_stream);
        const std::vector<float> ref = ffmpeg_decode_all(path);
        Deck deck(song.get());
        std::vector<float> played;
        deck.block(&played, false);
        for (int b = 1; b < 100; b++) deck.block(&played);
        const Match m = best_match(played, 0, ref, 8192);
        EXPECT_LT(worst_at(played, 0, ref, m.lag), 1e-4);
        // Seeks address the audio stream: a cue deep in the song plays the same samples.
        deck.node->reset_window(deck.node.get(), 90000.0);
        std::vector<float> after;
        deck.block(&after, false);
        for (int b = 1; b < 30; b++) deck.block(&after);
        EXPECT_LT(worst_at(after, 90000, ref, m.lag), 1e-4);
        EXPECT_FALSE(song.song.has_error);
    }
}

TEST_F(DecodeOddFilesTest, DamagedAudioKeepsPlayingAndEnds) {
    const std::string mp3 = rooted("/media/internal/music/damaged.mp3");
    ASSERT_TRUE(run_ffmpeg({"-i", wav, "-c:a", "libmp3lame", "-b:a", "128k", mp3}));
    // Overwrite a stretch in the middle with noise that no frame header survives.
    {
        std::fstream f(mp3, std::ios::in | std::ios::out | std::ios::binary);
        f.seekp(0, std::ios::end);
        const std::streamoff size = f.tellp();
        f.seekp(size / 3);
        uint32_t x = 12345;
        for (std::streamoff i = 0; i < size / 4; i++) {
            x = x * 1664525u + 1013904223u;
            f.put(static_cast<char>(x >> 24));
        }
    }
    SongFixture song(mp3);
    Deck deck(song.get());
    std::vector<float> played;
    deck.block(&played, false);
    for (int b = 1; b < 500; b++) deck.block(&played);  // well past the end of the song
    for (float v : played) ASSERT_TRUE(std::isfinite(v) && std::fabs(v) <= 3.0f);
    double early = 0;
    for (size_t i = 0; i < 2 * 44100; i++) early += played[i] * played[i];
    EXPECT_GT(early, 1.0);  // the intact start plays
    EXPECT_LE(deck.layer_count(), 2);
}

}  // namespace
}  // namespace odj_decode_test

// The decode node end to end: a WAV whose samples count their own index shows exactly which song
// sample lands at each play time through continuous play, loops, skips and window resets; the
// compressed formats decode to what plain FFmpeg gives for the same file.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "oxeldj/signal/pipeline/node/audio/tsm/odj_tsm_pitch_node.h"
#include "oxeldj/system/odj_generation.h"
#include "signal/decode_test_support.h"

namespace odj_decode_test {

namespace {

class DecodeNodeTest : public OdjRootTest {
protected:
    std::string index_wav(int64_t frames = 44100 * 6, bool as_float = false) {
        const std::string path =
            rooted(as_float ? "/media/internal/music/index_f32.wav" : "/media/internal/music/index.wav", true);
        write_index_wav(path, frames, as_float);
        return path;
    }
    // The index song, and an MP3 of 8 s of music: one song read whole, one read in packets that
    // need priming.
    std::vector<std::string> index_wav_and_music_mp3() {
        const std::string wav = rooted("/media/internal/music/music.wav", true);
        write_music_wav(wav, 44100 * 8);
        const std::string mp3 = rooted("/media/internal/music/music.mp3");
        EXPECT_TRUE(run_ffmpeg({"-i", wav, "-c:a", "libmp3lame", "-b:a", "128k", mp3}));
        return {index_wav(), mp3};
    }
};

TEST_F(DecodeNodeTest, ContinuousPlayIsSampleExact) {
    SongFixture song(index_wav());
    ASSERT_EQ(song.audio.av_codec_id, AV_CODEC_ID_PCM_S16LE);
    Deck deck(song.get());
    std::vector<float> out;
    deck.block(&out, false);
    for (int b = 1; b < 200; b++) deck.block(&out);
    const std::vector<int64_t> idx = indexes(out);
    for (size_t t = 0; t < idx.size(); t++) ASSERT_EQ(idx[t], static_cast<int64_t>(t)) << "t=" << t;
    EXPECT_EQ(deck.layer_count(), 1);
    EXPECT_FALSE(song.song.has_error);
}

// Frame 0 of the index WAV is silent, so the song's first frame is checked on a level WAV: a deck
// that starts at song position 0 hears it, in the window and through the varispeed stage.
TEST_F(DecodeNodeTest, TheSongsFirstFramePlays) {
    for (const bool as_float : {false, true}) {
        SCOPED_TRACE(as_float ? "float" : "16-bit");
        const float level = write_level_wav(rooted("/media/internal/music/level.wav", true), 44100, as_float);
        SongFixture song(rooted("/media/internal/music/level.wav"));
        Deck deck(song.get());
        deck.block(nullptr, false);
        const uint32_t head = deck.head_index();
        for (int c = 0; c < 2; c++) {
            EXPECT_EQ(deck.at(head - 1, c), 0.0f);  // before the song
            for (uint32_t k = head; k < head + kBlock; k++) {
                ASSERT_EQ(deck.at(k, c), level) << "frame " << k - head;
            }
        }
        odj_pipeline_node_ptr pitch(odj_new_tsm_pitch_node(true, kBlock, deck.node.get()));
        odj_tsm_pitch_node_state_t *p = odj_tsm_pitch_node_state(pitch.get());
        p->decode_start_coord = 0.0;
        p->decode_end_coord = kBlock;
        p->start_fade_val = p->end_fade_val = 1.0f;
        pitch->update_wait(pitch.get());
        for (int i = 0; i < 2 * kBlock; i++) ASSERT_EQ(p->out_buffer[i], level) << "float " << i;
    }
}

TEST_F(DecodeNodeTest, LoopRepeatsWithBoundedLayers) {
    SongFixture song(index_wav());
    Deck deck(song.get());
    constexpr double kStart = 40000, kLen = 22050;
    auto &loop = deck.controls.loop_state;
    loop.is_enabled = true;
    loop.start_origin_d = kStart;
    loop.end_origin_d = kStart + kLen;
    loop.pcm_len = kLen;

    std::vector<float> out;
    deck.block(&out, false);
    for (int b = 1; b < 90; b++) deck.block(&out);  // head at 46080, inside the loop
    odj_decode_discon_request_t req{};
    req.type = ODJ_DECODE_DISCON_REQUEST_NEW_LOOP;
    req.loop_start_origin_d = loop.start_origin_d;
    req.loop_end_origin_d = loop.end_origin_d;
    deck.state()->request_discon(deck.node.get(), &req);
    EXPECT_EQ(deck.state()->refresh_mode, ODJ_DECODE_REFRESH_DISCON_LOOP);
    int max_layers = 0;
    for (int b = 90; b < 600; b++) {
        deck.block(&out);
        max_layers = std::max(max_layers, deck.layer_count());
    }
    EXPECT_LE(max_layers, 4);

    const std::vector<int64_t> idx = indexes(out);
    const int64_t join = static_cast<int64_t>(kStart + kLen);  // play time of the first wrap
    const int64_t fade = loop.fade_len;
    for (int64_t t = 0; t < join - fade; t++) ASSERT_EQ(idx[t], t) << "t=" << t;
    for (int64_t t = join + fade; t < static_cast<int64_t>(idx.size()); t++) {
        const int64_t into = (t - join) % static_cast<int64_t>(kLen);
        if (into < fade || into > kLen - fade) continue;  // crossfades between passes
        ASSERT_EQ(idx[t], static_cast<int64_t>(kStart) + into) << "t=" << t;
    }
    // Periodic over many passes, crossfades included.
    for (int64_t t = join + fade; t + static_cast<int64_t>(kLen) < static_cast<int64_t>(idx.size()); t++) {
        ASSERT_NEAR(out[2 * t], out[2 * (t + static_cast<int64_t>(kLen))], 1e-6) << "t=" << t;
    }

    // The joins between passes, the first one (out of the layer the loop was cut from) included:
    // the pass that ends fades out over the song past the loop end while the next fades in over
    // the song before the loop start, both decoded in full, their gains summing to 1.
    for (int64_t k = 0; join + k * static_cast<int64_t>(kLen) + fade < static_cast<int64_t>(idx.size()); k++) {
        const int64_t at = join + k * static_cast<int64_t>(kLen);
        for (int64_t t = at - fade + 1; t < at + fade; t++) {
            const double in = double(t - (at - fade)) / (2 * fade);
            const double left_out = index_left(static_cast<int64_t>(kStart + kLen) + (t - at)) / 32767.0;
            const double left_in = index_left(static_cast<int64_t>(kStart) + (t - at)) / 32767.0;
            ASSERT_NEAR(out[2 * t], left_out * (1 - in) + left_in * in, 1e-4) << "t=" << t;
        }
    }

    // Leaving the loop plays on through the loop end into the song.
    deck.state()->remove_discon(deck.node.get());
    EXPECT_EQ(deck.state()->refresh_mode, ODJ_DECODE_REFRESH_CONTIGUOUS);
    std::vector<float> after;
    for (int b = 0; b < 120; b++) deck.block(&after);
    const std::vector<int64_t> tail = indexes(after);
    for (size_t t = 1; t < tail.size(); t++) ASSERT_EQ(tail[t], tail[t - 1] + 1) << "t=" << t;
    EXPECT_GT(tail.back(), static_cast<int64_t>(kStart + kLen));
    EXPECT_EQ(deck.layer_count(), 1);
}

// Float frames too: the layer cut at the departure must stop there, like a 16-bit one.
TEST_F(DecodeNodeTest, SkipLandsOnTheDestination) {
    for (const bool as_float : {false, true}) {
        SCOPED_TRACE(as_float ? "float" : "16-bit");
        SongFixture song(index_wav(44100 * 6, as_float));
        ASSERT_EQ(song.audio.av_codec_id, as_float ? AV_CODEC_ID_PCM_F32LE : AV_CODEC_ID_PCM_S16LE);
        Deck deck(song.get());
        constexpr int64_t kDepart = 50000, kDest = 150000;
        std::vector<float> out;
        deck.block(&out, false);
        for (int b = 1; b < 60; b++) deck.block(&out);
        deck.controls.skip_state.dest_origin_d = kDest;
        deck.controls.skip_state.locked = true;
        odj_decode_discon_request_t req{};
        req.type = ODJ_DECODE_DISCON_REQUEST_SKIP_PLAY_TO_PLAY;
        req.skip_depart_origin_d = kDepart;
        req.skip_dest_origin_d = kDest;
        deck.state()->request_discon(deck.node.get(), &req);
        EXPECT_EQ(deck.state()->refresh_mode, ODJ_DECODE_REFRESH_DISCON_SKIP);
        for (int b = 60; b < 200; b++) deck.block(&out);

        // A hard cut: the departure's last sample, then the destination's first, nothing between.
        const std::vector<int64_t> idx = indexes(out);
        for (int64_t t = 0; t < kDepart; t++) ASSERT_EQ(idx[t], t) << "t=" << t;
        for (int64_t t = kDepart; t < static_cast<int64_t>(idx.size()); t++) {
            ASSERT_EQ(idx[t], kDest + (t - kDepart)) << "t=" << t;
        }
        EXPECT_FALSE(deck.controls.skip_state.locked);
        EXPECT_EQ(deck.state()->refresh_mode, ODJ_DECODE_REFRESH_CONTIGUOUS);
        EXPECT_EQ(deck.layer_count(), 1);
    }
}

// A skip reads its destination from one seek: the landing layer's first batch also reads what
// lies before the destination, which the window behind the head shows once the skip lands. From
// the request on the decoder only reads on, and after the landing the window holds what a window
// opened afresh at the head holds.
TEST_F(DecodeNodeTest, ASkipSeeksOnceAndLandsOnTheWholeWindow) {
    for (const std::string &path : index_wav_and_music_mp3()) {
        SCOPED_TRACE(path);
        SongFixture song(path);
        Deck deck(song.get());
        deck.block(nullptr, false);
        for (int b = 1; b < 60; b++) deck.block(nullptr);
        constexpr double kDest = 150000;
        deck.controls.skip_state.dest_origin_d = kDest;
        deck.controls.skip_state.locked = true;
        odj_decode_discon_request_t req{};
        req.type = ODJ_DECODE_DISCON_REQUEST_SKIP_PLAY_TO_PLAY;
        req.skip_depart_origin_d = deck.state()->head.origin_d + 2 * kBlock;
        req.skip_dest_origin_d = kDest;
        deck.state()->request_discon(deck.node.get(), &req);

        deck.block(nullptr);  // the landing layer's first batch: the skip's one seek
        int64_t read_to = deck.state()->decoder_next_origin;
        int landed_checks = 0;
        for (int b = 0; b < 30; b++) {
            deck.block(nullptr);
            ASSERT_GE(deck.state()->decoder_next_origin, read_to) << "block " << b;
            read_to = deck.state()->decoder_next_origin;
            if (deck.state()->refresh_mode != ODJ_DECODE_REFRESH_CONTIGUOUS) continue;
            Deck fresh(song.get());
            fresh.node->reset_window(fresh.node.get(), deck.state()->head.origin_d);
            fresh.block(nullptr, false);
            const size_t floats = size_t(2) * deck.state()->win_sample_count;
            ASSERT_TRUE(
                std::equal(deck.state()->out_buffer, deck.state()->out_buffer + floats, fresh.state()->out_buffer))
                << "block " << b;
            landed_checks++;
        }
        EXPECT_GT(landed_checks, 20);
        EXPECT_EQ(deck.layer_count(), 1);
    }
}

TEST_F(DecodeNodeTest, WindowResetAtACuePoint) {
    SongFixture song(index_wav());
    Deck deck(song.get());
    std::vector<float> out;
    deck.block(&out, false);
    for (int b = 1; b < 20; b++) deck.block(&out);
    for (const int64_t cue : {123456, 700, 0}) {
        deck.node->reset_window(deck.node.get(), static_cast<double>(cue));
        EXPECT_EQ(deck.layer_count(), 0);
        std::vector<float> played;
        deck.block(&played, false);
        EXPECT_EQ(deck.layer_count(), 1);
        for (int b = 1; b < 40; b++) deck.block(&played);
        const std::vector<int64_t> idx = indexes(played);
        for (size_t t = 0; t < idx.size(); t++) ASSERT_EQ(idx[t], cue + static_cast<int64_t>(t)) << cue;
    }
}

TEST_F(DecodeNodeTest, ResetKeepsTheFractionalSongPosition) {
    SongFixture song(index_wav());
    Deck deck(song.get());
    deck.node->reset_window(deck.node.get(), 5000.7);
    EXPECT_DOUBLE_EQ(deck.state()->head.origin_d, 5000.7);
    EXPECT_EQ(deck.state()->head.origin_i, 5000);
    EXPECT_EQ(deck.state()->head.transport_d, 0.0);
    deck.refresh_and_update();
    EXPECT_EQ(deck.layer_count(), 1);
    EXPECT_EQ(deck.state()->first_layer->back_discon_type, ODJ_DECODE_LAYER_DISCON_TYPE_NONE);
}

TEST_F(DecodeNodeTest, PlaysPastTheEndIntoSilenceWithoutSpinning) {
    SongFixture song(index_wav(44100));
    Deck deck(song.get());
    std::vector<float> out;
    deck.block(&out, false);
    for (int b = 1; b < 150; b++) deck.block(&out);  // about 1.7 s: past the 1 s song
    const std::vector<int64_t> idx = indexes(out);
    for (int64_t t = 0; t < 44100; t++) ASSERT_EQ(idx[t], t);
    for (size_t t = 44100; t < idx.size(); t++) ASSERT_EQ(out[2 * t], 0.0f) << t;
    EXPECT_LE(deck.layer_count(), 1);
}

// ---- Rendering only what changed ------------------------------------------------------------------

// Two nodes on one song that take the same moves and requests: `whole` renders its whole window
// every block, `part` only what changed since the last block. Each step checks that their windows,
// and the zeros after them as far as the display copy reads, agree in every frame.
struct TwinDecks {
    Deck whole, part;
    int checked = 0;

    explicit TwinDecks(odj_library_song_t *song) : whole(song), part(song) {}
    template <class Fn>
    void both(Fn fn) {
        fn(whole);
        fn(part);
    }
    void step(double move) {
        both([&](Deck &d) {
            if (move != 0) d.node->move_window(d.node.get(), move);
            d.state()->refresh_layers(d.node.get());
        });
        whole.state()->render_all = 1;
        both([](Deck &d) { d.node->update_wait(d.node.get()); });
        const size_t floats = size_t(4) * whole.state()->win_sample_count;
        ASSERT_TRUE(std::equal(whole.state()->out_buffer, whole.state()->out_buffer + floats, part.state()->out_buffer))
            << "block " << checked;
        checked++;
    }
    void request(odj_decode_discon_request_t req) {
        both([&](Deck &d) { d.state()->request_discon(d.node.get(), &req); });
    }
};

// Two nodes on one song take the same moves and requests; one renders its whole window every
// block, the other only what changed since the last block. Their windows must agree in every
// frame: through play, fractional and backward moves, loops, skips and resets.
TEST_F(DecodeNodeTest, RenderingOnlyWhatChangedGivesTheWholeRender) {
    for (const std::string &path : index_wav_and_music_mp3()) {
        SCOPED_TRACE(path);
        SongFixture song(path);
        TwinDecks twins(song.get());
        auto step = [&](double move) { twins.step(move); };
        twins.both([](Deck &d) {
            auto &loop = d.controls.loop_state;
            loop.start_origin_d = 60000;
            loop.end_origin_d = 60000 + 20000;
            loop.pcm_len = 20000;
            d.controls.skip_state.dest_origin_d = 150000;
        });
        step(0);
        for (int b = 0; b < 5; b++) step(kBlock);
        for (int b = 0; b < 20; b++) step(-300.5);  // back past where the window started
        for (int b = 0; b < 60; b++) step(kBlock);
        for (int b = 0; b < 40; b++) step(kBlock * (1.0 + 0.37 * std::sin(b)));  // varispeed
        for (int b = 0; b < 20; b++) step(-300.5);                               // scratch back
        for (int b = 0; b < 20; b++) step(kBlock);
        odj_decode_discon_request_t loop{};
        loop.type = ODJ_DECODE_DISCON_REQUEST_NEW_LOOP;
        loop.loop_start_origin_d = 60000;
        loop.loop_end_origin_d = 80000;
        twins.request(loop);
        for (int b = 0; b < 200; b++) step(kBlock);
        twins.both([](Deck &d) { d.state()->remove_discon(d.node.get()); });
        for (int b = 0; b < 30; b++) step(kBlock);
        odj_decode_discon_request_t skip{};
        skip.type = ODJ_DECODE_DISCON_REQUEST_SKIP_PLAY_TO_PLAY;
        skip.skip_depart_origin_d = twins.whole.state()->head.origin_d + 3000;
        skip.skip_dest_origin_d = 150000;
        twins.request(skip);
        for (int b = 0; b < 60; b++) step(kBlock);
        twins.both([](Deck &d) { d.node->reset_window(d.node.get(), 33333); });
        step(0);
        for (int b = 0; b < 30; b++) step(kBlock);
        EXPECT_EQ(twins.checked, 487);
    }
}

// A skip changes only part of the window: the fade before its departure on the request, and the
// frames of the layer that went, up to the cut, on landing. Skips of every shape must leave the
// window as a whole render has it: departures near and far, back and forth, at odd speeds, and a
// second skip asked before the first landed.
TEST_F(DecodeNodeTest, ASkipRendersOnlyWhatItChangedAndGivesTheWholeRender) {
    const struct Case {
        const char *name;
        double depart_ahead;  // from the head
        double dest;
        double move;       // per block
        int second_after;  // blocks before a second skip is asked (0: none)
        double second_dest;
    } cases[] = {
        {"just ahead", 600.5, 150000, kBlock, 0, 0},
        {"far ahead", 9000, 150000, kBlock, 0, 0},
        {"back in the song", 2000, 20000, kBlock, 0, 0},
        {"slow", 2500, 150000, 0.37 * kBlock, 0, 0},
        {"fast", 2500, 150000, 2.6 * kBlock, 0, 0},
        {"fractional", 1500.25, 90000.5, 517.3, 0, 0},
        {"asked again before landing", 8000, 150000, kBlock, 3, 30000},
    };
    SongFixture song(index_wav());
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TwinDecks twins(song.get());
        auto step = [&](double move) { twins.step(move); };
        auto skip_to = [&](double dest) {
            odj_decode_discon_request_t req{};
            req.type = ODJ_DECODE_DISCON_REQUEST_SKIP_PLAY_TO_PLAY;
            req.skip_depart_origin_d = twins.whole.state()->head.origin_d + c.depart_ahead;
            req.skip_dest_origin_d = dest;
            twins.both([&](Deck &d) { d.controls.skip_state.dest_origin_d = dest; });
            twins.request(req);
        };
        step(0);
        for (int b = 0; b < 80; b++) step(kBlock);
        skip_to(c.dest);
        for (int b = 0; b < 60; b++) {
            if (c.second_after > 0 && b == c.second_after) skip_to(c.second_dest);
            ASSERT_NO_FATAL_FAILURE(step(c.move));
        }
        EXPECT_EQ(twins.checked, 141);
        // Landed: one layer left, which the landing's changes are about.
        EXPECT_EQ(twins.part.state()->first_layer, twins.part.state()->last_layer);
    }
}

// A loop asked or edited changes only part of the window: the frames between each end's old and
// new fades, and those of the layers it drops. Loops of every shape must leave the window as a
// whole render has it, and go on repeating: around the head, ending inside the window, starting far
// behind it, at fractional ends, edited shorter or longer, and reached by a skip that lands in it.
TEST_F(DecodeNodeTest, ALoopRendersOnlyWhatItChangedAndGivesTheWholeRender) {
    const struct Case {
        const char *name;
        double start;  // from the head's song position when asked (a skip's: its destination)
        double len;
        int edit_after;  // blocks before the loop's end is moved (0: never)
        double edit_len;
        bool by_skip;  // reached by a skip from just ahead of the head
    } cases[] = {
        {"around the head", -2000, 30000, 0, 0, false},      {"ending inside the window", -1000, 3000, 0, 0, false},
        {"starting far behind", -20000, 30000, 0, 0, false}, {"fractional ends", -1234.5, 15000.25, 0, 0, false},
        {"edited shorter", -2000, 30000, 20, 16000, false},  {"edited longer", -2000, 8000, 2, 20000, false},
        {"reached by a skip", 100000.5, 20000, 0, 0, true},
    };
    SongFixture song(index_wav());
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TwinDecks twins(song.get());
        // The deck's loop record, which the refresh reads while the loop plays.
        auto set_loop = [&](double start, double len) {
            twins.both([&](Deck &d) {
                auto &loop = d.controls.loop_state;
                loop.start_origin_d = start;
                loop.end_origin_d = start + len;
                loop.pcm_len = len;
            });
        };
        auto loop_to = [&](odj_decode_discon_request_type_t type, double start, double len) {
            odj_decode_discon_request_t req{};
            req.type = type;
            req.loop_start_origin_d = start;
            req.loop_end_origin_d = start + len;
            set_loop(start, len);
            twins.request(req);
        };
        twins.both([](Deck &d) { d.refresh_and_update(); });
        for (int b = 0; b < 80; b++) ASSERT_NO_FATAL_FAILURE(twins.step(kBlock));
        const double start = c.by_skip ? c.start : twins.whole.state()->head.origin_d + c.start;
        if (c.by_skip) {
            odj_decode_discon_request_t req{};
            req.type = ODJ_DECODE_DISCON_REQUEST_SKIP_PLAY_TO_PLAY;
            req.skip_depart_origin_d = twins.whole.state()->head.origin_d + 2000;
            req.skip_dest_origin_d = start;
            req.enable_loop = 1;
            set_loop(start, c.len);
            twins.both([&](Deck &d) { d.controls.skip_state.dest_origin_d = start; });
            twins.request(req);
        } else {
            loop_to(ODJ_DECODE_DISCON_REQUEST_NEW_LOOP, start, c.len);
        }
        for (int b = 0; b < 200; b++) {
            if (c.edit_after > 0 && b == c.edit_after) loop_to(ODJ_DECODE_DISCON_REQUEST_EDIT_LOOP, start, c.edit_len);
            ASSERT_NO_FATAL_FAILURE(twins.step(kBlock));
        }
        EXPECT_EQ(twins.checked, 280);
        EXPECT_EQ(twins.part.state()->refresh_mode, ODJ_DECODE_REFRESH_DISCON_LOOP);
        // Still looping: the head plays inside the loop.
        const double len = c.edit_after > 0 ? c.edit_len : c.len;
        EXPECT_GE(twins.part.state()->head.origin_d, start - 1);
        EXPECT_LE(twins.part.state()->head.origin_d, start + len + 1);
    }
}

// ---- Faults: files that cannot play --------------------------------------------------------------

TEST_F(DecodeNodeTest, UnopenableOrUnknownSongsRenderSilence) {
    const std::string text = rooted("/media/internal/music/notes.txt", true);
    write_file("/media/internal/music/notes.txt", std::string(20000, 'x'));
    const std::string wav = index_wav(44100);
    struct Case {
        const char *name;
        std::string path;
        int codec_id;
        int flag;
    } const cases[] = {
        {"missing file", rooted("/media/internal/music/gone.mp3"), AV_CODEC_ID_MP3,
         ODJ_LIBRARY_SONG_ERROR_FLAG_FILE_MISSING},
        {"not audio", text, AV_CODEC_ID_MP3, -1},
        {"codec without a profile", wav, AV_CODEC_ID_VORBIS, ODJ_LIBRARY_SONG_ERROR_FLAG_BAD_FORMAT},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SongFixture song(c.path, false);
        song.audio.av_codec_id = c.codec_id;
        song.audio.duration_pcm = 44100;
        Deck deck(song.get());
        std::vector<float> out;
        deck.block(&out, false);
        for (int b = 1; b < 30; b++) deck.block(&out);
        for (float v : out) ASSERT_EQ(v, 0.0f);
        EXPECT_TRUE(song.song.has_error);
        if (c.flag >= 0) {
            EXPECT_NE(song.song.error_flags & (1 << c.flag), 0);
        }
    }
    // No song at all: a silent node, never a crash.
    Deck none(nullptr);
    std::vector<float> out;
    none.block(&out, false);
    none.block(&out);
    for (float v : out) ASSERT_EQ(v, 0.0f);
}

// ---- The earlier generation's packet reader --------------------------------------------------------

// A song's file read through a context of the test's own: its read number `fail_at`, counted from
// when it takes over, fails once with an I/O error; every other read is the file's.
class FlakyFileRead {
public:
    FlakyFileRead(const std::string &path, int fail_at) : file_(std::fopen(path.c_str(), "rb")), fail_at_(fail_at) {}
    ~FlakyFileRead() {
        if (ctx_) {
            av_freep(&ctx_->buffer);
            avio_context_free(&ctx_);
        }
        if (file_) std::fclose(file_);
    }
    FlakyFileRead(const FlakyFileRead &) = delete;
    FlakyFileRead &operator=(const FlakyFileRead &) = delete;

    // Takes the place of the file context `fmt` opened, at its position. From then on the context
    // is this object's (`fmt` no longer closes it), so this must outlive `fmt`.
    bool take_over(AVFormatContext *fmt) {
        constexpr int kBufferBytes = 4096;
        if (!file_ || !fmt || !fmt->pb) return false;
        auto *buffer = static_cast<unsigned char *>(av_malloc(kBufferBytes));
        ctx_ = buffer ? avio_alloc_context(buffer, kBufferBytes, 0, this, read, nullptr, seek) : nullptr;
        if (!ctx_) {
            av_free(buffer);
            return false;
        }
        if (avio_seek(ctx_, avio_tell(fmt->pb), SEEK_SET) < 0) return false;
        avio_closep(&fmt->pb);
        fmt->pb = ctx_;
        fmt->flags |= AVFMT_FLAG_CUSTOM_IO;
        return true;
    }

private:
    static int read(void *opaque, uint8_t *buf, int size) {
        auto *self = static_cast<FlakyFileRead *>(opaque);
        if (++self->reads_ == self->fail_at_) return AVERROR(EIO);
        const size_t n = std::fread(buf, 1, size_t(size), self->file_);
        return n > 0 ? int(n) : AVERROR_EOF;
    }
    static int64_t seek(void *opaque, int64_t offset, int whence) {
        auto *self = static_cast<FlakyFileRead *>(opaque);
        if (whence & AVSEEK_SIZE) {
            struct stat st {};
            return fstat(fileno(self->file_), &st) == 0 ? int64_t(st.st_size) : -1;
        }
        if (fseeko(self->file_, offset, whence & ~AVSEEK_FORCE) != 0) return -1;
        return ftello(self->file_);
    }

    FILE *file_;
    int fail_at_;
    int reads_ = 0;
    AVIOContext *ctx_ = nullptr;
};

// The earlier generation's packet reader says why a read gave no packet: at the end of the file it
// names the packet, any other failure it calls a failed read; this generation's says nothing.
// Either way the read gives an error packet that never reaches the decoder, so after a failed read
// the song plays on.
TEST_F(DecodeNodeTest, TheEarlierGenerationSaysWhyAReadFailed) {
    const struct {
        odj_sdk_generation_t gen;
        bool io_error;  // a read fails once, early in the song; else the file ends a second in
        bool says_eof;
        bool says_failed;
    } cases[] = {
        {ODJ_SDK_GEN_CURRENT, false, false, false},
        {ODJ_SDK_GEN_EARLIER, false, true, false},
        {ODJ_SDK_GEN_CURRENT, true, false, false},
        {ODJ_SDK_GEN_EARLIER, true, false, true},
    };
    const std::regex eof_line("0x[0-9a-f]+ eof @pts: [0-9]+");
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "generation " << c.gen << (c.io_error ? ", I/O error" : ", end of file"));
        odj_set_sdk_generation(c.gen);
        const std::string path = index_wav();
        FlakyFileRead flaky(path, 6);
        SongFixture song(path);
        // A copy that never finished: the song as it was probed, the file cut short after it.
        if (!c.io_error) std::filesystem::resize_file(path, 44 + 44100 * 4);
        Deck deck(song.get());
        if (c.io_error) {
            ASSERT_TRUE(flaky.take_over(deck.state()->fmt_ctx));
        }
        const int blocks = c.io_error ? 60 : 150;  // the cut file: past its end
        testing::internal::CaptureStdout();
        std::vector<float> out;
        deck.block(&out, false);
        for (int b = 1; b < blocks; b++) deck.block(&out);
        std::istringstream printed(testing::internal::GetCapturedStdout());
        odj_set_sdk_generation(ODJ_SDK_GEN_CURRENT);
        int eof_lines = 0, failed_lines = 0;
        for (std::string line; std::getline(printed, line);) {
            eof_lines += std::regex_match(line, eof_line);
            failed_lines += line == "av_read_frame failed";
        }
        EXPECT_EQ(eof_lines > 0, c.says_eof) << eof_lines;
        EXPECT_EQ(failed_lines, c.says_failed ? 1 : 0);
        if (!c.io_error) continue;
        const std::vector<int64_t> idx = indexes(out);
        for (size_t t = idx.size() - 10 * kBlock; t < idx.size(); t++) ASSERT_EQ(idx[t], int64_t(t)) << t;
    }
}

// ---- The display copy ---------------------------------------------------------------------------

TEST_F(DecodeNodeTest, DisplayCopyIsTakenOnRequest) {
    SongFixture song(index_wav());
    Deck deck(song.get());
    odj_decode_node_state_t *s = deck.state();
    EXPECT_EQ(deck.head_index(), 5120u);
    s->install_ui_buffer(deck.node.get());
    ASSERT_NE(s->ui_buffer, nullptr);
    EXPECT_EQ(s->ui_buffer_req.load(), 1);
    deck.refresh_and_update();
    EXPECT_EQ(s->ui_buffer_req.load(std::memory_order_acquire), 0);
    // 4 x W floats are copied: 40960 for a window of 5120 back and forward.
    EXPECT_TRUE(std::equal(s->ui_buffer, s->ui_buffer + 40960, s->out_buffer));
    EXPECT_NE(s->ui_buffer[2 * (5120 + 10)], 0.0f);
    // Without a new request the copy stays as it was.
    const float before = s->ui_buffer[2 * 5130];
    deck.block(nullptr);
    EXPECT_EQ(s->ui_buffer[2 * 5130], before);
    EXPECT_NE(s->out_buffer[2 * 5130], before);
}

// ---- Quantising to the beat grid ------------------------------------------------------------------

TEST(DecodeQuantizeTest, RoundsToTheGridAndPassesSongsWithoutOne) {
    odj_library_song_t song{};
    odj_library_audio_t audio{};
    odj_library_performance_t perf{};
    audio.av_sample_rate = 44100;
    perf.bpm = 120;
    perf.has_beat_grid = true;
    song.audio = &audio;
    song.performance = &perf;
    EXPECT_DOUBLE_EQ(odj_decode_guantize_origin_d_for_beatgrid(&song, ODJ_DECODE_QUANTIZE_ROUND, 100000.0, 0.25),
                     110250.0);
    EXPECT_DOUBLE_EQ(odj_decode_guantize_origin_d_for_beatgrid(&song, ODJ_DECODE_QUANTIZE_FLOOR, 100000.0, 0.25),
                     88200.0);
    EXPECT_DOUBLE_EQ(odj_decode_guantize_origin_d_for_beatgrid(&song, ODJ_DECODE_QUANTIZE_CEIL, 100000.0, 0.25),
                     110250.0);

    perf.bpm = 0;
    EXPECT_EQ(odj_decode_guantize_origin_d_for_beatgrid(&song, ODJ_DECODE_QUANTIZE_ROUND, 100000.0, 0.25), 100000.0);
    perf.bpm = 120;
    perf.has_beat_grid = false;
    EXPECT_EQ(odj_decode_guantize_origin_d_for_beatgrid(&song, ODJ_DECODE_QUANTIZE_ROUND, 100000.0, 0.25), 100000.0);
    song.performance = nullptr;
    EXPECT_EQ(odj_decode_guantize_origin_d_for_beatgrid(&song, ODJ_DECODE_QUANTIZE_ROUND, 100000.0, 0.25), 100000.0);
}

}  // namespace
}  // namespace odj_decode_test

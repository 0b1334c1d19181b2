// Layer fill and packets: the fill decision and its decode profile, seeking with decoder priming,
// back fills, and the renderers of every sample format the decoders hand over.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <sstream>
#include <vector>

#include "oxeldj/signal/math/odj_signal_math.h"
#include "signal/decode_test_support.h"

namespace odj_decode_test {

namespace {

class DecodeFillTest : public OdjRootTest {
protected:
    std::unique_ptr<SongFixture> song;
    odj_pipeline_node_ptr node;
    odj_decode_node_state_t *s = nullptr;

    void open_mp3() {
        const std::string wav = rooted("/media/internal/music/source.wav", true);
        write_music_wav(wav, 44100 * 4);
        const std::string mp3 = rooted("/media/internal/music/song.mp3");
        ASSERT_TRUE(run_ffmpeg({"-i", wav, "-c:a", "libmp3lame", "-b:a", "128k", mp3}));
        song = std::make_unique<SongFixture>(mp3);
        node.reset(odj_new_decode_node(song->get(), 5120, 5120));
        s = odj_decode_node_state(node.get());
    }
    odj_decode_layer_t *continuous_at(double origin) {
        node->reset_window(node.get(), origin);
        odj_decode_layer_t *l = odj_new_decode_continuous_layer(node.get(), &s->head);
        s->append_layer(node.get(), l);
        l->update_buf_coords_for_head(l, node.get());
        return l;
    }
    static std::vector<int64_t> starts(odj_decode_layer_t *l) {
        std::vector<int64_t> v;
        for (odj_decode_packet_t *p = l->first_packet; p; p = p->next) v.push_back(p->start_addr.origin_i);
        return v;
    }
};

odj_decode_profile_t captured;
void capture(odj_decode_layer_t *, odj_pipeline_node_t *, odj_decode_profile_t *p) { captured = *p; }

TEST_F(DecodeFillTest, EmptyLayerInsideTheWindowDecodesWhatTheWindowCovers) {
    open_mp3();
    ASSERT_EQ(s->estimated_packet_sample_count, 1152);
    ASSERT_EQ(s->av_timebase_factor, 320);
    ASSERT_EQ(s->requires_garbage, 1);
    // Head at 105120: the window covers song positions 100000 .. 110240.
    odj_decode_layer_t *l = continuous_at(105120);
    l->seek_and_decode = capture;
    captured = {};
    l->fill(l, node.get());
    EXPECT_EQ(captured.is_valid, 1);
    EXPECT_EQ(captured.dir, ODJ_DECODE_DIR_FWD);
    EXPECT_EQ(captured.seek_target, 99072);
    EXPECT_EQ(captured.packet_count, 10);  // ceil(11168 / 1152)
    EXPECT_EQ(captured.av_seek_flag, 8);
    EXPECT_EQ(captured.requires_garbage, 1);
    EXPECT_EQ(captured.seek_has_discontinuity, 1);

    // Priming moves the seek three packets back and throws those packets away.
    odj_decode_profile_t profile = captured;
    odj_decode_layer_seek_and_decode(l, node.get(), &profile);
    EXPECT_EQ(profile.seek_target, 95616);
    const std::vector<int64_t> got = starts(l);
    ASSERT_EQ(got.size(), 10u);
    for (size_t i = 0; i < got.size(); i++) EXPECT_EQ(got[i], 99072 + 1152 * static_cast<int64_t>(i));
    EXPECT_EQ(l->first_packet->justify, ODJ_DECODE_JUSTIFY_RIGHT);
    EXPECT_EQ(l->first_packet->next->justify, ODJ_DECODE_JUSTIFY_LEFT);
    EXPECT_EQ(l->debug_packet_counter, 10);
}

TEST_F(DecodeFillTest, SeekNearTheStartNeedsNoPriming) {
    open_mp3();
    odj_decode_layer_t *l = continuous_at(0);
    odj_decode_profile_t profile{};
    profile.is_valid = 1;
    profile.seek_target = 2000;
    profile.packet_count = 3;
    profile.av_seek_flag = 8;
    profile.requires_garbage = 1;
    odj_decode_layer_seek_and_decode(l, node.get(), &profile);
    EXPECT_EQ(profile.seek_target, 0);
    const std::vector<int64_t> got = starts(l);
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0], 0);  // read from the start, nothing thrown away
    // The first frame lost its encoder delay; right justification ends it where its packet ends.
    EXPECT_EQ(l->first_packet->end_addr.origin_i, 1152);
    EXPECT_EQ(got[1], 1152);
}

TEST_F(DecodeFillTest, BackFillKeepsPlayTimeOrder) {
    open_mp3();
    odj_decode_layer_t *l = continuous_at(105120);
    l->fill(l, node.get());
    const int64_t first = l->first_packet->start_addr.origin_i;
    odj_decode_profile_t profile{};
    profile.is_valid = 1;
    profile.dir = ODJ_DECODE_DIR_BACK;
    profile.seek_target = first - 4 * 1152;
    profile.packet_count = 4;
    profile.av_seek_flag = 8;
    profile.requires_garbage = 1;
    odj_decode_layer_seek_and_decode(l, node.get(), &profile);
    const std::vector<int64_t> got = starts(l);
    ASSERT_EQ(got.size(), 14u);
    EXPECT_EQ(got[0], first - 4 * 1152);
    for (size_t i = 1; i < got.size(); i++) EXPECT_EQ(got[i], got[i - 1] + 1152) << i;
    for (odj_decode_packet_t *p = l->first_packet; p && p->next; p = p->next) {
        EXPECT_LT(p->start_addr.transport_d, p->next->start_addr.transport_d);
    }
}

TEST_F(DecodeFillTest, SteadyPlayReadsOnWithoutSeeking) {
    open_mp3();
    Deck deck(song->get());
    deck.block(nullptr, false);
    // The decoder stands where the next forward batch starts: no seek, no priming.
    int64_t before = deck.state()->decoder_next_origin;
    EXPECT_GT(before, 0);
    for (int b = 0; b < 50; b++) {
        deck.block(nullptr);
        EXPECT_GE(deck.state()->decoder_next_origin, before);
        before = deck.state()->decoder_next_origin;
    }
}

// A FLAC frame decodes on its own, so a seek into a FLAC song decodes only frames it keeps, and the
// window it fills holds what continuous play holds at the same place.
TEST_F(DecodeFillTest, AFlacSeekDecodesOnlyTheFramesItKeeps) {
    const std::string wav = rooted("/media/internal/music/source.wav", true);
    write_music_wav(wav, 44100 * 4);
    const std::string flac = rooted("/media/internal/music/song.flac");
    ASSERT_TRUE(run_ffmpeg({"-i", wav, "-c:a", "flac", flac}));
    SongFixture flac_song(flac);
    Deck played(flac_song.get());
    played.block(nullptr, false);
    for (int b = 0; b < 195; b++) played.block(nullptr);
    const double cue = played.state()->head.origin_d;
    ASSERT_EQ(cue, 195.0 * kBlock);

    Deck deck(flac_song.get());
    deck.block(nullptr, false);
    deck.node->reset_window(deck.node.get(), cue);
    const int decoded_before = deck.state()->codec_ctx->frame_number;
    deck.block(nullptr, false);
    int kept = 0;
    for (odj_decode_layer_t *l = deck.state()->first_layer; l; l = l->next) {
        for (odj_decode_packet_t *p = l->first_packet; p; p = p->next) kept++;
    }
    EXPECT_GT(kept, 0);
    EXPECT_EQ(deck.state()->codec_ctx->frame_number - decoded_before, kept);
    const size_t floats = size_t(2) * deck.state()->win_sample_count;
    EXPECT_TRUE(std::equal(deck.state()->out_buffer, deck.state()->out_buffer + floats, played.state()->out_buffer));
}

// A song shorter than the window: the first fill reads past the end of the file, and its last
// packet, the read that met the end, is one the later fill tests cannot judge. That report comes
// from the deck's real-time thread: once per layer while the packet stays so, not every block.
TEST_F(DecodeFillTest, AnUnjudgedPacketIsReportedOncePerLayer) {
    const std::string path = rooted("/media/internal/music/short.wav", true);
    write_index_wav(path, 3000);
    SongFixture short_song(path);
    Deck deck(short_song.get());
    auto reports = [](const std::string &printed) {
        std::map<std::string, int> n;
        std::istringstream lines(printed);
        for (std::string line; std::getline(lines, line);) {
            if (line.find("UNDEFINED!!!") != std::string::npos) n[line]++;
        }
        return n;
    };

    testing::internal::CaptureStdout();
    deck.block(nullptr, false);
    for (int b = 1; b < 40; b++) deck.block(nullptr);  // the head ends 17000 past the song's end
    std::map<std::string, int> n = reports(testing::internal::GetCapturedStdout());
    EXPECT_EQ(n["_layer_last_packet_inside_win UNDEFINED!!!"], 1);
    for (const auto &[line, count] : n) EXPECT_EQ(count, 1) << line;

    // A new layer reports afresh; within one layer a packet reported once is reported again only
    // after a fill could judge it.
    deck.node->reset_window(deck.node.get(), 0);
    testing::internal::CaptureStdout();
    deck.block(nullptr, false);
    deck.block(nullptr);
    odj_decode_layer_t *l = deck.state()->first_layer;
    l->seek_and_decode = capture;
    l->fill(l, deck.node.get());
    l->last_packet->has_decode_error = 0;
    l->fill(l, deck.node.get());
    l->last_packet->has_decode_error = 1;
    l->fill(l, deck.node.get());
    l->fill(l, deck.node.get());
    n = reports(testing::internal::GetCapturedStdout());
    EXPECT_EQ(n.size(), 1u);
    EXPECT_EQ(n["_layer_last_packet_lt_layer_end UNDEFINED!!!"], 2);
}

// ---- Renderers ----------------------------------------------------------------------------------

class DecodeRenderTest : public OdjRootTest {
protected:
    odj_pipeline_node_ptr node;
    odj_decode_node_state_t *s = nullptr;
    void SetUp() override {
        OdjRootTest::SetUp();
        node.reset(odj_new_decode_node(nullptr, 8, 8));
        s = odj_decode_node_state(node.get());
    }
    // A layer around the head (play time 0, song position 100) and a packet of `frames` frames
    // at song position `at` whose frame holds `values` per channel in `fmt`.
    odj_decode_packet_t *packet(odj_decode_layer_t *l, AVSampleFormat fmt, int64_t at, const std::vector<double> &left,
                                const std::vector<double> &right) {
        odj_decode_packet_t *p = odj_decode_new_packet_record(node.get());
        AVFrame *f = p->av_frame;
        f->format = fmt;
        f->nb_samples = static_cast<int>(left.size());
        av_channel_layout_default(&f->ch_layout, 2);
        EXPECT_EQ(av_frame_get_buffer(f, 0), 0);
        const bool planar = av_sample_fmt_is_planar(fmt);
        for (size_t i = 0; i < left.size(); i++) {
            for (int c = 0; c < 2; c++) {
                const double v = c == 0 ? left[i] : right[i];
                uint8_t *base = f->extended_data[planar ? c : 0];
                const size_t k = planar ? i : 2 * i + c;
                switch (av_get_packed_sample_fmt(fmt)) {
                case AV_SAMPLE_FMT_S16: reinterpret_cast<int16_t *>(base)[k] = static_cast<int16_t>(v); break;
                case AV_SAMPLE_FMT_S32: reinterpret_cast<int32_t *>(base)[k] = static_cast<int32_t>(v); break;
                case AV_SAMPLE_FMT_FLT: reinterpret_cast<float *>(base)[k] = static_cast<float>(v); break;
                case AV_SAMPLE_FMT_DBL: reinterpret_cast<double *>(base)[k] = v; break;
                default: break;
                }
            }
        }
        p->sample_count = f->nb_samples;
        s->addr_for_origin_i_coord_in_layer(node.get(), l, &p->start_addr, at);
        s->addr_for_origin_i_coord_in_layer(node.get(), l, &p->end_addr, at + p->sample_count);
        return p;
    }
    odj_decode_layer_t *layer_at_head() {
        node->reset_window(node.get(), 100);
        s->song_pcm_duration = 1000;
        odj_decode_layer_t *l = odj_new_decode_continuous_layer(node.get(), &s->head);
        s->append_layer(node.get(), l);
        return l;
    }
};

TEST_F(DecodeRenderTest, EverySampleFormatRenders) {
    struct Case {
        AVSampleFormat fmt;
        void (*render)(odj_decode_packet_t *, odj_decode_layer_t *, odj_pipeline_node_t *);
        double full, half;  // full scale and half scale in the format
    } const cases[] = {
        {AV_SAMPLE_FMT_S16, odj_decode_render_s16, 32767, 16383.5},
        {AV_SAMPLE_FMT_S16P, odj_decode_render_s16p, 32767, 16383.5},
        {AV_SAMPLE_FMT_S32, odj_decode_render_s32, 2147483647.0, 1073741824.0},
        {AV_SAMPLE_FMT_S32P, odj_decode_render_s32p, 2147483647.0, 1073741824.0},
        {AV_SAMPLE_FMT_FLT, odj_decode_render_flt, 1.0, 0.5},
        {AV_SAMPLE_FMT_FLTP, odj_decode_render_fltp, 1.0, 0.5},
        {AV_SAMPLE_FMT_DBL, odj_decode_render_dbl, 1.0, 0.5},
        {AV_SAMPLE_FMT_DBLP, odj_decode_render_dblp, 1.0, 0.5},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(av_get_sample_fmt_name(c.fmt));
        odj_decode_layer_t *l = layer_at_head();
        odj_decode_packet_t *p = packet(l, c.fmt, 100, {c.full, c.half, 0}, {c.half, -c.full, c.full});
        l->append_packet(l, p);
        s->clear_out_buffer(node.get());
        l->accum(l, node.get());  // the null renderer: the packet has none yet
        EXPECT_EQ(s->out_buffer[2 * 8 + 2], 0.0f);
        p->render_to_out_buf = c.render;
        l->accum(l, node.get());
        // Song position 100 is play time 0, buffer index 8 (the head).
        const float *o = s->out_buffer + 2 * 8;
        EXPECT_NEAR(o[0], 1.0f, 1e-4);
        EXPECT_NEAR(o[1], 0.5f, 1e-4);
        EXPECT_NEAR(o[2], 0.5f, 1e-4);
        EXPECT_NEAR(o[3], -1.0f, 1e-4);
        EXPECT_NEAR(o[4], 0.0f, 1e-4);
        EXPECT_NEAR(o[5], 1.0f, 1e-4);
        s->remove_layer(node.get(), l);
    }
}

// Packets long enough for the vector loops that render most of a window, every sample checked:
// the scale of each format, the channels in their places, the clamp of the sum at 3, and a float
// sample that is not a number entering as silence, in the vector part and in the frames after it.
TEST_F(DecodeRenderTest, LongPacketsRenderEverySample) {
    node.reset(odj_new_decode_node(nullptr, 64, 64));
    s = odj_decode_node_state(node.get());
    struct Case {
        AVSampleFormat fmt;
        void (*render)(odj_decode_packet_t *, odj_decode_layer_t *, odj_pipeline_node_t *);
        double scale;  // full scale in the format
    } const cases[] = {
        {AV_SAMPLE_FMT_S16, odj_decode_render_s16, 32767},
        {AV_SAMPLE_FMT_S16P, odj_decode_render_s16p, 32767},
        {AV_SAMPLE_FMT_S32, odj_decode_render_s32, 2147483648.0},
        {AV_SAMPLE_FMT_S32P, odj_decode_render_s32p, 2147483648.0},
        {AV_SAMPLE_FMT_FLT, odj_decode_render_flt, 1.0},
        {AV_SAMPLE_FMT_FLTP, odj_decode_render_fltp, 1.0},
    };
    constexpr int kFrames = 45;  // several runs of eight frames and a few after them
    for (const Case &c : cases) {
        SCOPED_TRACE(av_get_sample_fmt_name(c.fmt));
        const bool is_float = av_get_packed_sample_fmt(c.fmt) == AV_SAMPLE_FMT_FLT;
        std::vector<double> left(kFrames), right(kFrames);
        for (int i = 0; i < kFrames; i++) {
            left[i] = std::round(c.scale * ((i % 9) / 9.0 - 0.4));
            right[i] = std::round(-c.scale * ((i % 7) / 7.0 - 0.3));
        }
        if (is_float) {
            left[3] = std::nan("");
            right[20] = HUGE_VAL;
            left[43] = -HUGE_VAL;
        }
        odj_decode_layer_t *l = layer_at_head();
        // Song position 40 is buffer index 4 (the head, song position 100, is index 64).
        odj_decode_packet_t *p = packet(l, c.fmt, 40, left, right);
        p->render_to_out_buf = c.render;
        l->append_packet(l, p);
        s->clear_out_buffer(node.get());
        // What lies in the window already: sums past 3 either way, and plain ones.
        for (int k = 0; k < 2 * 128; k++) s->out_buffer[k] = k % 3 == 0 ? 2.75f : k % 3 == 1 ? -2.75f : 0.25f;
        std::vector<float> before(s->out_buffer, s->out_buffer + 2 * 128);
        l->accum(l, node.get());
        for (int i = 0; i < kFrames; i++) {
            for (int ch = 0; ch < 2; ch++) {
                const double v = ch == 0 ? left[i] : right[i];
                const float sample = std::isfinite(v) ? static_cast<float>(v / c.scale) : 0.0f;
                const float want = std::clamp(before[2 * (4 + i) + ch] + sample, -3.0f, 3.0f);
                ASSERT_NEAR(s->out_buffer[2 * (4 + i) + ch], want, 1e-6) << "frame " << i << " channel " << ch;
            }
        }
        // Nothing outside the packet's frames changed.
        for (int k = 0; k < 2 * 128; k++) {
            const bool in_packet = k >= 2 * 4 && k < 2 * (4 + kFrames);
            if (!in_packet) {
                ASSERT_EQ(s->out_buffer[k], before[k]) << k;
            }
        }
        s->remove_layer(node.get(), l);
    }
}

// A packet across a layer's edges (fades, a skip's hard cut, ranges between frames, fades that
// cross) renders each frame at the gain the layer gives its play time, no more and no less, in
// every format: the stretches at full level and outside the layer take the plain sum and none.
TEST_F(DecodeRenderTest, APacketAcrossALayersEdgesRendersEachFrameAtItsGain) {
    node.reset(odj_new_decode_node(nullptr, 64, 64));
    s = odj_decode_node_state(node.get());
    struct Edges {
        const char *name;
        double start, start_fade, end, end_fade;
    } const edges[] = {
        {"fades in and out", 60, 10, 120, 10},    {"hard cuts", 70, 0, 110, 0},
        {"fades in to the end", 50, 20, 1000, 0}, {"ranges between frames", 60.5, 7.25, 119.75, 3.5},
        {"nothing sounds", 500, 0, 1000, 0},      {"the fade out before the fade in", 100, 10, 95, 10},
    };
    struct Format {
        AVSampleFormat fmt;
        void (*render)(odj_decode_packet_t *, odj_decode_layer_t *, odj_pipeline_node_t *);
    } const formats[] = {{AV_SAMPLE_FMT_S16, odj_decode_render_s16},
                         {AV_SAMPLE_FMT_S16P, odj_decode_render_s16p},
                         {AV_SAMPLE_FMT_FLT, odj_decode_render_flt},
                         {AV_SAMPLE_FMT_FLTP, odj_decode_render_fltp}};
    constexpr int kFrames = 100;
    for (const Edges &e : edges) {
        for (const Format &f : formats) {
            SCOPED_TRACE(std::string(e.name) + " " + av_get_sample_fmt_name(f.fmt));
            const bool is_float = av_get_packed_sample_fmt(f.fmt) == AV_SAMPLE_FMT_FLT;
            const double scale = is_float ? 1.0 : 32767;
            std::vector<double> left(kFrames), right(kFrames);
            for (int i = 0; i < kFrames; i++) {
                left[i] = std::round(scale * ((i % 9) / 9.0 - 0.4));
                right[i] = std::round(-scale * ((i % 7) / 7.0 - 0.3));
            }
            odj_decode_layer_t *l = layer_at_head();
            odj_decode_layer_set_start_ranges(node.get(), l, e.start, e.start_fade);
            odj_decode_layer_set_end_ranges(node.get(), l, e.end, e.end_fade);
            // Song position 40 is buffer index 4 (the head, song position 100, is index 64).
            odj_decode_packet_t *p = packet(l, f.fmt, 40, left, right);
            p->render_to_out_buf = f.render;
            l->append_packet(l, p);
            s->clear_out_buffer(node.get());
            for (int k = 0; k < 2 * 128; k++) s->out_buffer[k] = k % 3 == 0 ? 2.75f : k % 3 == 1 ? -0.5f : 0.25f;
            std::vector<float> want(s->out_buffer, s->out_buffer + 2 * 128);
            const double t0 = p->start_addr.transport_d;
            for (int i = 0; i < kFrames; i++) {
                const float g = static_cast<float>(p->xfade_coeff_for_transport_d_coord(p, l, t0 + i));
                for (int ch = 0; ch < 2; ch++) {
                    const double v = ch == 0 ? left[i] : right[i];
                    const float sample = is_float ? static_cast<float>(v) : static_cast<int16_t>(v) * (1.0f / 32767.0f);
                    float &o = want[2 * (4 + i) + ch];
                    o = odj_signal_accum_floats(o, sample * g);
                }
            }
            l->accum(l, node.get());
            for (int k = 0; k < 2 * 128; k++) ASSERT_EQ(s->out_buffer[k], want[k]) << "frame " << k / 2 - 4;
            s->remove_layer(node.get(), l);
        }
    }
}

TEST_F(DecodeRenderTest, OverlappingLayersClampAtThree) {
    odj_decode_layer_t *a = layer_at_head();
    odj_decode_layer_t *b = odj_new_decode_continuous_layer(node.get(), &s->head);
    s->append_layer(node.get(), b);
    for (odj_decode_layer_t *l : {a, b}) {
        odj_decode_packet_t *p = packet(l, AV_SAMPLE_FMT_FLT, 101, {2.0, 1.0}, {-2.0, 0.5});
        p->render_to_out_buf = odj_decode_render_flt;
        l->append_packet(l, p);
    }
    node->update_wait(node.get());
    const float *o = s->out_buffer + 2 * 9;
    EXPECT_EQ(o[0], 3.0f);
    EXPECT_EQ(o[1], -3.0f);
    EXPECT_EQ(o[2], 2.0f);
    EXPECT_EQ(o[3], 1.0f);
}

TEST_F(DecodeRenderTest, PacketsOutsideTheWindowAreClipped) {
    odj_decode_layer_t *l = layer_at_head();
    // Starts 2 frames before the window end: only 2 of its 4 frames land.
    odj_decode_packet_t *p = packet(l, AV_SAMPLE_FMT_S16, 100 + 6, {1000, 2000, 3000, 4000}, {0, 0, 0, 0});
    p->render_to_out_buf = odj_decode_render_s16;
    l->append_packet(l, p);
    ASSERT_TRUE(p->intersects_out_buf(p, node.get()));
    node->update_wait(node.get());
    EXPECT_NEAR(s->out_buffer[2 * 14], 1000 / 32767.0, 1e-6);
    EXPECT_NEAR(s->out_buffer[2 * 15], 2000 / 32767.0, 1e-6);
    // One that starts before the window start does not render at all.
    odj_decode_packet_t *q = packet(l, AV_SAMPLE_FMT_S16, 100 - 9, {1, 2, 3, 4}, {1, 2, 3, 4});
    EXPECT_FALSE(q->intersects_out_buf(q, node.get()));
    q->deinit(q);
}

}  // namespace
}  // namespace odj_decode_test

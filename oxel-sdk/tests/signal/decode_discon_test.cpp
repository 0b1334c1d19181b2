// Decode discontinuities: which layer a request cuts, the refresh mode it leaves, and a skip that
// lands in a loop, checked sample by sample on a WAV whose samples count their own index.
#include <gtest/gtest.h>

#include "signal/decode_test_support.h"

namespace odj_decode_test {

namespace {

class DecodeDisconTest : public OdjRootTest {
protected:
    std::unique_ptr<SongFixture> song;
    std::unique_ptr<Deck> deck;

    void SetUp() override {
        OdjRootTest::SetUp();
        const std::string path = rooted("/media/internal/music/index.wav", true);
        write_index_wav(path, 44100 * 8);
        song = std::make_unique<SongFixture>(path);
        deck = std::make_unique<Deck>(song->get());
        deck->block(nullptr, false);
    }
    odj_decode_node_state_t *s() { return deck->state(); }
    void request(odj_decode_discon_request_type_t type, double a = 0, double b = 0, bool loop = false) {
        odj_decode_discon_request_t r{};
        r.type = type;
        r.loop_start_origin_d = r.skip_depart_origin_d = a;
        r.loop_end_origin_d = r.skip_dest_origin_d = b;
        r.enable_loop = loop ? 1 : 0;
        s()->request_discon(deck->node.get(), &r);
    }
};

TEST_F(DecodeDisconTest, SkipFromTheSongStartCutsTheFirstLayer) {
    odj_decode_layer_t *first = s()->first_layer;
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(s()->head.origin_d, 0.0);
    request(ODJ_DECODE_DISCON_REQUEST_SKIP_PLAY_TO_PLAY, 30000, 90000);
    EXPECT_EQ(s()->first_layer, first);
    EXPECT_EQ(first->fwd_discon_type, ODJ_DECODE_LAYER_DISCON_TYPE_SKIP);
    EXPECT_EQ(first->core_end.origin_d, 30000.0);
    EXPECT_EQ(s()->refresh_mode, ODJ_DECODE_REFRESH_DISCON_SKIP);
}

TEST_F(DecodeDisconTest, LoopRequestsSetTheRefreshMode) {
    for (int b = 0; b < 10; b++) deck->block(nullptr);  // head at 5120, inside the loop
    deck->controls.loop_state.start_origin_d = 1000;
    deck->controls.loop_state.end_origin_d = 20000;
    deck->controls.loop_state.pcm_len = 19000;
    request(ODJ_DECODE_DISCON_REQUEST_NEW_LOOP, 1000, 20000);
    EXPECT_EQ(s()->refresh_mode, ODJ_DECODE_REFRESH_DISCON_LOOP);
    request(ODJ_DECODE_DISCON_REQUEST_EDIT_LOOP, 1000, 15000);
    EXPECT_EQ(s()->refresh_mode, ODJ_DECODE_REFRESH_DISCON_LOOP);
    EXPECT_EQ(s()->first_layer->core_end.origin_d, 15000.0);
    odj_decode_discon_remove_loop(deck->node.get());
    EXPECT_EQ(s()->refresh_mode, ODJ_DECODE_REFRESH_CONTIGUOUS);
    EXPECT_EQ(s()->first_layer->back_discon_type, ODJ_DECODE_LAYER_DISCON_TYPE_NONE);

    // A new loop while a skip is in flight takes over.
    request(ODJ_DECODE_DISCON_REQUEST_SKIP_PLAY_TO_PLAY, 30000, 90000);
    EXPECT_EQ(s()->refresh_mode, ODJ_DECODE_REFRESH_DISCON_SKIP);
    request(ODJ_DECODE_DISCON_REQUEST_NEW_LOOP, 1000, 20000);
    EXPECT_EQ(s()->refresh_mode, ODJ_DECODE_REFRESH_DISCON_LOOP);
}

TEST_F(DecodeDisconTest, RequestsWithoutBehaviourChangeNothing) {
    odj_decode_layer_t *first = s()->first_layer;
    const double core_end = first->core_end.origin_d;
    for (auto type : {ODJ_DECODE_DISCON_REQUEST_RESET, ODJ_DECODE_DISCON_REQUEST_SKIP_PLAY_TO_RESET,
                      ODJ_DECODE_DISCON_REQUEST_SKIP_RESET_TO_PLAY}) {
        request(type, 100, 200);
        EXPECT_EQ(s()->refresh_mode, ODJ_DECODE_REFRESH_CONTIGUOUS);
        EXPECT_EQ(s()->first_layer, first);
        EXPECT_EQ(first->core_end.origin_d, core_end);
        EXPECT_EQ(first->fwd_discon_type, ODJ_DECODE_LAYER_DISCON_TYPE_NONE);
    }
}

TEST_F(DecodeDisconTest, RequestsWithoutALayerUnderTheHeadAreIgnored) {
    deck->node->reset_window(deck->node.get(), 1000);  // no layers until the next refresh
    request(ODJ_DECODE_DISCON_REQUEST_NEW_LOOP, 1000, 2000);
    request(ODJ_DECODE_DISCON_REQUEST_EDIT_LOOP, 1000, 2000);
    s()->remove_discon(deck->node.get());
    request(ODJ_DECODE_DISCON_REQUEST_SKIP_PLAY_TO_PLAY, 1000, 2000);
    EXPECT_EQ(s()->refresh_mode, ODJ_DECODE_REFRESH_CONTIGUOUS);
    EXPECT_EQ(s()->first_layer, nullptr);
}

TEST_F(DecodeDisconTest, SkipIntoALoopLandsAndRepeats) {
    // The head lands 80 samples past the departure, inside the span a crossfade would take.
    constexpr int64_t kDepart = 20400, kLoopStart = 200000, kLen = 11025;
    auto &loop = deck->controls.loop_state;
    loop.is_enabled = true;
    loop.start_origin_d = kLoopStart;
    loop.end_origin_d = kLoopStart + kLen;
    loop.pcm_len = kLen;
    deck->controls.skip_state.dest_origin_d = kLoopStart;
    deck->controls.skip_state.locked = true;
    request(ODJ_DECODE_DISCON_REQUEST_SKIP_PLAY_TO_PLAY, kDepart, kLoopStart, true);
    EXPECT_EQ(s()->refresh_mode, ODJ_DECODE_REFRESH_DISCON_LOOP);

    std::vector<float> out;
    for (int b = 1; b < 300; b++) deck->block(&out);
    const int64_t t0 = kBlock;  // play time of out[0]
    const std::vector<int64_t> idx = indexes(out);
    const int64_t fade = loop.fade_len;
    // A skip cuts hard into the loop, landing included; only the joins between passes crossfade.
    for (int64_t t = t0; t < kDepart; t++) ASSERT_EQ(idx[t - t0], t) << t;
    EXPECT_FALSE(deck->controls.skip_state.locked);
    EXPECT_EQ(s()->refresh_mode, ODJ_DECODE_REFRESH_DISCON_LOOP);
    for (int64_t t = kDepart; t - t0 < static_cast<int64_t>(idx.size()); t++) {
        const int64_t into = (t - kDepart) % kLen;
        if (t >= kDepart + kLen - fade && (into < fade || into > kLen - fade)) continue;  // joins
        ASSERT_EQ(idx[t - t0], kLoopStart + into) << t;
    }
    EXPECT_LE(deck->layer_count(), 4);
}

// On a WAV of one level every played frame keeps that level through the joins loops and skips
// make: two layers crossfading at a join have gains that sum to 1, at the first join out of the
// layer the loop was cut from as at every later one, and a skip cuts from one full-level sample
// to the next.
TEST_F(DecodeDisconTest, EveryJoinKeepsTheLevel) {
    constexpr double kLoopStart = 30000, kLen = 11025, kDepart = 40400;
    struct Case {
        const char *name;
        odj_decode_discon_request_type_t type;
        double a, b;  // loop start and end, or skip departure and destination
        bool into_loop;
    } const cases[] = {
        {"loop around the head", ODJ_DECODE_DISCON_REQUEST_NEW_LOOP, kLoopStart, kLoopStart + kLen, false},
        {"skip", ODJ_DECODE_DISCON_REQUEST_SKIP_PLAY_TO_PLAY, kDepart, 90000, false},
        {"skip into a loop", ODJ_DECODE_DISCON_REQUEST_SKIP_PLAY_TO_PLAY, kDepart, kLoopStart, true},
        {"skip into the middle of a loop", ODJ_DECODE_DISCON_REQUEST_SKIP_PLAY_TO_PLAY, kDepart, kLoopStart + 5000,
         true},
    };
    const std::string path = rooted("/media/internal/music/level.wav", true);
    const float level = write_level_wav(path, 44100 * 8);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        song = std::make_unique<SongFixture>(path);
        deck = std::make_unique<Deck>(song->get());
        auto &loop = deck->controls.loop_state;
        loop.is_enabled = c.type == ODJ_DECODE_DISCON_REQUEST_NEW_LOOP || c.into_loop;
        loop.start_origin_d = kLoopStart;
        loop.end_origin_d = kLoopStart + kLen;
        loop.pcm_len = kLen;
        deck->controls.skip_state.dest_origin_d = c.b;
        deck->controls.skip_state.locked = true;

        std::vector<float> out;
        deck->block(&out, false);
        for (int b = 1; b < 70; b++) deck->block(&out);  // head at 35328, inside the loop
        request(c.type, c.a, c.b, c.into_loop);
        for (int b = 0; b < 300; b++) deck->block(&out);
        if (loop.is_enabled) s()->remove_discon(deck->node.get());
        for (int b = 0; b < 60; b++) deck->block(&out);
        for (size_t i = 0; i < out.size(); i++) ASSERT_NEAR(out[i], level, 1e-5) << "t=" << i / 2;
    }
}

}  // namespace
}  // namespace odj_decode_test

// Support of the earlier decode node's tests: the node built while this generation is registered
// (and the registration taken away again after each test), over the SDK's index WAV (each frame
// counts its own index), driven like the earlier deck's pipeline thread in 400-frame cycles.
#pragma once

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "oxeldj/gen2/deck/odj_deck_control_state.h"
#include "oxeldj/gen2/decode/odj_decode_discon.h"
#include "oxeldj/gen2/decode/odj_decode_layer.h"
#include "oxeldj/gen2/decode/odj_decode_node.h"
#include "oxeldj/signal/pipeline/node/audio/decode/odj_decode_node.h"
#include "oxeldj/signal/pipeline/node/audio/decode/odj_decode_node_generation.h"
#include "signal/decode_fixture_files.h"
#include "support/odj_test_root.h"

namespace odj_gen2_decode_test {

using odj_decode_test::index_of;
using odj_decode_test::SongFixture;

inline constexpr int kCycle = 400;  // the earlier deck's cycle
inline constexpr int64_t kSongFrames = 400000;
inline constexpr double kUnit = 88200.0;  // samples per beat-grid unit at 120 BPM

// Each test builds its nodes with this generation registered, and leaves nothing registered.
class Gen2DecodeTest : public OdjRootTest {
protected:
    std::unique_ptr<SongFixture> song;

    void SetUp() override {
        OdjRootTest::SetUp();
        odj_gen2::odj_decode_gen2_register();
        const std::string path = rooted("/media/internal/music/index.wav", true);
        odj_decode_test::write_index_wav(path, kSongFrames);
        song = std::make_unique<SongFixture>(path);
        song->performance.bpm = 120.0f;
        song->performance.has_beat_grid = true;
    }
    void TearDown() override {
        odj_gen2::odj_decode_gen2_unregister();
        OdjRootTest::TearDown();
    }
};

// A node over the song and the deck's control state it is driven with.
struct Gen2Deck {
    odj_pipeline_node_ptr node;
    odj_gen2::odj_deck_control_state_t controls{};

    explicit Gen2Deck(odj_library_song_t *song, uint32_t half = 4000) : node(odj_new_decode_node(song, half, half)) {}

    odj_decode_node_state_t *state() { return odj_decode_node_state(node.get()); }
    odj_gen2::odj_decode_discon_ops_t *ops() { return odj_gen2::odj_decode_discon_ops(node.get()); }
    bool discon_is_active() { return odj_gen2::odj_decode_node_ext(node.get())->discon_is_active; }
    // Restarts the head at song position `origin` and lays the first layer under it.
    void start_at(double origin) {
        ASSERT_EQ(node->reset_window(node.get(), origin), ODJ_ERROR_OKAY);
        ASSERT_EQ(node->move_window(node.get(), 0.0), ODJ_ERROR_OKAY);
    }
    void move(double offset) { ASSERT_EQ(node->move_window(node.get(), offset), ODJ_ERROR_OKAY); }
    // Song index of the frame `k` frames after the head, as rendered.
    int64_t index_after_head(int k) {
        const odj_decode_node_state_t *s = state();
        const size_t frame = s->win_sample_count / 2 + static_cast<size_t>(k);
        return index_of(s->out_buffer[2 * frame], s->out_buffer[2 * frame + 1]);
    }
    // Plays `cycles` cycles from the head as it stands: renders, takes the cycle's frames, moves on.
    std::vector<int64_t> play(int cycles) {
        std::vector<int64_t> out;
        for (int c = 0; c < cycles; c++) {
            node->update_wait(node.get());
            for (int k = 0; k < kCycle; k++) out.push_back(index_after_head(k));
            move(kCycle);
        }
        return out;
    }
    // The same without taking the frames (allocates nothing of its own).
    void run(int cycles) {
        for (int c = 0; c < cycles; c++) {
            node->update_wait(node.get());
            move(kCycle);
        }
    }
    int layer_count() {
        int n = 0;
        for (odj_decode_layer_t *l = state()->first_layer; l; l = l->next) n++;
        return n;
    }
};

}  // namespace odj_gen2_decode_test

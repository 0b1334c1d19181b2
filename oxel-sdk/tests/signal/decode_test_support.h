// Support of the decode node tests: the fixture files (with the plain FFmpeg reference decode)
// and a deck-like block driver.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include "oxeldj/signal/deck/odj_deck_control_state.h"
#include "oxeldj/signal/pipeline/node/audio/decode/odj_decode_fill.h"
#include "oxeldj/signal/pipeline/node/audio/decode/odj_decode_node.h"
#include "oxeldj/signal/pipeline/node/audio/decode/odj_decode_packet.h"
#include "signal/decode_fixture_files.h"
#include "support/odj_test_root.h"

namespace odj_decode_test {

inline constexpr uint32_t kHalfWindow = 5120;  // a playing deck's back and forward counts
inline constexpr int kBlock = 512;

// Drives a node like a deck's pipeline thread and collects what lies at the head.
struct Deck {
    odj_pipeline_node_ptr node;
    odj_deck_control_state_t controls{};

    explicit Deck(odj_library_song_t *song, uint32_t half = kHalfWindow) : node(odj_new_decode_node(song, half, half)) {
        state()->loop_state = &controls.loop_state;
        state()->skip_state = &controls.skip_state;
        controls.loop_state.fade_len = 300;
    }
    odj_decode_node_state_t *state() { return odj_decode_node_state(node.get()); }
    int channels() { return state()->channel_count; }
    // Frame k of the window (channel c).
    float at(uint32_t k, int c) { return state()->out_buffer[size_t(k) * channels() + c]; }
    uint32_t head_index() { return state()->win_sample_count / 2; }

    void refresh_and_update() {
        state()->refresh_layers(node.get());
        node->update_wait(node.get());
    }
    // One block: move (unless first), refresh, update; appends the block at the head.
    void block(std::vector<float> *out, bool move = true) {
        if (move) node->move_window(node.get(), kBlock);
        refresh_and_update();
        if (!out) return;
        for (int i = 0; i < kBlock; i++) {
            out->push_back(at(head_index() + i, 0));
            out->push_back(at(head_index() + i, channels() > 1 ? 1 : 0));
        }
    }
    int layer_count() {
        int n = 0;
        for (odj_decode_layer_t *l = state()->first_layer; l; l = l->next) n++;
        return n;
    }
};

// A stereo WAV whose every sample has one level, in 16-bit or float samples; returns the level
// the decoder renders (the same value either way), so a sum of gains other than 1 shows exactly.
inline float write_level_wav(const std::string &path, int64_t frames, bool as_float = false) {
    constexpr int16_t kLevel = 16384;
    const float level = kLevel / 32767.0f;
    if (as_float) {
        write_wav(path, std::vector<float>(static_cast<size_t>(frames) * 2, level), 2);
    } else {
        write_wav(path, std::vector<int16_t>(static_cast<size_t>(frames) * 2, kLevel), 2);
    }
    return level;
}

inline std::vector<int64_t> indexes(const std::vector<float> &stereo) {
    std::vector<int64_t> out(stereo.size() / 2);
    for (size_t i = 0; i < out.size(); i++) out[i] = index_of(stereo[2 * i], stereo[2 * i + 1]);
    return out;
}

}  // namespace odj_decode_test

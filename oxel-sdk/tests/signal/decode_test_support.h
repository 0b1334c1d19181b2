// Support of the decode node tests: the fixture files, a deck-like block driver and a plain
// FFmpeg reference decode.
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

    explicit Deck(odj_library_song_t *song, uint32_t half = kHalfWindow)
        : node(odj_new_decode_node(song, half, half)) {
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

// One sample of a decoded frame as a float, whatever the frame's format.
inline float frame_sample(const AVFrame *f, int ch, int i) {
    const auto fmt = static_cast<AVSampleFormat>(f->format);
    const int chans = f->ch_layout.nb_channels;
    ch = std::min(ch, chans - 1);
    const bool planar = av_sample_fmt_is_planar(fmt);
    const uint8_t *base = f->extended_data[planar ? ch : 0];
    const int k = planar ? i : i * chans + ch;
    switch (av_get_packed_sample_fmt(fmt)) {
    case AV_SAMPLE_FMT_S16: return reinterpret_cast<const int16_t *>(base)[k] / 32767.0f;
    case AV_SAMPLE_FMT_S32: return reinterpret_cast<const int32_t *>(base)[k] / 2147483648.0f;
    case AV_SAMPLE_FMT_FLT: return reinterpret_cast<const float *>(base)[k];
    case AV_SAMPLE_FMT_DBL: return static_cast<float>(reinterpret_cast<const double *>(base)[k]);
    default: return 0.0f;
    }
}

inline void append_stereo(const AVFrame *f, std::vector<float> *out) {
    for (int i = 0; i < f->nb_samples; i++) {
        out->push_back(frame_sample(f, 0, i));
        out->push_back(frame_sample(f, 1, i));
    }
}

// The whole file decoded by plain FFmpeg in order, as interleaved stereo floats.
inline std::vector<float> ffmpeg_decode_all(const std::string &path) {
    std::vector<float> out;
    AVFormatContext *fmt = nullptr;
    if (avformat_open_input(&fmt, path.c_str(), nullptr, nullptr) < 0) return out;
    avformat_find_stream_info(fmt, nullptr);
    const int idx = av_find_best_stream(fmt, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    const AVCodec *codec = avcodec_find_decoder(fmt->streams[idx]->codecpar->codec_id);
    AVCodecContext *cc = avcodec_alloc_context3(codec);
    avcodec_parameters_to_context(cc, fmt->streams[idx]->codecpar);
    avcodec_open2(cc, codec, nullptr);
    AVPacket *pkt = av_packet_alloc();
    AVFrame *frame = av_frame_alloc();
    auto drain = [&] {
        while (avcodec_receive_frame(cc, frame) == 0) append_stereo(frame, &out);
    };
    while (av_read_frame(fmt, pkt) >= 0) {
        if (pkt->stream_index == idx && avcodec_send_packet(cc, pkt) >= 0) drain();
        av_packet_unref(pkt);
    }
    avcodec_send_packet(cc, nullptr);
    drain();
    av_frame_free(&frame);
    av_packet_free(&pkt);
    avcodec_free_context(&cc);
    avformat_close_input(&fmt);
    return out;
}

}  // namespace odj_decode_test

// Takes the record tests write and read back: 16-bit stereo WAV files whose samples count their
// own index, and what FFmpeg finds in a finished file.
#pragma once

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
}

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "oxeldj/platform/odj_platform.h"
#include "oxeldj/signal/deck/odj_deck_test_hooks.h"
#include "oxeldj/signal/pipeline/node/audio/odj_audio_record_node.h"
#include "oxeldj/signal/pipeline/node/audio/odj_audio_record_post_proc.h"
#include "oxeldj/signal/pipeline/odj_pipeline_test_hooks.h"
#include "oxeldj/signal/soundcard/odj_soundcard.h"
#include "oxeldj/signal/soundcard/odj_soundcard_lifecycle.h"
#include "oxeldj/signal/soundcard/odj_soundcard_test_hooks.h"

namespace take_fixture {

// The record cache as a take cut short leaves it (the program killed, the power cut while it
// ran): its header as the take began it (stereo floats, no length given), the take's interleaved
// samples, then `extra` bytes of a frame the cut left part-written.
inline std::string cut_cache(const std::vector<float> &samples, int extra) {
    const record_wav_header_t h = odj_audio_record_cache_header(2);
    std::string cache(reinterpret_cast<const char *>(&h), sizeof h);
    cache.append(reinterpret_cast<const char *>(samples.data()), samples.size() * sizeof(float));
    return cache + std::string(size_t(extra), '\x7f');
}

// A 16-bit stereo 44.1 kHz WAV of `frames` frames; sample i (interleaved) is i modulo 32768.
inline std::string counting_wav(uint32_t frames) {
    auto u32 = [](std::string &s, uint32_t v) { s.append(reinterpret_cast<const char *>(&v), 4); };
    auto u16 = [](std::string &s, uint16_t v) { s.append(reinterpret_cast<const char *>(&v), 2); };
    const uint32_t data = frames * 4;
    std::string w = "RIFF";
    u32(w, 36 + data);
    w += "WAVEfmt ";
    u32(w, 16);
    u16(w, 1);
    u16(w, 2);
    u32(w, 44100);
    u32(w, 44100 * 4);
    u16(w, 4);
    u16(w, 16);
    w += "data";
    u32(w, data);
    for (uint32_t i = 0; i < frames * 2; ++i) u16(w, uint16_t(i % 32768));
    return w;
}

// What FFmpeg reads from a finished take.
struct read_back_t {
    bool opened = false;
    std::string artist;
    std::string title;
    int channels = 0;
    std::string data;  // the audio stream's packets, as bytes
    // Frames of float samples.
    size_t float_frames() const { return channels > 0 ? data.size() / sizeof(float) / size_t(channels) : 0; }
};

inline read_back_t read_back(const std::string &path) {
    read_back_t r;
    AVFormatContext *ctx = nullptr;
    if (avformat_open_input(&ctx, path.c_str(), nullptr, nullptr) < 0) return r;
    if (avformat_find_stream_info(ctx, nullptr) >= 0) {
        r.opened = true;
        if (ctx->nb_streams > 0) r.channels = ctx->streams[0]->codecpar->ch_layout.nb_channels;
        if (const AVDictionaryEntry *e = av_dict_get(ctx->metadata, "artist", nullptr, 0)) r.artist = e->value;
        if (const AVDictionaryEntry *e = av_dict_get(ctx->metadata, "title", nullptr, 0)) r.title = e->value;
        AVPacket *p = av_packet_alloc();
        while (av_read_frame(ctx, p) >= 0) {
            r.data.append(reinterpret_cast<const char *>(p->data), size_t(p->size));
            av_packet_unref(p);
        }
        av_packet_free(&p);
    }
    avformat_close_input(&ctx);
    return r;
}

// The audio bytes of counting_wav(frames).
inline std::string counting_pcm(uint32_t frames) { return counting_wav(frames).substr(44); }

// A take on the running mixer's record node, begun with the record toggle as a program begins one,
// `blocks` blocks long and left running. The test plays the audio thread and the node's processing
// thread: their launchers were set to null before the mixer started. False without a mixer or when
// the take does not run.
inline bool take_running_on_the_mixer(int blocks) {
    odj_soundcard_t *soundcard = odj_soundcard().load();
    odj_pipeline_node_t *node = soundcard ? soundcard->recording_node : nullptr;
    if (!node) return false;
    odj_soundcard_toggle_record(soundcard);
    const auto running = [&] { return odj_audio_record_node_state(node)->status.load() == ODJ_AUDIO_RECORD_ACTIVE; };
    for (int i = 0; i < 4 && !running(); ++i) (void)odj_audio_record_thread_step(node);
    for (int b = 0; b < blocks; ++b) {
        node->update_wait(node);
        (void)odj_audio_record_thread_step(node);
    }
    return running();
}

// The mixer started as a program starts it, but without its own threads: the test plays the audio
// cycle and the record node's processing thread. False when it does not start.
inline bool start_mixer_without_threads() {
    odj_deck_test_hooks().manager_launcher = nullptr;
    odj_pipeline_test_hooks().analog_thread_launcher = nullptr;
    odj_pipeline_test_hooks().record_thread_launcher = nullptr;
    odj_soundcard_test_hooks().admin_launcher = nullptr;
    return odj_soundcard_init(nullptr) == ODJ_ERROR_OKAY;
}

// An earlier generation's take 1, finished: it waits whole in the tmp folder, and its tagged copy
// of `frames` frames is in the recordings folder.
inline void expect_first_take_copied(size_t frames) {
    const read_back_t copy = read_back(odj_path(std::string(ODJ_AUDIO_RECORD_FOLDER) + "/recording_001.wav"));
    EXPECT_EQ(copy.title, "Oxel Recording");
    EXPECT_EQ(copy.float_frames(), frames);
    EXPECT_TRUE(read_back(odj_path(std::string(ODJ_RECORD_POST_PROC_TMP_FOLDER) + "/recording_001.wav")).data ==
                copy.data);
}

}  // namespace take_fixture

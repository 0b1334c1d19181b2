// Fixture files of the decode tests and the benchmarks (no test framework here): a 16-bit WAV
// whose samples count their own frame index, a tone sweep, encodings made with the ffmpeg tool (an
// argument list, no shell), song records describing a file the way the importer's probe does, and
// the plain FFmpeg decode of a whole file as the reference.
#pragma once

#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <type_traits>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include "oxeldj/library/odj_library_song.h"

extern char **environ;

namespace odj_decode_test {

// Frame i of the index WAV: left = low 15 bits of i, right = the next 15 bits.
inline int16_t index_left(int64_t i) { return static_cast<int16_t>(i & 0x7fff); }
inline int16_t index_right(int64_t i) { return static_cast<int16_t>((i >> 15) & 0x7fff); }
inline int64_t index_of(float l, float r) { return std::lround(l * 32767.0) + (std::lround(r * 32767.0) << 15); }

// A 44100 Hz WAV of 16-bit integer or 32-bit float samples; false when it could not be written.
template <class Sample>
inline bool write_wav(const std::string &path, const std::vector<Sample> &interleaved, int channels) {
    constexpr uint16_t kFormat = std::is_floating_point_v<Sample> ? 3 : 1;
    constexpr uint16_t kBytes = sizeof(Sample);
    std::ofstream out(path, std::ios::binary);
    auto u32 = [&](uint32_t v) { out.write(reinterpret_cast<const char *>(&v), 4); };
    auto u16 = [&](uint16_t v) { out.write(reinterpret_cast<const char *>(&v), 2); };
    const uint32_t bytes = static_cast<uint32_t>(interleaved.size() * kBytes);
    out.write("RIFF", 4);
    u32(36 + bytes);
    out.write("WAVEfmt ", 8);
    u32(16);
    u16(kFormat);
    u16(static_cast<uint16_t>(channels));
    u32(44100);
    u32(44100u * kBytes * channels);
    u16(static_cast<uint16_t>(kBytes * channels));
    u16(8 * kBytes);
    out.write("data", 4);
    u32(bytes);
    out.write(reinterpret_cast<const char *>(interleaved.data()), bytes);
    return bool(out);
}

// One sample of a damaged float file: its place in the interleaved data and what it holds there.
struct DamagedSample {
    int64_t at;
    float value;
};

// The index WAV in 16-bit samples, or in float samples holding the same values (sample / 32767),
// which the decoder hands over as float frames; a float file may carry `damage`.
inline void write_index_wav(const std::string &path, int64_t frames, bool as_float = false,
                            const std::vector<DamagedSample> &damage = {}) {
    std::vector<int16_t> s(static_cast<size_t>(frames) * 2);
    for (int64_t i = 0; i < frames; i++) {
        s[2 * i] = index_left(i);
        s[2 * i + 1] = index_right(i);
    }
    if (!as_float) {
        write_wav(path, s, 2);
        return;
    }
    std::vector<float> f(s.size());
    for (size_t i = 0; i < s.size(); i++) f[i] = s[i] / 32767.0f;
    for (const DamagedSample &d : damage) f[static_cast<size_t>(d.at)] = d.value;
    write_wav(path, f, 2);
}

// A stereo tone sweep that lossy codecs keep recognisable sample by sample.
inline void write_music_wav(const std::string &path, int64_t frames) {
    std::vector<int16_t> s(static_cast<size_t>(frames) * 2);
    for (int64_t i = 0; i < frames; i++) {
        const double t = i / 44100.0;
        s[2 * i] = static_cast<int16_t>(9000 * std::sin(2 * M_PI * 220 * t) +
                                        4000 * std::sin(2 * M_PI * 660 * t * (1 + t / 8)));
        s[2 * i + 1] = static_cast<int16_t>(9000 * std::sin(2 * M_PI * 330 * t) + 3000 * std::sin(2 * M_PI * 1100 * t));
    }
    write_wav(path, s, 2);
}

// Runs the ffmpeg tool with an argument list (no shell); true when it succeeded.
inline bool run_ffmpeg(const std::vector<std::string> &args) {
    std::vector<std::string> all = {"ffmpeg", "-nostdin", "-loglevel", "error", "-y"};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char *> argv;
    for (std::string &a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid;
    if (posix_spawnp(&pid, "ffmpeg", nullptr, nullptr, argv.data(), environ) != 0) return false;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A song graph whose audio record describes `path` the way the importer's probe does.
struct SongFixture {
    odj_library_song_t song{};
    odj_library_audio_t audio{};
    odj_library_performance_t performance{};

    explicit SongFixture(const std::string &path, bool probe = true) {
        song.audio = &audio;
        song.performance = &performance;
        std::snprintf(audio.filepath, sizeof audio.filepath, "%s", path.c_str());
        audio.av_sample_rate = 44100;
        audio.av_channel_count = 2;
        if (probe) this->probe();
    }
    void probe() {
        AVFormatContext *fmt = nullptr;
        if (avformat_open_input(&fmt, audio.filepath, nullptr, nullptr) < 0) return;
        avformat_find_stream_info(fmt, nullptr);
        const int idx = av_find_best_stream(fmt, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
        if (idx >= 0) {
            AVStream *st = fmt->streams[idx];
            audio.av_codec_id = st->codecpar->codec_id;
            audio.av_stream_index = idx;
            audio.av_channel_count = st->codecpar->ch_layout.nb_channels;
            audio.av_sample_rate = st->codecpar->sample_rate;
            audio.av_sample_format = st->codecpar->format;
            if (st->duration > 0) {
                audio.duration_pcm = av_rescale_q(st->duration, st->time_base, AVRational{1, 44100});
            } else if (fmt->duration > 0) {
                audio.duration_pcm = av_rescale(fmt->duration, 44100, AV_TIME_BASE);
            }
        }
        avformat_close_input(&fmt);
    }
    odj_library_song_t *get() { return &song; }
};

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

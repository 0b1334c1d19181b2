// Shared fixtures of the audio node tests: a stand-in decode window that follows a long source
// signal, tone generation, WAV writing and frequency measurement.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <numbers>
#include <string>
#include <vector>

#include "decode_fixture_files.h"  // the WAV writer and the ffmpeg runner
#include "oxeldj/signal/pipeline/node/audio/decode/odj_decode_node.h"
#include "oxeldj/signal/pipeline/odj_pipeline_node.h"

namespace odj_test {

inline void release_window(odj_decode_node_state_t *s) { delete[] s->out_buffer; }

// The block a time-scale node is pulled in, and the half window of its decode node.
inline constexpr int kTsmBlock = 512;
inline constexpr uint32_t kTsmHalfWindow = 5120;

// A decode node stand-in: the window holds `channels` x W floats of `source` around a head whose
// play time equals its song position (no loops, no skips), like a deck playing straight through.
class FakeDecodeWindow {
public:
    FakeDecodeWindow(int channels, uint32_t half_window, std::vector<float> source)
        : source_(std::move(source)), channels_(channels) {
        node_.reset(odj_new_pipeline_node_with_state<odj_decode_node_state_t, release_window>());
        auto *s = state();
        s->channel_count = channels;
        s->win_back_sample_count = half_window;
        s->win_fwd_sample_count = half_window;
        s->win_sample_count = 2 * half_window;
        s->out_buffer = new float[4 * size_t(s->win_sample_count)]();
        s->get_win_start_addr = [](odj_pipeline_node_t *n, odj_decode_addr_t *a) {
            auto *st = odj_decode_node_state(n);
            *a = st->head;
            a->transport_i = st->head.transport_i - int64_t(st->win_back_sample_count);
            a->transport_d = double(a->transport_i);
        };
        s->get_win_end_addr = [](odj_pipeline_node_t *n, odj_decode_addr_t *a) {
            auto *st = odj_decode_node_state(n);
            *a = st->head;
            a->transport_i = st->head.transport_i + int64_t(st->win_fwd_sample_count);
            a->transport_d = double(a->transport_i);
        };
        set_head(0.0);
    }

    odj_pipeline_node_t *node() { return node_.get(); }
    odj_decode_node_state_t *state() { return odj_decode_node_state(node_.get()); }
    // Play time of window frame 0.
    int64_t start() { return state()->head.transport_i - int64_t(state()->win_back_sample_count); }

    // Moves the head and re-renders the window from the source (silence outside it).
    void set_head(double t) {
        auto *s = state();
        s->head.transport_d = t;
        s->head.transport_i = int64_t(std::llround(t));
        s->head.origin_d = t;
        s->head.origin_i = s->head.transport_i;
        const int64_t first = start();
        const int64_t frames = int64_t(source_.size()) / channels_;
        for (uint32_t k = 0; k < s->win_sample_count; ++k) {
            const int64_t f = first + k;
            for (int c = 0; c < channels_; ++c)
                s->out_buffer[size_t(k) * channels_ + c] =
                    (f >= 0 && f < frames) ? source_[size_t(f) * channels_ + c] : 0.0f;
        }
    }

private:
    odj_pipeline_node_ptr node_;
    std::vector<float> source_;
    int channels_;
};

// `frames` frames of a sine of `hz` at 44100 Hz, the same on every channel.
inline std::vector<float> sine(int frames, int channels, double hz, float amp = 0.5f) {
    std::vector<float> v(size_t(frames) * channels);
    for (int i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
            v[size_t(i) * channels + c] = amp * float(std::sin(2.0 * std::numbers::pi * hz * i / 44100.0));
    return v;
}

// Frequency of channel `ch` from its upward zero crossings (linearly interpolated).
inline double measured_hz(const std::vector<float> &v, int channels, int ch = 0) {
    double first = -1.0, last = -1.0;
    int crossings = 0;
    const size_t frames = v.size() / channels;
    for (size_t i = 1; i < frames; ++i) {
        const float a = v[(i - 1) * channels + ch], b = v[i * channels + ch];
        if (a < 0.0f && b >= 0.0f) {
            const double t = double(i - 1) + double(a / (a - b));
            if (first < 0)
                first = t;
            else
                ++crossings;
            last = t;
        }
    }
    return crossings > 0 ? crossings * 44100.0 / (last - first) : 0.0;
}

// A 16-bit PCM WAV file of interleaved samples in -1 .. +1 (clamped, rounded to nearest).
inline bool write_wav16(const std::string &path, const std::vector<float> &samples, int channels) {
    std::vector<int16_t> pcm(samples.size());
    for (size_t i = 0; i < samples.size(); ++i) {
        const double c = std::fmax(-1.0, std::fmin(1.0, double(samples[i])));
        pcm[i] = int16_t(std::lrint(c * 32767.0));
    }
    return odj_decode_test::write_wav(path, pcm, channels);
}

}  // namespace odj_test

namespace odj_test {
// Frequency of the strongest DFT bin of channel `ch` between lo and hi Hz (0.1 Hz steps).
inline double peak_hz(const std::vector<float> &v, int channels, double lo, double hi, int ch = 0) {
    const size_t frames = v.size() / channels;
    double best = 0.0, best_hz = 0.0;
    for (double hz = lo; hz <= hi; hz += 0.1) {
        // Goertzel recurrence: one multiply-add per sample instead of a sine and a cosine.
        const double coeff = 2.0 * std::cos(2.0 * std::numbers::pi * hz / 44100.0);
        double s1 = 0.0, s2 = 0.0;
        for (size_t i = 0; i < frames; ++i) {
            const double s0 = v[i * channels + ch] + coeff * s1 - s2;
            s2 = s1;
            s1 = s0;
        }
        const double power = s1 * s1 + s2 * s2 - coeff * s1 * s2;
        if (power > best) best = power, best_hz = hz;
    }
    return best_hz;
}
}  // namespace odj_test

#include "oxeldj/library/odj_library_song.h"

namespace odj_test {

using odj_decode_test::run_ffmpeg;

// A song record with an audio record, as the importer builds it for a file.
struct TestSong {
    TestSong(const std::string &path, int codec_id, int channels, double duration_sec) {
        song.audio = &audio;
        std::snprintf(song.entity_id, sizeof song.entity_id, "%s", "0123456789abcdef0123456789abcdef");
        std::snprintf(audio.filepath, sizeof audio.filepath, "%s", path.c_str());
        audio.av_codec_id = codec_id;
        audio.av_channel_count = channels;
        audio.av_sample_rate = 44100;
        audio.duration_sec = duration_sec;
        song.analysis_state = ODJ_LIBRARY_ANALYSIS_STATE_RUNNING;
    }
    odj_library_song_t song{};
    odj_library_audio_t audio{};
};

}  // namespace odj_test

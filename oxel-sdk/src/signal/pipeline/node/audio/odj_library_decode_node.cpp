#include "oxeldj/signal/pipeline/node/audio/odj_library_decode_node.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "oxeldj/signal/math/odj_signal_math.h"
#include "oxeldj/system/odj_log.h"
#include "signal/pipeline/node/audio/decode/odj_decode_input.h"

namespace {

// At most this many sends of consecutive packets before the song counts as undecodable.
constexpr int kMaxSends = 4;

const char *base_name(const char *path) {
    const char *slash = std::strrchr(path, '/');
    return slash ? slash + 1 : path;
}

// A failed decode (`code` is FFmpeg's, or 0 when there is none) marks the song and is logged.
void mark_decode_failed(odj_library_song_t *song, int code) {
    odj_decode_mark_song(song, ODJ_LIBRARY_SONG_ERROR_FLAG_DECODE_FAILED, code);
    if (song->audio) song->audio->has_libav_error = true;
    odj_log(ODJ_LOG_LIBRARY, ODJ_LOG_ERROR, "Decode Fail: %s", song->audio ? base_name(song->audio->filepath) : "");
}

// A file that does not open, or holds no audio, is marked as the deck's decode node marks it; its
// first step then fails.
void open_song(odj_library_decode_node_state_t *s) {
    odj_library_audio_t *audio = s->song ? s->song->audio : nullptr;
    if (!audio) return;
    s->audio_stream_index = odj_decode_open_audio_stream(s->song, &s->fmt_ctx);
    if (s->audio_stream_index < 0) return;
    const AVStream *st = s->fmt_ctx->streams[s->audio_stream_index];
    const AVCodec *decoder = avcodec_find_decoder(AVCodecID(audio->av_codec_id));
    if (!decoder) decoder = avcodec_find_decoder(st->codecpar->codec_id);
    if (!decoder) return;
    s->codec_ctx = avcodec_alloc_context3(decoder);
    if (!s->codec_ctx) return;
    // The stream's parameters carry what a decoder needs beyond its id (AAC and FLAC set-up).
    avcodec_parameters_to_context(s->codec_ctx, st->codecpar);
    s->codec_ctx->time_base = AVRational{1, 44100};
    s->codec_ctx->request_sample_fmt = AV_SAMPLE_FMT_FLT;
    if (s->codec_ctx->ch_layout.nb_channels <= 0 && audio->av_channel_count > 0)
        av_channel_layout_default(&s->codec_ctx->ch_layout, odj_decode_buffer_channels(audio->av_channel_count));
    if (avcodec_open2(s->codec_ctx, decoder, nullptr) < 0) {
        avcodec_free_context(&s->codec_ctx);
        return;
    }
    s->pcm_packet_format = odj_decode_pcm_packet_format(s->codec_ctx);
}

// Reads the next packet of the audio stream. 0, or the frame count the step ends with: 0 at the
// end of the file, -1 when the read failed otherwise.
int read_packet(odj_library_decode_node_state_t *s, int *end) {
    if (!s->fmt_ctx || s->audio_stream_index < 0) {
        *end = -1;
        return -1;
    }
    for (;;) {
        const int r = av_read_frame(s->fmt_ctx, s->packet);
        if (r < 0) {
            const bool eof = r == AVERROR_EOF || (s->fmt_ctx->pb && avio_feof(s->fmt_ctx->pb));
            *end = eof ? 0 : -1;
            return -1;
        }
        if (s->packet->stream_index == s->audio_stream_index) return 0;
        av_packet_unref(s->packet);
    }
}

// Makes room for `floats` floats (and the peaks of that many stereo samples); the node runs on an
// analysis worker, so growing is fine.
bool reserve(odj_library_decode_node_state_t *s, size_t floats) {
    if (floats <= s->out_buffer_len) return true;
    auto *grown = static_cast<float *>(std::realloc(s->out_buffer, floats * sizeof(float)));
    if (!grown) return false;
    s->out_buffer = grown;
    auto *peaks = static_cast<float *>(std::realloc(s->frame_peaks, (floats / 2) * sizeof(float)));
    if (!peaks) return false;
    s->frame_peaks = peaks;
    s->out_buffer_len = floats;
    return true;
}

// Four floats in one vector register (SSE on a PC, NEON on the console): a decoded packet is
// converted four samples at a time.
typedef float v4f __attribute__((vector_size(16)));
typedef int32_t v4i __attribute__((vector_size(16)));
typedef int16_t v4s __attribute__((vector_size(8)));

// The sign bits cleared (a vector cast keeps the bits).
inline v4f magnitude(v4f v) { return (v4f)((v4i)v & 0x7FFFFFFF); }

// Four consecutive samples as floats (integers without scaling). A float file's NaN and infinite
// samples read as silence, as odj_signal_finite_or_zero makes them for playback.
inline v4f load4(const float *p) {
    v4f v;
    std::memcpy(&v, p, sizeof v);
    return (v4f)((v4i)v & (magnitude(v) <= 3.40282347e+38f));
}
inline v4f load4(const int32_t *p) {
    v4i v;
    std::memcpy(&v, p, sizeof v);
    return __builtin_convertvector(v, v4f);
}
inline v4f load4(const int16_t *p) {
    v4s v;
    std::memcpy(&v, p, sizeof v);
    return __builtin_convertvector(v, v4f);
}

// Four stereo frames given as their left and right channels: interleaved into out, their peaks
// (scaled) into peaks.
inline void put_stereo4(float *out, float *peaks, v4f l, v4f r, v4f scale) {
    const v4f lo = __builtin_shuffle(l, r, v4i{0, 4, 1, 5});
    const v4f hi = __builtin_shuffle(l, r, v4i{2, 6, 3, 7});
    std::memcpy(out, &lo, sizeof lo);
    std::memcpy(out + 4, &hi, sizeof hi);
    const v4f al = magnitude(l), ar = magnitude(r);
    const v4f p = (al > ar ? al : ar) * scale;
    std::memcpy(peaks, &p, sizeof p);
}

inline void put_stereo1(float *out, float *peak, float l, float r, float scale) {
    l = odj_signal_finite_or_zero(l);
    r = odj_signal_finite_or_zero(r);
    out[0] = l;
    out[1] = r;
    const float al = std::fabs(l), ar = std::fabs(r);
    *peak = (al > ar ? al : ar) * scale;
}

// Stereo in two planes.
template <typename T>
void stereo_planar(float *out, float *peaks, const T *l, const T *r, int64_t frames, float scale) {
    const v4f scale4 = {scale, scale, scale, scale};
    int64_t i = 0;
    for (; i + 4 <= frames; i += 4) put_stereo4(out + 2 * i, peaks + i, load4(l + i), load4(r + i), scale4);
    for (; i < frames; ++i) put_stereo1(out + 2 * i, peaks + i, float(l[i]), float(r[i]), scale);
}

// Stereo interleaved as the buffer is.
template <typename T>
void stereo_packed(float *out, float *peaks, const T *in, int64_t frames, float scale) {
    const v4f scale4 = {scale, scale, scale, scale};
    int64_t i = 0;
    for (; i + 4 <= frames; i += 4) {
        const v4f a = load4(in + 2 * i), b = load4(in + 2 * i + 4);
        put_stereo4(out + 2 * i, peaks + i, __builtin_shuffle(a, b, v4i{0, 2, 4, 6}),
                    __builtin_shuffle(a, b, v4i{1, 3, 5, 7}), scale4);
    }
    for (; i < frames; ++i) put_stereo1(out + 2 * i, peaks + i, float(in[2 * i]), float(in[2 * i + 1]), scale);
}

#if defined(__x86_64__)
// The 16-bit stereo conversion with 8-float registers where the PC has them: a packet's
// conversion is bound by its shuffles and stores, and this way needs fewer of both.
__attribute__((target("avx2"))) int64_t stereo_s16_avx2(float *out, float *peaks, const int16_t *in, int64_t frames,
                                                        float scale) {
    const __m256 scale8 = _mm256_set1_ps(scale);
    const __m256 magnitude = _mm256_castsi256_ps(_mm256_set1_epi32(0x7FFFFFFF));
    int64_t i = 0;
    for (; i + 8 <= frames; i += 8) {
        // Frames 0-3 and 4-7, widened in place: already interleaved as the buffer is.
        const auto *pair = reinterpret_cast<const __m128i *>(in + 2 * i);
        const __m256 a = _mm256_cvtepi32_ps(_mm256_cvtepi16_epi32(_mm_loadu_si128(pair)));
        const __m256 b = _mm256_cvtepi32_ps(_mm256_cvtepi16_epi32(_mm_loadu_si128(pair + 1)));
        _mm256_storeu_ps(out + 2 * i, a);
        _mm256_storeu_ps(out + 2 * i + 8, b);
        // Left and right magnitudes of frames 0 1 4 5 | 2 3 6 7; the peak as put_stereo4 takes it
        // (the left where it is the larger, else the right), then back in frame order.
        const __m256 ma = _mm256_and_ps(a, magnitude), mb = _mm256_and_ps(b, magnitude);
        const __m256 peak = _mm256_max_ps(_mm256_shuffle_ps(ma, mb, 0x88), _mm256_shuffle_ps(ma, mb, 0xDD));
        const __m256 ordered = _mm256_castpd_ps(_mm256_permute4x64_pd(_mm256_castps_pd(peak), 0xD8));
        _mm256_storeu_ps(peaks + i, _mm256_mul_ps(ordered, scale8));
    }
    return i;
}

// The same with 16-float registers where the PC has them, sixteen frames at a time. The peak is
// taken from the integers (one 32-bit lane holds a frame: shifts take its channels apart) and
// converted once: a 16-bit value converts exactly, so it is the peak the floats give. Written with
// vectors of the compiler's own, which it lays out in those registers.
typedef int16_t v16s __attribute__((vector_size(32)));
typedef int32_t v16i __attribute__((vector_size(64)));
typedef float v16f __attribute__((vector_size(64)));

__attribute__((target("avx512f,avx512bw"))) int64_t stereo_s16_avx512(float *out, float *peaks, const int16_t *in,
                                                                      int64_t frames, float scale) {
    int64_t i = 0;
    for (; i + 16 <= frames; i += 16) {
        v16s a, b;
        std::memcpy(&a, in + 2 * i, sizeof a);
        std::memcpy(&b, in + 2 * i + 16, sizeof b);
        const v16f fa = __builtin_convertvector(__builtin_convertvector(a, v16i), v16f);
        const v16f fb = __builtin_convertvector(__builtin_convertvector(b, v16i), v16f);
        std::memcpy(out + 2 * i, &fa, sizeof fa);
        std::memcpy(out + 2 * i + 16, &fb, sizeof fb);
        v16i x;
        std::memcpy(&x, in + 2 * i, sizeof x);
        const v16i left = (x << 16) >> 16, right = x >> 16;
        const v16i l = left < 0 ? -left : left, r = right < 0 ? -right : right;
        const v16f peak = __builtin_convertvector(l > r ? l : r, v16f) * scale;
        std::memcpy(peaks + i, &peak, sizeof peak);
    }
    return i;
}

const bool kHaveAvx2 = (__builtin_cpu_init(), __builtin_cpu_supports("avx2"));
const bool kHaveAvx512 = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw");
#endif

// 16-bit stereo, the format of most WAV songs: one 32-bit lane holds a whole frame, so shifts
// take the two channels apart without shuffling.
template <>
void stereo_packed<int16_t>(float *out, float *peaks, const int16_t *in, int64_t frames, float scale) {
    const v4f scale4 = {scale, scale, scale, scale};
    int64_t i = 0;
#if defined(__x86_64__)
    if (kHaveAvx512) i = stereo_s16_avx512(out, peaks, in, frames, scale);
    if (kHaveAvx2) i += stereo_s16_avx2(out + 2 * i, peaks + i, in + 2 * i, frames - i, scale);
#endif
    if constexpr (std::endian::native == std::endian::little) {
        for (; i + 4 <= frames; i += 4) {
            v4i x;
            std::memcpy(&x, in + 2 * i, sizeof x);
            put_stereo4(out + 2 * i, peaks + i, __builtin_convertvector((x << 16) >> 16, v4f),
                        __builtin_convertvector(x >> 16, v4f), scale4);
        }
    }
    for (; i < frames; ++i) put_stereo1(out + 2 * i, peaks + i, float(in[2 * i]), float(in[2 * i + 1]), scale);
}

// Any channel count interleaved as the buffer is: one contiguous conversion.
template <typename T>
void convert(float *out, const T *in, int64_t count) {
    int64_t i = 0;
    for (; i + 4 <= count; i += 4) {
        const v4f v = load4(in + i);
        std::memcpy(out + i, &v, sizeof v);
    }
    for (; i < count; ++i) out[i] = odj_signal_finite_or_zero(float(in[i]));
}

// Interleaves one sample format into the buffer, channel_count floats per frame: channels the
// frame lacks are silent. Returns whether the frame peaks were filled.
template <typename T>
bool interleave(odj_library_decode_node_state_t *s, const AVFrame *f, bool planar, int fch, int64_t frames) {
    float *out = s->out_buffer;
    const int cc = s->channel_count;
    const T *in0 = reinterpret_cast<const T *>(f->extended_data[0]);
    if (cc == 2 && fch >= 2 && planar) {
        stereo_planar(out, s->frame_peaks, in0, reinterpret_cast<const T *>(f->extended_data[1]), frames,
                      s->frame_peaks_scale);
        return true;
    }
    if (cc == 2 && fch == 2) {
        stereo_packed(out, s->frame_peaks, in0, frames, s->frame_peaks_scale);
        return true;
    }
    if (!planar && fch == cc) {
        convert(out, in0, frames * cc);
        return false;
    }
    const int shared = std::min(cc, fch);
    for (int c = 0; c < cc; ++c) {
        float *o = out + c;
        if (c >= shared) {
            for (int64_t i = 0; i < frames; ++i) o[i * cc] = 0.0f;
            continue;
        }
        const T *in = reinterpret_cast<const T *>(f->extended_data[planar ? c : 0]);
        const int stride = planar ? 1 : fch;
        const int offset = planar ? 0 : c;
        for (int64_t i = 0; i < frames; ++i) o[i * cc] = odj_signal_finite_or_zero(float(in[i * stride + offset]));
    }
    return false;
}

// Copies the frame interleaved with channel_count floats per frame. Floats stay as they are;
// 32- and 16-bit integers become floats without scaling (the waveform makers scale by codec).
// Returns the frames copied.
int64_t copy_frame(odj_library_decode_node_state_t *s, const AVFrame *f) {
    const int cc = s->channel_count;
    const int fch = std::max(1, f->ch_layout.nb_channels);
    int64_t frames = f->nb_samples;
    if (!reserve(s, size_t(frames) * cc)) frames = int64_t(s->out_buffer_len / size_t(cc));
    const auto fmt = AVSampleFormat(f->format);
    const bool planar = av_sample_fmt_is_planar(fmt);
    bool peaks = false;
    switch (av_get_packed_sample_fmt(fmt)) {
    case AV_SAMPLE_FMT_FLT: peaks = interleave<float>(s, f, planar, fch, frames); break;
    case AV_SAMPLE_FMT_S32: peaks = interleave<int32_t>(s, f, planar, fch, frames); break;
    case AV_SAMPLE_FMT_S16: peaks = interleave<int16_t>(s, f, planar, fch, frames); break;
    default:  // formats the makers do not know read as silence
        std::memset(s->out_buffer, 0, sizeof(float) * size_t(frames) * cc);
        break;
    }
    s->frame_peaks_count = peaks ? frames : 0;
    return frames;
}

void library_decode_update_wait(odj_pipeline_node_t *node) {
    odj_library_decode_node_state_t *s = odj_library_decode_node_state(node);
    odj_library_song_t *song = s->song;
    int64_t n = 0;
    bool failed = false;
    bool failed_with_code = false;
    int code = 0;
    bool have_frame = false;
    s->frame_peaks_count = 0;

    // A packet may hold more than one frame: take a frame still waiting in the decoder first. The
    // PCM decoder holds none: it hands over the one frame of a packet in the step that sent it.
    const bool pcm_packets = s->pcm_packet_format != AV_SAMPLE_FMT_NONE;
    if (s->codec_ctx && !pcm_packets && avcodec_receive_frame(s->codec_ctx, s->frame) >= 0) have_frame = true;

    while (!have_frame) {
        int end = 0;
        if (read_packet(s, &end) < 0) {
            n = end;
            failed = end < 0;
            break;
        }
        // Its bytes are the samples: converted from the packet below, which keeps them till then.
        if (odj_decode_view_pcm_packet(s->codec_ctx, s->pcm_packet_format, s->packet, s->frame)) {
            have_frame = true;
            break;
        }
        int sends = 0, r = 0;
        bool sent = false, read_failed = false;
        while (!sent) {
            r = s->codec_ctx ? avcodec_send_packet(s->codec_ctx, s->packet) : AVERROR(EINVAL);
            av_packet_unref(s->packet);
            if (r >= 0) {
                sent = true;
            } else if (++sends >= kMaxSends) {
                break;
            } else if (read_packet(s, &end) < 0) {
                read_failed = true;
                break;
            }
        }
        if (read_failed) {
            n = end;
            failed = end < 0;
            break;
        }
        if (!sent) {
            failed_with_code = true;
            code = r;
            n = 0;
            break;
        }
        r = avcodec_receive_frame(s->codec_ctx, s->frame);
        if (r >= 0) {
            have_frame = true;
        } else if (r == AVERROR(EAGAIN)) {
            // The decoder needs more input before it has a frame (priming, encoder delay): go on
            // with the next packet.
            continue;
        } else if (r == AVERROR_EOF) {
            n = -1;
            failed = true;
            break;
        } else {
            n = 0;
            break;
        }
    }

    if (have_frame) {
        n = copy_frame(s, s->frame);
        av_frame_unref(s->frame);
    }
    av_packet_unref(s->packet);
    if (n > 0) s->pcm_addr += n;
    s->available_samples = n;
    if (song) {
        if (song->audio) {
            song->audio->duration_pcm = s->pcm_addr;
            const float rate = float(song->audio->av_sample_rate);
            const float secs = float(song->audio->duration_sec);
            if (rate > 0.0f && secs > 0.0f)
                song->analysis_progress.store(float(s->pcm_addr) / rate / secs, std::memory_order_release);
        }
        if (failed_with_code)
            mark_decode_failed(song, code);
        else if (failed)
            mark_decode_failed(song, 0);
        if (n <= 0) song->analysis_state.store(ODJ_LIBRARY_ANALYSIS_STATE_DONE);
    }
}

void release_library_decode(odj_library_decode_node_state_t *s) {
    avformat_close_input(&s->fmt_ctx);
    avcodec_free_context(&s->codec_ctx);
    av_packet_free(&s->packet);
    av_frame_free(&s->frame);
    std::free(s->out_buffer);
    std::free(s->frame_peaks);
}

}  // namespace

odj_pipeline_node_t *odj_new_library_decode_node(odj_library_song_t *song) {
    odj_pipeline_node_t *node =
        odj_new_pipeline_node_with_state<odj_library_decode_node_state_t, release_library_decode>();
    if (!node) return nullptr;
    odj_library_decode_node_state_t *s = odj_library_decode_node_state(node);
    s->song = song;
    s->audio_stream_index = -1;
    s->pcm_packet_format = AV_SAMPLE_FMT_NONE;
    s->frame_peaks_scale = 1.0f;
    s->packet = av_packet_alloc();
    s->frame = av_frame_alloc();
    s->out_buffer = static_cast<float *>(std::calloc(ODJ_LIBRARY_DECODE_BUFFER_FLOATS, sizeof(float)));
    s->out_buffer_len = ODJ_LIBRARY_DECODE_BUFFER_FLOATS;
    s->frame_peaks = static_cast<float *>(std::calloc(ODJ_LIBRARY_DECODE_BUFFER_FLOATS / 2, sizeof(float)));
    if (!s->packet || !s->frame || !s->out_buffer || !s->frame_peaks) {
        node->deinit(node);
        return nullptr;
    }
    open_song(s);
    // The file's own count, bounded as the decks bound theirs: a damaged record cannot make a step
    // convert (and allocate for) thousands of channels.
    s->channel_count = odj_decode_buffer_channels(
        s->audio_stream_index >= 0 ? s->fmt_ctx->streams[s->audio_stream_index]->codecpar->ch_layout.nb_channels : 0);
    node->update_wait = library_decode_update_wait;
    return node;
}

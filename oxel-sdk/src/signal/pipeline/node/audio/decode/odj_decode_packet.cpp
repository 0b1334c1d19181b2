#include "oxeldj/signal/pipeline/node/audio/decode/odj_decode_packet.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <type_traits>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/error.h>
}

#include "oxeldj/signal/math/odj_signal_math.h"
#include "oxeldj/signal/pipeline/node/audio/decode/odj_decode_node.h"
#include "oxeldj/system/odj_generation_profile.h"
#include "oxeldj/system/odj_rt_print.h"
#include "signal/pipeline/node/audio/decode/odj_decode_input.h"
#include "signal/pipeline/node/audio/decode/odj_decode_pool.h"

namespace {

// Packets of other streams (cover art, video) met before the next audio packet; beyond this the
// read counts as failed so the pipeline thread never spins on a file without audio.
constexpr int kMaxForeignPackets = 64;
// A send that fails this many times in a row turns the packet into an error packet.
constexpr int kSendFailuresForError = 5;
// Read/send/receive rounds for one packet: decoders that swallow a packet (the priming frame an
// AAC decoder drops, for instance) need more than one; the bound keeps the thread from looping.
constexpr int kMaxDecodeRounds = 16;

// ---- Packet operations ------------------------------------------------------------------------

bool intersects_out_buf(odj_decode_packet_t *p, odj_pipeline_node_t *node) {
    const odj_decode_node_state_t *s = odj_decode_node_state(node);
    return p->start_addr.has_valid_buf && p->end_addr.has_valid_buf &&
           static_cast<uint32_t>(p->start_addr.buf_i) < s->win_sample_count && p->end_addr.buf_i >= 0;
}

// A layer's gain inside its lead-in (from `lis` to `lie`) and inside its lead-out (`los` to `loe`).
inline double fade_in_gain(double lis, double lie, double t) { return (t - lis) / (lie - lis); }
inline double fade_out_gain(double los, double loe, double t) { return (loe - t) / (loe - los); }

double xfade_coeff_for_transport_d_coord(odj_decode_packet_t *, odj_decode_layer_t *l, double t) {
    const double lis = l->lead_in_start.transport_d, lie = l->lead_in_end.transport_d;
    const double los = l->lead_out_start.transport_d, loe = l->lead_out_end.transport_d;
    if (lis < t && t < lie) return fade_in_gain(lis, lie, t);
    if (los < t && t < loe) return fade_out_gain(los, loe, t);
    // The core plays from its start up to, not including, its end: a layer without fades takes
    // over at the very sample where the one before it stops (the song's first sample, a skip's
    // landing).
    if (t < l->core_start.transport_d) return 0.0;
    if (t < l->core_end.transport_d) return 1.0;
    return 0.0;
}

void packet_deinit(odj_decode_packet_t *p) { odj_decode_pool_give_packet(p->pool, p); }

// ---- Rendering --------------------------------------------------------------------------------

int frame_channels(const AVFrame *f) { return std::max(1, f->ch_layout.nb_channels); }

int64_t frame_packet_duration(const AVFrame *f) {
#if LIBAVUTIL_VERSION_MAJOR >= 58
    return f->duration;
#else
    return f->pkt_duration;
#endif
}

// Frames a right-justified packet is moved later so that it ends where its packet ends: a decoder
// that trims the front of a frame (encoder delay) hands over fewer samples than the packet spans.
int64_t lead_frames(const odj_decode_packet_t *p, const odj_decode_node_state_t *s) {
    if (p->justify != ODJ_DECODE_JUSTIFY_RIGHT) return 0;
    int64_t span = static_cast<int64_t>(s->estimated_packet_sample_count);
    const int64_t dur = frame_packet_duration(p->av_frame);
    if (dur > 0 && s->av_timebase_factor > 0) span = dur / s->av_timebase_factor;
    return std::max<int64_t>(0, span - p->sample_count);
}

template <class Sample>
inline float to_float(Sample v);
template <>
inline float to_float<int16_t>(int16_t v) {
    return v * (1.0f / 32767.0f);
}
template <>
inline float to_float<int32_t>(int32_t v) {
    return v * (1.0f / 2147483648.0f);
}
// A float file may hold NaN or infinite samples (a damaged file, a take of a broken mix): they enter
// the window as silence.
template <>
inline float to_float<float>(float v) {
    return odj_signal_finite_or_zero(v);
}
template <>
inline float to_float<double>(double v) {
    return odj_signal_finite_or_zero(v);
}

// The plain sum of n stereo frames at full level: the loop that runs over most of the window
// every block. It goes in runs of a fixed length, which the compiler turns into vector code
// without needing a loop cost model.
template <class Sample, int Stride>
inline void sum_stereo_body(float *__restrict o, const Sample *__restrict a, const Sample *__restrict b, int64_t n) {
    constexpr int kRun = 8;
    int64_t j = 0;
    for (; j + kRun <= n; j += kRun) {
        float *__restrict oo = o + 2 * j;
        const Sample *__restrict aa = a + j * Stride;
        const Sample *__restrict bb = b + j * Stride;
        for (int k = 0; k < kRun; k++) {
            oo[2 * k] = odj_signal_accum_floats(oo[2 * k], to_float(aa[k * Stride]));
            oo[2 * k + 1] = odj_signal_accum_floats(oo[2 * k + 1], to_float(bb[k * Stride]));
        }
    }
    for (; j < n; j++) {
        o[2 * j] = odj_signal_accum_floats(o[2 * j], to_float(a[j * Stride]));
        o[2 * j + 1] = odj_signal_accum_floats(o[2 * j + 1], to_float(b[j * Stride]));
    }
}

// The same for a packed stereo frame, whose samples already lie in the window's order.
template <class Sample>
inline void sum_interleaved_body(float *__restrict o, const Sample *__restrict src, int64_t count) {
    constexpr int kRun = 16;
    int64_t k = 0;
    for (; k + kRun <= count; k += kRun) {
        float *__restrict oo = o + k;
        const Sample *__restrict ss = src + k;
        for (int m = 0; m < kRun; m++) oo[m] = odj_signal_accum_floats(oo[m], to_float(ss[m]));
    }
    for (; k < count; k++) o[k] = odj_signal_accum_floats(o[k], to_float(src[k]));
}

#if defined(__x86_64__)
// Both sums with the PC's 8-float registers where it has them. Written out, because the compiler's
// own vector code for them clamps by compare and blend, and with 4-float registers the conversion
// and the clamp of a sample cost about as much as the decode of it. Each sample goes through the
// very operations of to_float and odj_signal_accum_floats, so the sums are the same to the bit.
namespace avx2 {

template <class Sample>
constexpr bool kHandles =
    std::is_same_v<Sample, int16_t> || std::is_same_v<Sample, int32_t> || std::is_same_v<Sample, float>;

// Eight consecutive samples as to_float gives them.
__attribute__((target("avx2"))) inline __m256 load8(const int16_t *p) {
    const __m256i v = _mm256_cvtepi16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i *>(p)));
    return _mm256_mul_ps(_mm256_cvtepi32_ps(v), _mm256_set1_ps(1.0f / 32767.0f));
}
__attribute__((target("avx2"))) inline __m256 load8(const int32_t *p) {
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p));
    return _mm256_mul_ps(_mm256_cvtepi32_ps(v), _mm256_set1_ps(1.0f / 2147483648.0f));
}
__attribute__((target("avx2"))) inline __m256 load8(const float *p) {
    const __m256 v = _mm256_loadu_ps(p);
    const __m256 magnitude = _mm256_and_ps(v, _mm256_castsi256_ps(_mm256_set1_epi32(0x7FFFFFFF)));
    return _mm256_and_ps(v, _mm256_cmp_ps(magnitude, _mm256_set1_ps(3.40282347e+38f), _CMP_LE_OQ));
}

// o + v clamped as odj_signal_accum_floats clamps it: min and max give their second operand where
// the comparison fails, which lets a NaN through as it does there.
__attribute__((target("avx2"))) inline void accum8(float *o, __m256 v) {
    const __m256 sum = _mm256_add_ps(_mm256_loadu_ps(o), v);
    _mm256_storeu_ps(o, _mm256_max_ps(_mm256_set1_ps(-3.0f), _mm256_min_ps(_mm256_set1_ps(3.0f), sum)));
}

template <class Sample>
__attribute__((target("avx2"))) int64_t sum_interleaved(float *o, const Sample *src, int64_t count) {
    int64_t k = 0;
    for (; k + 8 <= count; k += 8) accum8(o + k, load8(src + k));
    return k;
}

// Planar stereo: eight frames of each channel, interleaved into the window's order.
template <class Sample>
__attribute__((target("avx2"))) int64_t sum_stereo(float *o, const Sample *a, const Sample *b, int64_t n) {
    int64_t j = 0;
    for (; j + 8 <= n; j += 8) {
        const __m256 l = load8(a + j), r = load8(b + j);
        const __m256 lo = _mm256_unpacklo_ps(l, r), hi = _mm256_unpackhi_ps(l, r);  // frames 0 1 4 5, 2 3 6 7
        accum8(o + 2 * j, _mm256_permute2f128_ps(lo, hi, 0x20));
        accum8(o + 2 * j + 8, _mm256_permute2f128_ps(lo, hi, 0x31));
    }
    return j;
}

const bool kHave = (__builtin_cpu_init(), __builtin_cpu_supports("avx2"));

}  // namespace avx2
#endif

template <class Sample, int Stride>
void sum_stereo(float *__restrict o, const Sample *__restrict a, const Sample *__restrict b, int64_t n) {
    int64_t j = 0;
#if defined(__x86_64__)
    if constexpr (Stride == 1 && avx2::kHandles<Sample>)
        if (avx2::kHave) j = avx2::sum_stereo<Sample>(o, a, b, n);
#endif
    sum_stereo_body<Sample, Stride>(o + 2 * j, a + j * Stride, b + j * Stride, n - j);
}

template <class Sample>
void sum_interleaved(float *__restrict o, const Sample *__restrict src, int64_t count) {
    int64_t k = 0;
#if defined(__x86_64__)
    if constexpr (avx2::kHandles<Sample>)
        if (avx2::kHave) k = avx2::sum_interleaved<Sample>(o, src, count);
#endif
    sum_interleaved_body<Sample>(o + k, src + k, count - k);
}

template <class Sample, bool Planar>
void render(odj_decode_packet_t *p, odj_decode_layer_t *layer, odj_pipeline_node_t *node) {
    const odj_decode_node_state_t *s = odj_decode_node_state(node);
    // Most packets of the window lie outside the frames an update renders, which their addresses
    // tell without a look at the frame: its frames lie from the start address up to the end
    // address (one frame more, as each address is rounded on its own).
    if (p->start_addr.buf_i >= s->render_to || p->end_addr.buf_i < s->render_from) return;
    const AVFrame *f = p->av_frame;
    const int64_t w = s->win_sample_count;
    const int c = s->channel_count;
    const int fch = frame_channels(f);
    const int64_t n = std::min<int64_t>(p->sample_count, f->nb_samples);
    const int64_t shift = lead_frames(p, s);
    const int64_t base = p->start_addr.buf_i + shift;
    // Within the window, and within the part of it this update renders.
    const int64_t i0 = std::max<int64_t>({0, -base, s->render_from - base});
    const int64_t i1 = std::min<int64_t>({n, w - base, s->render_to - base});
    if (i0 >= i1) return;

    // Channel 1 of a mono frame repeats channel 0.
    const int ch1 = fch > 1 ? 1 : 0;
    const Sample *l0 = reinterpret_cast<const Sample *>(f->extended_data[0]);
    const Sample *l1 = Planar ? reinterpret_cast<const Sample *>(f->extended_data[ch1]) : l0;
    const int stride = Planar ? 1 : fch;
    const int off1 = Planar ? 0 : ch1;
    float *out = s->out_buffer;

    const double t0 = p->start_addr.transport_d + static_cast<double>(shift);
    auto coeff = [&](int64_t i) {
        return static_cast<float>(p->xfade_coeff_for_transport_d_coord(p, layer, t0 + static_cast<double>(i)));
    };
    const odj_decode_layer_t *l = layer;
    const double lis = l->lead_in_start.transport_d, lie = l->lead_in_end.transport_d;
    const double los = l->lead_out_start.transport_d, loe = l->lead_out_end.transport_d;
    const double cs = l->core_start.transport_d, ce = l->core_end.transport_d;
    // Frames [from, to) of the packet, each at the level gain(i) gives frame i.
    auto sum = [&](int64_t from, int64_t n_out, auto gain) {
        const Sample *a = l0 + from * stride;
        const Sample *b = l1 + from * stride + off1;
        if (c == 2) {
            float *o = out + 2 * (base + from);
            for (int64_t j = 0; j < n_out; j++) {
                const float g = gain(from + j);
                o[2 * j] = odj_signal_accum_floats(o[2 * j], to_float(a[j * stride]) * g);
                o[2 * j + 1] = odj_signal_accum_floats(o[2 * j + 1], to_float(b[j * stride]) * g);
            }
        } else {
            float *o = out + base + from;
            for (int64_t j = 0; j < n_out; j++) {
                o[j] = odj_signal_accum_floats(o[j], to_float(a[j * stride]) * gain(from + j));
            }
        }
    };
    // Frames [from, to) of the packet at the level `level` gives them: full, none (left as they
    // are), fading in or out (the gain xfade_coeff_for_transport_d_coord gives over the layer's
    // lead-in or lead-out, worked out here without a call a frame) or each frame's own.
    enum class Level { FULL, NONE, FADE_IN, FADE_OUT, EACH };
    auto run = [&](int64_t from, int64_t to, Level level) {
        const int64_t n_out = to - from;
        if (n_out <= 0 || level == Level::NONE) return;
        if (level == Level::FULL && c == 2 && Planar) {
            sum_stereo<Sample, 1>(out + 2 * (base + from), l0 + from, l1 + from, n_out);
            return;
        }
        if (level == Level::FULL && c == 2 && stride == 2) {
            sum_interleaved<Sample>(out + 2 * (base + from), l0 + from * stride, 2 * n_out);
            return;
        }
        switch (level) {
        case Level::FULL: sum(from, n_out, [](int64_t) { return 1.0f; }); break;
        case Level::FADE_IN:
            sum(from, n_out,
                [&](int64_t i) { return static_cast<float>(fade_in_gain(lis, lie, t0 + static_cast<double>(i))); });
            break;
        case Level::FADE_OUT:
            sum(from, n_out,
                [&](int64_t i) { return static_cast<float>(fade_out_gain(los, loe, t0 + static_cast<double>(i))); });
            break;
        default: sum(from, n_out, coeff); break;
        }
    };
    // The frames at full level form one interval, so equal ends mean a plain sum in between;
    // that loop is the one every block runs over most of the window.
    if (coeff(i0) == 1.0f && coeff(i1 - 1) == 1.0f) {
        run(i0, i1, Level::FULL);
        return;
    }
    if (p->xfade_coeff_for_transport_d_coord != xfade_coeff_for_transport_d_coord) {
        run(i0, i1, Level::EACH);
        return;
    }
    // A packet across a layer's edge (a join, a skip's cut): its frames fall into stretches that
    // the layer's gain gives at full level, not at all, or fading. The gain changes branch only
    // where a frame passes one of the layer's six ranges, so the packet is cut there (and a frame
    // either side, whatever the rounding) and each stretch takes the branch of its first frame.
    int64_t cuts[2 + 6 * 3];
    int count = 0;
    cuts[count++] = i0;
    cuts[count++] = i1;
    for (const double v : {lis, lie, los, loe, cs, ce}) {
        const double at = std::ceil(v - t0);
        if (!(at > static_cast<double>(i0 - 2) && at < static_cast<double>(i1 + 2))) continue;
        for (int64_t k = -1; k <= 1; k++) {
            const int64_t i = static_cast<int64_t>(at) + k;
            if (i > i0 && i < i1) cuts[count++] = i;
        }
    }
    std::sort(cuts, cuts + count);
    count = static_cast<int>(std::unique(cuts, cuts + count) - cuts);
    for (int k = 0; k + 1 < count; k++) {
        // The branches of xfade_coeff_for_transport_d_coord, in its order.
        const double t = t0 + static_cast<double>(cuts[k]);
        const Level level = (lis < t && t < lie)   ? Level::FADE_IN
                            : (los < t && t < loe) ? Level::FADE_OUT
                            : (cs <= t && t < ce)  ? Level::FULL
                                                   : Level::NONE;
        run(cuts[k], cuts[k + 1], level);
    }
}

// ---- Reading ----------------------------------------------------------------------------------

// The earlier generation says why a read gave no packet: the end of the file (with the packet as the
// read left it), or anything else.
void trace_read_failure(AVFormatContext *fmt, const AVPacket *pkt, int r) {
    if (!odj_generation_profile().trace.decode_read_failure) return;
    if (r == AVERROR_EOF || (fmt->pb && avio_feof(fmt->pb)))
        odj_rt_printf("%p eof @pts: %lu\n", static_cast<const void *>(pkt), static_cast<unsigned long>(pkt->pts));
    else
        odj_rt_puts("av_read_frame failed");
}

// Only the song's audio stream reaches the decoder.
int read_audio_packet(const odj_decode_node_state_t *s, AVFormatContext *fmt, AVPacket *pkt) {
    for (int i = 0; i < kMaxForeignPackets; i++) {
        av_packet_unref(pkt);
        const int r = av_read_frame(fmt, pkt);
        if (r < 0) {
            trace_read_failure(fmt, pkt, r);
            return r;
        }
        if (pkt->stream_index == s->audio_stream_index) return 0;
    }
    av_packet_unref(pkt);
    return AVERROR_INVALIDDATA;
}

void mark_song_decode_error(odj_decode_node_state_t *s, int code) {
    odj_library_song_t *song = s->song;
    if (!song) return;
    song->has_error = true;
    song->error_flags |= 1 << ODJ_LIBRARY_SONG_ERROR_FLAG_DECODE_FAILED;
    if (song->audio) {
        song->audio->has_libav_error = true;
        song->audio->libav_error = code;
    }
}

enum class DecodeResult { FRAME, READ_FAILED, SEND_FAILED, END_OF_STREAM, RECEIVE_FAILED };

// A PCM packet whose bytes are its samples becomes its frame: its buffer moves over, and the
// decoder's copy of the bytes and its bookkeeping are skipped. Bytes without a buffer of their own
// are left to the decoder.
bool take_packet_as_frame(const odj_decode_node_state_t *s, AVPacket *pkt, AVFrame *frame) {
    if (!pkt->buf || !odj_decode_view_pcm_packet(s->codec_ctx, s->pcm_packet_format, pkt, frame)) return false;
    frame->buf[0] = pkt->buf;
    pkt->buf = nullptr;
    return true;
}

// One frame out of the decoder: pending output first, then read and send until a frame comes.
DecodeResult decode_one(odj_decode_node_state_t *s, AVFormatContext *fmt, AVCodecContext *cc, AVPacket *pkt,
                        AVFrame *frame, bool mark_song) {
    if (!fmt || !cc || s->audio_stream_index < 0) return DecodeResult::READ_FAILED;
    int send_failures = 0;
    // The PCM decoder makes one frame of a packet and hands it over in the same call it was sent in:
    // it holds nothing until a packet has been sent to it.
    bool decoder_may_hold = s->pcm_packet_format == AV_SAMPLE_FMT_NONE;
    for (int round = 0; round < kMaxDecodeRounds; round++) {
        int r = decoder_may_hold ? avcodec_receive_frame(cc, frame) : AVERROR(EAGAIN);
        if (r == 0) return DecodeResult::FRAME;
        if (r == AVERROR_EOF) {
            odj_rt_printf("%p eof2! samps: %d\n", static_cast<void *>(pkt), frame->nb_samples);
            return DecodeResult::END_OF_STREAM;
        }
        if (r != AVERROR(EAGAIN)) {
            odj_rt_puts("decode err");
            return DecodeResult::RECEIVE_FAILED;
        }
        if (read_audio_packet(s, fmt, pkt) < 0) return DecodeResult::READ_FAILED;
        if (take_packet_as_frame(s, pkt, frame)) return DecodeResult::FRAME;
        decoder_may_hold = true;
        r = avcodec_send_packet(cc, pkt);
        if (r >= 0) {
            send_failures = 0;
            continue;
        }
        if (++send_failures >= kSendFailuresForError) {
            char text[64];
            av_strerror(r, text, sizeof text);
            odj_rt_printf("failed decode: %s\n", text);
            if (mark_song) mark_song_decode_error(s, r);
            return DecodeResult::SEND_FAILED;
        }
    }
    odj_rt_puts("eagain");
    return DecodeResult::RECEIVE_FAILED;
}

using renderer_t = void (*)(odj_decode_packet_t *, odj_decode_layer_t *, odj_pipeline_node_t *);

renderer_t renderer_for(int format) {
    switch (format) {
    case AV_SAMPLE_FMT_S16: return odj_decode_render_s16;
    case AV_SAMPLE_FMT_S16P: return odj_decode_render_s16p;
    case AV_SAMPLE_FMT_S32: return odj_decode_render_s32;
    case AV_SAMPLE_FMT_S32P: return odj_decode_render_s32p;
    case AV_SAMPLE_FMT_FLT: return odj_decode_render_flt;
    case AV_SAMPLE_FMT_FLTP: return odj_decode_render_fltp;
    case AV_SAMPLE_FMT_DBL: return odj_decode_render_dbl;
    case AV_SAMPLE_FMT_DBLP: return odj_decode_render_dblp;
    default: return odj_decode_render_null;
    }
}

}  // namespace

void odj_decode_render_s16(odj_decode_packet_t *p, odj_decode_layer_t *l, odj_pipeline_node_t *n) {
    render<int16_t, false>(p, l, n);
}
void odj_decode_render_s16p(odj_decode_packet_t *p, odj_decode_layer_t *l, odj_pipeline_node_t *n) {
    render<int16_t, true>(p, l, n);
}
void odj_decode_render_s32(odj_decode_packet_t *p, odj_decode_layer_t *l, odj_pipeline_node_t *n) {
    render<int32_t, false>(p, l, n);
}
void odj_decode_render_s32p(odj_decode_packet_t *p, odj_decode_layer_t *l, odj_pipeline_node_t *n) {
    render<int32_t, true>(p, l, n);
}
void odj_decode_render_flt(odj_decode_packet_t *p, odj_decode_layer_t *l, odj_pipeline_node_t *n) {
    render<float, false>(p, l, n);
}
void odj_decode_render_fltp(odj_decode_packet_t *p, odj_decode_layer_t *l, odj_pipeline_node_t *n) {
    render<float, true>(p, l, n);
}
void odj_decode_render_dbl(odj_decode_packet_t *p, odj_decode_layer_t *l, odj_pipeline_node_t *n) {
    render<double, false>(p, l, n);
}
void odj_decode_render_dblp(odj_decode_packet_t *p, odj_decode_layer_t *l, odj_pipeline_node_t *n) {
    render<double, true>(p, l, n);
}
void odj_decode_render_null(odj_decode_packet_t *, odj_decode_layer_t *, odj_pipeline_node_t *) {}

void odj_decode_packet_out_buf_span(const odj_decode_packet_t *p, odj_pipeline_node_t *node, int64_t *from,
                                    int64_t *to) {
    const odj_decode_node_state_t *s = odj_decode_node_state(node);
    *from = p->start_addr.buf_i + lead_frames(p, s);
    *to = *from + std::min<int64_t>(p->sample_count, p->av_frame ? p->av_frame->nb_samples : 0);
}

void odj_decode_packet_trim_end(odj_pipeline_node_t *node, odj_decode_layer_t *layer, odj_decode_packet_t *p,
                                int64_t end) {
    odj_decode_node_state_t *s = odj_decode_node_state(node);
    if (!p || p->has_decode_error || !p->av_frame || end >= p->end_addr.origin_i) return;
    // Placed by its own start from here on, so the shorter count cannot move it.
    const int64_t shift = lead_frames(p, s);
    const int64_t start = p->start_addr.origin_i + shift;
    p->justify = ODJ_DECODE_JUSTIFY_LEFT;
    p->sample_count = std::max<int64_t>(0, end - start);
    s->addr_for_origin_i_coord_in_layer(node, layer, &p->start_addr, start);
    s->addr_for_origin_i_coord_in_layer(node, layer, &p->end_addr, start + p->sample_count);
}

odj_decode_packet_t *odj_decode_new_packet_record(odj_pipeline_node_t *node) {
    odj_decode_node_state_t *s = odj_decode_node_state(node);
    odj_decode_packet_t *p = odj_decode_pool_take_packet(s ? s->pool : nullptr);
    if (!p) return nullptr;
    odj_decode_init_addr(&p->start_addr);
    odj_decode_init_addr(&p->end_addr);
    p->intersects_out_buf = intersects_out_buf;
    p->render_to_out_buf = odj_decode_render_null;
    p->xfade_coeff_for_transport_d_coord = xfade_coeff_for_transport_d_coord;
    p->deinit = packet_deinit;
    return p;
}

odj_decode_packet_t *odj_decode_packet(odj_pipeline_node_t *node, odj_decode_layer_t *layer, AVFormatContext *fmt_ctx,
                                       AVCodecContext *codec_ctx, int32_t av_timebase_factor,
                                       odj_decode_packet_justify_t justify) {
    odj_decode_node_state_t *s = odj_decode_node_state(node);
    odj_decode_packet_t *p = odj_decode_new_packet_record(node);
    if (!p) return nullptr;
    p->justify = justify;
    const DecodeResult r = decode_one(s, fmt_ctx, codec_ctx, p->av_packet, p->av_frame, true);
    // The decoder took what it needs of the packet's bytes; giving them back now lets the next read
    // reuse the same memory instead of the allocator keeping a window's worth of them apart.
    av_packet_unref(p->av_packet);
    int64_t start = 0, end = 0;
    const AVFrame *f = p->av_frame;
    int64_t pts = AV_NOPTS_VALUE;
    if (r == DecodeResult::FRAME) pts = f->pts != AV_NOPTS_VALUE ? f->pts : f->best_effort_timestamp;
    if (r != DecodeResult::FRAME || pts == AV_NOPTS_VALUE) {
        p->has_decode_error = 1;
        p->is_eof = r == DecodeResult::READ_FAILED && fmt_ctx && fmt_ctx->pb && avio_feof(fmt_ctx->pb);
        p->sample_count = static_cast<int64_t>(s->estimated_packet_sample_count);
        av_packet_unref(p->av_packet);
        av_frame_unref(p->av_frame);
        s->decoder_next_origin = -1;
    } else {
        p->sample_count = f->nb_samples;
        p->render_to_out_buf = renderer_for(f->format);
        if (av_timebase_factor == -1)
            start = -pts;
        else if (av_timebase_factor != 0)
            start = pts / av_timebase_factor;
        end = start + lead_frames(p, s) + p->sample_count;
        s->decoder_next_origin = end;
    }
    s->addr_for_origin_i_coord_in_layer(node, layer, &p->start_addr, start);
    s->addr_for_origin_i_coord_in_layer(node, layer, &p->end_addr, end);
    return p;
}

int64_t odj_decode_garbage_packet(odj_pipeline_node_t *node, odj_decode_layer_t *, AVFormatContext *fmt_ctx,
                                  AVCodecContext *codec_ctx) {
    odj_decode_node_state_t *s = odj_decode_node_state(node);
    odj_decode_packet_t *p = odj_decode_new_packet_record(node);
    if (!p) return -1;
    int64_t end = -1;
    if (decode_one(s, fmt_ctx, codec_ctx, p->av_packet, p->av_frame, false) == DecodeResult::FRAME &&
        p->av_frame->pts != AV_NOPTS_VALUE && s->av_timebase_factor > 0) {
        end = p->av_frame->pts / s->av_timebase_factor + p->av_frame->nb_samples;
    }
    s->decoder_next_origin = end;
    p->deinit(p);
    return end;
}

#include "oxeldj/signal/pipeline/node/analysis/waveform/odj_waveform_maker.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/samplefmt.h>
}

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <string>

#include "oxeldj/platform/odj_platform.h"
#include "oxeldj/signal/pipeline/node/audio/odj_library_decode_node.h"

namespace {

// The level rises towards a point's peaks with a time constant of about 1.25 points.
constexpr double kFollow = 0.8;

float norm_as_is(float v) { return v; }
float norm_s16(float v) { return v / 32767.0f; }
float norm_u16(float v) { return v / 65535.0f; }
float norm_s32(float v) { return v * 0x1p-31f; }
float norm_u32(float v) { return v * 0x1p-32f; }

// The low 8 bits of trunc(level x 255): a level above 1.0 wraps.
uint8_t point_byte(float level) {
    const double t = std::trunc(double(level) * 255.0);
    if (!(t >= 0.0) || t >= 9.2e18) return 0;
    return uint8_t(int64_t(t) & 0xFF);
}

int32_t norm_val_of(float level) {
    const double t = std::trunc(double(level) * 255.0);
    if (!(t >= 0.0)) return 0;
    return t >= 2147483647.0 ? INT32_MAX : int32_t(t);
}

bool write_all(int fd, const void *data, size_t len, off_t at) {
    const auto *p = static_cast<const unsigned char *>(data);
    while (len > 0) {
        const ssize_t w = at >= 0 ? pwrite(fd, p, len, at) : write(fd, p, len);
        if (w <= 0) return false;
        p += w;
        len -= size_t(w);
        if (at >= 0) at += w;
    }
    return true;
}

// Writes the points gathered so far. False when the write failed.
bool flush_points(odj_waveform_maker_state_t *s) {
    const bool ok = s->pending_count == 0 || write_all(s->waveform_fd, s->pending_points, s->pending_count, -1);
    s->pending_count = 0;
    return ok;
}

// Level of one frame: the larger magnitude of its first two channels, scaled to full scale.
template <bool kStereo>
float frame_level(const float *f, float scale) {
    float v = std::fabs(f[0]);
    if constexpr (kStereo) v = std::max(v, std::fabs(f[1]));
    return v * scale;
}

// Four floats in one vector register (SSE on a PC, NEON on the console).
typedef float v4f __attribute__((vector_size(16)));
typedef int32_t v4i __attribute__((vector_size(16)));

inline v4f v4_abs(v4f v) {
    v4i bits;
    std::memcpy(&bits, &v, sizeof bits);
    bits &= 0x7FFFFFFF;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

// Levels of four consecutive stereo frames.
inline v4f stereo_levels(const float *f, v4f scale) {
    v4f a, b;
    std::memcpy(&a, f, sizeof a);
    std::memcpy(&b, f + 4, sizeof b);
    const v4f left = __builtin_shuffle(a, b, v4i{0, 2, 4, 6});
    const v4f right = __builtin_shuffle(a, b, v4i{1, 3, 5, 7});
    const v4f l = v4_abs(left), r = v4_abs(right);
    return (l > r ? l : r) * scale;
}

// The four lanes combined in sample order: lane r holds the samples r, r + 4, ...
inline float fold_lanes(v4f h, float q) { return ((h[0] * q + h[1]) * q + h[2]) * q + h[3]; }

// Samples folded together per step of the stereo follower (a multiple of 4).
constexpr int kFold = 32;


template <bool kStereo>
void follow(odj_waveform_maker_state_t *s, const float *in, int chans, int64_t frames) {
    // Every normaliser is a plain scale factor, so it is taken once instead of per sample.
    const float scale = s->norm_fn(1.0f);
    const float k = float(kFollow / double(s->samples_per_point));
    const float q = 1.0f - k;
    const float q4 = (q * q) * (q * q);
    const float q8 = q4 * q4;
    float q_fold = 1.0f;
    for (int m = 0; m < kFold; ++m) q_fold *= q;
    const v4f scale4 = {scale, scale, scale, scale};
    const v4f q4v = {q4, q4, q4, q4};
    float accum = s->sample_accum;
    uint64_t tally = s->sample_tally;
    int64_t i = 0;
    while (i < frames) {
        // Run to the end of the current point (or of the decoded frames) without testing the
        // tally on every sample.
        const int64_t run = std::min<int64_t>(frames - i, int64_t(s->samples_per_point - tally));
        const float *f = in + size_t(i) * chans;
        int64_t j = 0;
        // accum += (v - accum) x k, rewritten so that only one multiply-add per step waits for
        // the previous step: a = a x q^n + k x (sum of v_m x q^(n-1-m)), q = 1 - k.
        if (kStereo && chans == 2) {
            // Four lanes, lane r folding samples r, r + 4, ...: the powers of q line up again
            // when the lanes are combined.
            // Two steps at a time: their lane sums do not depend on each other, so they are
            // computed side by side; only the folds into accum wait in turn.
            for (; j + 2 * kFold <= run; j += 2 * kFold, f += 4 * kFold) {
                v4f h = stereo_levels(f, scale4);
                v4f g = stereo_levels(f + 2 * kFold, scale4);
                for (int m = 4; m < kFold; m += 4) {
                    h = h * q4v + stereo_levels(f + 2 * m, scale4);
                    g = g * q4v + stereo_levels(f + 2 * kFold + 2 * m, scale4);
                }
                accum = accum * q_fold + k * fold_lanes(h, q);
                accum = accum * q_fold + k * fold_lanes(g, q);
            }
            for (; j + kFold <= run; j += kFold, f += 2 * kFold) {
                v4f h = stereo_levels(f, scale4);
                for (int m = 4; m < kFold; m += 4) h = h * q4v + stereo_levels(f + 2 * m, scale4);
                accum = accum * q_fold + k * fold_lanes(h, q);
            }
        } else {
            for (; j + 8 <= run; j += 8, f += 8 * chans) {
                float h0 = frame_level<kStereo>(f, scale);
                float h1 = frame_level<kStereo>(f + 4 * chans, scale);
                for (int m = 1; m < 4; ++m) {
                    h0 = h0 * q + frame_level<kStereo>(f + m * chans, scale);
                    h1 = h1 * q + frame_level<kStereo>(f + (4 + m) * chans, scale);
                }
                accum = accum * q8 + k * (h0 * q4 + h1);
            }
        }
        for (; j < run; ++j, f += chans) accum += (frame_level<kStereo>(f, scale) - accum) * k;
        i += run;
        tally += uint64_t(run);
        if (tally < s->samples_per_point) break;
        s->pending_points[s->pending_count++] = point_byte(accum);
        s->accum_norm = std::max(s->accum_norm, accum);
        accum = 0.0f;
        tally = 0;
        ++s->point_tally;
        if (s->pending_count == sizeof s->pending_points) flush_points(s);
    }
    s->sample_accum = accum;
    s->sample_tally = tally;
}

void maker_update_wait(odj_pipeline_node_t *node) {
    odj_waveform_maker_state_t *s = odj_waveform_maker_state(node);
    odj_library_decode_node_state_t *dec = odj_library_decode_node_state(s->decode_node);
    if (!dec || s->waveform_fd < 0 || dec->available_samples <= 0 || !dec->out_buffer) return;
    const int chans = std::max(1, int(dec->channel_count));
    const int64_t frames =
        std::min<int64_t>(dec->available_samples, int64_t(dec->out_buffer_len / size_t(chans)));
    if (chans >= 2) follow<true>(s, dec->out_buffer, chans, frames);
    else follow<false>(s, dec->out_buffer, chans, frames);
}

void maker_deinit_state(odj_pipeline_node_t *node) {
    odj_waveform_maker_state_t *s = odj_waveform_maker_state(node);
    if (!s) return;
    if (s->waveform_fd >= 0) {  // a maker dropped without closing
        flush_points(s);
        close(s->waveform_fd);
    }
    delete s->waveform_header;
    delete s;
    node->state = nullptr;
}

}  // namespace

odj_waveform_norm_fn odj_waveform_norm_fn_for_codec(int av_codec_id) {
    switch (av_codec_id) {
    case AV_CODEC_ID_PCM_S16LE:
    case AV_CODEC_ID_PCM_S16BE: return norm_s16;
    case AV_CODEC_ID_PCM_U16LE:
    case AV_CODEC_ID_PCM_U16BE: return norm_u16;
    case AV_CODEC_ID_PCM_S32LE:
    case AV_CODEC_ID_PCM_S32BE:
    case AV_CODEC_ID_PCM_S24LE:
    case AV_CODEC_ID_PCM_S24BE: return norm_s32;
    case AV_CODEC_ID_PCM_U32LE:
    case AV_CODEC_ID_PCM_U32BE:
    case AV_CODEC_ID_PCM_U24LE:
    case AV_CODEC_ID_PCM_U24BE: return norm_u32;
    default: return norm_as_is;  // 8-bit, mu-law, A-law, float PCM and the float decoders
    }
}

namespace {

// A codec whose values count as they are may still decode to integers (FLAC: 16-bit sources as
// 16-bit integers, deeper ones as 32-bit; mu-law and A-law as 16-bit): taken as they are those
// would wrap every point, so the decoder's integer width scales them to full scale.
odj_waveform_norm_fn norm_fn_for(const odj_library_decode_node_state_t *dec) {
    const odj_waveform_norm_fn by_codec =
        odj_waveform_norm_fn_for_codec(dec->song->audio ? dec->song->audio->av_codec_id : 0);
    if (by_codec != norm_as_is || !dec->codec_ctx) return by_codec;
    switch (av_get_packed_sample_fmt(dec->codec_ctx->sample_fmt)) {
    case AV_SAMPLE_FMT_S16: return norm_s16;
    case AV_SAMPLE_FMT_S32: return norm_s32;
    default: return norm_as_is;
    }
}

}  // namespace

odj_pipeline_node_t *odj_new_waveform_maker(odj_pipeline_node_t *decode_node, const char *filepath,
                                            int64_t samples_per_point, float hi_pass_freq) {
    odj_library_decode_node_state_t *dec = odj_library_decode_node_state(decode_node);
    if (!dec || !dec->song || !filepath) return nullptr;
    const std::string path = filepath[0] == '/' ? odj_path(filepath) : std::string(filepath);
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return nullptr;

    odj_pipeline_node_t *node = odj_new_pipeline_node();
    auto *s = node ? new (std::nothrow) odj_waveform_maker_state_t{} : nullptr;
    auto *header = s ? new (std::nothrow) odj_waveform_header_t{} : nullptr;
    if (!header) {
        delete s;
        if (node) node->deinit(node);
        close(fd);
        return nullptr;
    }
    node->state = s;
    node->deinit_state = maker_deinit_state;
    node->update_wait = maker_update_wait;
    s->phase = ODJ_WAVEFORM_MAKER_PHASE_PREP_WINDOW;
    s->decode_node = decode_node;
    std::memcpy(s->song_entity_id, dec->song->entity_id,
                strnlen(dec->song->entity_id, sizeof s->song_entity_id - 1));
    // A song shorter than the point count would ask for 0 samples per point: one sample per point
    // keeps the file valid.
    s->samples_per_point = uint64_t(std::max<int64_t>(1, samples_per_point));
    s->norm_fn = norm_fn_for(dec);
    s->waveform_header = header;
    std::memcpy(header->song_entity_id, s->song_entity_id, sizeof header->song_entity_id);
    s->waveform_fd = fd;
    if (!write_all(fd, header, sizeof *header, -1)) {
        node->deinit(node);
        return nullptr;
    }
    return node;
}

odj_error_type_t odj_close_waveform_maker(odj_pipeline_node_t *maker) {
    odj_waveform_maker_state_t *s = odj_waveform_maker_state(maker);
    if (!s || s->waveform_fd < 0) return ODJ_ERROR_SYS_ERROR;
    odj_waveform_header_t *h = s->waveform_header;
    h->samples_per_point = int32_t(std::min<uint64_t>(s->samples_per_point, INT32_MAX));
    h->frame_count = int32_t(std::min<uint64_t>(s->point_tally, INT32_MAX));
    h->norm_val = norm_val_of(s->accum_norm);
    const bool flushed = flush_points(s);
    const bool ok = flushed && write_all(s->waveform_fd, h, sizeof *h, 0);
    const bool closed = close(s->waveform_fd) == 0;
    s->waveform_fd = -1;
    return ok && closed ? ODJ_ERROR_OKAY : ODJ_ERROR_SYS_ERROR;
}

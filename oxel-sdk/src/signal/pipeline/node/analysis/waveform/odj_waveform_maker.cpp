#include "oxeldj/signal/pipeline/node/analysis/waveform/odj_waveform_maker.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/samplefmt.h>
}

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <new>
#include <string>
#include <type_traits>
#include <utility>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "oxeldj/platform/odj_platform.h"
#include "oxeldj/signal/pipeline/node/audio/odj_library_decode_node.h"
#include "oxeldj/system/odj_generation_profile.h"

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
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return false;
        p += w;
        len -= size_t(w);
        if (at >= 0) at += w;
    }
    return true;
}

// Writes the points gathered so far. Once a write has failed the file has lost points for good:
// nothing more is written to it, and its close fails.
void flush_points(odj_waveform_maker_state_t *s) {
    if (s->pending_count > 0 && !s->write_failed && !write_all(s->waveform_fd, s->pending_points, s->pending_count, -1))
        s->write_failed = true;
    s->pending_count = 0;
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

// The stereo levels of a decoded packet, four frames at a time: from the peaks the decode node
// left, or picked from the interleaved frames when it left none.
struct PeakLevels {
    const float *peaks;  // already scaled
    v4f at(int64_t frame) const {
        v4f v;
        std::memcpy(&v, peaks + frame, sizeof v);
        return v;
    }
};
struct FrameLevels {
    const float *frames;
    v4f scale;
    v4f at(int64_t frame) const { return stereo_levels(frames + 2 * frame, scale); }
};

// The per-step constants of the follower.
struct Follow {
    float k, q, q_fold;
    v4f q4, q1, k4;
};

// fold_lanes of four steps at once, lane t for step t: the same operations lane by lane, so
// the same results, in a quarter of the instructions.
inline v4f fold_lanes4(v4f a, v4f b, v4f c, v4f d, v4f q) {
    const v4f ab_lo = __builtin_shuffle(a, b, v4i{0, 4, 1, 5});
    const v4f cd_lo = __builtin_shuffle(c, d, v4i{0, 4, 1, 5});
    const v4f ab_hi = __builtin_shuffle(a, b, v4i{2, 6, 3, 7});
    const v4f cd_hi = __builtin_shuffle(c, d, v4i{2, 6, 3, 7});
    const v4f l0 = __builtin_shuffle(ab_lo, cd_lo, v4i{0, 1, 4, 5});
    const v4f l1 = __builtin_shuffle(ab_lo, cd_lo, v4i{2, 3, 6, 7});
    const v4f l2 = __builtin_shuffle(ab_hi, cd_hi, v4i{0, 1, 4, 5});
    const v4f l3 = __builtin_shuffle(ab_hi, cd_hi, v4i{2, 3, 6, 7});
    return ((l0 * q + l1) * q + l2) * q + l3;
}

// accum += (v - accum) x k over a step of kFold samples is rewritten so that only one
// multiply-add per step waits for the previous step: a = a x q^n + k x (sum of v_m x q^(n-1-m)),
// q = 1 - k. The sum takes four lanes, lane r folding samples r, r + 4, ...: the powers of q line
// up again when the lanes are combined.
//
// The sums (times k) of `steps` consecutive steps from frame `from` on, kSteps steps side by side
// while that many are left: their sums do not depend on each other. Each step's arithmetic is the
// same whatever kSteps is.
template <int kSteps, typename Levels>
void sum_steps(const Levels &lv, const Follow &c, int64_t &from, int64_t &steps, float *&kx) {
    for (; steps >= kSteps; steps -= kSteps, from += kSteps * kFold, kx += kSteps) {
        v4f h[kSteps];
#pragma GCC unroll 8
        for (int t = 0; t < kSteps; ++t) h[t] = lv.at(from + t * kFold);
        for (int m = 4; m < kFold; m += 4) {
#pragma GCC unroll 8
            for (int t = 0; t < kSteps; ++t) h[t] = h[t] * c.q4 + lv.at(from + t * kFold + m);
        }
        if constexpr (kSteps % 4 == 0) {
#pragma GCC unroll 2
            for (int t = 0; t < kSteps; t += 4) {
                const v4f sums = c.k4 * fold_lanes4(h[t], h[t + 1], h[t + 2], h[t + 3], c.q1);
                std::memcpy(kx + t, &sums, sizeof sums);
            }
        } else {
#pragma GCC unroll 8
            for (int t = 0; t < kSteps; ++t) kx[t] = c.k * fold_lanes(h[t], c.q);
        }
    }
}

#if defined(__x86_64__)
// Four peaks of a step (low half) and the same four of the step four steps on (high half).
__attribute__((target("avx2"))) inline __m256 peak_pair(const float *peaks) {
    return _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_loadu_ps(peaks)), _mm_loadu_ps(peaks + 4 * kFold), 1);
}

// sum_steps<8> from the decode node's peaks with 8-float registers where the PC has them: steps t
// and t + 4 share a register, lane by lane the same operations.
__attribute__((target("avx2"))) void peak_sums8(const float *peaks, const Follow &c, int64_t &from, int64_t &steps,
                                                float *&kx) {
    const __m256 q4 = _mm256_set1_ps(c.q4[0]), q = _mm256_set1_ps(c.q), k = _mm256_set1_ps(c.k);
    const auto at = [peaks](int64_t frame) __attribute__((target("avx2"))) { return peak_pair(peaks + frame); };
    for (; steps >= 8; steps -= 8, from += 8 * kFold, kx += 8) {
        __m256 h0 = at(from), h1 = at(from + kFold), h2 = at(from + 2 * kFold), h3 = at(from + 3 * kFold);
        // Kept a loop: unrolled, the code outgrew what stays cached while a packet decodes between
        // two steps, and its fetch cost more than the loop.
#pragma GCC unroll 1
        for (int m = 4; m < kFold; m += 4) {
            h0 = _mm256_add_ps(_mm256_mul_ps(h0, q4), at(from + m));
            h1 = _mm256_add_ps(_mm256_mul_ps(h1, q4), at(from + kFold + m));
            h2 = _mm256_add_ps(_mm256_mul_ps(h2, q4), at(from + 2 * kFold + m));
            h3 = _mm256_add_ps(_mm256_mul_ps(h3, q4), at(from + 3 * kFold + m));
        }
        // fold_lanes4 in each half.
        const __m256 ab_lo = _mm256_unpacklo_ps(h0, h1), cd_lo = _mm256_unpacklo_ps(h2, h3);
        const __m256 ab_hi = _mm256_unpackhi_ps(h0, h1), cd_hi = _mm256_unpackhi_ps(h2, h3);
        const __m256 l0 = _mm256_shuffle_ps(ab_lo, cd_lo, 0x44), l1 = _mm256_shuffle_ps(ab_lo, cd_lo, 0xEE);
        const __m256 l2 = _mm256_shuffle_ps(ab_hi, cd_hi, 0x44), l3 = _mm256_shuffle_ps(ab_hi, cd_hi, 0xEE);
        __m256 f = _mm256_add_ps(_mm256_mul_ps(l0, q), l1);
        f = _mm256_add_ps(_mm256_mul_ps(f, q), l2);
        f = _mm256_add_ps(_mm256_mul_ps(f, q), l3);
        _mm256_storeu_ps(kx, _mm256_mul_ps(k, f));
    }
}

const bool kHaveAvx2 = (__builtin_cpu_init(), __builtin_cpu_supports("avx2"));
#endif

template <typename Levels>
void step_sums(const Levels &lv, const Follow &c, int64_t from, int64_t steps, float *kx) {
#if defined(__x86_64__)
    if constexpr (std::is_same_v<Levels, PeakLevels>)
        if (kHaveAvx2) peak_sums8(lv.peaks, c, from, steps, kx);
#endif
    sum_steps<8>(lv, c, from, steps, kx);
    sum_steps<4>(lv, c, from, steps, kx);
    sum_steps<2>(lv, c, from, steps, kx);
    sum_steps<1>(lv, c, from, steps, kx);
}

// Step sums worked out ahead, then taken in turn by the chain of multiply-adds (a packet's steps
// at once, so that the widest sums serve however its points fall).
constexpr int64_t kStepsAhead = 256;

template <bool kStereo>
void follow(odj_waveform_maker_state_t *s, const float *in, const float *peaks, int chans, int64_t frames) {
    if (s->follow_made_for_spp != s->samples_per_point || s->follow_made_for_norm != s->norm_fn) {
        // Every normaliser is a plain scale factor, so it is taken once instead of per sample.
        s->follow_scale = s->norm_fn(1.0f);
        s->follow_k = float(kFollow / double(s->samples_per_point));
        s->follow_q = 1.0f - s->follow_k;
        s->follow_q_fold = 1.0f;
        for (int m = 0; m < kFold; ++m) s->follow_q_fold *= s->follow_q;
        s->follow_made_for_spp = s->samples_per_point;
        s->follow_made_for_norm = s->norm_fn;
    }
    const float scale = s->follow_scale;
    Follow c;
    c.k = s->follow_k;
    c.q = s->follow_q;
    c.q_fold = s->follow_q_fold;
    const float q4 = (c.q * c.q) * (c.q * c.q);
    const float q8 = q4 * q4;
    c.q4 = v4f{q4, q4, q4, q4};
    c.q1 = v4f{c.q, c.q, c.q, c.q};
    c.k4 = v4f{c.k, c.k, c.k, c.k};
    const float k = c.k, q = c.q;
    const v4f scale4 = {scale, scale, scale, scale};
    const PeakLevels from_peaks{peaks};
    const FrameLevels from_frames{in, scale4};
    const auto sums = [&](int64_t from, int64_t steps, float *kx) {
        if (peaks)
            step_sums(from_peaks, c, from, steps, kx);
        else
            step_sums(from_frames, c, from, steps, kx);
    };
    const bool stereo = kStereo && chans == 2;
    float accum = s->sample_accum;
    uint64_t tally = s->sample_tally;
    // The runs of this update (below) whose step sums fit kx get them now; the frames before
    // ahead_end are those runs'.
    float kx[kStepsAhead];
    int64_t ahead = 0, ahead_end = 0, used = 0;
    for (uint64_t t = tally; stereo && ahead_end < frames;) {
        const int64_t run = std::min<int64_t>(frames - ahead_end, int64_t(s->samples_per_point - t));
        const int64_t steps = run / kFold;
        if (ahead + steps > kStepsAhead) break;
        sums(ahead_end, steps, kx + ahead);
        ahead += steps;
        ahead_end += run;
        t = t + uint64_t(run) == s->samples_per_point ? 0 : t + uint64_t(run);
    }
    int64_t i = 0;
    while (i < frames) {
        // Run to the end of the current point (or of the decoded frames) without testing the
        // tally on every sample.
        const int64_t run = std::min<int64_t>(frames - i, int64_t(s->samples_per_point - tally));
        int64_t j = i;
        if (stereo) {
            const int64_t steps = run / kFold;
            if (i < ahead_end) {
                for (int64_t t = 0; t < steps; ++t) accum = accum * c.q_fold + kx[used + t];
                used += steps;
            } else {
                // A run longer than kx holds: its sums in slices.
                for (int64_t done = 0; done < steps;) {
                    const int64_t slice = std::min(steps - done, kStepsAhead);
                    sums(i + done * kFold, slice, kx);
                    for (int64_t t = 0; t < slice; ++t) accum = accum * c.q_fold + kx[t];
                    done += slice;
                }
            }
            j = i + steps * kFold;
        } else {
            const float *f = in + size_t(i) * chans;
            for (; j + 8 <= i + run; j += 8, f += 8 * chans) {
                float h0 = frame_level<kStereo>(f, scale);
                float h1 = frame_level<kStereo>(f + 4 * chans, scale);
                for (int m = 1; m < 4; ++m) {
                    h0 = h0 * q + frame_level<kStereo>(f + m * chans, scale);
                    h1 = h1 * q + frame_level<kStereo>(f + (4 + m) * chans, scale);
                }
                accum = accum * q8 + k * (h0 * q4 + h1);
            }
        }
        for (const float *f = in + size_t(j) * chans; j < i + run; ++j, f += chans)
            accum += (frame_level<kStereo>(f, scale) - accum) * k;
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
    const int64_t frames = std::min<int64_t>(dec->available_samples, int64_t(dec->out_buffer_len / size_t(chans)));
    // The decode node's peaks serve when they belong to this step's stereo frames and carry this
    // maker's scale.
    const float *peaks =
        chans == 2 && dec->frame_peaks && dec->frame_peaks_count == frames && dec->frame_peaks_scale == s->norm_fn(1.0f)
            ? dec->frame_peaks
            : nullptr;
    if (chans >= 2)
        follow<true>(s, dec->out_buffer, peaks, chans, frames);
    else
        follow<false>(s, dec->out_buffer, nullptr, chans, frames);
}

// Closes the file and removes it: nothing is left that a reader could take for a finished file.
void discard_file(odj_waveform_maker_state_t *s) {
    close(s->waveform_fd);
    s->waveform_fd = -1;
    unlink(s->waveform_path.c_str());
}

void release_maker(odj_waveform_maker_state_t *s) {
    if (s->waveform_fd >= 0) discard_file(s);  // a maker dropped without closing
    delete s->waveform_header;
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
// The earlier generation (oxel-lib, oxel-drive) applies no normaliser: it takes every decoded value
// as it is, whatever the codec.
odj_waveform_norm_fn norm_fn_for(const odj_library_decode_node_state_t *dec) {
    if (odj_generation_profile().signal.waveform_values_as_decoded) return norm_as_is;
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
    std::string path = filepath[0] == '/' ? odj_path(filepath) : std::string(filepath);
    // Read back too: its close checks that the file holds what its header announces.
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return nullptr;

    odj_pipeline_node_t *node = odj_new_pipeline_node_with_state<odj_waveform_maker_state_t, release_maker>();
    if (!node) {
        close(fd);
        unlink(path.c_str());
        return nullptr;
    }
    odj_waveform_maker_state_t *s = odj_waveform_maker_state(node);
    // The file is the node's from here: a failure below removes it with the node.
    s->waveform_fd = fd;
    s->waveform_path = std::move(path);  // moved, not copied: nothing here may fail to allocate
    s->waveform_header = new (std::nothrow) odj_waveform_header_t{};
    if (!s->waveform_header) {
        node->deinit(node);
        return nullptr;
    }
    odj_waveform_header_t *header = s->waveform_header;
    node->update_wait = maker_update_wait;
    s->phase = ODJ_WAVEFORM_MAKER_PHASE_PREP_WINDOW;
    s->decode_node = decode_node;
    std::memcpy(s->song_entity_id, dec->song->entity_id, strnlen(dec->song->entity_id, sizeof s->song_entity_id - 1));
    // A song shorter than the point count would ask for 0 samples per point: one sample per point
    // keeps the file valid.
    s->samples_per_point = uint64_t(std::max<int64_t>(1, samples_per_point));
    s->norm_fn = norm_fn_for(dec);
    // The decode node scales the stereo peaks it leaves by this factor (every maker of a song has
    // the same), sparing each maker a multiplication per sample.
    dec->frame_peaks_scale = s->norm_fn(1.0f);
    std::memcpy(header->song_entity_id, s->song_entity_id, sizeof header->song_entity_id);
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
    flush_points(s);
    // Synced before its owner renames it over a good file, which a power cut must not leave empty.
    const bool whole = !s->write_failed && write_all(s->waveform_fd, h, sizeof *h, 0) &&
                       odj_waveform_is_whole(s->waveform_fd) && fsync(s->waveform_fd) == 0;
    if (!whole) {
        discard_file(s);
        return ODJ_ERROR_SYS_ERROR;
    }
    const bool closed = close(s->waveform_fd) == 0;
    s->waveform_fd = -1;
    if (!closed) unlink(s->waveform_path.c_str());
    return closed ? ODJ_ERROR_OKAY : ODJ_ERROR_SYS_ERROR;
}

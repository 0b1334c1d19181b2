#include "oxeldj/signal/pipeline/node/analysis/waveform/odj_waveform_maker.h"

extern "C" {
#include <libavcodec/codec_id.h>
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
constexpr size_t kPointChunk = 4096;
// Samples folded together by the level follower (a multiple of 4).
constexpr int kChunk = 64;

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

// Level of one frame: the larger magnitude of its first two channels, scaled to full scale.
template <bool kStereo>
float frame_level(const float *f, float scale) {
    float v = std::fabs(f[0]);
    if constexpr (kStereo) v = std::max(v, std::fabs(f[1]));
    return v * scale;
}

template <bool kStereo>
void follow(odj_waveform_maker_state_t *s, const float *in, int chans, int64_t frames) {
    // Every normaliser is a plain scale factor, so it is taken once instead of per sample.
    const float scale = s->norm_fn(1.0f);
    const float k = float(kFollow / double(s->samples_per_point));
    const float q = 1.0f - k;
    const float q4 = (q * q) * (q * q);
    float q_chunk = 1.0f;
    for (int m = 0; m < kChunk; ++m) q_chunk *= q;
    uint8_t points[kPointChunk];
    size_t count = 0;
    float accum = s->sample_accum;
    uint64_t tally = s->sample_tally;
    int64_t i = 0;
    while (i < frames) {
        // Run to the end of the current point (or of the decoded frames) without testing the
        // tally on every sample.
        const int64_t run = std::min<int64_t>(frames - i, int64_t(s->samples_per_point - tally));
        const float *f = in + size_t(i) * chans;
        int64_t j = 0;
        // accum += (v - accum) x k, in chunks: the levels first (a loop the compiler vectorises),
        // then the same recurrence folded four lanes wide, so that only one multiply-add per
        // chunk waits for the previous chunk.
        float level[kChunk];
        for (; j + kChunk <= run; j += kChunk, f += kChunk * chans) {
            for (int m = 0; m < kChunk; ++m) level[m] = frame_level<kStereo>(f + m * chans, scale);
            float h0 = 0.0f, h1 = 0.0f, h2 = 0.0f, h3 = 0.0f;
            for (int m = 0; m < kChunk; m += 4) {
                h0 = h0 * q4 + level[m];
                h1 = h1 * q4 + level[m + 1];
                h2 = h2 * q4 + level[m + 2];
                h3 = h3 * q4 + level[m + 3];
            }
            accum = accum * q_chunk + k * (((h0 * q + h1) * q + h2) * q + h3);
        }
        for (; j < run; ++j, f += chans) accum += (frame_level<kStereo>(f, scale) - accum) * k;
        i += run;
        tally += uint64_t(run);
        if (tally < s->samples_per_point) break;
        points[count++] = point_byte(accum);
        s->accum_norm = std::max(s->accum_norm, accum);
        accum = 0.0f;
        tally = 0;
        ++s->point_tally;
        if (count == kPointChunk) {
            write_all(s->waveform_fd, points, count, -1);
            count = 0;
        }
    }
    if (count > 0) write_all(s->waveform_fd, points, count, -1);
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
    if (s->waveform_fd >= 0) close(s->waveform_fd);  // a maker dropped without closing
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
    case AV_CODEC_ID_PCM_S24BE:
    // The FLAC decoder delivers its samples as 32-bit integers, whatever their width.
    case AV_CODEC_ID_FLAC: return norm_s32;
    case AV_CODEC_ID_PCM_U32LE:
    case AV_CODEC_ID_PCM_U32BE:
    case AV_CODEC_ID_PCM_U24LE:
    case AV_CODEC_ID_PCM_U24BE: return norm_u32;
    default: return norm_as_is;  // 8-bit, mu-law, A-law, float PCM and the float decoders
    }
}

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
    s->norm_fn = odj_waveform_norm_fn_for_codec(dec->song->audio ? dec->song->audio->av_codec_id : 0);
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
    const bool ok = write_all(s->waveform_fd, h, sizeof *h, 0);
    const bool closed = close(s->waveform_fd) == 0;
    s->waveform_fd = -1;
    return ok && closed ? ODJ_ERROR_OKAY : ODJ_ERROR_SYS_ERROR;
}

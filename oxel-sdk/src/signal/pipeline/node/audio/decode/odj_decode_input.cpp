/*
 * Opens a song's file with FFmpeg, records failures on the song, and lets plain PCM packets serve
 * as frames without a decoder call. The format found for an opened codec is handed to the packet
 * view, which refuses the packet when that format is AV_SAMPLE_FMT_NONE.
 */
#include "signal/pipeline/node/audio/decode/odj_decode_input.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/log.h>
}

#include <bit>
#include <cstdio>
#include <string>

#include "oxeldj/platform/odj_platform.h"

void odj_decode_mark_song(odj_library_song_t *song, odj_library_song_error_t flag, int libav_error) {
    if (!song) return;
    song->has_error = true;
    // The flag is a bit position, not a mask: value 3 sets 8. Bits from earlier errors stay set.
    song->error_flags |= 1 << flag;
    if (song->audio && libav_error != 0) {
        song->audio->has_libav_error = true;
        song->audio->libav_error = libav_error;
    }
}

int odj_decode_open_audio_stream(odj_library_song_t *song, AVFormatContext **fmt_ctx) {
    if (!song || !song->audio) return -1;
    // This level applies to the whole process, not just to this file.
    av_log_set_level(AV_LOG_QUIET);
    const std::string path = odj_path(song->audio->filepath);
    const int r = avformat_open_input(fmt_ctx, path.c_str(), nullptr, nullptr);
    if (r < 0) {
        std::puts("avformat_open_input failed");
        odj_decode_mark_song(song, ODJ_LIBRARY_SONG_ERROR_FLAG_FILE_MISSING, r);
        return -1;
    }
    // A failure here is only reported, because the header alone may already have revealed an audio
    // stream.
    if (avformat_find_stream_info(*fmt_ctx, nullptr) < 0) std::puts("avformat_find_stream_info failed");
    const int index = av_find_best_stream(*fmt_ctx, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    if (index < 0) {
        odj_decode_mark_song(song, ODJ_LIBRARY_SONG_ERROR_FLAG_BAD_FORMAT, 0);
        return -1;
    }
    for (unsigned i = 0; i < (*fmt_ctx)->nb_streams; ++i) {
        if (int(i) != index) (*fmt_ctx)->streams[i]->discard = AVDISCARD_ALL;
    }
    return index;
}

int32_t odj_decode_buffer_channels(int count) { return count == 1 || count == 2 ? count : 2; }

int odj_decode_pcm_packet_format(const AVCodecContext *cc) {
    // The codecs below store little-endian samples, which match memory only on a little-endian
    // machine.
    if (!cc || std::endian::native != std::endian::little) return AV_SAMPLE_FMT_NONE;
    AVSampleFormat format = AV_SAMPLE_FMT_NONE;
    switch (cc->codec_id) {
    case AV_CODEC_ID_PCM_S16LE: format = AV_SAMPLE_FMT_S16; break;
    case AV_CODEC_ID_PCM_S32LE: format = AV_SAMPLE_FMT_S32; break;
    case AV_CODEC_ID_PCM_F32LE: format = AV_SAMPLE_FMT_FLT; break;
    default: return AV_SAMPLE_FMT_NONE;
    }
    const bool plain_layout = cc->ch_layout.nb_channels > 0 && cc->ch_layout.order != AV_CHANNEL_ORDER_CUSTOM;
    // The decoder must also output this very format, or its frames would differ from the packet's
    // bytes.
    return cc->sample_fmt == format && plain_layout ? format : AV_SAMPLE_FMT_NONE;
}

bool odj_decode_view_pcm_packet(const AVCodecContext *cc, int format, const AVPacket *pkt, AVFrame *frame) {
    if (format == AV_SAMPLE_FMT_NONE || pkt->side_data_elems > 0 || (pkt->flags & AV_PKT_FLAG_DISCARD)) return false;
    const int bytes = cc->ch_layout.nb_channels * av_get_bytes_per_sample(AVSampleFormat(format));
    // Whole frames only: 16-bit stereo takes 2 * 2 = 4 bytes, so 4098 bytes give 1024 frames and
    // the last 2 bytes are left out.
    const int n = bytes > 0 ? pkt->size / bytes : 0;
    if (n <= 0) return false;
    frame->format = format;
    frame->nb_samples = n;
    frame->sample_rate = cc->sample_rate;
    // A native or unspecified order owns no memory, so the layout copies as a value.
    frame->ch_layout = cc->ch_layout;
    frame->pts = pkt->pts;
    frame->pkt_dts = pkt->dts;
    frame->best_effort_timestamp = pkt->pts != AV_NOPTS_VALUE ? pkt->pts : pkt->dts;
#if LIBAVUTIL_VERSION_MAJOR >= 58
    frame->duration = pkt->duration;
#else
    frame->pkt_duration = pkt->duration;
#endif
    // The samples are interleaved, so a single plane holds all channels.
    frame->data[0] = pkt->data;
    frame->extended_data = frame->data;
    frame->linesize[0] = n * bytes;
    return true;
}

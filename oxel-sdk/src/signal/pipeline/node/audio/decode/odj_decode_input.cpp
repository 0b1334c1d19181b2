#include "signal/pipeline/node/audio/decode/odj_decode_input.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/log.h>
}

#include <cstdio>
#include <string>

#include "oxeldj/platform/odj_platform.h"

void odj_decode_mark_song(odj_library_song_t *song, odj_library_song_error_t flag, int libav_error) {
    if (!song) return;
    song->has_error = true;
    song->error_flags |= 1 << flag;
    if (song->audio && libav_error != 0) {
        song->audio->has_libav_error = true;
        song->audio->libav_error = libav_error;
    }
}

int odj_decode_open_audio_stream(odj_library_song_t *song, AVFormatContext **fmt_ctx) {
    if (!song || !song->audio) return -1;
    av_log_set_level(AV_LOG_QUIET);
    const std::string path = odj_path(song->audio->filepath);
    const int r = avformat_open_input(fmt_ctx, path.c_str(), nullptr, nullptr);
    if (r < 0) {
        std::puts("avformat_open_input failed");
        odj_decode_mark_song(song, ODJ_LIBRARY_SONG_ERROR_FLAG_FILE_MISSING, r);
        return -1;
    }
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

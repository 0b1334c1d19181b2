/*
 * Opens media files through FFmpeg and reduces what they report to the plain facts, tags and tempo
 * an import stores on a song. The opened context is held by an owning pointer whose deleter closes
 * it, and the stream reader fills an audio record from that context. The tag, tempo and title
 * helpers keep no state and treat null or empty input as "nothing found".
 */
#include "oxeldj/library/odj_import_probe.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
}

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <string>

#include "oxeldj/platform/odj_platform.h"

void odj_import_ffmpeg_closer::operator()(AVFormatContext *context) const { avformat_close_input(&context); }

odj_import_ffmpeg_ptr odj_import_open_ffmpeg(const char *path) {
    if (!path || !*path) return nullptr;
    // Only paths starting with a slash go through odj_path; others reach FFmpeg as given.
    const std::string fs_path = path[0] == '/' ? odj_path(path) : std::string(path);
    AVFormatContext *context = nullptr;
    // FFmpeg frees the context itself when opening fails, so there is nothing to close here.
    if (avformat_open_input(&context, fs_path.c_str(), nullptr, nullptr) < 0) return nullptr;
    return odj_import_ffmpeg_ptr(context);
}

bool odj_import_mark_song_error(odj_library_song_t *song, odj_library_song_error_t flag) {
    const bool first = !song->has_error;
    song->has_error = true;
    // The flag is a bit position, not a mask: flag 3 sets the value 8.
    song->error_flags |= 1 << flag;
    return first;
}

void odj_library_audio_take_stream_facts(odj_library_audio_t *audio, const AVStream *stream, int index) {
    const AVCodecParameters *par = stream->codecpar;
    audio->av_codec_id = par->codec_id;
    audio->av_stream_index = index;
    audio->av_sample_rate = par->sample_rate;
    audio->av_sample_format = par->format;
    audio->av_channel_count = par->ch_layout.nb_channels;
    audio->timebase = stream->time_base.den;
}

// With several audio streams each overwrites the last, so the record ends with the final one's
// facts; with none it is left untouched and 0 is returned.
int odj_import_take_audio_streams(AVFormatContext *context, odj_library_audio_t *audio,
                                  odj_import_duration_source source) {
    if (!context || !audio) return 0;
    int found = 0;
    for (unsigned i = 0; i < context->nb_streams; ++i) {
        const AVStream *stream = context->streams[i];
        if (stream->codecpar->codec_type != AVMEDIA_TYPE_AUDIO) continue;
        ++found;
        odj_library_audio_take_stream_facts(audio, stream, int(i));
        if (stream->duration != AV_NOPTS_VALUE && stream->duration > 0 && stream->time_base.den > 0) {
            // A 1/44100 time base and a duration of 441000 give 10 seconds.
            audio->duration_sec = double(stream->time_base.num) / stream->time_base.den * double(stream->duration);
        } else if (source == odj_import_duration_source::stream_or_container && context->duration != AV_NOPTS_VALUE &&
                   context->duration > 0) {
            audio->duration_sec = double(context->duration) / AV_TIME_BASE;
        } else {
            audio->duration_sec = 0.0;
        }
    }
    return found;
}

// Key order is priority, and an empty value falls through to the next key. The returned text
// belongs to the dictionary and dies with it.
const char *odj_import_tag(const AVDictionary *tags, std::initializer_list<const char *> keys) {
    if (!tags) return nullptr;
    for (const char *key : keys) {
        const AVDictionaryEntry *entry = av_dict_get(tags, key, nullptr, 0);
        if (entry && entry->value && entry->value[0]) return entry->value;
    }
    return nullptr;
}

bool odj_import_bpm_is_playable(double bpm) {
    return std::isfinite(bpm) && bpm >= ODJ_IMPORT_BPM_MIN && bpm <= ODJ_IMPORT_BPM_MAX;
}

float odj_import_bpm_of_text(const char *text) {
    if (!text) return 0;
    while (*text == ' ') ++text;
    char *end = nullptr;
    // strtod sets errno only on a range error, so a stale value must be cleared first.
    errno = 0;
    const double bpm = std::strtod(text, &end);
    if (end == text || errno == ERANGE) return 0;
    while (*end == ' ') ++end;
    // Only trailing spaces may follow the number: "128 bpm" gives 0.
    return *end == '\0' && odj_import_bpm_is_playable(bpm) ? static_cast<float>(bpm) : 0.0f;
}

const char *odj_import_base_name(const char *path) {
    if (!path) return "";
    const char *slash = std::strrchr(path, '/');
    return slash ? slash + 1 : path;
}

// A missing title counts as a file name; otherwise the match is exact, case and extension
// included.
bool odj_import_title_is_file_name(const odj_library_song_t *song) {
    if (!song || !song->catalog || !song->catalog->title[0]) return true;
    return song->audio && std::strcmp(song->catalog->title, odj_import_base_name(song->audio->filepath)) == 0;
}

/*
 * Opens an audio file with FFmpeg and fills a song record from it: stream facts and length first,
 * then tags if asked for. An open file is held by a smart pointer that closes it on every way out.
 * Failures are marked on the song itself, and has_error then makes the later readers return early,
 * so a song with a bad stream gets no tags. The optional error counter goes up once per song,
 * however many errors that song collects.
 */
#include "dj_import_probe.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
#include <libavutil/error.h>
}

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "oxeldj/platform/odj_platform.h"
#include "oxeldj/signal/pipeline/node/audio/odj_library_decode_node.h"

namespace {

constexpr int kConsoleRate = 44100;
// Key texts longer than this are no key the parser knows.
constexpr size_t kKeyTextMax = 7;

// A path with a leading slash goes through odj_path(), and a relative one is used as it is. Null
// and empty both give an empty string, which add_music_open_ffmpeg() takes as nothing to open.
std::string probe_fs_path(const char *path) {
    if (!path || !*path) return {};
    return path[0] == '/' ? odj_path(path) : std::string(path);
}

// The first of `keys` the dictionary holds a non-empty value for (FFmpeg matches keys without
// regard to case), or null.
const char *probe_tag(AVDictionary *metadata, std::initializer_list<const char *> keys) {
    // The order of the keys is the order of preference: with TBPM empty and BPM holding 128, the
    // text 128 is returned.
    for (const char *key : keys) {
        const AVDictionaryEntry *entry = av_dict_get(metadata, key, nullptr, 0);
        if (entry && entry->value && entry->value[0]) return entry->value;
    }
    return nullptr;
}

// Null text leaves dest as it was, so an absent tag doesn't wipe an earlier value. Longer text is
// cut to N - 1 bytes: with N = 8, "Midnight" becomes "Midnigh".
template <size_t N>
void probe_copy(char (&dest)[N], const char *text) {
    if (!text) return;
    const size_t n = std::min(std::strlen(text), N - 1);
    std::memcpy(dest, text, n);
    dest[n] = '\0';
}

const char *probe_base_name(const char *path) {
    const char *slash = std::strrchr(path, '/');
    return slash ? slash + 1 : path;
}

}  // namespace

// avformat_close_input() wants the address of a pointer and nulls it; here that is the by-value
// parameter.
void add_music_ffmpeg_closer::operator()(AVFormatContext *context) const { avformat_close_input(&context); }

// Returns true just for the song's first error, which is how callers count songs and not faults.
// The flag is a bit position: flag 2 adds the value 4 to error_flags.
bool add_music_mark_song_error(odj_library_song_t *song, odj_library_song_error_t flag) {
    const bool first = !song->has_error;
    song->has_error = true;
    song->error_flags |= 1 << flag;
    return first;
}

add_music_ffmpeg_ptr add_music_open_ffmpeg(const char *path) {
    const std::string fs_path = probe_fs_path(path);
    if (fs_path.empty()) return nullptr;
    AVFormatContext *context = nullptr;
    // A failed open leaves no context to close, so returning null is enough.
    if (avformat_open_input(&context, fs_path.c_str(), nullptr, nullptr) < 0) return nullptr;
    return add_music_ffmpeg_ptr(context);
}

void add_music_read_stream_info_for_song(AVFormatContext *context, odj_library_song_t *song,
                                         std::atomic<int> *error_counter) {
    if (!context || !song || song->has_error || !song->audio) return;
    const char *path = song->audio->filepath;
    const auto mark_bad_format = [&] {
        std::printf("add BAD_FORMAT error: %s\n", path);
        if (add_music_mark_song_error(song, ODJ_LIBRARY_SONG_ERROR_FLAG_BAD_FORMAT) && error_counter) ++*error_counter;
    };
    const int rc = avformat_find_stream_info(context, nullptr);
    if (rc < 0) {
        char text[AV_ERROR_MAX_STRING_SIZE] = {};
        av_strerror(rc, text, sizeof text);
        mark_bad_format();
        std::printf("opening stream in: %s failed\nerror: %s\n", path, text);
        return;
    }
    for (unsigned i = 0; i < context->nb_streams; ++i) {
        const AVStream *stream = context->streams[i];
        // Embedded cover art appears in FFmpeg as a video stream and is passed over here.
        if (stream->codecpar->codec_type != AVMEDIA_TYPE_AUDIO) continue;
        // The length set below is counted in time-base units: a time base of 1/44100 and a
        // duration of 441000 come to 10 seconds.
        odj_library_audio_take_stream_facts(song->audio, stream, int(i));
        // A stream that does not know its length has none yet; the analysis finds it.
        song->audio->duration_sec =
            stream->duration != AV_NOPTS_VALUE && stream->time_base.den > 0
                ? double(stream->time_base.num) / stream->time_base.den * double(stream->duration)
                : 0.0;
        // A stream at another rate, say 48000, is marked but keeps the facts just read.
        if (stream->codecpar->sample_rate != kConsoleRate) mark_bad_format();
    }
}

void add_music_read_id3_tags_for_song(AVFormatContext *context, odj_library_song_t *song) {
    if (!context || !song || song->has_error || !context->metadata) return;
    AVDictionary *tags = context->metadata;
    if (odj_library_catalog_t *catalog = song->catalog) {
        const char *title = probe_tag(tags, {"title"});
        // A file with other tags but no title shows its file name: "/music/set/Track.mp3" becomes
        // "Track.mp3".
        probe_copy(catalog->title, title ? title : (song->audio ? probe_base_name(song->audio->filepath) : nullptr));
        probe_copy(catalog->artist, probe_tag(tags, {"artist"}));
        probe_copy(catalog->album, probe_tag(tags, {"album"}));
        probe_copy(catalog->label, probe_tag(tags, {"publisher", "TIT1"}));
        probe_copy(catalog->genre, probe_tag(tags, {"genre"}));
        if (const char *year = probe_tag(tags, {"TDOR"})) {
            // Room for four characters and the terminator, so that a text such as 19991231 is cut
            // to 1999 before it is converted.
            char digits[5] = {};
            std::snprintf(digits, sizeof digits, "%s", year);
            catalog->year = std::atoi(digits);
        }
    }
    if (odj_library_performance_t *performance = song->performance) {
        if (const char *bpm = probe_tag(tags, {"TBPM", "BPM"})) {
            performance->bpm = std::strtof(bpm, nullptr);
            performance->has_beat_grid = true;
        }
        // A longer text is skipped whole, because its first seven characters might match a
        // different key.
        if (const char *key = probe_tag(tags, {"INITIALKEY", "TKEY"}); key && std::strlen(key) <= kKeyTextMax) {
            char text[kKeyTextMax + 1] = {};
            std::snprintf(text, sizeof text, "%s", key);
            performance->key = odj_library_get_key_for_id3(text);
        }
    }
}

void add_music_log_stream_info(AVFormatContext *context, const char *path, bool flag) {
    if (context && path && flag) av_dump_format(context, 0, path, 0);
}

void add_music_probe_file(odj_library_song_t *song, const char *path, std::atomic<int> *error_counter, bool read_tags) {
    if (!song || !song->audio) return;
    // The pointer comparison avoids printing filepath into itself, which snprintf() does not
    // allow.
    if (path && path != song->audio->filepath)
        std::snprintf(song->audio->filepath, sizeof song->audio->filepath, "%s", path);
    add_music_ffmpeg_ptr context = add_music_open_ffmpeg(song->audio->filepath);
    if (!context) {
        std::printf("add FILE_MISSING error: %s\n", song->audio->filepath);
        if (add_music_mark_song_error(song, ODJ_LIBRARY_SONG_ERROR_FLAG_FILE_MISSING) && error_counter)
            ++*error_counter;
        return;
    }
    add_music_read_stream_info_for_song(context.get(), song, error_counter);
    if (read_tags) add_music_read_id3_tags_for_song(context.get(), song);
}

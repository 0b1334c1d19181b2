/*
 * Probes one audio file through FFmpeg and records the outcome in the song it is given. The
 * whole-file probe opens the container once and lends that context first to the stream check,
 * then, if asked, to the tag reader. The song's error flag links the steps: both readers turn back
 * when it is set, so a file refused by the stream check keeps its catalog as it was. The last
 * function stands apart and decides by resolved path whether a file lies within the user's music.
 */
#include "import/dj_import_probe.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/error.h>
}

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "oxeldj/system/odj_fs.h"

namespace {

constexpr int kConsoleRate = 44100;
constexpr const char *kConsoleStorage = "/media/internal";
// Key texts longer than this are no key the parser knows.
constexpr size_t kKeyTextMax = 7;

}  // namespace

void add_music_read_stream_info_for_song(AVFormatContext *context, odj_library_song_t *song,
                                         std::atomic<int> *error_counter) {
    if (!context || !song || song->has_error || !song->audio) return;
    const char *path = song->audio->filepath;
    const auto mark_bad_format = [&] {
        std::printf("add BAD_FORMAT error: %s\n", path);
        // The mark comes first in the condition so that the song is flagged even without a
        // counter; a song already marked does not raise the count again.
        if (odj_import_mark_song_error(song, ODJ_LIBRARY_SONG_ERROR_FLAG_BAD_FORMAT) && error_counter) ++*error_counter;
    };
    // Some containers give their stream parameters only once packets are read, so this must come
    // before the streams are taken and their rates compared.
    const int rc = avformat_find_stream_info(context, nullptr);
    if (rc < 0) {
        char text[AV_ERROR_MAX_STRING_SIZE] = {};
        av_strerror(rc, text, sizeof text);
        mark_bad_format();
        std::printf("opening stream in: %s failed\nerror: %s\n", path, text);
        return;
    }
    // A stream that does not know its length has none yet; the analysis finds it.
    odj_import_take_audio_streams(context, song->audio, odj_import_duration_source::stream_only);
    for (unsigned i = 0; i < context->nb_streams; ++i) {
        const AVCodecParameters *par = context->streams[i]->codecpar;
        // Cover art and other non-audio streams have no rate to compare and are passed over. One
        // audio stream at 48000 marks the song even if another runs at 44100.
        if (par->codec_type == AVMEDIA_TYPE_AUDIO && par->sample_rate != kConsoleRate) mark_bad_format();
    }
}

void add_music_read_id3_tags_for_song(AVFormatContext *context, odj_library_song_t *song) {
    if (!context || !song || song->has_error || !context->metadata) return;
    const AVDictionary *tags = context->metadata;
    if (odj_library_catalog_t *catalog = song->catalog) {
        const char *title = odj_import_tag(tags, {"title"});
        odj_import_copy_text(catalog->title,
                             title ? title : (song->audio ? odj_import_base_name(song->audio->filepath) : nullptr));
        odj_import_copy_text(catalog->artist, odj_import_tag(tags, {"artist"}));
        odj_import_copy_text(catalog->album, odj_import_tag(tags, {"album"}));
        odj_import_copy_text(catalog->label, odj_import_tag(tags, {"publisher", "TIT1"}));
        odj_import_copy_text(catalog->genre, odj_import_tag(tags, {"genre"}));
        if (const char *year = odj_import_tag(tags, {"TDOR"})) {
            char digits[5] = {};
            // Keeps the first four characters only: "2014-05-01" becomes "2014" and the year 2014.
            std::snprintf(digits, sizeof digits, "%s", year);
            catalog->year = std::atoi(digits);
        }
    }
    if (odj_library_performance_t *performance = song->performance) {
        // A tempo that is no tempo the decks can play (none, "-120", "inf", "1e8") is no tempo.
        if (const char *text = odj_import_tag(tags, {"TBPM", "BPM"}); const float bpm = odj_import_bpm_of_text(text)) {
            performance->bpm = bpm;
            performance->has_beat_grid = true;
        }
        // A longer key text leaves the record's key untouched.
        if (const char *key = odj_import_tag(tags, {"INITIALKEY", "TKEY"}); key && std::strlen(key) <= kKeyTextMax) {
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
    // The caller may pass the record's own path buffer; snprintf must not copy a buffer onto
    // itself.
    if (path && path != song->audio->filepath)
        std::snprintf(song->audio->filepath, sizeof song->audio->filepath, "%s", path);
    odj_import_ffmpeg_ptr context = odj_import_open_ffmpeg(song->audio->filepath);
    if (!context) {
        std::printf("add FILE_MISSING error: %s\n", song->audio->filepath);
        if (odj_import_mark_song_error(song, ODJ_LIBRARY_SONG_ERROR_FLAG_FILE_MISSING) && error_counter)
            ++*error_counter;
        return;
    }
    add_music_read_stream_info_for_song(context.get(), song, error_counter);
    if (read_tags) add_music_read_id3_tags_for_song(context.get(), song);
}

bool add_music_is_users_file(const char *path, const std::vector<std::string> &roots) {
    // Links are followed before the comparison, so a link is judged by where it leads. A null path
    // counts as empty.
    const std::string resolved = odj_fs_resolved_path(path ? path : "");
    if (resolved.empty()) return false;
    if (!roots.empty()) return odj_fs_resolved_within(resolved, roots, false);
    return odj_fs_resolved_within(resolved, {odj_fs_resolved_path(kConsoleStorage)}, false);
}

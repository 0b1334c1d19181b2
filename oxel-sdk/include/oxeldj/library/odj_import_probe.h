// The importers' first look at an audio file: FFmpeg opens it, its audio stream's facts go into the
// song's audio record, and a song that cannot be read is marked once. Both importers probe this
// way; each keeps its own checks (the rate the console plays) and its own tag mapping, for which
// the tag lookups below are shared.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <initializer_list>
#include <memory>

#include "oxeldj/library/odj_library_song.h"

struct AVDictionary;
struct AVFormatContext;
struct AVStream;

// Closes an FFmpeg input when its owner goes.
struct odj_import_ffmpeg_closer {
    void operator()(AVFormatContext *context) const;
};
using odj_import_ffmpeg_ptr = std::unique_ptr<AVFormatContext, odj_import_ffmpeg_closer>;

// The opened input of `path` (a system path: an absolute one lies under the root), or null.
odj_import_ffmpeg_ptr odj_import_open_ffmpeg(const char *path);

// Marks the song with the error bit `flag` (has_error and the flag's mask); true when the song had
// no error before, so that a caller counts each erroneous song once.
bool odj_import_mark_song_error(odj_library_song_t *song, odj_library_song_error_t flag);

// Copies what a file's audio stream says of itself (codec, stream index, rate, sample format,
// channels, time base) into the audio record; the length is the caller's to judge.
void odj_library_audio_take_stream_facts(odj_library_audio_t *audio, const AVStream *stream, int index);

// Where the length of a stream that does not state its own comes from: nowhere (0, for an analysis
// to find), or the container's length when it states one.
enum class odj_import_duration_source { stream_only, stream_or_container };

// Every audio stream's facts and length into `audio` (the last stream's stay), once the stream
// information has been read. Returns how many audio streams there were.
int odj_import_take_audio_streams(AVFormatContext *context, odj_library_audio_t *audio,
                                  odj_import_duration_source source);

// The first of `keys` the container's tags hold a non-empty value for (FFmpeg matches keys without
// regard to case), or null; null tags hold nothing.
const char *odj_import_tag(const AVDictionary *tags, std::initializer_list<const char *> keys);

// The tempi a song can carry, as the decks play them: below the lowest a deck's tempo steps stop,
// and no music is counted above the highest (the console shows three digits).
inline constexpr double ODJ_IMPORT_BPM_MIN = 10.0;
inline constexpr double ODJ_IMPORT_BPM_MAX = 999.0;
// Whether a tempo read from outside (a tag, a collection) is one a song can carry: finite and within
// the range above (so also as the float the performance record keeps).
bool odj_import_bpm_is_playable(double bpm);
// A tempo tag's value: its whole text (blanks around it aside) as a playable tempo, else 0, which
// stands for no tempo.
float odj_import_bpm_of_text(const char *text);

// The file name of `path` (after the last '/').
const char *odj_import_base_name(const char *path);

// Whether the song has no title of its own: none, an empty one, or its file's name, which the
// importers give a file without a title tag. Such a song is known only by its file: two untagged
// "01.wav" of two folders are two songs, and only the same file is the same song.
bool odj_import_title_is_file_name(const odj_library_song_t *song);

// Copies `text` into a record's text field, cut to the field; nothing for null.
template <size_t N>
void odj_import_copy_text(char (&dest)[N], const char *text) {
    if (!text) return;
    const size_t n = std::min(std::strlen(text), N - 1);
    std::memcpy(dest, text, n);
    dest[n] = '\0';
}

// The importer's look at one audio file: the SDK's probe opens it and reads its audio stream, the
// stream is checked (the console plays 44100 Hz files only) and the container's tags fill the
// song's catalog and performance records. Used by the folder scan, the collection's file lookup and
// the single-file options, from their own threads; touches only the song it is given (and the
// counter).
#pragma once

#include <atomic>
#include <string>
#include <vector>

#include "oxeldj/library/odj_import_probe.h"
#include "oxeldj/library/odj_library_song.h"

// The stream probe: nothing for a null context or a song that already has an error. A stream that
// cannot be read sets BAD_FORMAT; every audio stream's facts go into the audio record (the last
// stream's stay), and a rate other than 44100 sets BAD_FORMAT. A song newly marked is counted in
// `error_counter` when one is given.
void add_music_read_stream_info_for_song(AVFormatContext *context, odj_library_song_t *song,
                                         std::atomic<int> *error_counter);
// The tag mapping (nothing for a null context, a song with an error, or a file without tags).
void add_music_read_id3_tags_for_song(AVFormatContext *context, odj_library_song_t *song);
// FFmpeg's dump of the input when `path` and `flag` are given.
void add_music_log_stream_info(AVFormatContext *context, const char *path, bool flag);

// The whole probe of one file into `song`'s audio record, as the scans do it: the path is copied
// into the record, a file that cannot be opened is FILE_MISSING, then the stream probe, then the
// tags when `read_tags`. A song newly marked is counted in `error_counter` when one is given.
void add_music_probe_file(odj_library_song_t *song, const char *path, std::atomic<int> *error_counter, bool read_tags);

// Whether `path` (a system path) is a file of the user's music: it exists and, links followed, lies
// inside one of `roots` (resolved places; none: the console's storage). A file elsewhere (a path a
// collection names, a link leading out of a drive) is never read or copied as a song.
bool add_music_is_users_file(const char *path, const std::vector<std::string> &roots);

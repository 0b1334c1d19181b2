// The second half of a recording: a finished cache file becomes a numbered take in the
// recordings folder, analysed and stored in the library. Runs on the record processing thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "oxeldj/signal/pipeline/node/audio/odj_audio_record_generation.h"

// "recording_%03d", the take's title (its file name without ".wav").
void odj_audio_record_put_take_title(char *dest, size_t size, int number);
// The rooted path of take `number`'s file.
std::string odj_audio_record_take_path(int number);
// The first number from `from` on whose take file does not exist (anything of that name counts:
// a file, a folder, a link).
int odj_audio_record_first_free_take(int from);

// Writes the data and RIFF sizes of the finished cache into its header, from the file's length
// (whole frames; a part of a frame at the end is cut off), capped at 0xFFFFFFFF past 4 GB (which
// readers take as "to the end of the file"). False when the file cannot be read or written, or is
// not a regular file (a link is not followed).
[[nodiscard]] bool odj_audio_record_finish_cache_header(const char *path);

// What a program that ended while a take ran (killed, the power cut) left under the cache's name:
// the whole frames of that take, or 0 when what lies there is no take (nothing, a cache without a
// whole frame, a link, which is not followed, or a second name of a take already placed). Asked
// only while the node holds no cache of its own.
[[nodiscard]] int64_t odj_audio_record_take_left_in_cache();

// Moves the cache to take `*number`'s file, never over an existing one: when that name is taken,
// the first free number after it (then `*number` says which). 0, or the errno of the refusal
// (ENOENT: there is no cache).
[[nodiscard]] int odj_audio_record_place_cache(int *number);

typedef enum {
    ODJ_AUDIO_RECORD_TAKE_STORED = 0,   // the take file, its waveform files and its song
    ODJ_AUDIO_RECORD_TAKE_FILE_ONLY,    // the take file is in place; it could not be read or stored as a song
    ODJ_AUDIO_RECORD_TAKE_IN_CACHE,     // the cache could not be moved: the audio is still in it
    ODJ_AUDIO_RECORD_TAKE_NO_AUDIO,     // there was no cache to finish
    ODJ_AUDIO_RECORD_TAKE_HANDED_OVER,  // a generation's finish hook took the cache away
} odj_audio_record_take_result_t;

// Finishes the cache into take `*number` (or the first free number after it, see
// odj_audio_record_place_cache), makes its waveform files and stores it as a song by
// "Oxel Recording". `frames` is what the cache holds. The cache is finished in place and moved,
// never copied, so a take needs no more free space than it already takes.
[[nodiscard]] odj_audio_record_take_result_t odj_audio_record_store_take(int *number, int64_t frames);

// Finishes the cache's header and gives the cache to `hook` (a generation's own finish, see
// odj_audio_record_generation.h) as take `*number`: HANDED_OVER when it took it (`*number` the
// number it gave it), IN_CACHE when it did not (the audio is still there), NO_AUDIO when there was
// no cache.
[[nodiscard]] odj_audio_record_take_result_t odj_audio_record_hand_over_take(odj_audio_record_finish_hook_t hook,
                                                                             int *number);

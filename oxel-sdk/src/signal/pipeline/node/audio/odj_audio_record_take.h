// The second half of a recording: a finished cache file becomes a numbered take in the
// recordings folder, analysed and stored in the library. Runs on the record processing thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// "recording_%03d", the take's title (its file name without ".wav").
void odj_audio_record_put_take_title(char *dest, size_t size, int number);
// The rooted path of take `number`'s file.
std::string odj_audio_record_take_path(int number);
// The first number from `from` on whose take file does not exist (anything of that name counts:
// a file, a folder, a link).
int odj_audio_record_first_free_take(int from);

// Remuxes the cache into take `number`, makes its waveform files and stores it as a song by
// "Oxel Recording". `frames` is what the cache holds. False when the cache cannot be read or the
// take cannot be written: then everything opened is closed, no song is stored and no take file is
// left behind.
bool odj_audio_record_store_take(int number, int64_t frames);

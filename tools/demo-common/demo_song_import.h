// Puts an audio file lying under the root into the library the way the decks need a song there:
// its song records with the stream's rate, channels and true length, linked to the current
// library, its playback and thumbnail waveform files, and the facts the caller knows of it (tags,
// beat grid, key, cue points), in the stores of the process's SDK generation. demo-song,
// starter-songs and the library manager's tests import through it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "oxeldj/library/odj_library_key.h"

// What the caller says of the song beside what its file says.
struct demo_song_facts_t {
    std::string title;
    std::string artist;
    std::string genre;
    float bpm = 0.0f;           // 0: no beat grid
    int first_beat_sample = 0;  // the grid's first downbeat
    odj_library_key_t key = ODJ_LIBRARY_KEY_NONE;
    std::vector<int64_t> cue_samples;  // stored as cue points 0, 1, ... in this order
};

enum class demo_song_import_result_t {
    stored,
    no_memory,
    file_missing,     // no such file under the root
    no_audio,         // the file has no audio stream
    does_not_decode,  // the stream does not decode into waveform files
    not_stored,       // the library refused a record
};

// Imports `file`, a console path (on a PC it lies under the root), into the opened library
// (odj_library_open_db) and gives the song's entity id in `id` when it was stored. The menu query
// table is rebuilt, so a browser sees the song at once.
[[nodiscard]] demo_song_import_result_t demo_song_import(const char *file, const demo_song_facts_t &facts,
                                                         std::string *id);
// Why an import failed, for a message ("" for stored).
const char *demo_song_import_result_text(demo_song_import_result_t result);

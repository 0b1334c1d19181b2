// A generated song for a library that has no music yet: a few bars of music-like tones and clicks
// (a kick on every beat, a hat on every off-beat, a bass line and chords in the song's key that
// change every bar) written as a WAV file under the root's music folder, then stored and analysed
// through the library like any imported file, with its beat grid, key and cue points. The same
// recipe always gives the same samples.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "oxeldj/library/odj_library_key.h"
#include "oxeldj/library/odj_library_song.h"

inline constexpr int STARTER_SONG_RATE = 44100;
inline constexpr int STARTER_SONG_MAX_CUES = 3;

struct starter_song_recipe_t {
    const char *title;
    const char *artist;
    const char *genre;
    float bpm;                                               // 40 to 250
    odj_library_key_t key;                                   // a named key; NONE or ANY play in C
    double seconds;                                          // 4 to 600
    int64_t first_beat_sample;                               // where the first downbeat's kick starts, the grid's start
    int cue_count;                                           // 0 to STARTER_SONG_MAX_CUES
    std::array<int64_t, STARTER_SONG_MAX_CUES> cue_samples;  // each inside the song
};

typedef enum {
    STARTER_SONG_STORED = 0,
    STARTER_SONG_BAD_RECIPE,     // a value out of its range, or a text missing
    STARTER_SONG_WRITE_FAILED,   // the WAV file could not be written
    STARTER_SONG_IMPORT_FAILED,  // the library did not take it (the file stays)
} starter_song_result_t;

// The sample at which beat `beat` (counted from 0 at the first downbeat) of the recipe's grid starts.
int64_t starter_song_beat_sample(const starter_song_recipe_t &recipe, int64_t beat);
// The console path the song's file gets: /media/internal/music/<artist> - <title>.wav.
std::string starter_song_file(const starter_song_recipe_t &recipe);
// Writes the song's samples as 16-bit stereo WAV at `path` (a path of this machine): beside it
// first, then renamed, so that a failed write leaves no half a song.
[[nodiscard]] starter_song_result_t starter_song_write_wav(const starter_song_recipe_t &recipe,
                                                           const std::string &path);
// Writes the song's file under the root and puts it into the opened library (odj_library_open_db);
// `id` gets the stored song's entity id.
[[nodiscard]] starter_song_result_t starter_song_add(const starter_song_recipe_t &recipe,
                                                     char (&id)[ODJ_LIBRARY_ID_SIZE]);

// The songs a new root starts with: three artists, tempi from 96 to 140 BPM, each in its own key,
// with a beat grid that starts a little after the song does and three cue points on the grid (the
// first downbeat, bars 9 and 17), and the one step that puts them into an empty library.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "starter_song.h"

// The starter set, in the order it is added.
std::span<const starter_song_recipe_t> starter_song_set();

typedef enum {
    STARTER_SONGS_ADDED = 0,
    STARTER_SONGS_LIBRARY_NOT_EMPTY,  // nothing added
    STARTER_SONGS_NO_LIBRARY,         // the current library cannot be read
    STARTER_SONGS_FAILED,             // a song could not be added; those before it stay
} starter_songs_result_t;

struct starter_songs_report_t {
    int songs_before = 0;          // in the current library when it was looked at
    std::vector<std::string> ids;  // of the songs added, in order
    std::string failed_title;      // the song that could not be added
};

// Adds `recipes` to the opened library's current library when it holds no song.
[[nodiscard]] starter_songs_result_t starter_songs_fill_empty_library(std::span<const starter_song_recipe_t> recipes,
                                                                      starter_songs_report_t *report);

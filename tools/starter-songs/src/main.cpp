// starter-songs: gives a root whose library holds no song a few generated songs to play, stored
// and analysed like imported ones (waveform files, beat grid, key, cue points), and says what it
// did. A library that holds a song already is left as it is, so running it again adds none.
//
//   ODJ_ROOT=DIR starter-songs
//
// The songs' files go to /media/internal/music under the root.
#include <cstdio>

#include "oxeldj/library/odj_library_db.h"
#include "oxeldj/library/odj_library_key.h"
#include "oxeldj/system/odj_settings.h"
#include "starter_song_set.h"

int main(int argc, char **) {
    if (argc != 1) {
        std::fprintf(stderr, "usage: ODJ_ROOT=DIR starter-songs\n");
        return 2;
    }
    if (odj_settings_init() != ODJ_ERROR_OKAY) std::fprintf(stderr, "starter-songs: settings database unusable\n");
    if (odj_library_open_db() != ODJ_HEALTH_STATUS_OKAY) {
        std::fprintf(stderr, "starter-songs: the library cannot be opened\n");
        return 1;
    }
    starter_songs_report_t report;
    const starter_songs_result_t result = starter_songs_fill_empty_library(starter_song_set(), &report);
    for (size_t i = 0; i < report.ids.size(); ++i) {
        const starter_song_recipe_t &s = starter_song_set()[i];
        std::printf("starter-songs: added \"%s\" by %s (%.0f BPM, %s)\n", s.title, s.artist, double(s.bpm),
                    odj_library_key_name[s.key]);
    }
    int status = 0;
    switch (result) {
    case STARTER_SONGS_ADDED: std::printf("starter-songs: %zu songs added to the library\n", report.ids.size()); break;
    case STARTER_SONGS_LIBRARY_NOT_EMPTY:
        std::printf("starter-songs: the library holds %d songs already; none added\n", report.songs_before);
        break;
    case STARTER_SONGS_NO_LIBRARY:
        std::fprintf(stderr, "starter-songs: the current library cannot be read\n");
        status = 1;
        break;
    case STARTER_SONGS_FAILED:
        std::fprintf(stderr, "starter-songs: \"%s\" could not be added\n", report.failed_title.c_str());
        status = 1;
        break;
    }
    (void)odj_library_close_db();
    return status;
}

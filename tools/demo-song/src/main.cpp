// demo-song: puts an audio file into the library under the root, as the decks need a song there:
// its song records with the stream's rate, channels and true length, linked to the current
// library, and its playback and thumbnail waveform files. Then it prints the song's entity id,
// the argument of deck-demo and waveform-demo. A tempo, when given, is the song's beat grid from
// its first sample (the waveform's beat ticks).
//
//   ODJ_ROOT=DIR demo-song FILE [BPM]
//
// FILE is the console's path of the file (on a PC it lies under the root), for example
// /media/internal/music/tone.wav. The library and its folders are made when the root has none.
// The id is the only line on standard output, so that a shell can take it: what the SDK says
// along the way goes to standard error.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "demo_song_import.h"
#include "oxeldj/library/odj_library_db.h"
#include "oxeldj/system/odj_settings.h"

namespace {

int fail(const char *why, const char *what) {
    std::fprintf(stderr, "demo-song: %s: %s\n", why, what);
    return 1;
}

}  // namespace

int main(int argc, char **argv) {
    if (argc < 2 || argc > 3 || argv[1][0] != '/') {
        std::fprintf(stderr, "usage: ODJ_ROOT=DIR demo-song /PATH/OF/FILE [BPM]\n");
        return 2;
    }
    std::fflush(stdout);
    const int id_out = dup(STDOUT_FILENO);
    if (id_out < 0 || dup2(STDERR_FILENO, STDOUT_FILENO) < 0) return fail("standard output", "cannot be set aside");
    const char *file = argv[1];
    if (odj_settings_init() != ODJ_ERROR_OKAY) std::fprintf(stderr, "demo-song: settings database unusable\n");
    if (odj_library_open_db() != ODJ_HEALTH_STATUS_OKAY) return fail("the library cannot be opened", file);
    demo_song_facts_t facts;
    facts.title = std::string(file).substr(std::string(file).rfind('/') + 1);
    facts.artist = "demo-song";
    facts.bpm = argc > 2 ? std::strtof(argv[2], nullptr) : 0.0f;
    std::string id;
    const demo_song_import_result_t result = demo_song_import(file, facts, &id);
    if (result != demo_song_import_result_t::stored) return fail(demo_song_import_result_text(result), file);
    std::fflush(stdout);
    const std::string line = id + "\n";
    if (write(id_out, line.data(), line.size()) != ssize_t(line.size())) return fail("the id cannot be printed", file);
    return 0;
}

// deck-demo: the audio side of the console on its own. It starts the mixer with the working
// preset, loads the song whose entity id is its argument onto deck 1 (and a second one onto deck 2)
// and shows station 1's playback page to the panel, so that PLAY plays deck 1 and NAV + PLAY
// toggles the recorder. It says on standard output what happens, and ends once a take it recorded
// is in the library (or when it is ended).
//
//   deck-demo [--soak] SONG_ENTITY_ID [SONG_ENTITY_ID_2]
//
// --soak is for long runs under load: the decks start playing by themselves once loaded (no
// panel input reaches them then, so the main thread is their requests' only writer), and the
// main thread keeps busy for most of each of its steps, as a heavy screen would.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "oxeldj/controls/odj_control_map.h"
#include "oxeldj/controls/odj_controls.h"
#include "oxeldj/library/odj_library_db.h"
#include "oxeldj/library/odj_library_song.h"
#include "oxeldj/platform/odj_platform.h"
#include "oxeldj/signal/deck/odj_deck_manager.h"
#include "oxeldj/signal/deck/odj_dj_deck.h"
#include "oxeldj/signal/deck/odj_dj_deck_platter.h"
#include "oxeldj/signal/pipeline/node/audio/odj_audio_record_node.h"
#include "oxeldj/signal/soundcard/odj_soundcard_lifecycle.h"
#include "oxeldj/system/odj_settings.h"

namespace {

constexpr uint64_t kPollNs = 10'000'000;  // the main thread's step, as a UI frame would be
constexpr int kDeckWindowBuffers = 10;
constexpr uint64_t kBusyNs = 8'000'000;  // of each step, in a soak run

void say(const char *line) {
    std::printf("deck-demo: %s\n", line);
    std::fflush(stdout);
}

// Work the way a heavy screen keeps the UI thread busy: computing, not sleeping.
void keep_busy(uint64_t ns) {
    const uint64_t until = odj_clock_ns() + ns;
    volatile double sink = 0;
    while (odj_clock_ns() < until)
        for (int i = 0; i < 1000; ++i) sink = sink + 1e-9 * i;
}

odj_audio_record_node_status_t record_status() {
    odj_soundcard_t *sc = odj_soundcard().load();
    const odj_audio_record_node_state_t *s = sc ? odj_audio_record_node_state(sc->recording_node) : nullptr;
    return s ? s->status.load() : ODJ_AUDIO_RECORD_INIT;
}

}  // namespace

int main(int argc, char **argv) {
    int first = 1;
    const bool soak = argc > 1 && std::strcmp(argv[1], "--soak") == 0;
    if (soak) ++first;
    if (argc - first < 1 || argc - first > 2) {
        std::fprintf(stderr, "usage: deck-demo [--soak] SONG_ENTITY_ID [SONG_ENTITY_ID_2]\n");
        return 2;
    }
    if (odj_settings_init() != ODJ_ERROR_OKAY) say("settings database unusable: defaults in use");
    if (odj_library_open_db() != ODJ_HEALTH_STATUS_OKAY) {
        say("the library cannot be opened");
        return 1;
    }
    std::vector<odj_library_song_t *> songs;
    for (int i = first; i < argc; ++i) {
        songs.push_back(odj_library_fetch_edit_song_graph(argv[i], odj_library_db()));
        if (!songs.back()) {
            say("no such song");
            return 1;
        }
    }
    (void)odj_controls_init();
    odj_deck_manager_init();
    if (odj_soundcard_init(nullptr) != ODJ_ERROR_OKAY) say("the mixer did not start");
    if (odj_activate_control_map(ODJ_CONTROL_MAP_STATION_1_EQ) != ODJ_ERROR_OKAY) say("no playback page");
    std::vector<odj_deck_t *> decks;
    const odj_deck_station_t stations[] = {ODJ_DECK_STATION_1, ODJ_DECK_STATION_2};
    for (size_t i = 0; i < songs.size(); ++i) {
        odj_deck_t *deck = odj_deck_manager_add_deck(ODJ_DECK_TYPE_DJ, stations[i], songs[i], kDeckWindowBuffers, {},
                                                     odj_dj_deck_free_song_graph);
        if (!deck) {
            say("a deck cannot be made");
            return 1;
        }
        odj_deck_hold(deck);
        decks.push_back(deck);
    }
    say(decks.size() > 1 ? "songs loading on decks 1 and 2" : "song loading on deck 1");

    bool running = false, recorded = false;
    odj_audio_record_node_status_t last = record_status();
    for (;;) {
        odj_sleep_ns(kPollNs);
        if (soak) keep_busy(kBusyNs);
        bool all_running = true;
        for (odj_deck_t *deck : decks) all_running = all_running && deck->status.load() == ODJ_DECK_STATUS_RUNNING;
        if (!running && all_running) {
            running = true;
            if (soak) {
                for (odj_deck_t *deck : decks)
                    odj_dj_deck_post_platter_request(deck, ODJ_DECK_PLATTER_REQUEST_START_MOTOR, false, false, 0);
                say("decks playing");
            } else {
                say("deck 1 ready: PLAY plays, NAV + PLAY records");
            }
        }
        const odj_audio_record_node_status_t now = record_status();
        if (now != last) {
            if (now == ODJ_AUDIO_RECORD_ACTIVE) say("recording");
            if (now == ODJ_AUDIO_RECORD_PROCESSING) say("take finished, saving");
            if (now == ODJ_AUDIO_RECORD_ACTIVE || now == ODJ_AUDIO_RECORD_PROCESSING) recorded = true;
            if (now == ODJ_AUDIO_RECORD_INACTIVE && recorded) {
                say("take saved");
                // Threads still run: leave without running the static destructors under them.
                std::_Exit(0);
            }
            last = now;
        }
    }
}

// deck-demo: the audio side of the console on its own. It starts the mixer with the working
// preset, loads the song whose entity id is its argument onto deck 1 and shows station 1's
// playback page to the panel, so that PLAY plays the song and NAV + PLAY toggles the recorder.
// It says on standard output what happens, and ends once a take it recorded is in the library
// (or when it is ended).
#include <cstdio>
#include <cstdlib>

#include "oxeldj/controls/odj_control_map.h"
#include "oxeldj/controls/odj_controls.h"
#include "oxeldj/library/odj_library_db.h"
#include "oxeldj/library/odj_library_song.h"
#include "oxeldj/platform/odj_platform.h"
#include "oxeldj/signal/deck/odj_deck_manager.h"
#include "oxeldj/signal/pipeline/node/audio/odj_audio_record_node.h"
#include "oxeldj/signal/soundcard/odj_soundcard_lifecycle.h"
#include "oxeldj/system/odj_settings.h"

namespace {

constexpr uint64_t kPollNs = 10'000'000;  // the main thread's step, as a UI frame would be
constexpr int kDeckWindowBuffers = 10;

void say(const char *line) {
    std::printf("deck-demo: %s\n", line);
    std::fflush(stdout);
}

odj_audio_record_node_status_t record_status() {
    odj_soundcard_t *sc = odj_soundcard.load();
    const odj_audio_record_node_state_t *s = sc ? odj_audio_record_node_state(sc->recording_node) : nullptr;
    return s ? s->status.load() : ODJ_AUDIO_RECORD_INIT;
}

}  // namespace

int main(int argc, char **argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: deck-demo SONG_ENTITY_ID\n");
        return 2;
    }
    if (odj_settings_init() != ODJ_ERROR_OKAY) say("settings database unusable: defaults in use");
    if (odj_library_open_db() != ODJ_HEALTH_STATUS_OKAY) {
        say("the library cannot be opened");
        return 1;
    }
    odj_library_song_t *song = odj_library_fetch_edit_song_graph(argv[1], odj_library_db.load());
    if (!song) {
        say("no such song");
        return 1;
    }
    (void)odj_controls_init();
    odj_deck_manager_init();
    odj_soundcard_init(nullptr);
    if (odj_activate_control_map(ODJ_CONTROL_MAP_STATION_1_EQ) != ODJ_ERROR_OKAY) say("no playback page");
    odj_deck_t *deck = odj_deck_manager_add_deck(ODJ_DECK_TYPE_DJ, ODJ_DECK_STATION_1, song, kDeckWindowBuffers);
    if (!deck) {
        say("the deck cannot be made");
        return 1;
    }
    odj_deck_hold(deck);
    say("song loading on deck 1");

    bool running = false, recorded = false;
    odj_audio_record_node_status_t last = record_status();
    for (;;) {
        odj_sleep_ns(kPollNs);
        if (!running && deck->status.load() == ODJ_DECK_STATUS_RUNNING) {
            running = true;
            say("deck 1 ready: PLAY plays, NAV + PLAY records");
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

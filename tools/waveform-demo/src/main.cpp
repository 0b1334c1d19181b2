// waveform-demo: a deck's waveforms at work on one screen. It starts the mixer, loads the song
// whose entity id is its argument onto deck 1 and, once the deck runs, shows station 1 as the
// performer reads it: the song's thumbnail, the zoom bar, the cue points, the scrolling playback
// waveform under the play head with the beat ticks, the loop and the nudge arrows. PLAY plays,
// the jog nudges while playing and scrubs while stopped, TONE 1 turns a loop on and off.
// Runs until it is ended (SIGTERM or SIGINT), or for as many frames as its second argument says.
//
//   waveform-demo SONG_ENTITY_ID [FRAMES]
#include <cstdio>

#include "demo_frame_loop.h"
#include "oxeldj/controls/odj_control_map.h"
#include "oxeldj/controls/odj_controls.h"
#include "oxeldj/library/odj_library_db.h"
#include "oxeldj/library/odj_library_song.h"
#include "oxeldj/platform/odj_platform.h"
#include "oxeldj/signal/deck/odj_deck_manager.h"
#include "oxeldj/signal/deck/odj_dj_deck.h"
#include "oxeldj/signal/soundcard/odj_soundcard_lifecycle.h"
#include "oxeldj/system/odj_refresh.h"
#include "oxeldj/system/odj_settings.h"
#include "oxeldj/ui/asset/odj_ui_assets.h"
#include "oxeldj/ui/deck/odj_beatgrid_view.h"
#include "oxeldj/ui/deck/odj_cuepoint_view.h"
#include "oxeldj/ui/deck/odj_loop_view.h"
#include "oxeldj/ui/deck/odj_nudge_view.h"
#include "oxeldj/ui/deck/odj_waveform_view.h"
#include "oxeldj/ui/deck/odj_zoom_status_view.h"
#include "oxeldj/ui/odj_ui.h"
#include "oxeldj/ui/odj_ui_task.h"
#include "oxeldj/ui/toolkit/odj_asset_view.h"
#include "oxeldj/ui/toolkit/odj_view_stack.h"

namespace {

constexpr int kDeckWindowBuffers = 10;
constexpr double kStationZoom = 1.5;

// Rows of the screen, top to bottom.
constexpr odj_rect_t kThumbFrame{0, 0, 128, 10};
constexpr odj_rect_t kZoomFrame{0, 11, 128, 3};
constexpr odj_rect_t kCueFrame{0, 15, 128, 12};
constexpr odj_rect_t kWaveFrame{0, 27, 128, 30};
constexpr float kLoopRow = 58;
constexpr odj_rect_t kGridFrame{0, 62, 128, 2};

struct station {
    odj_library_song_t *song = nullptr;  // the deck's, read while it is held
    odj_deck_t *deck = nullptr;
    odj_view_t *waveform = nullptr;
    odj_view_t *zoom = nullptr;
    odj_view_t *loop = nullptr;
} demo;

void say(const char *line) {
    std::printf("waveform-demo: %s\n", line);
    std::fflush(stdout);
}

// The station's own step, every frame before its subviews draw: the zoom bar follows the waveform
// window, and the loop line keeps its row.
void draw_station(odj_view_t *, odj_view_clip_t *) {
    odj_waveform_view_state_t *w = odj_waveform_view_state(demo.waveform);
    odj_zoom_status_view_state_t *z = odj_zoom_status_view_state(demo.zoom);
    if (w && z) {
        z->zoom_ratio = w->get_zoom_ratio(demo.waveform);
        z->center_ratio = w->get_center_ratio(demo.waveform);
    }
    if (odj_loop_view_state_t *l = odj_loop_view_state(demo.loop)) l->draw_y = kLoopRow;
}

void add(odj_view_t *station, odj_view_t *view, const char *what) {
    if (view) {
        odj_add_subview(station, view);
    } else {
        std::printf("waveform-demo: no %s\n", what);
        std::fflush(stdout);
    }
}

// UI thread, once the deck runs.
void build_station(void *) {
    odj_deck_t *deck = demo.deck;
    odj_dj_deck_state_t *dj = odj_dj_deck_state(deck);
    odj_view_t *station = odj_new_view(odj_screen_rect());
    if (!dj || !station) return;
    station->draw = draw_station;

    add(station, odj_new_thumb_waveform_view(&kThumbFrame, demo.song), "thumbnail");
    demo.zoom = odj_new_zoom_status_view(&kZoomFrame);
    add(station, demo.zoom, "zoom bar");
    add(station,
        odj_new_cuepoint_view(&kCueFrame, ODJ_CUEPOINT_STYLE_STATION_1_PLAYBACK, deck, demo.song, kStationZoom),
        "cue points");
    demo.waveform = odj_new_playback_waveform_view(&kWaveFrame, ODJ_WAVEFORM_SYM, deck, dj->decode_node, demo.song,
                                                   true, kStationZoom);
    add(station, demo.waveform, "playback waveform");
    demo.loop = odj_new_loop_view(&kWaveFrame, deck, ODJ_LOOP_VIEW_TYPE_PLAYBACK, kStationZoom);
    add(station, demo.loop, "loop");
    add(station,
        odj_new_playback_beatgrid_view(&kGridFrame, ODJ_BEATGRID_STYLE_STATION_1_PLAYBACK, deck, demo.song,
                                       kStationZoom),
        "beat grid");
    // The play head: the middle column of the waveform.
    odj_view_t *head =
        odj_new_asset_view_at(odj_ui_assets[ODJ_UI_ASSET_WHITE], nullptr, {kWaveFrame.w / 2, kWaveFrame.y});
    if (head) head->frame = {kWaveFrame.w / 2, kWaveFrame.y, 1, kWaveFrame.h};
    add(station, head, "play head");
    odj_view_t *nudge = odj_new_nudge_view(deck);
    if (nudge) nudge->frame.y = kWaveFrame.y;
    add(station, nudge, "nudge arrows");

    odj_push_subview(odj_root_view(), station, false);
    // The loop page: PLAY plays, the jog scrubs and nudges, TONE 1 turns a loop on and off.
    if (odj_activate_control_map(ODJ_CONTROL_MAP_STATION_1_LOOP) != ODJ_ERROR_OKAY) say("no loop page");
    say("deck 1 ready: PLAY plays, TONE 1 loops");
}

// Manager thread: the deck runs; the station is built on the UI thread.
void on_deck_load(odj_deck_t *) {
    if (!odj_ui_task_post(build_station, nullptr)) say("the station cannot be built");
}

}  // namespace

int main(int argc, char **argv) {
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: waveform-demo SONG_ENTITY_ID [FRAMES]\n");
        return 2;
    }
    demo_frame_loop loop(argc - 1, argv + 1);
    if (odj_settings_init() != ODJ_ERROR_OKAY) say("settings database unusable: defaults in use");
    if (odj_library_open_db() != ODJ_HEALTH_STATUS_OKAY) {
        say("the library cannot be opened");
        return 1;
    }
    demo.song = odj_library_fetch_edit_song_graph(argv[1], odj_library_db());
    if (!demo.song) {
        say("no such song");
        return 1;
    }
    odj_ui_set_refresh_hz(62);
    odj_ui_init();
    (void)odj_controls_init();
    odj_deck_manager_init();
    if (odj_soundcard_init(nullptr) != ODJ_ERROR_OKAY) say("the mixer did not start");
    demo.deck = odj_deck_manager_add_deck(ODJ_DECK_TYPE_DJ, ODJ_DECK_STATION_1, demo.song, kDeckWindowBuffers,
                                          {.load = on_deck_load, .unload = nullptr}, odj_dj_deck_free_song_graph);
    if (!demo.deck) {
        say("a deck cannot be made");
        return 1;
    }
    odj_deck_hold(demo.deck);
    say("song loading on deck 1");

    loop.run();
    // Threads still run: leave without running the static destructors under them.
    std::_Exit(0);
}

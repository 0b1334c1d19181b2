#include "playback/dj_playback_view.h"

#include <cstdio>

#include "app/dj_ui_state.h"
#include "oxeldj/library/odj_library_db.h"
#include "oxeldj/library/odj_library_song.h"
#include "oxeldj/signal/deck/odj_deck_manager.h"
#include "oxeldj/signal/deck/odj_dj_deck.h"
#include "oxeldj/ui/menu/odj_dialog_view.h"
#include "oxeldj/ui/menu/odj_menu_stack.h"
#include "oxeldj/ui/odj_ui.h"
#include "oxeldj/ui/toolkit/odj_view_stack.h"
#include "playback/dj_playback_handlers.h"
#include "playback/dj_station_views.h"

// Named, not anonymous: the library is built in unity batches with the other screens.
namespace dj_screen_local {

// Decode window of a playing deck, in 512-frame buffers.
constexpr int kPlaybackWindowBuffers = 10;

// What a station's deck tells its strip, and the page the screen turns to once a song is loaded
// there (none for the external station, whose pages stay as they are).
struct station_load_t {
    odj_deck_ui_callbacks_t callbacks;
    odj_control_map_id_t eq_map;
};

const station_load_t *load_for_station(int station) {
    static constexpr station_load_t kStation1 = {{load_station_1_deck_ui, unload_station_1_deck_ui},
                                                 ODJ_CONTROL_MAP_STATION_1_EQ};
    static constexpr station_load_t kStation2 = {{load_station_2_deck_ui, unload_station_2_deck_ui},
                                                 ODJ_CONTROL_MAP_STATION_2_EQ};
    static constexpr station_load_t kStationExt = {{load_station_ext_deck_ui, unload_station_ext_deck_ui},
                                                   ODJ_CONTROL_MAP_NONE};
    switch (station) {
    case ODJ_DECK_STATION_1: return &kStation1;
    case ODJ_DECK_STATION_2: return &kStation2;
    case ODJ_DECK_STATION_EXT: return &kStationExt;
    default: return nullptr;
    }
}

void say(const char *line) {
    std::fputs(line, stdout);
    std::fflush(stdout);
}

// Adds a station's strip and keeps it in the station record; a strip that could not be made
// leaves the station without one.
void add_station_view(odj_view_t *playback, dj_station_t *station, odj_view_t *strip) {
    if (station) station->station_view = strip;
    if (strip) odj_add_subview(playback, strip);
}

// The performer's way out of the error: back to the browser the song was chosen in.
void error_dialog_exit(odj_view_t *, void *, bool) {
    say("_error_dialog_exit\n");
    odj_pop_subview_of(odj_root_view(), true);
    if (dj_ui() && dj_ui()->menu_stack) odj_menu_stack_deploy(dj_ui()->menu_stack);
}

void show_error_dialog() {
    odj_view_t *dialog =
        odj_new_dialog_view(ODJ_DIALOG_VIEW_TYPE_OKAY, "Error", "ERROR:", "This song can't be played.");
    if (!dialog) return;
    odj_dialog_view_state_t *s = odj_dialog_view_state(dialog);
    s->handle_dialog_exit = error_dialog_exit;
    s->selection_data = reinterpret_cast<void *>(error_dialog_exit);
    odj_push_subview(odj_root_view(), dialog, true);
}

}  // namespace dj_screen_local

odj_view_t *new_playback_view() {
    odj_view_t *view = odj_new_view(odj_screen_rect());
    if (!view) return nullptr;
    view->handle_control_event = handle_init_map;
    if (!dj_ui()) return view;
    dj_ui()->playback_view = view;

    dj_screen_local::add_station_view(view, &dj_ui()->station_ext, new_station_ext_view());
    dj_screen_local::add_station_view(view, &dj_ui()->station_1, new_station_1_view());
    dj_ui()->station_1.deck = nullptr;
    dj_ui()->station_1.current_map = ODJ_CONTROL_MAP_STATION_1_EMPTY;
    dj_screen_local::add_station_view(view, &dj_ui()->station_2, new_station_2_view());
    dj_ui()->station_2.deck = nullptr;
    dj_ui()->station_2.current_map = ODJ_CONTROL_MAP_STATION_2_EMPTY;

    // The line input's deck lives for the whole run; its strip hears of it through the callbacks
    // given here, before the manager can start it.
    const dj_screen_local::station_load_t *ext = dj_screen_local::load_for_station(ODJ_DECK_STATION_EXT);
    odj_deck_t *ext_deck =
        odj_deck_manager_add_deck(ODJ_DECK_TYPE_EXTERNAL, ODJ_DECK_STATION_EXT, nullptr, 0, ext->callbacks);
    if (ext_deck) odj_deck_hold(ext_deck);  // the station record keeps it
    dj_ui()->station_ext.deck = ext_deck;
    dj_ui()->station_ext.current_map = ODJ_CONTROL_MAP_STATION_EXT_EQ;

    dj_ui()->bpm_view = new_bpm_view();
    if (dj_ui()->bpm_view) odj_add_subview(view, dj_ui()->bpm_view);
    return view;
}

void select_song_for_playback(int station, const char *entity_id) {
    const dj_screen_local::station_load_t *load = dj_screen_local::load_for_station(station);
    if (!load) return;
    odj_library_song_graph_ptr song(odj_library_fetch_song_dto_for_entity_id(entity_id, odj_library_db()));
    if (!odj_library_song_can_play(song.get())) {
        song.reset();
        dj_screen_local::show_error_dialog();
        return;
    }
    // The records are loaded into the song just fetched: it becomes the deck's song, which the deck
    // frees once nothing reads it any more.
    odj_library_fetch_playback_song_graph(song.get(), odj_library_db());
    odj_deck_t *deck = odj_deck_manager_add_deck(ODJ_DECK_TYPE_DJ, odj_deck_station_t(station), song.get(),
                                                 dj_screen_local::kPlaybackWindowBuffers, load->callbacks,
                                                 odj_dj_deck_free_song_graph);
    if (!deck) return;  // the deck already there plays on; the song goes with its owner
    (void)song.release();
    if (load->eq_map != ODJ_CONTROL_MAP_NONE) switch_playback_map(load->eq_map);
}

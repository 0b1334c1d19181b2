// The tempo read-out: the playing tempo of each station in the screen's right-hand corners, or
// the common tempo alone while global sync holds every deck to it.
#include <cmath>
#include <cstdio>

#include "app/dj_ui_state.h"
#include "oxeldj/signal/deck/odj_deck_manager.h"
#include "oxeldj/signal/deck/odj_dj_deck.h"
#include "oxeldj/signal/deck/odj_xport_deck.h"
#include "oxeldj/ui/asset/odj_ui_assets.h"
#include "oxeldj/ui/odj_ui.h"
#include "oxeldj/ui/toolkit/odj_asset_view.h"
#include "oxeldj/ui/toolkit/odj_label_view.h"
#include "oxeldj/ui/toolkit/odj_view_kind.h"
#include "playback/dj_playback_view.h"

// Named, not anonymous: the library is built in unity batches with the other screens.
namespace dj_bpm_local {

constexpr uint32_t kWhite = 0xFFFFFFFF;
constexpr float kTopY = 0;      // station 1's corner
constexpr float kBottomY = 55;  // station 2's corner, and the sync tempo's
constexpr float kBackingH = 9;
// A pitch offset this close to zero reads as none.
constexpr double kZero = 0.00001;

struct bpm_view_state_t {
    double sync_bpm_at_start;  // kept as it was when the screen was built
    odj_view_t *label;         // the last label put up
};

bpm_view_state_t *state_of(odj_view_t *view) { return static_cast<bpm_view_state_t *>(view->state); }

// The text on a black backing, its last character at the screen's right edge, at height `y`. (The
// label is measured without a line end, so nothing of it falls past the edge.)
void put_label(odj_view_t *view, const char *text, float y) {
    odj_view_t *label = odj_new_label_view(text, ODJ_FONT_9, ODJ_JUSTIFY_RIGHT, kWhite);
    if (!label) return;
    const float w = label->frame.w;
    label->frame.x = odj_screen_rect()->w - w;
    label->frame.y = y;
    if (odj_view_t *backing = odj_new_asset_view_in(ODJ_UI_ASSET_BLACK, {label->frame.x - 1, y, w + 3, kBackingH}))
        odj_add_subview(view, backing);
    odj_add_subview(view, label);
    state_of(view)->label = label;
}

// A DJ deck's tempo: its set BPM when the song has one; without, the pitch setting's offset from
// its own speed, signed. Nothing for a deck without a performance record. Never divides by the
// song's BPM, which may be 0.
bool put_station_tempo(odj_deck_t *deck, char *text, size_t size) {
    if (!deck || deck->type != ODJ_DECK_TYPE_DJ) return false;
    const odj_dj_deck_state_t *s = odj_dj_deck_state(deck);
    if (!s || !s->song || !s->song->performance) return false;
    if (s->song->performance->bpm > kZero) {
        std::snprintf(text, size, "%1.1f", s->set_bpm.load());
        return true;
    }
    const double offset = odj_dj_deck_readout(deck).pitch_setting - 1.0;
    const char *sign = offset > kZero ? "+" : offset < -kZero ? "-" : " ";
    std::snprintf(text, size, "%s%1.3f", sign, std::fabs(offset));
    return true;
}

void put_station(odj_view_t *view, const dj_station_t &station, float y) {
    char text[32];
    if (put_station_tempo(station.deck, text, sizeof text)) put_label(view, text, y);
}

// The line input follows the transport's tempo.
void put_external(odj_view_t *view, const dj_station_t &station) {
    if (!station.deck || station.deck->type != ODJ_DECK_TYPE_EXTERNAL || !station.station_view) return;
    odj_deck_walk walk;  // the transport deck stays while it is read
    const odj_xport_deck_state_t *x =
        odj_xport_deck_state(odj_deck_manager_get_deck_for_station(ODJ_DECK_STATION_XPORT));
    if (!x) return;
    char text[32];
    std::snprintf(text, sizeof text, "%1.1f", x->set_bpm.load());
    const odj_rect_t &strip = station.station_view->frame;
    put_label(view, text, strip.y + strip.h - 8);
}

void draw_bpm_view(odj_view_t *view, odj_view_clip_t *) {
    odj_remove_all_subviews_of(view);
    state_of(view)->label = nullptr;
    // Asking the manager would start it: a screen without decks has no tempo to show.
    if (!odj_deck_manager_started() || !dj_ui()) return;
    const odj_deck_manager_sync_t &sync = odj_deck_manager()->sync;
    if (sync.active) {
        char text[32];
        std::snprintf(text, sizeof text, "%1.1f", sync.set_bpm.load());
        put_label(view, text, kBottomY);
        return;
    }
    put_station(view, dj_ui()->station_1, kTopY);
    put_station(view, dj_ui()->station_2, kBottomY);
    put_external(view, dj_ui()->station_ext);
}

}  // namespace dj_bpm_local

odj_view_t *new_bpm_view() {
    odj_view_t *view = odj_new_view_with_state<dj_bpm_local::bpm_view_state_t>(odj_screen_rect());
    if (!view) return nullptr;
    auto *s = dj_bpm_local::state_of(view);
    if (odj_deck_manager_started()) s->sync_bpm_at_start = odj_deck_manager()->sync.set_bpm;
    view->draw = dj_bpm_local::draw_bpm_view;
    return view;
}

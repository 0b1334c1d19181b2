// The DJ deck's sync operations and its sync set-up when it starts.
#include "oxeldj/signal/deck/odj_dj_deck_sync.h"

#include <algorithm>
#include <cmath>

#include "oxeldj/signal/deck/odj_deck_manager.h"
#include "oxeldj/signal/deck/odj_dj_deck.h"
#include "oxeldj/system/odj_generation_profile.h"
#include "oxeldj/system/odj_rt_print.h"

namespace {

bool is_set(double bpm) { return std::fabs(bpm) > odj_eps; }

// At or below 0 the key-locked stretcher would repeat its last block, and it is prepared for the
// working range only: every writer of the pitch keeps it there.
void store_pitch(odj_deck_t *deck, double pitch) {
    deck->controls.platter.motor.pitch_setting = std::clamp(pitch, ODJ_DJ_DECK_PITCH_MIN, ODJ_DJ_DECK_PITCH_MAX);
}

// The pitch that plays the song at the deck's set BPM times its factor. A song without a BPM, or
// a deck without a set BPM, leaves the pitch where it is (false).
bool follow_set_bpm(odj_deck_t *deck, double set_bpm, double factor) {
    const double song_bpm = odj_dj_deck_song_bpm(deck);
    if (!is_set(song_bpm) || !is_set(set_bpm)) return false;
    store_pitch(deck, factor * set_bpm / song_bpm);
    return true;
}

}  // namespace

void odj_dj_deck_set_sync_bpm(odj_deck_t *deck, double bpm) {
    odj_dj_deck_state_t *s = odj_dj_deck_state(deck);
    if (!s) return;
    s->set_bpm = bpm;
    follow_set_bpm(deck, bpm, deck->sync_factor);
}

void odj_dj_deck_offset_sync_bpm(odj_deck_t *deck, double offset) {
    odj_dj_deck_state_t *s = odj_dj_deck_state(deck);
    if (!s) return;
    const odj_generation_profile_t &gen = odj_generation_profile();
    const double from = s->set_bpm;
    const double to = from + offset;
    if (!is_set(from)) return;
    if (offset < 0.0 && to < gen.signal.dj_sync_bpm_floor) return;
    s->set_bpm = to;
    if (gen.trace.dj_deck_offset_bpm) odj_rt_printf("dj deck offset bpm: %1.4f\n", offset);
    // A generation without the multiplier plays the set BPM itself.
    const double factor = gen.signal.deck_sync_multiplier ? double(deck->sync_factor) : 1.0;
    if (follow_set_bpm(deck, to, factor) && gen.trace.dj_deck_offset_bpm)
        odj_rt_printf("pitch set: %1.2f\n", double(deck->controls.platter.motor.pitch_setting));
}

void odj_dj_deck_offset_pitch_setting(odj_deck_t *deck, double offset) {
    store_pitch(deck, deck->controls.platter.motor.pitch_setting + offset);
}

void odj_dj_deck_request_sync_mult(odj_deck_t *deck, float factor) {
    odj_dj_deck_state_t *s = odj_dj_deck_state(deck);
    if (!s) return;
    deck->sync_factor = factor;
    follow_set_bpm(deck, s->set_bpm, factor);
}

void odj_deck_dj_install_sync_operations(odj_deck_t *deck) {
    deck->set_sync_bpm = odj_dj_deck_set_sync_bpm;
    deck->offset_sync_bpm = odj_dj_deck_offset_sync_bpm;
    deck->offset_pitch_setting = odj_dj_deck_offset_pitch_setting;
    // The earlier generation's decks have no sync multiplier: their factor stays 1.
    deck->request_sync_mult =
        odj_generation_profile().signal.deck_sync_multiplier ? odj_dj_deck_request_sync_mult : nullptr;
}

void odj_deck_dj_init_sync(odj_deck_t *deck) {
    if (!odj_dj_deck_state(deck)) return;
    if (!deck->set_sync_bpm) odj_deck_dj_install_sync_operations(deck);
    // The multiplier's step counter is cleared with the control handler's installation, before the
    // control thread can reach it.

    deck->sync_factor = 1.0;
    const double song_bpm = odj_dj_deck_song_bpm(deck);
    deck->can_sync = is_set(song_bpm);
    odj_deck_manager_t *m = odj_deck_manager();
    if (!deck->can_sync) {
        // A song without a BPM cannot follow: global sync goes off, the other decks keep their pitch.
        odj_deck_manager_deactivate_sync();
        return;
    }
    if (m->sync.preferred && odj_deck_manager_can_activate_sync()) {
        // A held common BPM is adopted; otherwise this song's BPM becomes the common one.
        if (!(m->sync.active && m->sync.locked)) odj_deck_manager_set_sync(song_bpm);
        // set_sync reaches the decks in the manager's list; this one takes it itself as well.
        odj_dj_deck_set_sync_bpm(deck, m->sync.set_bpm);
        return;
    }
    if (!m->sync.preferred && odj_dj_deck_has_beatgrid(deck)) odj_dj_deck_set_sync_bpm(deck, song_bpm);
}

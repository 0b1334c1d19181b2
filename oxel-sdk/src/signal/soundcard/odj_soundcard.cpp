// Placeholder so that the deck manager links while the mixer is being written.
#include "oxeldj/signal/soundcard/odj_soundcard.h"

std::atomic<odj_soundcard_t *> odj_soundcard{nullptr};

odj_soundcard_node_t *odj_soundcard_get_node_for_name(odj_soundcard_t *soundcard, int name) {
    for (odj_soundcard_node_t *n = soundcard ? soundcard->nodes : nullptr; n; n = n->next)
        if (n->name == name) return n;
    return nullptr;
}
void odj_soundcard_handle_deck_event(odj_soundcard_t *, const odj_control_event_t *) {}

// Placeholder: the platter lands with its own change.
#include "oxeldj/signal/deck/odj_dj_deck_platter.h"

odj_deck_control_platter_request_t *odj_dj_deck_new_platter_request(odj_deck_t *) { return nullptr; }
void odj_dj_deck_publish_platter_request(odj_deck_control_platter_request_t *) {}
bool odj_dj_deck_post_platter_request(odj_deck_t *, odj_deck_control_platter_request_type_t, bool, bool, int) {
    return false;
}
void odj_dj_deck_update_platter_req(odj_deck_t *) {}
void odj_dj_deck_platter_configure(odj_deck_t *, bool, double) {}
void odj_dj_deck_update_platter_model(odj_deck_t *) {}
void odj_dj_deck_platter_start_motor(odj_deck_t *, bool) {}
void odj_dj_deck_platter_stop_motor(odj_deck_t *, bool) {}
void odj_dj_deck_platter_update_scrub_fade(odj_deck_t *) {}
void odj_dj_deck_platter_update_antipop(odj_deck_t *) {}
void odj_dj_deck_platter_reset_antipop(odj_deck_t *) {}
bool odj_dj_deck_platter_is_playing(odj_deck_t *) { return false; }
bool odj_dj_deck_platter_can_nudge(odj_deck_t *) { return false; }
bool odj_dj_deck_platter_can_play(odj_deck_t *) { return false; }
bool odj_dj_deck_platter_can_scrub(odj_deck_t *, int) { return false; }
bool odj_dj_deck_platter_is_hyperscrubbing(odj_deck_t *) { return false; }

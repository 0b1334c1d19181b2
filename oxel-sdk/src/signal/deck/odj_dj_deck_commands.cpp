// Placeholder: the commands land with their own change.
#include "oxeldj/signal/deck/odj_dj_deck_commands.h"

bool odj_dj_deck_command_request(odj_deck_t *, odj_deck_control_command_request_state_t, int, int) { return false; }
void odj_dj_deck_update_command_req(odj_deck_t *) {}
bool odj_dj_deck_update_command_models(odj_deck_t *) { return false; }
void odj_dj_deck_init_command_thresholds(odj_deck_t *) {}
int odj_dj_deck_accumulate_command_steps(odj_deck_t *, odj_deck_control_command_request_state_t, int) { return 0; }
bool odj_dj_deck_quantized_departure(odj_deck_t *, double *) { return false; }
void odj_dj_deck_set_cuepoint(odj_deck_t *) {}
void odj_dj_deck_next_cuepoint(odj_deck_t *) {}
void odj_dj_deck_play_cuepoint(odj_deck_t *) {}
void odj_dj_deck_reset_to_cuepoint(odj_deck_t *) {}
void odj_dj_deck_hotcue(odj_deck_t *, int) {}
void odj_dj_deck_skip(odj_deck_t *, int) {}
void odj_dj_deck_change_skip_length(odj_deck_t *, int) {}
void odj_dj_deck_set_skip_origin(odj_deck_t *) {}
void odj_dj_deck_skip_to_origin(odj_deck_t *) {}

// Placeholder: the DJ deck's life cycle and pipeline land with their own change.
#include "oxeldj/signal/deck/odj_dj_deck.h"

std::atomic<uint8_t> odj_thread_deck_1_station_available{1};
std::atomic<uint8_t> odj_thread_deck_2_station_available{1};
std::atomic<uint8_t> odj_thread_deck_ext_station_available{1};

odj_error_type_t odj_new_dj_deck(odj_deck_t *, void *, int) { return ODJ_ERROR_OKAY; }
odj_dj_deck_state_t *odj_dj_deck_state(odj_deck_t *) { return nullptr; }
bool odj_dj_deck_is_in_tempo_tsm_mode(odj_deck_t *) { return false; }
bool odj_dj_deck_is_in_pitch_tsm_mode(odj_deck_t *) { return false; }
bool odj_dj_deck_has_beatgrid(odj_deck_t *) { return false; }
bool odj_dj_deck_loop_is_enabled(odj_deck_t *) { return false; }
bool odj_dj_deck_quantize_commands(odj_deck_t *) { return false; }
bool odj_dj_deck_command_is_active(odj_deck_t *) { return false; }
double odj_dj_deck_song_length(odj_deck_t *) { return 0; }
double odj_dj_deck_head_origin(odj_deck_t *) { return 0; }
double odj_dj_deck_head_transport(odj_deck_t *) { return 0; }
double odj_dj_deck_song_bpm(odj_deck_t *) { return 0; }
double odj_dj_deck_song_sample_rate(odj_deck_t *) { return 44100; }
void odj_dj_deck_request_discon(odj_deck_t *, odj_decode_discon_request_t *) {}
void odj_dj_deck_reset_tsm_nodes(odj_deck_t *) {}
void odj_dj_deck_pipeline_cycle(odj_deck_t *) {}
bool odj_dj_deck_pipeline_thread_step(odj_deck_t *) { return false; }
void odj_dj_deck_set_thread_launcher(odj_dj_deck_thread_launcher_t) {}
int odj_dj_deck_launch_station_thread(odj_deck_station_t, odj_thread_main, void *) { return -1; }
void odj_dj_deck_reset_stations_for_test() {}

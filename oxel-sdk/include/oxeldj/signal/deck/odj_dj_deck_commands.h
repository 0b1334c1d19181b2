// The DJ deck's commands: jumps and loops in a playing song. The control handler places at most
// one pending command in the deck's command request; the pipeline thread performs it at the start
// of its next block and clears the slot. Encoder commands first collect steps up to a per-command
// threshold. A jump while the platter turns is a skip discontinuity that departs 300 samples ahead
// of the head (rounded up to the quantize grid when quantization is on and the song has a grid, so
// it lands on the beat); a jump while the platter stands still resets the head.
//
// Loops: one loop per deck, its bounds in the deck's loop state, which the decode node reads; with
// quantization and a grid, lengths come from fixed ladders of grid units (one unit is four beats).
#pragma once

#include "oxeldj/signal/deck/odj_deck.h"

// ---- The request slot -------------------------------------------------------------------------------
// Control thread: places the command with its steps and hot cue number, which are stored before
// the command is published. False, with nothing written, when a command is still pending.
bool odj_dj_deck_command_request(odj_deck_t *deck, odj_deck_control_command_request_state_t kind, int event_i_val,
                                 int hotcue_num);
// Installed as update_command_req (audio thread): a RECEIVED command becomes NONE.
void odj_dj_deck_update_command_req(odj_deck_t *deck);
// Installed as update_command_models (pipeline thread): performs the pending command; true when
// one was pending (PROCESSING and RECEIVED included).
bool odj_dj_deck_update_command_models(odj_deck_t *deck);
// The command thresholds the DJ deck sets: MOVE_LOOP 2 steps, RESIZE_LOOP 4, SKIP 1,
// CHANGE_SKIP_LENGTH 6, all others 0.
void odj_dj_deck_init_command_thresholds(odj_deck_t *deck);
// Collects `steps` for an encoder command: the step count to act on (the sum divided by the
// threshold, rounded toward positive infinity), or 0 while the sum stays below the threshold.
int odj_dj_deck_accumulate_command_steps(odj_deck_t *deck, odj_deck_control_command_request_state_t kind, int steps);
// The departure of a playing jump: the head plus 300 samples, rounded up to the quantize grid when
// quantizing with a beat grid. False (the jump is cancelled) when it lies outside the song.
bool odj_dj_deck_quantized_departure(odj_deck_t *deck, double *departure);

// ---- Jumps, shared by the commands and the loops (pipeline thread) ----------------------------------
// Quantization is on and the song has a usable beat grid (a BPM above 0).
bool odj_dj_deck_quantizes_to_grid(odj_deck_t *deck);
// The head plus `lead` samples, rounded up to the quantize grid when quantizing to the grid; false
// when it lies outside the song.
bool odj_dj_deck_departure(odj_deck_t *deck, double lead, double *departure);
// Moves the head to `dest`: a stopped deck resets its head there (RESET, then the stretch nodes);
// a playing one skips there from `departure` (SKIP_PLAY_TO_PLAY, the skip record's destination
// set and locked first). With `keep_loop` an enabled loop travels with the request. A destination at
// or past the song's end is refused (false): the head would never land there.
bool odj_dj_deck_jump(odj_deck_t *deck, double departure, double dest, bool keep_loop);

// ---- Cue points, hot cues and skips (pipeline thread) -----------------------------------------------
// Cue point n's sample (song samples); false when the song has no such cue point. They read the
// song's records only, so the control thread may ask too.
bool odj_dj_deck_cuepoint_sample(odj_deck_t *deck, int n, double *sample);
// The current cue point's sample, the song's start without one.
double odj_dj_deck_current_cuepoint_sample(odj_deck_t *deck);
void odj_dj_deck_set_cuepoint(odj_deck_t *deck);
void odj_dj_deck_next_cuepoint(odj_deck_t *deck);
void odj_dj_deck_play_cuepoint(odj_deck_t *deck);
void odj_dj_deck_reset_to_cuepoint(odj_deck_t *deck);
// A number past the song's cue points is ignored.
void odj_dj_deck_hotcue(odj_deck_t *deck, int num);
void odj_dj_deck_skip(odj_deck_t *deck, int steps);
void odj_dj_deck_change_skip_length(odj_deck_t *deck, int steps);
void odj_dj_deck_set_skip_origin(odj_deck_t *deck);
void odj_dj_deck_skip_to_origin(odj_deck_t *deck);

// ---- Loops (pipeline thread) -----------------------------------------------------------------------------
inline constexpr double ODJ_DJ_DECK_NEW_LOOP_LADDER[] = {64, 32, 16, 8, 4, 1, 0.5, 0.25};
inline constexpr double ODJ_DJ_DECK_RESIZE_LOOP_LADDER[] = {0.25, 0.5, 1, 4, 8, 16, 32, 64};
void odj_dj_deck_new_loop(odj_deck_t *deck);
void odj_dj_deck_disable_loop(odj_deck_t *deck);
void odj_dj_deck_enable_loop(odj_deck_t *deck);  // does nothing
void odj_dj_deck_move_loop(odj_deck_t *deck, int steps);
void odj_dj_deck_resize_loop(odj_deck_t *deck, int steps);
void odj_dj_deck_reset_to_loop_start(odj_deck_t *deck);
void odj_dj_deck_skip_to_loop_start(odj_deck_t *deck);

// The DJ deck's virtual platter: once per block, on the pipeline thread, it decides how far the
// play head moves. A motor turns it at the pitch setting (with spin-up and spin-down ramps);
// scrubs and nudges act through a spring-mass-damper slip model that bends the head smoothly and
// hands back to laminar motion (the head exactly with the motor) once the motion has settled.
// Scrubbing past the decode window switches to hyperscrub; a scrub fade and an anti-pop fade shape
// the varispeed block. The platter also asks for the source change between varispeed (scratching,
// spinning, stopped) and key-locked time-stretch (steady play).
//
// Requests: the control thread is the ring's one writer; the pipeline thread performs them in
// arrival order. The audio thread's stop at the song's end is a flag of its own.
#pragma once

#include "oxeldj/signal/deck/odj_deck.h"
#include "oxeldj/signal/deck/odj_dj_deck.h"

// ---- Requests (control thread) ------------------------------------------------------------------
// The slot at the write index, cleared, with the index advanced; the caller fills the type, flags
// and steps and then publishes it (odj_dj_deck_publish_platter_request). Null, with nothing
// changed, when that slot has not been performed yet (the ring is full).
odj_deck_control_platter_request_t *odj_dj_deck_new_platter_request(odj_deck_t *deck);
// Publishes a filled slot: its phase becomes NEW last (release).
void odj_dj_deck_publish_platter_request(odj_deck_control_platter_request_t *request);
// Both at once; false when the ring is full.
bool odj_dj_deck_post_platter_request(odj_deck_t *deck, odj_deck_control_platter_request_type_t type, bool spin_up,
                                      bool spin_down, int steps);

// ---- The audio thread -------------------------------------------------------------------------------
// Installed as update_platter_req: when the head has passed the song's end with the motor on and
// no loop, raises the end-of-song stop (a STOP_MOTOR with spin-down at the next model step).
void odj_dj_deck_update_platter_req(odj_deck_t *deck);

// ---- The pipeline thread ------------------------------------------------------------------------------
// The deck's set-up when its pipeline is made: anti-pop on or off (engage 10 samples, low-pass
// 0.23, slew limit 0.11), and the scrub fade and hyperscrub thresholds from the decode window of
// `window_samples` (fade from 0.7 W to 0.9 W; hyperscrub exits at 0.95 W, re-enters at 0.7 W).
void odj_dj_deck_platter_configure(odj_deck_t *deck, bool antipop_enabled, double window_samples);
// What one platter step asks of the deck's block. The platter changes only its own state; the DJ
// deck applies the rest (odj_dj_deck.cpp), right after the step.
typedef struct {
    double head_move_samps;  // how far the head moves this block: the window follows
    double rate;             // the head's move per frame: the stretcher's rate
    bool hyperscrub;         // the head runs too fast to stream
    // A source change asked for: source_request replaces the deck's pending one (NONE when the
    // source asked for already plays).
    bool source_requested;
    odj_dj_deck_tsm_tx_req_t source_request;
    // The motor stopped out of steady key-locked play: the varispeed takes over where the
    // stretcher's output stands, a block behind its read position.
    bool varispeed_from_stretcher;
    bool at_rest;  // spooling down with the head at rest: the deck may leave the mixer
} odj_dj_deck_platter_motion_t;

// Performs the requests, runs the motor and the slip model and sets head_move_samps and
// head_move_rate for this block; hyperscrub; the spool-down test.
odj_dj_deck_platter_motion_t odj_dj_deck_platter_step(odj_deck_t *deck);
// Installed as update_platter_model (odj_dj_deck.cpp): the step, applied to the deck.
void odj_dj_deck_update_platter_model(odj_deck_t *deck);
// The motor's changes; the source change and hand-over they ask for go into `motion`.
void odj_dj_deck_platter_start_motor(odj_deck_t *deck, bool spin_up, odj_dj_deck_platter_motion_t *motion);
void odj_dj_deck_platter_stop_motor(odj_deck_t *deck, bool spin_down, odj_dj_deck_platter_motion_t *motion);
void odj_dj_deck_platter_update_scrub_fade(odj_deck_t *deck);
void odj_dj_deck_platter_update_antipop(odj_deck_t *deck);
void odj_dj_deck_platter_reset_antipop(odj_deck_t *deck);

// ---- Queries (any thread) --------------------------------------------------------------------------------
bool odj_dj_deck_platter_is_playing(odj_deck_t *deck);  // the motor is on
bool odj_dj_deck_platter_can_nudge(odj_deck_t *deck);   // the same
bool odj_dj_deck_platter_can_play(odj_deck_t *deck);    // the head is before the song's end
// The motor is off or scratching overrides it, and the scrub does not push past the song's start
// (direction < 0) or its end (direction > 0).
bool odj_dj_deck_platter_can_scrub(odj_deck_t *deck, int direction);
bool odj_dj_deck_platter_is_hyperscrubbing(odj_deck_t *deck);
// The tempo nudge's current rate (0 for a null deck).
double odj_dj_deck_platter_tempo_nudge_rate(odj_deck_t *deck);

// ---- The UI thread ------------------------------------------------------------------------------------
// Samples one scrub step moves (an editor that zooms its waveform scales it). A null deck is ignored.
void odj_dj_deck_set_scratch_coeff(odj_deck_t *deck, double coeff);
// The last hyperscrub step (samples), taken: the deck's copy goes back to 0 until the next one (0
// for a null deck).
float odj_dj_deck_take_hyperscrub_step(odj_deck_t *deck);

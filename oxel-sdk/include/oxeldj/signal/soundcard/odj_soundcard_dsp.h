// The DSP of a mixer node: the knob laws, the chain's gain, pan and mute operations, and the two
// real stage algorithms, the four-pole three-band EQ and the bipolar DJ filter. Everything runs
// in 32-bit float at 44100 Hz over blocks of 512 frames (400 in the earlier generation, whose EQ
// keeps fixed crossovers and steps its gains without a ramp).
//
// Threads: the control and UI threads turn the knobs (odj_relaxed values in the chain) while the
// audio thread runs the stages. A stage's state belongs to the audio thread except where noted;
// the filter's coefficients are recomputed there, at most once a block, when a knob change has
// raised its request flag.
#pragma once

#include <atomic>

#include "oxeldj/signal/soundcard/odj_soundcard_dto.h"
#include "oxeldj/system/odj_relaxed.h"

// ---- Knob laws --------------------------------------------------------------------------------------
// One knob's value after `steps` encoder steps under the knob model's law: a step moves a small
// value slowly and a large value faster. Models without a law leave the value as it is.
float odj_soundcard_dsp_process_knob_input(float value, odj_soundcard_dsp_knob_model_t model, int steps);
// What a knob shows (0 ... 1) for its value: the gain models a curve over 0 ... 4, the 0-1 fast
// model the value itself, the others 0.
double odj_soundcard_dsp_get_knob_display_val(odj_soundcard_dsp_knob_model_t model, double value);

// ---- Stored values ----------------------------------------------------------------------------------
// A chain's gain and pan and a stage's knobs as read from a stored preset, made as safe as the
// operations keep them: a value that is not a finite number reads as its default, and every value
// is held to the range its law allows (gain 0 ... 4, default 1; pan -1 ... 1, default 0).
float odj_soundcard_dsp_stored_gain(float value);
float odj_soundcard_dsp_stored_pan(float value);
float odj_soundcard_dsp_stored_knob(int stage_id, int knob, float value);
// A knob's factory value by its stage's id: the EQ flat with its crossovers at 1 kHz and 3625 Hz,
// the crossfader curve 0.8, every other knob 0.
float odj_soundcard_dsp_knob_default(int stage_id, int knob);

// ---- The chain's operations (the node owning the chain as first argument; no chain, no change) ----
// Linear fader law: gain = input / 255 (0 ... 255).
void odj_soundcard_dsp_gain_set_knob(odj_soundcard_node_t *node, int input);
// gain_n1 takes the gain (where the generation's chains keep it), which then follows the knob law
// of the chain's gain model.
void odj_soundcard_dsp_gain_adjust_knob(odj_soundcard_node_t *node, int steps);
// pan += 0.021 x steps, within -1 ... 1.
void odj_soundcard_dsp_pan_adjust_knob(odj_soundcard_node_t *node, int steps);
// pan = the value, held to -1 ... 1 as a stored pan is.
void odj_soundcard_dsp_pan_set(odj_soundcard_node_t *node, float pan);
void odj_soundcard_dsp_mute_toggle(odj_soundcard_node_t *node);
// A crossfader side's gain (the same law as the fader's).
void odj_soundcard_dsp_set_xfade(odj_soundcard_node_t *node, int input);

// ---- Calling a stage's operations (an unset operation is skipped) -------------------------------
void odj_soundcard_dsp_stage_process(odj_soundcard_dsp_stage_dto_t *stage, float *buffer, int channel_count);
void odj_soundcard_dsp_stage_adjust_knob(odj_soundcard_dsp_stage_dto_t *stage, int knob, int steps);
void odj_soundcard_dsp_stage_set_knob(odj_soundcard_dsp_stage_dto_t *stage, int knob, float value);

// ---- Stage states -----------------------------------------------------------------------------------
// A binding allocates a stage's state into its `data` and sets its `release_data` to free it.

// Four-pole three-band EQ (stage id 3). Knob 0 low gain, 1 mid gain, 2 high gain (linear, 1 is
// flat), 3 high crossover and 4 low crossover (0 ... 1 each). Audio thread only.
typedef struct {
    double hf, lf;                          // the two crossovers' one-pole coefficients
    double f2p0_l, f2p1_l, f2p2_l, f2p3_l;  // high-band low-pass poles
    double f2p0_r, f2p1_r, f2p2_r, f2p3_r;
    double f1p0_l, f1p1_l, f1p2_l, f1p3_l;  // low-band low-pass poles
    double f1p0_r, f1p1_r, f1p2_r, f1p3_r;
    double sdm1_l, sdm2_l, sdm3_l;  // the input of the last three frames
    double sdm1_r, sdm2_r, sdm3_r;
} odj_soundcard_dsp_eq_state_t;

void odj_soundcard_dsp_eq_3_4p_update(odj_soundcard_dsp_stage_dto_t *stage, float *buffer, int channel_count);
// The one- and two-pole variants pass the block as it is.
void odj_soundcard_dsp_eq_3_pass_update(odj_soundcard_dsp_stage_dto_t *stage, float *buffer, int channel_count);
// That knob's value goes to its _n1 field, then moves by 0.069 x steps x (1 + 0.41 v), within 0 ... 4.
void odj_soundcard_dsp_eq_adjust_knob(odj_soundcard_dsp_stage_dto_t *stage, int knob, int steps);

// Bipolar DJ filter (stage id 14): knob 0 the cut-off (-0.95 low-pass ... 0.95 high-pass, a dead
// band between -0.02 and 0.1), knob 2 the resonance (0 ... 1).
typedef enum {
    ODJ_SOUNDCARD_DSP_FILT_BI_MODE_OFF = 0,
    ODJ_SOUNDCARD_DSP_FILT_BI_MODE_HPF = 1,
    ODJ_SOUNDCARD_DSP_FILT_BI_MODE_LPF = 2,
} odj_soundcard_dsp_filt_bi_mode_t;

// The resonance law reaches no damping at full resonance, an undamped resonator that rings
// without bound; the damping runs down to this instead, reached only at full resonance (a peak of
// 20 dB at the cut-off).
inline constexpr double ODJ_SOUNDCARD_DSP_FILT_BI_MIN_DAMPING = 0.1;

typedef struct {
    // Written by the audio thread's recalculation, read by views.
    odj_relaxed<int> mode;  // odj_soundcard_dsp_filt_bi_mode_t
    odj_relaxed<float> r;   // damping
    odj_relaxed<float> f;   // cut-off, Hz
    // Raised after a knob is stored, taken by the audio thread before the block it recalculates.
    std::atomic<bool> needs_recalc;
    // Audio thread only. Double: near the ends of the cut-off range the poles sit so close to 1
    // that single precision turns the section unstable.
    double c_lo, a1_lo, a2_lo, a3_lo, b1_lo, b2_lo;
    double in_n1_l_lo, in_n2_l_lo, out_n1_l_lo, out_n2_l_lo;
    double in_n1_r_lo, in_n2_r_lo, out_n1_r_lo, out_n2_r_lo;
    // A second section's set; the filter runs one section.
    double c_hi, a1_hi, a2_hi, a3_hi, b1_hi, b2_hi;
    double in_n1_l_hi, in_n2_l_hi, out_n1_l_hi, out_n2_l_hi;
    double in_n1_r_hi, in_n2_r_hi, out_n1_r_hi, out_n2_r_hi;
} odj_soundcard_dsp_filt_bi_state_t;

void odj_soundcard_dsp_filt_bi_update(odj_soundcard_dsp_stage_dto_t *stage, float *buffer, int channel_count);
// Knob 0 += 0.011 x steps within -0.95 ... 0.95, knob 2 += 0.019 x steps within 0 ... 1; other
// knobs unchanged. Requests a recalculation.
void odj_soundcard_dsp_filt_bi_adjust_knob(odj_soundcard_dsp_stage_dto_t *stage, int knob, int steps);
// Sets the knob and requests a recalculation.
void odj_soundcard_dsp_filt_bi_set_knob(odj_soundcard_dsp_stage_dto_t *stage, int knob, float value);

// The keys of a run with a window: each works one panel input the way the README's "Console
// simulator" section shows (keep the two together). Encoder keys turn one detent a press (and
// repeat while held), switch and button keys are held while the key is, fader keys move their
// fader a step per press.
#pragma once

#include <SDL.h>

#include "sim_panel.h"

// How far a fader key moves its fader (of 0-255); with Shift, one step.
inline constexpr int SIM_KEYS_FADER_STEP = 16;
// One click of the console's encoders takes the lines through all four quadrature states, from
// rest to rest; an encoder key turns that far a press (a single state is less than the smallest
// turn a menu follows). With Shift, four detents a press.
inline constexpr int SIM_KEYS_DETENT_STEPS = 4;
inline constexpr int SIM_KEYS_SHIFT_DETENTS = 4;

// Works the panel for one key event; true when the user asked to leave (Escape, or the window was
// closed).
bool sim_keys_handle(const SDL_Event &ev, SimPanel &panel);

// The keys of a run with a window: each works one panel input the way the README's "Console
// simulator" section shows (keep the two together). Encoder keys turn (and repeat while held),
// switch and button keys are held while the key is, fader keys move their fader a step per press.
#pragma once

#include <SDL.h>

#include "sim_panel.h"

// How far a fader key moves its fader (of 0-255); with Shift, one step.
inline constexpr int SIM_KEYS_FADER_STEP = 16;

// Works the panel for one key event; true when the user asked to leave (Escape, or the window was
// closed).
bool sim_keys_handle(const SDL_Event &ev, SimPanel &panel);

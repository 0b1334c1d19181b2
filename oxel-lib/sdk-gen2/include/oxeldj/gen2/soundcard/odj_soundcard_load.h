// The mixer's preset load as this generation offers it: an entry that loads nothing. The working
// preset is loaded by the mixer's start-up; nothing calls this.
#pragma once

#include "oxeldj/signal/soundcard/odj_soundcard.h"

namespace odj_gen2 {

// Does nothing.
void odj_soundcard_load(odj_soundcard_t *soundcard, const char *preset_entity_id);

}  // namespace odj_gen2

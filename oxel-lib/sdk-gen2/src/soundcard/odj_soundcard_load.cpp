/*
 * Gives the soundcard load call an empty body, ignoring both arguments.
 */
#include "oxeldj/gen2/soundcard/odj_soundcard_load.h"

namespace odj_gen2 {

void odj_soundcard_load(odj_soundcard_t *, const char *) {}

}  // namespace odj_gen2

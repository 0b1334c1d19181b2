// oxel-install's start-up and its frame: main() is install_app_start() and then install_app_frame()
// and a sleep for as long as it says, forever. Tests call the two themselves.
#pragma once

#include <cstdint>

#include "oxeldj/controls/odj_controls.h"
#include "oxeldj/ui/toolkit/odj_view.h"

// The UI with the full panel deck, the controls and the mixer; the launch screen on the root view
// and the install view pushed over it, the install under way; OUT held long bound to quitting.
// There is no settings database, log or USB manager here.
void install_app_start();

// One UI frame; returns the nanoseconds to sleep before the next one (8 ms).
uint64_t install_app_frame();

// OUT held long: ends the application at once, or, while the worker runs, as soon as it has
// finished. The install request stays either way.
void install_quit_handler(odj_control_event_t *event);

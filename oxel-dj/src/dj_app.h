// oxel-dj's start-up and its frame: main() is dj_app_start() and then dj_app_frame() and a sleep
// for as long as it says, forever. Tests and benchmarks call the two themselves.
#pragma once

#include <cstdint>

#include "oxeldj/controls/odj_controls.h"
#include "oxeldj/ui/toolkit/odj_view.h"

// Starts every service in order, builds the playback screen and the library browser on the root
// layer, opens the library and binds OUT's gestures to the screenshot and to quitting.
void dj_app_start();

// One UI frame; returns the nanoseconds to sleep before the next one (the frame period, read
// anew every frame so a refresh-rate change takes effect at once).
uint64_t dj_app_frame();

// The menu stack's retract callback: control goes back to the playback screen's active map.
void dj_menu_stack_retract(void *retract_data);

// The special handlers bound at start-up (OUT released after a one-step hold; OUT held long). The
// quit stores a take being recorded before the program ends.
void dj_screenshot_handler(odj_control_event_t *event);
void dj_quit_handler(odj_control_event_t *event);

// oxel-lib's start-up, its frame, and the hand-over to other programs: main() is lib_app_start()
// and then lib_app_frame() and a sleep for as long as it says, forever.
#pragma once

#include <cstdint>

#include "oxeldj/controls/odj_controls.h"
#include "oxeldj/ui/toolkit/odj_view.h"

// A fixed pause between frames; the frame's own work is not taken off it.
inline constexpr uint64_t LIB_APP_FRAME_NS = 8'000'000;

// The earlier generation first, then settings, UI, deck manager, controls, mixer, debug and the USB
// front end; the splash, the menu stack with the root menu, OUT's two gestures, and the library
// database (made when there is none; a first library made when it holds none).
void lib_app_start();
// The start-up's library: opened, or made when missing; `ui_state->library_error` set when it could
// not be had; a first library made when the database holds none.
void lib_app_open_library();
// One UI frame; returns the nanoseconds to sleep before the next one.
uint64_t lib_app_frame();

// The splash behind the menus, added to the root view; returned for tests.
odj_view_t *add_launch_view();
// OUT released with shift: a screen capture. OUT held long: a take being recorded stored, the UI
// shut down, exit 0.
void _handle_out_shift_release(odj_control_event_t *event);
void _handle_out_shift_long_press(odj_control_event_t *event);
// The menu stack's out slide has ended (an animation's completion callback): a launch request for
// oxel-dj (or oxel-config) is committed, then exit 0.
void _launch_dj(odj_view_t *superview, odj_view_t *stack);
void _launch_config(odj_view_t *superview, odj_view_t *stack);

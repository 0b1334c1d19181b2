// oxel-drive's start-up, its frame, and the pieces it carries: main() is drive_app_start() and then
// drive_app_frame() and a sleep for as long as it says, forever. The drive-mode menu and the
// gadget set-up are carried but not called by main; tests call them.
#pragma once

#include <cstdint>

#include "oxeldj/controls/odj_controls.h"
#include "oxeldj/ui/toolkit/odj_view.h"

inline constexpr uint64_t DRIVE_APP_FRAME_NS = 11'000'000;

// The earlier generation first, then the three-panel deck (recording, mixer, settings), the UI, the
// controls and the USB front end; then the base view and OUT's two gestures. No mixer runs.
void drive_app_start();
// One UI frame; returns the nanoseconds to sleep before the next one.
uint64_t drive_app_frame();

// The full-screen base view with the "drv" label, added to the root view; returned for tests.
odj_view_t *add_base_view();
// OUT held long: the UI shut down and the program ended with status 0.
void drive_long_press_handler(odj_control_event_t *event);
// OUT with shift: a screen capture armed.
void drive_shift_press_handler(odj_control_event_t *event);

// The drive-mode menu, pushed on the root view inside its modal; the modal is returned.
odj_view_t *add_menu_view();
// The menu's item handlers: nothing happens.
void menu_item_handle_hmi_event(odj_view_t *item, odj_control_event_t *event);
void menu_item_handle_back_btn(odj_view_t *view);

// Builds the configfs gadget that offers /dev/mmcblk2p3 as a drive (read-only while the console
// has it mounted) and binds it to the port. Each step prints its result; false at the first that
// fails.
bool bringup_drive_gadget();
// Nothing.
void teardown_drive_gadget();

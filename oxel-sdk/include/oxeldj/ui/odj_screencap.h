// Screenshots of the display, saved as numbered BMP files in the developer folder. A gesture arms
// the capture (any thread); the view stack saves the picture at the end of the next frame's drawing
// and a notification shows the file name.
#pragma once

#include "oxeldj/system/odj_generation_profile.h"

// ODJ_SCREENCAP_DIR, the folder, is named with the generation profiles (the earlier generations'
// captures go elsewhere).

// Any thread: arm the capture; odj_end_screencap disarms it.
void odj_capture_screen();
void odj_request_screencap();
void odj_end_screencap();
// UI thread, after drawing an armed frame: disarm, save "oxel_screencap_NNN.bmp" numbered by the
// screenshot counter setting, and notify (the earliest generation: odj_save_uuid_screencap).
void odj_update_screencap();
// The earliest generation's capture (odj_update_screencap's there): the screen as "<uuid>.bmp"
// with a fresh UUID among the logs. A picture that cannot be read ends it silently; a file that
// cannot be written prints "Error saving BMP: <reason>". No notification, no numbering.
void odj_save_uuid_screencap();
// Removes every screenshot and starts the numbering over.
void odj_reset_screencaps();

// Where a saved capture's name is shown: odj_show_notify_widget unless a test puts another in its
// place (odj_ui_test_hooks.h).
typedef void (*odj_screencap_notify_fn)(const char *line);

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
// UI thread, after drawing an armed frame: disarm, save "oxel_screencap_NNN.bmp" and notify with
// that name (the earliest generation: odj_save_uuid_screencap). NNN is the screenshot counter
// setting advanced, or the next number past it that no file holds: a counter set back (its settings
// made anew) never leads over an earlier capture, and the counter moves on to the number taken. The
// file is always made anew, never written through a link lying under its name.
void odj_update_screencap();
// The earliest generation's capture (odj_update_screencap's there): the screen as "<uuid>.bmp"
// with a fresh UUID among the logs, made anew as the numbered ones are (a name taken draws another
// UUID). A picture that cannot be read ends it silently; a file that cannot be written prints
// "Error saving BMP: <reason>". No notification, no numbering.
void odj_save_uuid_screencap();
// The first capture number from `from` on whose name ("oxel_screencap_NNN.bmp") nothing in the
// folder `dir` (rooted) holds yet, not even a link.
int odj_screencap_first_free_number(const char *dir, int from);
// Removes every screenshot and starts the numbering over.
void odj_reset_screencaps();

// Where a saved capture's name is shown: odj_show_notify_widget unless a test puts another in its
// place (odj_ui_test_hooks.h).
typedef void (*odj_screencap_notify_fn)(const char *line);

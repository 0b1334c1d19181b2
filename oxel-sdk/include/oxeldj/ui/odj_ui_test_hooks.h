// For tests: what they may put in place of parts of the UI, and the reset of the UI's process
// state between tests. Programs leave these alone.
#pragma once

#include "oxeldj/ui/odj_screencap.h"

typedef struct {
    // Where a saved screen capture's name goes; NULL: the notification widget.
    odj_screencap_notify_fn screencap_notify;
    // What draws the UUID a capture of the earliest generation is named by (37 bytes: the text with
    // its terminator); NULL: a fresh random one.
    void (*screencap_uuid)(char *out);
} odj_ui_test_hooks_t;

odj_ui_test_hooks_t &odj_ui_test_hooks();

// Between tests, with the UI down: frees the view trees the view stack holds (with every deleted
// view still waiting), the renderer, its surface and the fonts, the debug overlay's and the
// widgets' states, and returns the UI's state and its test hooks to their start-up values. The
// shared rectangles stay, since they never change once made. The views it frees may let go of
// decks and mixer nodes: reset the UI before the areas below it.
void odj_ui_reset_for_test();

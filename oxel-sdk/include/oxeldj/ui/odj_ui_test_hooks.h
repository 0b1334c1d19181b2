// For tests: what they may put in place of parts of the UI. Programs leave these alone.
#pragma once

#include "oxeldj/ui/odj_screencap.h"

typedef struct {
    // Where a saved screen capture's name goes; NULL: the notification widget.
    odj_screencap_notify_fn screencap_notify;
} odj_ui_test_hooks_t;

odj_ui_test_hooks_t &odj_ui_test_hooks();

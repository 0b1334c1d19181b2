// oxel-config's start-up and its frame: main() is config_app_start() and then config_app_frame()
// and a sleep for as long as it says, forever. Tests call the two themselves, or, on a UI they
// started, config_app_show() alone.
#pragma once

#include <cstdint>

#include "oxeldj/controls/odj_controls.h"
#include "oxeldj/ui/toolkit/odj_view.h"

// The frame period: the launcher does not follow the stored refresh rate.
inline constexpr uint64_t CONFIG_APP_FRAME_NS = 16'000'000;

// Starts the services in order (settings, log, the panel deck, UI, controls, the mixer on its
// working preset), then config_app_show(). No USB manager runs in the launcher.
void config_app_start();

// Makes the UI state and shows the launcher on the root view: the launch view, the menu stack
// with the root menu, and OUT's gestures bound to the screenshot and to quitting.
void config_app_show();

// One UI frame; returns the nanoseconds to sleep before the next one.
uint64_t config_app_frame();

// The special handlers bound at start-up (OUT released with NAV held; OUT held long with NAV held).
// The quit stores a take being recorded before the program ends.
void config_screenshot_handler(odj_control_event_t *event);
void config_quit_handler(odj_control_event_t *event);

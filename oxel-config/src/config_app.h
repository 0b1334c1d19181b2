// oxel-config's start-up and its frame: main() is config_app_start() and then config_app_frame() and a sleep
// for as long as it says, forever. Tests call the two themselves.
#pragma once

#include <cstdint>

void config_app_start();

// One UI frame; returns the nanoseconds to sleep before the next one.
uint64_t config_app_frame();

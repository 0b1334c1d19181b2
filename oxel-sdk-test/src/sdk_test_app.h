// oxel-sdk-test's start-up and its frame step.
#pragma once

#include <cstdint>

// Installs the earliest SDK generation and starts the UI, the controls and the mixer.
void sdk_test_app_start();
// One UI frame; returns the nanoseconds to sleep before the next.
uint64_t sdk_test_app_frame();

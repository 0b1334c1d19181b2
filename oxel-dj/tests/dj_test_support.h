// Fixture of oxel-dj's in-process tests: a fresh root, the UI up headless on SDL's software
// renderer with the built resources, and a fresh UI state of the application. Every test is its
// own process, so the SDK's process state starts clean.
#pragma once

#include <gtest/gtest.h>

#include "dj_ui_state.h"
#include "ui/ui_test_support.h"

class DjUiTest : public OdjUiTest {
protected:
    void SetUp() override {
        OdjUiTest::SetUp();
        start_ui();
        state = dj_new_ui_state();
    }
    // One UI frame, as the program's loop runs it (without the sleep).
    void ui_frames(int n) {
        for (int i = 0; i < n; ++i) odj_ui_update();
    }

    dj_ui_state_t *state = nullptr;
};

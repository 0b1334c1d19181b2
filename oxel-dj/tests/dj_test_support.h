// Fixture of oxel-dj's in-process tests: a fresh root, the UI up headless on SDL's software
// renderer with the built resources, and a fresh UI state of the application. The root's fixture
// resets every area before each test, so the SDK's process state starts clean.
#pragma once

#include <gtest/gtest.h>

#include "app/dj_ui_state.h"
#include "oxeldj/signal/deck/odj_deck_test_hooks.h"
#include "ui/ui_test_support.h"

class DjUiTest : public OdjUiTest {
protected:
    void SetUp() override {
        OdjUiTest::SetUp();
        start_ui();
        dj_state_reset();
        state = dj_ui();
    }
    // The deck area back to its start, with no thread of its own: a test steps the manager
    // (odj_deck_manager_step) and a DJ deck's pipeline by hand.
    static void decks_stepped_by_hand() {
        odj_deck_reset_for_test();
        odj_deck_test_hooks().manager_launcher = nullptr;
        odj_deck_test_hooks().dj_deck_thread_launcher = nullptr;
    }
    // One UI frame, as the program's loop runs it (without the sleep).
    void ui_frames(int n) {
        for (int i = 0; i < n; ++i) odj_ui_update();
    }

    dj_ui_state_t *state = nullptr;
};

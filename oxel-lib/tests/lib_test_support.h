// Fixture of oxel-lib's in-process tests: a fresh root, the earlier generation installed, the UI up
// headless with the built resources, and a fresh application state. The root's fixture resets
// every area before each test, so the SDK's process state starts clean.
#pragma once

#include <gtest/gtest.h>

#include "app/lib_ui_state.h"
#include "oxeldj/gen2/odj_gen2.h"
#include "oxeldj/ui/menu/odj_menu_stack.h"
#include "ui/ui_test_support.h"

class LibUiTest : public OdjUiTest {
protected:
    void SetUp() override {
        OdjUiTest::SetUp();
        odj_gen2::odj_gen2_install();
        start_ui();
        state = lib_new_ui_state();
    }
    // The menu stack over the screen, as start-up pushes it onto the root view.
    void add_menu_stack() {
        state->menu_stack = odj_new_menu_stack(odj_screen_rect(), nullptr, nullptr);
        odj_push_subview(odj_root_view(), state->menu_stack, false);
    }
    // UI frames, as the program's loop runs them (without the sleep).
    static void ui_frames(int n) {
        for (int i = 0; i < n; ++i) odj_ui_update();
    }

    ui_state_t *state = nullptr;
};

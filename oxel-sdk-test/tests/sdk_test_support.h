// Fixture of oxel-sdk-test's in-process tests: a fresh root, the earliest generation installed and
// the UI up headless with the built resources. The pages go before the decks when a test ends.
#pragma once

#include <gtest/gtest.h>

#include "oxeldj/gen1/odj_gen1.h"
#include "oxeldj/signal/deck/odj_deck_manager.h"
#include "oxeldj/ui/odj_ui_test_hooks.h"
#include "ui/ui_test_support.h"

class SdkTestUiTest : public OdjUiTest {
protected:
    void SetUp() override {
        OdjUiTest::SetUp();
        odj_gen1::odj_gen1_install();
        start_ui();
    }
    void TearDown() override {
        // The pages first: a decode page lets its deck go as it is freed.
        odj_ui_reset_for_test();
        odj_deck_manager_reset_for_test();
        OdjUiTest::TearDown();
    }
};

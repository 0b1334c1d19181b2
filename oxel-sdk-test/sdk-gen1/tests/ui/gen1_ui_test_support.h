// The earliest generation's UI brought up headless as its program brings it up: the generation set,
// its panels registered with the view stack by the panel hook.
#pragma once

#include <gtest/gtest.h>

#include "oxeldj/gen1/ui/odj_debug_view.h"
#include "oxeldj/gen1/ui/odj_panels.h"
#include "oxeldj/system/odj_generation.h"
#include "oxeldj/ui/widget/odj_widget_kit.h"
#include "ui/mixer_ui_test_support.h"

class Gen1UiTest : public OdjMixerUiTest {
protected:
    void SetUp() override {
        OdjUiTest::SetUp();
        odj_set_sdk_generation(ODJ_SDK_GEN_EARLIEST);
        odj_gen1::odj_gen1_panels_register();
        start_ui();
        bring_up_mixer();
    }
    void TearDown() override {
        // The views show the mixer's nodes: they go before it does (this generation has no widget
        // layer to empty).
        odj_view_stack_set_overlay_panels({});
        odj_remove_all_subviews_of(odj_root_view());
        frames(1);
        odj_soundcard().store(nullptr);
        sc_.reset();
        other_.reset();
        OdjUiTest::TearDown();
        odj_gen1::odj_debug_view_set_status_path(nullptr);
        odj_set_sdk_generation(ODJ_SDK_GEN_CURRENT);
    }

    // The mixer goes while the panels stay (none of them shows a meter yet).
    void take_down_mixer_keeping_panels() {
        odj_soundcard().store(nullptr);
        sc_.reset();
    }

    static odj_gen1::odj_overlay_panel_state_t *overlay(odj_view_t *panel) {
        return odj_view_state_of<odj_gen1::odj_overlay_panel_state_t>(panel);
    }
    // Frames until nothing slides any more (bounded: an animation lasts a few frames).
    void settle() {
        for (int i = 0; i < 200; ++i) {
            frames(1);
            bool moving = false;
            for (odj_view_t *p : odj_view_stack_overlay_panels().panels)
                if (p && odj_test_view_moving(p)) moving = true;
            if (!moving) return;
        }
        ADD_FAILURE() << "still sliding after 200 frames";
    }
};

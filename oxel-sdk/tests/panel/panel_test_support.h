// Fixtures of the panel tests: small stand-in panels that the deck builds from test builders, and
// the UI brought up headless with the deck as its panel hook.
#pragma once

#include <gtest/gtest.h>

#include "oxeldj/controls/odj_control_map.h"
#include "oxeldj/system/odj_generation.h"
#include "oxeldj/ui/odj_ui.h"
#include "oxeldj/ui/panel/odj_ui_panel.h"
#include "oxeldj/ui/toolkit/odj_view_kind.h"
#include "ui/ui_test_support.h"

// A stand-in panel: a page with a title overlay that counts the events it is handed and remembers
// the last one's id.
struct fake_panel_state_t {
    odj_panel_page_state_t page;
    int events;
    int last_id;
};

inline fake_panel_state_t *fake_panel(odj_view_t *panel) {
    return panel ? odj_view_state_of<fake_panel_state_t>(panel) : nullptr;
}

inline odj_view_t *odj_test_new_fake_panel(odj_control_map_id_t map, const char *title) {
    const odj_rect_t hidden{0, 65, 128, 64};
    odj_view_t *panel = odj_new_view_with_state<fake_panel_state_t>(&hidden);
    if (!panel) return nullptr;
    panel->map = map;
    panel->draw = [](odj_view_t *view, odj_view_clip_t *) { odj_ui_panel_draw_page(view, &fake_panel(view)->page); };
    panel->handle_control_event = [](odj_view_t *view, odj_control_event_t *event) {
        fake_panel(view)->events++;
        fake_panel(view)->last_id = event->id;
    };
    odj_view_t *overlay = odj_ui_panel_new_overlay(title);
    if (overlay) odj_add_subview(panel, overlay);
    fake_panel(panel)->page.overlay = overlay;
    return panel;
}

// Builders of the stand-ins, one per slot, with the maps the real panels take.
inline odj_view_t *odj_test_fake_recording_panel() {
    return odj_test_new_fake_panel(ODJ_CONTROL_MAP_RECORDING_PANEL, "Recording");
}
inline odj_view_t *odj_test_fake_mixer_panel() {
    return odj_test_new_fake_panel(ODJ_CONTROL_MAP_SOUNDCARD_PANEL, "Mixer");
}
inline odj_view_t *odj_test_fake_browser_panel() {
    return odj_test_new_fake_panel(ODJ_CONTROL_MAP_SETTINGS_PANEL, "Files");
}
inline odj_view_t *odj_test_fake_usb_panel() { return odj_test_new_fake_panel(ODJ_CONTROL_MAP_SETTINGS_PANEL, "USB"); }
inline odj_view_t *odj_test_fake_settings_panel() {
    return odj_test_new_fake_panel(ODJ_CONTROL_MAP_SETTINGS_PANEL, "Settings");
}
inline odj_view_t *odj_test_fake_assist_panel() {
    return odj_test_new_fake_panel(ODJ_CONTROL_MAP_ASSIST_PANEL, "Assist");
}
// A builder whose panel could not be made.
inline odj_view_t *odj_test_no_panel() { return nullptr; }

inline constexpr odj_panel_builder_fn kFakeBuilders[ODJ_UI_PANEL_BUILDER_COUNT] = {
    odj_test_fake_recording_panel, odj_test_fake_mixer_panel,    odj_test_fake_browser_panel,
    odj_test_fake_usb_panel,       odj_test_fake_settings_panel, odj_test_fake_assist_panel,
};

class OdjPanelDeckTest : public OdjUiTest {
protected:
    void SetUp() override {
        OdjUiTest::SetUp();
        odj_panel_reset_for_test();
        odj_ui_panel_install_hooks();
    }
    void TearDown() override {
        odj_panel_reset_for_test();
        odj_set_sdk_generation(ODJ_SDK_GEN_CURRENT);
        OdjUiTest::TearDown();
    }
    // The UI with the deck built from the builders given (the stand-ins by default).
    void start_deck(std::initializer_list<std::pair<odj_panel_builder_slot_t, odj_panel_builder_fn>> changes = {}) {
        for (int slot = 0; slot < ODJ_UI_PANEL_BUILDER_COUNT; ++slot)
            odj_ui_panel_set_builder(odj_panel_builder_slot_t(slot), kFakeBuilders[slot]);
        for (const auto &[slot, builder] : changes) odj_ui_panel_set_builder(slot, builder);
        start_ui();
        ASSERT_NE(odj_ui_panel_state(), nullptr);
    }
    static odj_panel_state_t *deck() { return odj_ui_panel_state(); }
    // One control event handed to the deck's handler as the view stack does; the event afterwards.
    static odj_control_event_t send(odj_control_id_t id, int32_t i_val = 0) {
        odj_control_event_t event{};
        event.id = id;
        event.i_val = i_val;
        odj_view_handle_control_event(odj_panel_view(), &event);
        return event;
    }
};

// Fixtures of the UI tests: a fresh root, the refresh rate the test asks for, a fresh view stack;
// OdjUiTest also brings the UI up headless on SDL's software renderer with the built resources
// copied below the root (optionally leaving some out).
#pragma once

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <vector>

#include "oxeldj/controls/odj_controls.h"
#include "oxeldj/signal/deck/odj_deck_manager.h"
#include "oxeldj/system/odj_battery.h"
#include "oxeldj/system/odj_refresh.h"
#include "oxeldj/system/odj_system_test_hooks.h"
#include "oxeldj/ui/odj_ui.h"
#include "oxeldj/ui/toolkit/odj_view_stack.h"
#include "support/odj_test_root.h"

#ifndef ODJ_RES_DIR
#define ODJ_RES_DIR ""
#endif

// A view kind for the tests: counts its draws, events and frees, and records the order of frees.
struct probe_state_t {
    int draws = 0;
    int events = 0;
    int deinit_states = 0;
};

inline std::vector<int32_t> &probe_free_order() {
    static std::vector<int32_t> order;
    return order;
}

inline odj_view_t *odj_test_probe_view(odj_rect_t frame = {0, 0, 10, 10}) {
    odj_view_t *v = odj_new_view(&frame);
    v->state = new probe_state_t;
    v->draw = [](odj_view_t *view, odj_view_clip_t *) { static_cast<probe_state_t *>(view->state)->draws++; };
    v->deinit_state = [](odj_view_t *view) {
        probe_free_order().push_back(view->id);
        delete static_cast<probe_state_t *>(view->state);
        view->state = nullptr;
    };
    return v;
}

inline probe_state_t *probe(odj_view_t *v) { return static_cast<probe_state_t *>(v->state); }

// The screen's pixel at (x, y) as 0xRRGGBB, and the two colours most checks look for.
inline uint32_t odj_test_screen_pixel(int x, int y) {
    const SDL_Surface *s = odj_ui_surface();
    return static_cast<const uint32_t *>(s->pixels)[y * (s->pitch / 4) + x] & 0xFFFFFF;
}
inline constexpr uint32_t kWhitePx = 0xFFFFFF, kBlackPx = 0;

// Whether any view below `view` is still animating (sliding in or out).
inline bool odj_test_view_moving(const odj_view_t *view) {
    for (const odj_view_t *v = view->subviews; v; v = v->next)
        if ((v->anim && v->anim->alive) || odj_test_view_moving(v)) return true;
    return false;
}

// Queues one UI event as the control thread does.
inline void odj_test_post_ui_event(odj_control_id_t id, int32_t i_val = 0) {
    odj_control_event_t e{};
    e.id = id;
    e.i_val = i_val;
    (void)odj_ui_event_ring()->push(e);  // a full ring drops it, as it does the control thread's
}

class OdjViewTreeTest : public OdjRootTest {
protected:
    void SetUp() override {
        fresh_state();
        odj_view_stack_init();
    }
    void fresh_state() {
        OdjRootTest::SetUp();
        odj_ui_set_refresh_hz(115);
        odj_clear_controls();
        for (int i = 0; i < ODJ_SPECIAL_CONTROL_HANDLER_COUNT; ++i) *odj_special_control_handler(i) = {};
        probe_free_order().clear();
        // Menu headers read the battery: its monitor starts no thread here (a test steps it).
        odj_system_test_hooks().battery_launcher = [](odj_thread_main, void *) { return 0; };
        odj_battery_reset_for_test();
        // The decks' views follow a deck's head through the port the deck area offers the
        // pipeline's nodes; the manager registers it when it starts, and these tests start none.
        odj_deck_register_pipeline_port();
    }
    // Runs frames of the view stack alone (no renderer needed while no view draws pixels).
    void frames(int n) {
        for (int i = 0; i < n; ++i) odj_view_stack_update();
    }
};

class OdjUiTest : public OdjViewTreeTest {
protected:
    // The view stack comes with odj_ui_init.
    void SetUp() override {
        fresh_state();
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        ASSERT_TRUE(std::filesystem::exists(std::string(ODJ_RES_DIR) + "/fonts/pixelated.ttf"))
            << "the built resources are missing: " << ODJ_RES_DIR;
    }
    // Copies the built resources to <root>/root/res, leaving out the files named (relative paths).
    void install_resources(std::initializer_list<std::string> leave_out = {}) {
        namespace fs = std::filesystem;
        const fs::path from(ODJ_RES_DIR), to(rooted("/root/res"));
        for (const auto &entry : fs::recursive_directory_iterator(from)) {
            if (!entry.is_regular_file()) continue;
            const fs::path rel = fs::relative(entry.path(), from);
            bool skip = false;
            for (const auto &l : leave_out) skip |= rel == fs::path(l);
            if (skip) continue;
            fs::create_directories((to / rel).parent_path());
            fs::copy_file(entry.path(), to / rel, fs::copy_options::overwrite_existing);
        }
    }
    void start_ui(std::initializer_list<std::string> leave_out = {}) {
        install_resources(leave_out);
        odj_ui_init();
    }
};

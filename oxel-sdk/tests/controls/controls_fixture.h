// Shared by the controls tests: a fresh root, a manual clock, fresh input records and rings, an
// empty active table, and the PC panel window to press and turn things with.
#pragma once

#include <chrono>
#include <thread>
#include <vector>

#include "oxeldj/controls/hmi/odj_hmi_input.h"
#include "oxeldj/controls/hmi/odj_hmi_state_machine.h"
#include "oxeldj/controls/odj_controls.h"
#include "oxeldj/platform/odj_platform.h"
#include "oxeldj/platform/odj_platform_pc.h"
#include "oxeldj/platform/odj_platform_test_hooks.h"
#include "support/odj_test_root.h"

// The front panel as the multiplexer sees it (row = A0 + 2*A1 + 4*A2; columns lines 9, 6, 15).
class TestPanel {
public:
    TestPanel()
        : w_(static_cast<odj_pc_panel_window_t *>(
              odj_platform_map_window(ODJ_PC_PANEL_WINDOW_ADDR, ODJ_PC_PANEL_WINDOW_SIZE))) {}
    bool ok() const { return w_ != nullptr; }
    void set(int row, int col, bool active) { w_->line[row][col] = active ? '0' : '1'; }
    // Encoders by index (0 OUT, 1 JOG, 2-4 TONE 1-3): their row in the scan table.
    static int enco_row(int enco) {
        for (const auto &s : odj_hmi_scan_steps)
            if (s.enco == enco) return odj_hmi_scan_step_row(s);
        return -1;
    }
    void press_switch(int enco, bool down) { set(enco_row(enco), 2, down); }
    // The 2-bit quadrature sample 2*A + B; a phase reads '1' when high.
    void set_sample(int enco, int sample) {
        w_->line[enco_row(enco)][0] = (sample & 2) ? '1' : '0';
        w_->line[enco_row(enco)][1] = (sample & 1) ? '1' : '0';
    }
    void nav(bool down) { set(7, 2, down); }
    void fn_2(bool down) { set(3, 1, down); }
    // With a running control thread: waits (on the wall clock, but for a minute at most) until it
    // has completed `n` more scans, each of which hands its events on. False when it did not.
    bool wait_scans(uint32_t n) const {
        const uint32_t start = w_->scans.load(std::memory_order_acquire);
        for (int i = 0; i < 60'000 && w_->scans.load(std::memory_order_acquire) - start < n; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return w_->scans.load(std::memory_order_acquire) - start >= n;
    }

private:
    odj_pc_panel_window_t *w_;
};

class ControlsTest : public OdjRootTest {
protected:
    void SetUp() override {
        OdjRootTest::SetUp();
        odj_platform_test_hooks().manual_clock.store(true);
        odj_control_hmi_input_init();
        odj_clear_controls();
        odj_control_set_deck_event_handler(nullptr);
        odj_control_set_map_listener(nullptr);
        for (int i = 0; i < ODJ_SPECIAL_CONTROL_HANDLER_COUNT; ++i) *odj_special_control_handler(i) = {};
        EXPECT_EQ(odj_activate_control_map(ODJ_CONTROL_MAP_NONE), ODJ_ERROR_OKAY);
    }

    // The HMI events written since the last call.
    std::vector<odj_hmi_input_event_t> take_hmi_events() {
        std::vector<odj_hmi_input_event_t> out;
        odj_hmi_input_event_ring()->consume([&](int, const odj_hmi_input_event_t &e) { out.push_back(e); });
        return out;
    }
    static std::vector<odj_control_event_t> take(odj_control_event_ring_t *ring) {
        std::vector<odj_control_event_t> out;
        ring->consume([&](int, const odj_control_event_t &e) { out.push_back(e); });
        return out;
    }
};

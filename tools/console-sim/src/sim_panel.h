// The front panel: five push-encoders and six buttons behind the multiplexer (written into the
// PC panel window, whose rows the programs' GPIO reads select) and three faders (written into the
// HMI state window's fader fields, as the M7's converter does). It only sets the lines: how long a
// state is held is up to its caller (the key handler in real time, the script runner in lockstep).
#pragma once

#include <array>
#include <atomic>
#include <optional>
#include <string_view>
#include <thread>

#include "oxeldj/controls/hmi/odj_hmi_input.h"  // the panel's wiring: which line shows which input
#include "sim_windows.h"

// A named panel input: an encoder (VOL JOG TONE1 TONE2 TONE3; pressing one presses its switch),
// a button (HOTCUE PLAY NAV FN1 FN2 FN3) or a fader (CH1 CH2 XF).
struct SimPanelInput {
    enum Kind { ENCODER, BUTTON, FADER } kind;
    int index;  // encoder 0 OUT(VOL) .. 4 TONE 3; button 0..5 as listed above; fader 0..2
};
std::optional<SimPanelInput> sim_panel_find(std::string_view name);

class SimPanel {
public:
    // How long each quadrature state is held at least: fifteen cycles of the 800 us control
    // thread, so that a scan sees every state even on a busy PC (a missed state loses the step).
    static constexpr int STEP_MS = 12;

    explicit SimPanel(const SimWindows &w);
    ~SimPanel();
    void start();
    void stop();

    // Queues signed encoder steps; the stepping thread (start) plays them one state change at a
    // time, each held STEP_MS.
    void turn(int encoder, int steps);
    // Shows the next quadrature state one step forward (+1) or back (-1) at once; for a caller
    // that holds each state itself (a lockstep run, which does not start the stepping thread).
    void step(int encoder, int direction);
    // Shows the next queued state of every encoder that has steps queued, one state each; the
    // stepping thread calls it every STEP_MS (a test may call it itself, in step with its scans).
    void step_queued();
    // Steps queued and not yet shown on the lines.
    int pending(int encoder) const;
    // Encoder switch or button held ('0' on its line) or released.
    void set_pressed(const SimPanelInput &input, bool pressed);
    void set_fader(int fader, int value);  // 0..255
    int fader(int fader) const;

private:
    void write_phases(int encoder);

    odj_pc_panel_window_t *panel_;
    odj_hmi_m7_state_model_t *hmi_;
    std::array<std::atomic<int>, ODJ_HMI_ENCODER_COUNT> pending_{};
    std::array<int, ODJ_HMI_ENCODER_COUNT> sample_{};  // the stepping thread's, or step's caller's
    std::atomic<bool> running_{false};
    std::thread thread_;
};

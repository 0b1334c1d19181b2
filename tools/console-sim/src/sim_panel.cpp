/*
 * Puts named panel inputs on the multiplexer lines and fader fields that the program under test
 * reads. Rows and columns come from the shared wiring table, and quadrature states from the
 * decoder's own step function, so both sides agree. An encoder moves either through turn, whose
 * queue the stepping thread drains with step_queued, or through a direct call to step. Both end in
 * write_phases. The current samples are not atomic, so only one thread may step at a time.
 */
#include "sim_panel.h"

#include <chrono>

namespace {

constexpr std::array<std::string_view, ODJ_HMI_ENCODER_COUNT> encoder_names = {"VOL", "JOG", "TONE1", "TONE2", "TONE3"};
constexpr std::array<std::string_view, 6> button_names = {"HOTCUE", "PLAY", "NAV", "FN1", "FN2", "FN3"};
// Parallel to button_names: index 4 is FN2 in both, so reorder them together.
constexpr std::array<odj_hmi_input_id_t, 6> button_inputs = {ODJ_HMI_PB_0_HOTCUE, ODJ_HMI_PB_1_PLAY, ODJ_HMI_PB_5_NAV,
                                                             ODJ_HMI_PB_2_FN_1,   ODJ_HMI_PB_3_FN_2, ODJ_HMI_PB_4_FN_3};
constexpr std::array<std::string_view, 3> fader_names = {"CH1", "CH2", "XF"};

struct LinePos {
    int row = -1, column = -1;
};

// Where the multiplexer shows an encoder (its row; columns 0 and 1 are the phases, 2 the switch).
constexpr int encoder_row(int encoder) {
    for (const auto &s : odj_hmi_scan_steps)
        if (s.enco == encoder) return odj_hmi_scan_step_row(s);
    // Callers index the line array with this result unchecked, so an encoder passed in must have a
    // row in the table.
    return -1;
}

// Only steps without an encoder are searched, because there each column can carry a separate
// button.
constexpr LinePos button_line(int button) {
    for (const auto &s : odj_hmi_scan_steps)
        for (int c = 0; c < 3; ++c)
            if (s.enco < 0 && s.field[c] == odj_hmi_input_fields[button_inputs[button]].pb_field)
                return {odj_hmi_scan_step_row(s), c};
    return {};
}
static_assert(button_line(4).row == 3 && button_line(4).column == 1);  // FN 2: line 6 at 1 1 0

// The next quadrature sample one step forward (+1) or back (-1), as the decoder counts it.
constexpr int next_sample(int sample, int direction) {
    for (int next = 0; next < 4; ++next)
        if (odj_hmi_quadrature_step(sample, next) == direction) return next;
    return sample;
}
static_assert(next_sample(0, +1) == 2 && next_sample(2, +1) == 3 && next_sample(3, +1) == 1 &&
              next_sample(1, +1) == 0 && next_sample(next_sample(3, +1), -1) == 3);

// A line that reads '1' is idle, so an encoder at rest shows sample 3 (both phases '1').
constexpr int REST_SAMPLE = 3;

}  // namespace

// The index found is the position in the input's own name table, which the other methods take as
// it is.
std::optional<SimPanelInput> sim_panel_find(std::string_view name) {
    for (int i = 0; i < int(encoder_names.size()); ++i)
        if (name == encoder_names[i]) return SimPanelInput{SimPanelInput::ENCODER, i};
    for (int i = 0; i < int(button_names.size()); ++i)
        if (name == button_names[i]) return SimPanelInput{SimPanelInput::BUTTON, i};
    for (int i = 0; i < int(fader_names.size()); ++i)
        if (name == fader_names[i]) return SimPanelInput{SimPanelInput::FADER, i};
    return std::nullopt;
}

SimPanel::SimPanel(const SimWindows &w) : panel_(w.panel), hmi_(w.hmi) {
    for (int e = 0; e < ODJ_HMI_ENCODER_COUNT; ++e) {
        sample_[e] = REST_SAMPLE;
        write_phases(e);
    }
}

// Joining first matters: the thread uses this object, and destroying a joinable std::thread ends
// the process.
SimPanel::~SimPanel() { stop(); }

void SimPanel::start() {
    // Set before the thread exists, or its loop could see false and end at once. A second start
    // needs a stop in between.
    running_ = true;
    thread_ = std::thread([this] {
        while (running_.load(std::memory_order_relaxed)) {
            step_queued();
            // Every state stays a full step on the lines, even after this thread was held up (a
            // burst of catch-up steps would hide states from the scan and lose steps).
            std::this_thread::sleep_for(std::chrono::milliseconds(STEP_MS));
        }
    });
}

void SimPanel::stop() {
    running_ = false;
    if (thread_.joinable()) thread_.join();
}

void SimPanel::turn(int encoder, int steps) { pending_[encoder].fetch_add(steps); }

int SimPanel::pending(int encoder) const { return pending_[encoder].load(); }

void SimPanel::step_queued() {
    for (int e = 0; e < ODJ_HMI_ENCODER_COUNT; ++e) {
        int p = pending_[e].load();
        if (p == 0) continue;
        int dir = p > 0 ? +1 : -1;
        step(e, dir);
        // Subtracted after the step, so a count of zero means the last state is already on the
        // lines. Subtracting the direction instead of storing p - dir keeps steps that turn adds
        // meanwhile.
        pending_[e].fetch_sub(dir);
    }
}

void SimPanel::step(int encoder, int direction) {
    sample_[encoder] = next_sample(sample_[encoder], direction);
    write_phases(encoder);
}

void SimPanel::write_phases(int encoder) {
    int row = encoder_row(encoder);
    // Sample 2 gives '1' and '0'. Neighbouring states differ in one phase (3 to 1 changes only A),
    // so a scan between the two stores sees the old or the new state, never a third.
    panel_->line[row][0].store((sample_[encoder] & 2) ? '1' : '0', std::memory_order_relaxed);  // phase A, line 9
    panel_->line[row][1].store((sample_[encoder] & 1) ? '1' : '0', std::memory_order_relaxed);  // phase B, line 6
}

void SimPanel::set_pressed(const SimPanelInput &input, bool pressed) {
    LinePos pos;
    if (input.kind == SimPanelInput::ENCODER)
        pos = {encoder_row(input.index), 2};
    else if (input.kind == SimPanelInput::BUTTON)
        pos = button_line(input.index);
    else
        return;
    panel_->line[pos.row][pos.column].store(pressed ? '0' : '1', std::memory_order_relaxed);
}

void SimPanel::set_fader(int fader, int value) {
    // Out-of-range values are clamped: 300 becomes 255 and -5 becomes 0.
    value = value < 0 ? 0 : value > 255 ? 255 : value;
    int field = odj_hmi_input_fields[ODJ_HMI_FIRST_FADER + fader].value_field;
    odj_hmi_window_field(hmi_, field).store(value, std::memory_order_relaxed);
}

int SimPanel::fader(int fader) const {
    int field = odj_hmi_input_fields[ODJ_HMI_FIRST_FADER + fader].value_field;
    return odj_hmi_window_field(hmi_, field).load(std::memory_order_relaxed);
}

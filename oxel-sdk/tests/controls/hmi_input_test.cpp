/*
 * Checks the step from raw panel wiring to the fields of the HMI state window. A test panel is
 * given encoder samples or held switches, a scan runs, and the fields it wrote are compared with
 * the expected ones. The fixture prepares the scan first, because the scanning tests build on that
 * state. The last tests cover initialising the inputs, once with a window and once without.
 */
#include <gtest/gtest.h>

#include <vector>

#include "controls_fixture.h"

namespace {

class PanelScan : public ControlsTest {
protected:
    void SetUp() override {
        ControlsTest::SetUp();
        panel = TestPanel();
        // A fatal failure here leaves SetUp early and gtest then skips the test body, so no test
        // reads through a null window.
        ASSERT_TRUE(panel.ok());
        ASSERT_NE(odj_hmi_state_window(), nullptr);
        odj_control_prepare_hmi_input_scan();
    }
    int field(int f) { return odj_hmi_window_field(odj_hmi_state_window(), f); }
    TestPanel panel;
};

struct QuadratureCase {
    const char *name;
    std::vector<int> samples;
    std::vector<int> steps;  // reported after each scan
};

class Quadrature : public PanelScan, public ::testing::WithParamInterface<QuadratureCase> {};

TEST_P(Quadrature, EveryScanReportsItsStep) {
    const QuadratureCase &c = GetParam();
    const int tone_1 = 2;
    for (size_t i = 0; i < c.samples.size(); ++i) {
        panel.set_sample(tone_1, c.samples[i]);
        odj_control_scan_hmi_input();
        EXPECT_EQ(odj_hmi_state_window()->tone_1_state, c.steps[i]) << "scan " << i;
        // Index 2 is left out because it is the encoder being turned.
        for (int enco : {0, 1, 3, 4})  // the other encoders stand still
            EXPECT_EQ(field(odj_hmi_enco_step_fields[enco]), 0);
    }
}

// A step comes from comparing a sample with the one before: the order 0, 2, 3, 1, 0 counts +1 per
// scan and the reverse -1. From 0 to 3 both bits change at once, which gives no direction, so the
// step is 0. In SkippedDoubleStep, 0 to 1 then gives -1, and 1 to 2 is a double change again.
INSTANTIATE_TEST_SUITE_P(Tone1, Quadrature,
                         ::testing::Values(QuadratureCase{"Clockwise", {0, 2, 3, 1, 0}, {0, 1, 1, 1, 1}},
                                           QuadratureCase{"Anticlockwise", {0, 1, 3, 2, 0}, {0, -1, -1, -1, -1}},
                                           QuadratureCase{"SkippedDoubleStep", {0, 3, 0, 1, 2}, {0, 0, 0, -1, 0}},
                                           QuadratureCase{"IdlePanelReadsHighAndStandsStill", {3, 3, 3}, {0, 0, 0}}),
                         [](const auto &info) { return std::string(info.param.name); });

// Each switch and button sits at its own multiplexer address and line; holding one sets its field
// alone, after every scan for as long as it is held.
struct SwitchCase {
    const char *name;
    int row, col;
    int field;
};
class Switches : public PanelScan, public ::testing::WithParamInterface<SwitchCase> {};

TEST_P(Switches, OnlyTheHeldSwitchsFieldIsSet) {
    const SwitchCase &c = GetParam();
    panel.set(c.row, c.col, true);
    for (int scan = 0; scan < 3; ++scan) {
        odj_control_scan_hmi_input();
        for (int f = 0; f < ODJ_HMI_SCAN_FIELD_COUNT; ++f) {
            const bool is_switch = f == 1 || f == 3 || f == 5 || f == 7 || f >= 9;
            if (!is_switch) continue;
            EXPECT_EQ(field(f), f == c.field ? 1 : 0) << "scan " << scan << " field " << f;
        }
    }
    // The unwired case uses -1, which matches no f above, so every switch field had to read 0. It
    // has no field to read back.
    if (c.field < 0) return;
    panel.set(c.row, c.col, false);
    // One scan is enough to clear the field; the scan itself does no debouncing.
    odj_control_scan_hmi_input();
    EXPECT_EQ(field(c.field), 0);
}

INSTANTIATE_TEST_SUITE_P(Panel, Switches,
                         ::testing::Values(SwitchCase{"Tone3", 0, 2, 9}, SwitchCase{"Jog", 1, 2, 3},
                                           SwitchCase{"Out", 2, 2, 1}, SwitchCase{"Fn1", 3, 0, 13},
                                           SwitchCase{"Fn2", 3, 1, 14}, SwitchCase{"Fn3", 3, 2, 15},
                                           SwitchCase{"Tone1", 4, 2, 5}, SwitchCase{"Tone2", 6, 2, 7},
                                           SwitchCase{"Hotcue", 7, 0, 10}, SwitchCase{"Play", 7, 1, 11},
                                           SwitchCase{"Nav", 7, 2, 12},
                                           SwitchCase{"UnwiredAddressIsIgnored", 5, 2, -1}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(PanelScan, Fn2HeldReadsPressedAfterEveryScan) {
    panel.fn_2(true);
    for (int scan = 0; scan < 5; ++scan) {
        odj_control_scan_hmi_input();
        EXPECT_EQ(odj_hmi_state_window()->fn_2_pb_state, 1);
    }
}

TEST_F(PanelScan, InitClearsTheScannedFieldsButNotTheFaders) {
    odj_hmi_m7_state_model_t *w = odj_hmi_state_window();
    for (int f = 0; f < 19; ++f) odj_hmi_window_field(w, f) = 9;
    odj_control_hmi_input_init();
    for (int f = 0; f < ODJ_HMI_SCAN_FIELD_COUNT; ++f) EXPECT_EQ(field(f), 0);
    EXPECT_EQ(w->xfade_state, 9);
    // The fader value is 9 as well, so init took over the position it found in the window.
    EXPECT_EQ(odj_hmi_input_get_fader_val(ODJ_HMI_POT_2_XFADE), 9);
}

// Without the window (nothing can be mapped below this root) the inputs stay idle.
TEST_F(OdjRootTest, WithoutTheWindowThePanelStaysIdle) {
    // A plain file at this path keeps a folder of the same name from being created.
    write_file("/dev", "a file where the window folder would go");
    odj_platform_test_hooks().manual_clock.store(true);
    odj_control_hmi_input_init();
    EXPECT_EQ(odj_hmi_state_window(), nullptr);
    odj_control_prepare_hmi_input_scan();
    EXPECT_EQ(odj_activate_control_map(ODJ_CONTROL_MAP_MENU_BASE), ODJ_ERROR_OKAY);
    for (int i = 0; i < 10; ++i) odj_control_cycle_step();
    EXPECT_EQ(odj_ui_event_write_ind(), 0);
    EXPECT_EQ(odj_hmi_input_get_fader_val(ODJ_HMI_POT_0_CH_1), 0);
}

}  // namespace

// The panel area's process state between tests: the reset every test begins with forgets what an
// application or a generation registered, so one test's panels never show in the next one.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "oxeldj/ui/panel/odj_settings_panel.h"
#include "oxeldj/ui/panel/odj_settings_system_panel.h"
#include "oxeldj/ui/panel/odj_ui_panel.h"
#include "panel_test_support.h"
#include "support/odj_test_reset.h"
#include "ui/menu_test_reading.h"

namespace panel_state_test {
namespace {

const odj_settings_panel_row_t kRows[] = {{"Mine", nullptr, odj_new_settings_system_panel}};

std::vector<std::string> settings_root_rows() {
    const odj_settings_panel_state_t *root = odj_settings_panel_state(odj_settings_panel());
    return root ? odj_test_menu_rows(root->page.menu) : std::vector<std::string>{};
}

// A registration point of the area: what registers there before the UI starts, and whether the
// started UI shows it.
struct registration_t {
    const char *name;
    void (*make)();
    bool (*shows)();
};
const registration_t kRegistrations[] = {
    {"a generation's settings rows", [] { odj_settings_panel_set_rows(kRows, 1); },
     [] { return settings_root_rows() == std::vector<std::string>{"Mine"}; }},
    {"a panel builder", [] { odj_ui_panel_set_builder(ODJ_UI_PANEL_BUILDER_ASSIST, odj_test_fake_assist_panel); },
     [] { return odj_ui_panel_state()->assist_panel != nullptr; }},
};

class PanelAreaReset : public OdjPanelDeckTest {
protected:
    // The UI started with the deck and the real settings root, as a program starts it.
    void start() {
        odj_ui_panel_install_hooks();
        odj_ui_panel_set_builder(ODJ_UI_PANEL_BUILDER_SETTINGS, odj_new_settings_panel);
        start_ui();
        ASSERT_NE(odj_settings_panel(), nullptr);
    }
};

TEST_F(PanelAreaReset, TheTestResetForgetsEveryRegistration) {
    for (const registration_t &r : kRegistrations) {
        SCOPED_TRACE(r.name);
        odj_reset_areas_for_test();
        r.make();
        start();
        ASSERT_TRUE(r.shows()) << "registered, it shows";

        odj_reset_areas_for_test();
        start();
        EXPECT_FALSE(r.shows()) << "after the reset, the UI starts as a fresh process does";
        EXPECT_EQ(settings_root_rows(), (std::vector<std::string>{"UI", "System", "Developer"}));
    }
}

}  // namespace
}  // namespace panel_state_test

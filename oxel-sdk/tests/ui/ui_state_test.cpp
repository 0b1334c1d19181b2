// The UI's process state between tests: the reset frees what the UI holds (the sanitizer build's
// leak check sees anything it only forgets) and leaves it as a fresh process has it.
#include <gtest/gtest.h>

#include <vector>

#include "oxeldj/system/odj_log.h"
#include "oxeldj/ui/odj_debug.h"
#include "oxeldj/ui/odj_screencap.h"
#include "oxeldj/ui/odj_ui_task.h"
#include "oxeldj/ui/odj_ui_test_hooks.h"
#include "oxeldj/ui/widget/odj_notify_widget.h"
#include "oxeldj/ui/widget/odj_widget.h"
#include "ui_test_support.h"

namespace {

int panel_inits = 0;
int tasks_run = 0;

}  // namespace

class UiStateReset : public OdjUiTest {
protected:
    void TearDown() override {
        odj_log_set_line_sink(nullptr);
        OdjUiTest::TearDown();
    }
    // A UI in use: started with its panels and widgets, views drawn and one deleted, the capture
    // armed, a task waiting, the overlay made and a test hook set.
    void use_the_ui() {
        panel_inits = 0;
        tasks_run = 0;
        odj_ui_set_panel_init_hook([] { ++panel_inits; });
        odj_ui_widget_install_hooks();
        start_ui();
        ASSERT_EQ(panel_inits, 1);
        odj_add_subview(odj_root_view(), odj_test_probe_view());
        odj_add_subview(odj_panel_view(), odj_test_probe_view());
        odj_ui_update();
        odj_delete_view(odj_test_probe_view());  // waits on the delete stack for the frame's end
        odj_debug_init();
        ASSERT_TRUE(odj_ui_task_post([](void *) { ++tasks_run; }, nullptr));
        odj_capture_screen();
        odj_ui_test_hooks().screencap_notify = [](const char *) {};
    }
};

TEST_F(UiStateReset, FreesWhatTheUiHoldsAndForgetsItsHooks) {
    use_the_ui();
    odj_rect_t *const screen = odj_screen_rect();
    const size_t frees_before = probe_free_order().size();

    odj_ui_reset_for_test();

    EXPECT_EQ(probe_free_order().size(), frees_before + 3) << "the two views in layers and the deleted one";
    EXPECT_EQ(odj_renderer(), nullptr);
    EXPECT_EQ(odj_ui_surface(), nullptr);
    EXPECT_EQ(odj_root_view(), nullptr);
    EXPECT_EQ(odj_panel_view(), nullptr);
    EXPECT_EQ(odj_widget_view(), nullptr);
    EXPECT_EQ(odj_view_delete_stack_head(), nullptr);
    EXPECT_EQ(odj_debug_state(), nullptr);
    EXPECT_EQ(odj_ui_widget_state(), nullptr);
    EXPECT_EQ(odj_ui_view_count(), 0);
    EXPECT_FALSE(odj_ui_screencap_armed());
    EXPECT_EQ(odj_ui_test_hooks().screencap_notify, nullptr);
    EXPECT_EQ(odj_ui_task_run_pending(), 0);
    EXPECT_EQ(tasks_run, 0);
    // Closed with no widget to show it, as before any start-up.
    EXPECT_FALSE(odj_show_notify_widget("after", nullptr, nullptr));
    // Constant once made: callers may still hold it.
    EXPECT_EQ(odj_screen_rect(), screen);
    const odj_view_ptr fresh(odj_new_view(screen));
    EXPECT_EQ(fresh->id, 0) << "view ids start over";
}

TEST_F(UiStateReset, TheUiStartsAgainWithoutTheHooksOfBefore) {
    use_the_ui();
    odj_ui_reset_for_test();
    // The UI's own registrations went too: only what is installed now runs.
    start_ui();
    EXPECT_EQ(panel_inits, 1);
    EXPECT_EQ(odj_ui_widget_state(), nullptr) << "no widget start-up was installed again";
    odj_view_t *view = odj_test_probe_view();
    odj_add_subview(odj_root_view(), view);
    odj_ui_update();
    EXPECT_EQ(probe(view)->draws, 1);
    EXPECT_EQ(odj_ui_view_count(), 1);
}

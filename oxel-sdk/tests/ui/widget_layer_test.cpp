// The widget layer as start-up makes it: which widgets, in which order, and its handler, by SDK
// generation; the hooks that tie it to start-up.
#include <gtest/gtest.h>

#include <vector>

#include "oxeldj/system/odj_generation.h"
#include "oxeldj/system/odj_log.h"
#include "oxeldj/ui/widget/odj_widget.h"
#include "ui_test_support.h"

namespace {

// Starts at the top and follows prev, putting each view in front of those already found. The
// result reads from bottom to top and depends on the backward links.
std::vector<odj_view_t *> subviews_bottom_up(odj_view_t *layer) {
    std::vector<odj_view_t *> out;
    for (odj_view_t *v = layer->top_subview; v; v = v->prev) out.insert(out.begin(), v);
    return out;
}

class WidgetLayerTest : public OdjUiTest {
protected:
    // The generation, hooks and line sink are set through global calls and would outlast this
    // test, so they are cleared before the base class tears down.
    void TearDown() override {
        odj_set_sdk_generation(ODJ_SDK_GEN_CURRENT);
        odj_ui_set_widget_init_hook(nullptr);
        odj_ui_set_crash_log_hook(nullptr);
        odj_ui_set_screencap_hook(nullptr);
        odj_log_set_line_sink(nullptr);
        OdjUiTest::TearDown();
    }
};

TEST_F(WidgetLayerTest, StartUpAddsTheGenerationsWidgetsInOrder) {
    // The hooks have to be in place before start_ui, because start-up makes the widgets through
    // them.
    odj_ui_widget_install_hooks();
    start_ui();
    odj_widget_state_t *s = odj_ui_widget_state();
    ASSERT_NE(s, nullptr);
    const std::vector<odj_view_t *> want{s->crash_widget, s->debug_widget,  s->log_widget,      s->notify_widget,
                                         s->perf_widget,  s->volume_widget, s->recording_widget};
    for (odj_view_t *w : want) EXPECT_NE(w, nullptr);
    EXPECT_EQ(subviews_bottom_up(odj_widget_view()), want);
    // The screen capture widget is not among those made at start-up.
    EXPECT_EQ(s->screencap_widget, nullptr);
    EXPECT_NE(odj_widget_view()->handle_control_event, nullptr);
    EXPECT_EQ(odj_ui_get_notify_widget(), s->notify_widget);
    EXPECT_EQ(odj_ui_get_log_widget(), s->log_widget);
    EXPECT_EQ(odj_ui_get_recording_widget(), s->recording_widget);

    // The earlier generation: the volume and recording widgets only, and a layer without a handler.
    odj_set_sdk_generation(ODJ_SDK_GEN_EARLIER);
    // The old layers are saved first, because setting up the view stack again replaces them and
    // they could no longer be reached for deletion.
    const std::vector<odj_view_t *> layers{odj_root_view(), odj_panel_view(), odj_widget_view()};
    odj_view_stack_init();
    for (odj_view_t *layer : layers) odj_delete_view(layer);
    // Frees the old layers at once instead of waiting for a frame, before the new widgets are
    // made.
    odj_view_free_deleted();
    odj_ui_widget_init();
    s = odj_ui_widget_state();
    EXPECT_EQ(subviews_bottom_up(odj_widget_view()),
              (std::vector<odj_view_t *>{s->volume_widget, s->recording_widget}));
    EXPECT_EQ(s->crash_widget, nullptr);
    EXPECT_EQ(odj_widget_view()->handle_control_event, nullptr);
}

}  // namespace

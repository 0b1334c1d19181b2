// Placeholder until the widget is built.
#include "oxeldj/ui/widget/odj_perf_widget.h"

#include "odj_widget_kit.h"

odj_view_t *odj_new_perf_widget() {
    return odj_new_widget<odj_perf_widget_state_t>({0, 66, 10, 10}, ODJ_ANIM_NONE, ODJ_ANIM_NONE);
}
void odj_perf_widget_toggle(odj_view_t *) {}

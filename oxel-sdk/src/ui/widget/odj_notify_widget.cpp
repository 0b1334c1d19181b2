// Placeholder until the widget is built.
#include "oxeldj/ui/widget/odj_notify_widget.h"

#include "odj_widget_kit.h"

odj_view_t *odj_new_notify_widget() {
    return odj_new_widget<odj_notify_widget_state_t>({0, 66, 10, 10}, ODJ_ANIM_NONE, ODJ_ANIM_NONE);
}
void odj_show_notify_widget(const char *, const char *, const char *) {}

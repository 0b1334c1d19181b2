#include "oxeldj/ui/widget/odj_debug_widget.h"

#include <unistd.h>

#include <cstdio>
#include <string>

#include "oxeldj/platform/odj_platform.h"
#include "oxeldj/system/odj_fs.h"
#include "oxeldj/ui/widget/odj_widget_kit.h"

namespace {

// The read-out changes about once a second at the fastest refresh rate.
constexpr int32_t kSampleEvery = 102;

odj_debug_widget_state_t *debug_of(odj_view_t *view) { return odj_view_state_of<odj_debug_widget_state_t>(view); }

// The resident size in KB into `out`; false when the kernel's figures cannot be read.
bool put_resident_kb(char *out, size_t out_len) {
    char statm[64];
    std::snprintf(statm, sizeof statm, "/proc/%d/statm", int(getpid()));
    odj_file_ptr f(std::fopen(odj_path(statm).c_str(), "r"));
    if (!f) return false;
    long v[7];
    if (std::fscanf(f.get(), "%ld %ld %ld %ld %ld %ld %ld", &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6]) != 7)
        return false;
    std::snprintf(out, out_len, "%ld KB", v[1] * sysconf(_SC_PAGESIZE) / 1024);
    return true;
}

// Drawn only while the container is on the display, so the memory is sampled only while shown.
void draw_debug_container(odj_view_t *container, odj_view_clip_t *clip) {
    odj_view_fill_black(clip);
    odj_debug_widget_state_t *s = debug_of(container);
    if (++s->update_counter < kSampleEvery) return;
    s->update_counter = 0;
    char text[32];
    // Unreadable or short figures: the last read-out stays rather than a blank or a made-up one.
    if (put_resident_kb(text, sizeof text)) odj_widget_replace_label(s->container, s->mem_label, text);
}

}  // namespace

odj_view_t *odj_new_debug_widget() {
    odj_view_t *widget = odj_new_widget<odj_debug_widget_state_t>({78, 66, 50, 11}, ODJ_ANIM_DEBUG_WIDGET_SHOW,
                                                                  ODJ_ANIM_DEBUG_WIDGET_HIDE);
    if (widget) debug_of(widget)->container->draw = draw_debug_container;
    return widget;
}

void odj_debug_widget_toggle(odj_view_t *widget) { odj_widget_toggle(debug_of(widget)); }

// The M7 message window, mapped once for the whole process.
#include "oxeldj/system/odj_m7.h"

#include "oxeldj/platform/odj_platform.h"

odj_shared_msg_buffer_t *odj_m7_shared_msg_buffer() {
    // The audio thread and the UI thread both ask; the platform layer hands every caller the same
    // mapping, so a racing first call is harmless. A failed map is tried again on a later call.
    static std::atomic<odj_shared_msg_buffer_t *> window{nullptr};
    odj_shared_msg_buffer_t *w = window.load(std::memory_order_acquire);
    if (!w) {
        w = static_cast<odj_shared_msg_buffer_t *>(
            odj_platform_map_window(ODJ_M7_MSG_WINDOW_ADDR, ODJ_M7_MSG_WINDOW_SIZE));
        if (w) window.store(w, std::memory_order_release);
    }
    return w;
}

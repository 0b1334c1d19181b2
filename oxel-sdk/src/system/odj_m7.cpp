// The M7 message window, mapped once for the whole process.
#include "oxeldj/system/odj_m7.h"

#include "oxeldj/platform/odj_platform.h"

odj_shared_msg_buffer_t *odj_m7_shared_msg_buffer() {
    // The platform layer keeps the one mapping of each window and hands it to every caller, so
    // asking it each time costs a lookup and never yields a pointer to a window it has since
    // unmapped (a test starting over in a fresh root). A failed map is tried again on a later call.
    // Callers raise flags only when audio starts, stops or is configured, never per cycle.
    return static_cast<odj_shared_msg_buffer_t *>(
        odj_platform_map_window(ODJ_M7_MSG_WINDOW_ADDR, ODJ_M7_MSG_WINDOW_SIZE));
}

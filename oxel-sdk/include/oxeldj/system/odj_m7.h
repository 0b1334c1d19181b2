// The M7 message window: the request flags that the Linux side raises for the co-processor
// (display update, audio start, stop and codec configuration). The Linux side only ever stores 1
// into a flag; clearing it is the M7's acknowledgement. The window is shared raw memory, so the
// record is a fixed little-endian layout; flags are stored with release ordering so that the data
// a flag announces is visible before the flag itself.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

inline constexpr uint32_t ODJ_M7_MSG_WINDOW_ADDR = 0x55A72000;
inline constexpr size_t ODJ_M7_MSG_WINDOW_SIZE = 4096;

typedef struct {
    int32_t update_display_req;     // raised after each display push
    int32_t show_error_screen_req;  // never written by the system
    int32_t activate_audio_req;     // raised by the analog I/O node to start audio
    int32_t deactivate_audio_req;   // raised by the analog I/O node to stop audio
    int32_t update_audio_cfg_req;   // raised after a new codec configuration is written
    int32_t update_audio_cycle_ready_msg;  // never written by the system
    int32_t display_cfg_req;        // never written by the system
    char msg_buf[256];              // never written by the system
} odj_shared_msg_buffer_t;

static_assert(offsetof(odj_shared_msg_buffer_t, update_display_req) == 0);
static_assert(offsetof(odj_shared_msg_buffer_t, show_error_screen_req) == 4);
static_assert(offsetof(odj_shared_msg_buffer_t, activate_audio_req) == 8);
static_assert(offsetof(odj_shared_msg_buffer_t, deactivate_audio_req) == 12);
static_assert(offsetof(odj_shared_msg_buffer_t, update_audio_cfg_req) == 16);
static_assert(offsetof(odj_shared_msg_buffer_t, update_audio_cycle_ready_msg) == 20);
static_assert(offsetof(odj_shared_msg_buffer_t, display_cfg_req) == 24);
static_assert(offsetof(odj_shared_msg_buffer_t, msg_buf) == 28);
static_assert(sizeof(odj_shared_msg_buffer_t) == 284);
static_assert(sizeof(odj_shared_msg_buffer_t) <= ODJ_M7_MSG_WINDOW_SIZE);

// The message window, mapped on the first call; the platform layer keeps that one mapping, and
// every call returns the mapping in force. nullptr when it cannot be mapped: callers then skip
// their request (the M7 never hears of it).
odj_shared_msg_buffer_t *odj_m7_shared_msg_buffer();

// Raises one flag of the message window: a release store of 1, so every write made before (a
// frame, a codec configuration) is visible to the reader that sees the flag. Safe with nullptr.
inline void odj_m7_raise(int32_t *flag) {
    if (flag) std::atomic_ref<int32_t>(*flag).store(1, std::memory_order_release);
}

// Reads a flag with acquire ordering (the M7 side, the simulator and tests).
inline int32_t odj_m7_flag(int32_t *flag) {
    return flag ? std::atomic_ref<int32_t>(*flag).load(std::memory_order_acquire) : 0;
}

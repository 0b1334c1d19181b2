// The M7's display side: when a program raises update_display_req, take the frame out of the
// display window and clear the flag (the M7's acknowledgement). In lockstep a thread of its own
// waits for the program's push and the flag is cleared only after the copy: the program waits for
// that before it goes on, so no frame is torn, every frame is counted, and a frame is taken at the
// moment of the program's time it was drawn.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

#include "sim_lockstep.h"
#include "sim_windows.h"

class SimDisplay {
public:
    // `lockstep` null: real time.
    SimDisplay(const SimWindows &w, SimLockstep *lockstep);
    ~SimDisplay();
    // Lockstep: starts taking each frame as the program pushes it.
    void start();
    void stop();
    // Takes a frame when one was pushed since the last call; true when it did.
    bool poll();
    // The last frame taken (or the window as it is when none was pushed yet) in display order,
    // one grey level per pixel: the high nibble of its window byte spread over 0..255.
    std::array<uint8_t, ODJ_DISPLAY_PIXELS> frame();
    // Writes the last frame taken as a PNG file.
    bool snap_png(const std::string &path);

private:
    void take_locked();

    odj_shared_msg_buffer_t *msg_;
    const uint8_t *window_;
    SimLockstep *lockstep_;
    std::mutex mutex_;  // poll (main thread) against snap (script thread)
    std::array<uint8_t, ODJ_DISPLAY_PIXELS> frame_{};
    std::atomic<bool> running_{false};
    std::thread thread_;
};

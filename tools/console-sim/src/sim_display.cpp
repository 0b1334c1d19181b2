#include "sim_display.h"

#include "sim_png.h"

SimDisplay::SimDisplay(const SimWindows &w, SimLockstep *lockstep)
    : msg_(w.msg), window_(w.display), lockstep_(lockstep) {
    std::lock_guard<std::mutex> lock(mutex_);
    take_locked();
}

void SimDisplay::take_locked() {
    for (int p = 0; p < ODJ_DISPLAY_PIXELS; ++p) {
        uint8_t level = window_[odj_display_window_byte(p)] >> 4;
        frame_[p] = uint8_t(level * 0x11);
    }
}

bool SimDisplay::poll() {
    std::lock_guard<std::mutex> lock(mutex_);
    auto flag = std::atomic_ref<int32_t>(msg_->update_display_req);
    // The acquire pairs with the push's release: the whole frame is in the window.
    if (flag.load(std::memory_order_acquire) == 0) return false;
    if (lockstep_) {
        // The program waits for the flag to fall before it writes again: copy, then acknowledge.
        take_locked();
        flag.store(0, std::memory_order_release);
        lockstep_->note_frame();
        return true;
    }
    // In real time the program does not wait: clearing before copying means a push that starts
    // meanwhile raises the flag again and is taken next.
    if (flag.exchange(0, std::memory_order_acq_rel) == 0) return false;
    take_locked();
    return true;
}

std::array<uint8_t, ODJ_DISPLAY_PIXELS> SimDisplay::frame() {
    std::lock_guard<std::mutex> lock(mutex_);
    return frame_;
}

bool SimDisplay::snap_png(const std::string &path) {
    auto f = frame();
    return sim_png_write_grey(path, ODJ_DISPLAY_WIDTH, ODJ_DISPLAY_HEIGHT, f.data());
}

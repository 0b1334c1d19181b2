#include "sim_display.h"

#include "sim_png.h"

SimDisplay::SimDisplay(const SimWindows &w, SimLockstep *lockstep)
    : msg_(w.msg), window_(w.display), lockstep_(lockstep) {
    std::lock_guard<std::mutex> lock(mutex_);
    take_locked();
}

SimDisplay::~SimDisplay() { stop(); }

void SimDisplay::start() {
    if (!lockstep_) return;
    running_ = true;
    thread_ = std::thread([this] {
        while (running_.load(std::memory_order_relaxed)) {
            // Woken by the program's push (and now and then, to see whether to stop).
            odj_pc_flag_wait(&msg_->update_display_req, 0, 20'000'000);
            poll();
        }
    });
}

void SimDisplay::stop() {
    running_ = false;
    if (thread_.joinable()) thread_.join();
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
        // A script waiting for the frame is woken while the program still waits here, so no time
        // passes between the frame and the script's next step.
        take_locked();
        lockstep_->note_frame();
        flag.store(0, std::memory_order_release);
        odj_pc_flag_wake(&msg_->update_display_req);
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

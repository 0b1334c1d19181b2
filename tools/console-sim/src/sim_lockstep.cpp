#include "sim_lockstep.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>

namespace {

uint64_t wall_ns() {
    return uint64_t(
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
}

}  // namespace

SimLockstep::SimLockstep(const SimWindows &w, int answer_timeout_ms)
    : w_(w), panel_(w.panel), msg_(w.msg), answer_timeout_ms_(answer_timeout_ms), wall0_ns_(wall_ns()) {
    panel_->main_grant_ns.store(0, std::memory_order_relaxed);
    panel_->simulator_pid.store(getpid(), std::memory_order_relaxed);
    panel_->lockstep.store(1, std::memory_order_release);
}

SimLockstep::~SimLockstep() { release(); }

void SimLockstep::release() {
    stop();
    panel_->lockstep.store(0, std::memory_order_release);
}

uint64_t SimLockstep::program_ns() const {
    if (uint64_t slept = panel_->main_sleep_ns.load(std::memory_order_acquire)) return slept;
    return uint64_t(scans()) * panel_->scan_period_ns.load(std::memory_order_relaxed);
}

void SimLockstep::grant_wall_clock() { panel_->main_grant_ns.store(wall_ns() - wall0_ns_, std::memory_order_release); }

bool SimLockstep::main_waiting() const {
    uint64_t target = panel_->main_waiting_for_ns.load(std::memory_order_acquire);
    return target != 0 && target > panel_->main_grant_ns.load(std::memory_order_acquire);
}

bool SimLockstep::settled() const { return main_waiting() && odj_m7_flag(&msg_->update_display_req) == 0; }

bool SimLockstep::draws_frames() const {
    return frames() > 0 && (panel_->main_sleep_ns.load(std::memory_order_acquire) > 0 || main_waiting());
}

uint64_t SimLockstep::main_slept() const { return panel_->main_sleep_ns.load(std::memory_order_acquire); }

bool SimLockstep::wait(const std::string &what, const std::function<bool()> &done,
                       const std::function<uint64_t()> &toward) {
    using clock = std::chrono::steady_clock;
    uint64_t last = toward();
    auto last_change = clock::now();
    while (!done()) {
        if (stopped()) return false;
        uint64_t now = toward();
        if (now != last) {
            last = now;
            last_change = clock::now();
        } else if (clock::now() - last_change > std::chrono::milliseconds(answer_timeout_ms_)) {
            std::fprintf(stderr,
                         "console-sim: the program stopped answering (no answer for %d ms while waiting "
                         "for %s)\n",
                         answer_timeout_ms_, what.c_str());
            not_answering_.store(true, std::memory_order_release);
            return false;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
    return true;
}

bool SimLockstep::pass_ms(int ms, const std::function<bool()> &audio_caught_up) {
    const std::string what = "the program's time to pass " + std::to_string(ms) + " ms";
    const uint32_t scans0 = scans();
    uint64_t passed = 0;
    const uint64_t span = uint64_t(ms) * 1'000'000;
    // Block by block, so frames, scans and audio stay within a block of each other.
    do {
        const uint64_t slice = std::min(span - passed, sim_audio_block_ns(sim_audio_block_frames(w_)));
        passed += slice;
        panel_->main_grant_ns.fetch_add(slice, std::memory_order_acq_rel);
        const uint64_t period = panel_->scan_period_ns.load(std::memory_order_relaxed);
        const uint32_t scans_due = period ? uint32_t(passed / period) : 0;
        // An answer is the main thread using its grant, a scan still due, or an audio cycle while
        // the program's time is the granted one (audio then stops a block ahead of it). A main
        // thread that has never slept gives the audio no time to stop at: its cycles are no answer.
        auto toward = [&] {
            const uint64_t slept = main_slept();
            return slept + std::min(scans() - scans0, scans_due) + (slept > 0 ? audio_cycles() : 0);
        };
        if (!wait(
                what, [&] { return settled() && scans() - scans0 >= scans_due && audio_caught_up(); }, toward))
            return false;
    } while (passed < span);
    return true;
}

bool SimLockstep::draw_frame() {
    // Finishing a frame uses no more time than the main thread was granted already.
    if (!wait(
            "the program to finish its frame", [this] { return settled(); }, [this] { return main_slept(); }))
        return false;
    const uint64_t due = frames() + 1;
    // Only the frame is an answer: a program that sleeps and never draws is given sleep after sleep
    // (its audio running along) until the answer time-out ends the run.
    return wait(
        "the program to draw a frame",
        [&] {
            if (!settled()) return false;
            if (frames() >= due) return true;
            // Grant the sleep the main thread waits in: it draws (and pushes) the next frame, and
            // then waits in its next sleep.
            panel_->main_grant_ns.store(panel_->main_waiting_for_ns.load(std::memory_order_acquire),
                                        std::memory_order_release);
            return false;
        },
        [&] { return std::min(frames(), due); });
}

// Lockstep with the program: what the program has done so far, as it publishes it in the panel
// window (panel scans, audio cycles, the time its main thread slept) and as the simulator saw it
// (display frames taken), the time the simulator grants the program's main thread, and bounded
// waits for the program.
//
// The program's time is its main (UI) thread's time: what it sleeps between frames. In lockstep
// that thread sleeps only as far as the simulator grants, so frames pass only where a script lets
// time pass, however loaded the machine is. The control cycle keeps its own sleeps (800 us, the
// earliest generation's 400 us); a wait lets it run as many cycles as the time passed stands for.
// Audio is raised by the simulator, a block of the length the program asked for at a time, and
// never runs more than a block ahead of the program's time.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

#include "sim_windows.h"

class SimLockstep {
public:
    // How long the simulator waits by default for a program that makes no progress at all before
    // it ends the run: far beyond any start-up or stall of a loaded machine, short of a test's
    // time-out.
    static constexpr int ANSWER_TIMEOUT_MS = 30'000;
    // The run's own status when the program stopped answering (as timeout(1) reports one).
    static constexpr int STATUS_NOT_ANSWERING = 124;

    SimLockstep(const SimWindows &w, int answer_timeout_ms);
    ~SimLockstep();

    uint32_t scans() const { return panel_->scans.load(std::memory_order_acquire); }
    uint32_t audio_cycles() const { return panel_->audio_cycles.load(std::memory_order_acquire); }
    uint64_t frames() const { return frames_.load(std::memory_order_acquire); }
    void note_frame() { frames_.fetch_add(1, std::memory_order_acq_rel); }

    // The program's time so far: its main thread's (when it has slept at all), else what its
    // scans stand for, else 0.
    uint64_t program_ns() const;
    // Lets the main thread's time follow the wall clock (a run without a script).
    void grant_wall_clock();

    // Waits until `done` holds. `toward` measures how far the program has come towards it; it must
    // stay bounded while the program does not answer, so that what runs by itself (the control
    // cycle's scans beyond those awaited, audio cycles, sleeps granted to a program that never
    // draws) cannot keep a wait alive. False when the run was cut short (stop) or when `toward`
    // did not move for the answer time-out; the latter also prints what was awaited and marks the
    // run as not answering.
    bool wait(const std::string &what, const std::function<bool()> &done, const std::function<uint64_t()> &toward);
    // Lets `ms` of the program's time pass, one audio block (of the length the program asked for)
    // at a time: the main thread's frames
    // for that time, the control cycle's scans for it, and the audio cycles up to it
    // (`audio_caught_up` tells when the audio is).
    bool pass_ms(int ms, const std::function<bool()> &audio_caught_up);
    // Lets the main thread draw one more frame (its time moves on by as many sleeps as that takes).
    bool draw_frame();
    // Whether the program draws frames in a main loop that sleeps (so draw_frame can serve).
    bool draws_frames() const;

    void stop() { stop_.store(true, std::memory_order_release); }
    // Ends the lockstep: the program's time runs free again (before the program is asked to end,
    // so that its main thread is not held in a sleep).
    void release();
    bool stopped() const { return stop_.load(std::memory_order_acquire); }
    bool not_answering() const { return not_answering_.load(std::memory_order_acquire); }

private:
    // The main thread waits for time that has not been granted (it has used all it was given).
    bool main_waiting() const;
    // ... and the simulator has taken the frame it pushed last.
    bool settled() const;
    uint64_t main_slept() const;

    SimWindows w_;
    odj_pc_panel_window_t *panel_;
    odj_shared_msg_buffer_t *msg_;
    int answer_timeout_ms_;
    uint64_t wall0_ns_;
    std::atomic<uint64_t> frames_{0};
    std::atomic<bool> stop_{false}, not_answering_{false};
};

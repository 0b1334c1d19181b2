// Lockstep with the program: the program's time, on the clock the simulator shares with the
// program through the panel window (see "The lockstep clock" in odj_platform_pc.h), what the
// program has done so far as it publishes it (panel scans, audio cycles) and as the simulator saw it
// (display frames taken), and bounded waits for the program.
//
// The program's clock reads and sleeps follow that clock: time moves on as soon as every member
// sleeps (the program's threads that keep time, the script, the M7's audio clock), to the earliest
// end of a sleep. A script's wait is a sleep of its own: MS of the program's time pass, at the pace
// of what the program computes, and every thread due meanwhile has its turn. The control cycle
// keeps its own sleeps (800 us, the earliest generation's 400 us) and the main thread its frames,
// as on the console.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>

#include "sim_windows.h"

class SimLockstep {
public:
    // How long the simulator waits by default for a program that makes no progress at all before
    // it ends the run: far beyond any start-up or stall of a loaded machine, short of a test's
    // time-out.
    static constexpr int ANSWER_TIMEOUT_MS = 30'000;
    // The run's own status when the program stopped answering (as timeout(1) reports one).
    static constexpr int STATUS_NOT_ANSWERING = 124;

    // Starts the clock (the program is about to start: its main thread's place is kept awake).
    SimLockstep(const SimWindows &w, int answer_timeout_ms);
    ~SimLockstep();

    // A member of the clock on the simulator's side (the script's thread, the M7's audio clock),
    // awake from its making to its first sleep.
    class Member {
    public:
        explicit Member(SimLockstep &lockstep);
        ~Member();
        Member(const Member &) = delete;
        Member &operator=(const Member &) = delete;
        // Sleeps until the program's time reaches `wake_ns` (the time now: until every other member
        // sleeps). False when the run was cut short, or no place was left.
        bool sleep_until(uint64_t wake_ns);
        int index() const { return index_; }

    private:
        SimLockstep &lockstep_;
        int index_;
    };

    uint32_t scans() const { return panel_->scans.load(std::memory_order_seq_cst); }
    uint32_t audio_cycles() const { return panel_->audio_cycles.load(std::memory_order_acquire); }
    uint64_t frames() const { return frames_.load(std::memory_order_seq_cst); }
    // The program's time.
    uint64_t now_ns() const { return panel_->now_ns.load(std::memory_order_acquire); }
    // The display took a frame (a script waiting for it goes on).
    void note_frame();

    // Waits until `done` holds, holding the clock (no program time passes). `toward` measures how
    // far the program has come towards it; it must stay bounded while the program does not answer.
    // False when the run was cut short (stop) or when `toward` did not move for the answer
    // time-out; the latter also prints what was awaited and marks the run as not answering.
    bool wait(const std::string &what, const std::function<bool()> &done, const std::function<uint64_t()> &toward);
    // Lets `ms` of the program's time pass, and then every thread due at its end have its turn.
    bool pass_ms(Member &m, int ms);
    // Lets the program's time pass until the program has drawn one more frame (and its threads
    // sleep again).
    bool draw_frame(Member &m);
    // Lets the program's time pass (or, for a program whose scans keep no time, holds it) until the
    // program has completed `count` scans since `since`.
    bool wait_scans(Member &m, uint32_t since, uint32_t count);
    // Whether the program draws frames in a main loop that sleeps (so draw_frame can serve).
    bool draws_frames() const;
    // Whether a scan of the program stands for time (the control cycle's do; a scan flat out does not).
    bool scans_keep_time() const { return panel_->scan_period_ns.load(std::memory_order_relaxed) > 0; }
    // A run without a script: the program's time follows the wall clock (a thread of its own keeps it
    // from running ahead).
    void follow_wall_clock();

    void stop() { stop_.store(true, std::memory_order_release); }
    // Ends the lockstep: the program's time runs free again (before the program is asked to end,
    // so that none of its threads is held in a sleep).
    void release();
    bool stopped() const { return stop_.load(std::memory_order_acquire); }
    bool not_answering() const { return not_answering_.load(std::memory_order_acquire); }

private:
    struct Sleep;
    // A member's sleep until `wake_ns` that a waker may end sooner; `toward` as for wait (null: the
    // sleep is no wait for the program, and only a stop ends it early).
    bool sleep(Member &m, uint64_t wake_ns, const std::string &what, const std::function<bool()> &ready,
               const std::function<uint64_t()> &toward);
    bool timed_out(const std::string &what, uint64_t progress, uint64_t &last, uint64_t &last_change_ns);
    // Until every other member sleeps, at the program's time now.
    bool settle(Member &m, const std::string &what);

    SimWindows w_;
    odj_pc_panel_window_t *panel_;
    int answer_timeout_ms_;
    std::atomic<uint64_t> frames_{0};
    // The member waiting for frames, and the count it waits for (0: none).
    std::atomic<int> frame_waiter_{-1};
    std::atomic<uint64_t> frame_wake_at_{0};
    std::atomic<bool> stop_{false}, not_answering_{false};
    std::thread wall_clock_;
};

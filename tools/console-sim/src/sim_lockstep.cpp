#include "sim_lockstep.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>

namespace {

uint64_t wall_ns() {
    return uint64_t(
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
}

}  // namespace

// What a member's sleep asks now and then, through the clock's plain callbacks.
struct SimLockstep::Sleep {
    SimLockstep &lockstep;
    const std::string &what;
    const std::function<bool()> &ready;
    const std::function<uint64_t()> &toward;
    uint64_t last = 0, last_change_ns = 0;

    static bool is_ready(void *context) {
        auto *s = static_cast<Sleep *>(context);
        return s->ready && s->ready();
    }
    static bool go_on(void *context) {
        auto *s = static_cast<Sleep *>(context);
        if (s->lockstep.stopped()) return false;
        return !s->toward || !s->lockstep.timed_out(s->what, s->toward(), s->last, s->last_change_ns);
    }
};

SimLockstep::SimLockstep(const SimWindows &w, int answer_timeout_ms)
    : w_(w), panel_(w.panel), answer_timeout_ms_(answer_timeout_ms) {
    odj_pc_lockstep_start(panel_);
    panel_->simulator_pid.store(getpid(), std::memory_order_relaxed);
    panel_->lockstep.store(1, std::memory_order_release);
}

SimLockstep::~SimLockstep() { release(); }

void SimLockstep::release() {
    stop();
    odj_pc_lockstep_end(panel_);
    if (wall_clock_.joinable() && wall_clock_.get_id() != std::this_thread::get_id()) wall_clock_.join();
}

SimLockstep::Member::Member(SimLockstep &lockstep)
    : lockstep_(lockstep), index_(odj_pc_lockstep_join(lockstep.panel_, false)) {}

SimLockstep::Member::~Member() {
    if (index_ >= 0) odj_pc_lockstep_leave(lockstep_.panel_, index_);
}

bool SimLockstep::Member::sleep_until(uint64_t wake_ns) { return lockstep_.sleep(*this, wake_ns, "", {}, {}); }

void SimLockstep::note_frame() {
    const uint64_t taken = frames_.fetch_add(1, std::memory_order_seq_cst) + 1;
    const uint64_t wake_at = frame_wake_at_.load(std::memory_order_seq_cst);
    if (wake_at != 0 && taken >= wake_at && frame_wake_at_.exchange(0) == wake_at)
        (void)odj_pc_lockstep_wake(panel_, frame_waiter_.load(std::memory_order_seq_cst));
}

bool SimLockstep::draws_frames() const {
    // The main thread has taken its place in the clock: it has slept between frames.
    return frames() > 0 && panel_->members[ODJ_PC_LOCKSTEP_MAIN].tid.load(std::memory_order_acquire) != 0;
}

bool SimLockstep::timed_out(const std::string &what, uint64_t progress, uint64_t &last, uint64_t &last_change_ns) {
    const uint64_t now = wall_ns();
    if (last_change_ns == 0 || progress != last) {
        last = progress;
        last_change_ns = now;
        return false;
    }
    if (now - last_change_ns <= uint64_t(answer_timeout_ms_) * 1'000'000) return false;
    std::fprintf(stderr, "console-sim: the program stopped answering (no answer for %d ms while waiting for %s)\n",
                 answer_timeout_ms_, what.c_str());
    not_answering_.store(true, std::memory_order_release);
    return true;
}

bool SimLockstep::sleep(Member &m, uint64_t wake_ns, const std::string &what, const std::function<bool()> &ready,
                        const std::function<uint64_t()> &toward) {
    if (m.index() < 0 || stopped()) return false;
    Sleep s{*this, what, ready, toward};
    return odj_pc_lockstep_sleep(panel_, m.index(), wake_ns, ready ? Sleep::is_ready : nullptr, Sleep::go_on, &s) &&
           !stopped();
}

bool SimLockstep::wait(const std::string &what, const std::function<bool()> &done,
                       const std::function<uint64_t()> &toward) {
    uint64_t last = 0, last_change_ns = 0;
    while (!done()) {
        if (stopped() || timed_out(what, toward(), last, last_change_ns)) return false;
        std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
    return true;
}

bool SimLockstep::settle(Member &m, const std::string &what) {
    return sleep(m, now_ns(), what, {},
                 [this] { return uint64_t(odj_pc_lockstep_members(panel_, ODJ_PC_MEMBER_ASLEEP)); });
}

bool SimLockstep::pass_ms(Member &m, int ms) {
    const std::string what = "the program's time to pass " + std::to_string(ms) + " ms";
    // The threads due at its end go first: the script's next step finds them asleep again.
    return sleep(m, now_ns() + uint64_t(ms) * 1'000'000, what, {}, [this] { return now_ns(); }) && settle(m, what);
}

bool SimLockstep::draw_frame(Member &m) {
    // Only a frame is an answer: a program that sleeps and never draws has its time pass (its audio
    // running along) until the answer time-out ends the run.
    const uint64_t due = frames() + 1;
    frame_waiter_.store(m.index(), std::memory_order_seq_cst);
    frame_wake_at_.store(due, std::memory_order_seq_cst);
    const bool drawn = sleep(
        m, ODJ_PC_LOCKSTEP_NO_END, "the program to draw a frame", [&] { return frames() >= due; },
        [&] { return std::min(frames(), due); });
    frame_wake_at_.store(0, std::memory_order_seq_cst);
    // The frame's thread finishes it before the script goes on: the next step finds it asleep.
    return drawn && settle(m, "the program to finish its frame");
}

bool SimLockstep::wait_scans(Member &m, uint32_t since, uint32_t count) {
    const std::string what = std::to_string(count) + " panel scans";
    const uint32_t target = since + count;
    auto done = [&] { return int32_t(scans() - target) >= 0; };
    auto toward = [&] { return uint64_t(std::min(scans() - since, count)); };
    // Scans flat out (a bring-up scan) stand for no time: the program's time stands still for them.
    if (scans() > 0 && !scans_keep_time()) return wait(what, done, toward);
    panel_->scan_waiter.store(m.index(), std::memory_order_seq_cst);
    panel_->scan_wake_at.store(target, std::memory_order_seq_cst);
    const bool scanned = sleep(m, ODJ_PC_LOCKSTEP_NO_END, what, done, toward);
    panel_->scan_wake_at.store(0, std::memory_order_seq_cst);
    return scanned;
}

void SimLockstep::follow_wall_clock() {
    wall_clock_ = std::thread([this] {
        Member keeper(*this);
        const uint64_t start = wall_ns();
        while (!stopped()) {
            const uint64_t wall = ODJ_PC_LOCKSTEP_EPOCH_NS + (wall_ns() - start);
            if (wall > now_ns()) {
                if (!keeper.sleep_until(wall)) break;
            } else {
                // The program has come as far as the wall clock: it waits (this member awake).
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        }
    });
}

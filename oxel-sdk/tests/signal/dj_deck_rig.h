// The system around DJ decks, in lockstep and without threads: a running mixer whose blocks pull
// the linked decks' edges, the deck manager stepped every 22 blocks (its 250 ms), and every started
// pipeline thread played by the rig, which runs the thread's work when the thread would wake: at its
// start, then each time the mixer (or the teardown) posted it.
#pragma once

#include <semaphore.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "signal/dj_deck_test_support.h"
#include "signal/soundcard_test_support.h"

namespace odj_dj_deck_test {

inline constexpr int kBlocksPerManagerStep = 22;

class DjDeckRig {
public:
    // A mixer without links, or the one given (a preset's wiring, for what the busses hear).
    explicit DjDeckRig(odj_test::soundcard_ptr soundcard = odj_test::make_soundcard()) {
        threads().clear();
        odj_deck_test_hooks().dj_deck_thread_launcher = [](odj_deck_station_t, odj_thread_main, void *deck) {
            threads().push_back(static_cast<odj_deck_t *>(deck));
            return 0;
        };
        soundcard_ = std::move(soundcard);
        odj_soundcard_register_deck_port();
        if (soundcard_) {
            soundcard_->state = ODJ_SOUNDCARD_STATE_RUNNING;
            odj_soundcard().store(soundcard_.get(), std::memory_order_release);
        }
    }
    ~DjDeckRig() {
        odj_soundcard().store(nullptr, std::memory_order_release);
        odj_deck_test_hooks().dj_deck_thread_launcher = nullptr;
    }
    DjDeckRig(const DjDeckRig &) = delete;
    DjDeckRig &operator=(const DjDeckRig &) = delete;

    bool ok() const { return soundcard_ != nullptr; }
    odj_soundcard_t *soundcard() { return soundcard_.get(); }

    // One audio block: the mix (which takes each linked deck's block and posts its thread), the
    // request steps, then every thread that was posted computes its next block. Every 22nd block
    // the manager steps.
    void block() {
        odj_soundcard_mix_block(soundcard_.get(), nullptr, nullptr);
        odj_deck_manager_control_update_cycle();
        run_posted_threads();
        if (++blocks_ % kBlocksPerManagerStep == 0) manager_step();
    }
    void blocks(int n) {
        for (int i = 0; i < n; ++i) block();
    }
    // A manager step; a thread it starts runs its first block at once, as a launched thread does.
    void manager_step() {
        odj_deck_manager_step();
        run_posted_threads();
    }
    // Blocks until `done` holds (false when it does not within `limit` blocks).
    template <typename Done>
    bool blocks_until(Done &&done, int limit = 100 * kBlocksPerManagerStep) {
        for (int i = 0; i < limit; ++i) {
            if (done()) return true;
            block();
        }
        return done();
    }

    // The block the station's edge node holds after the last mix (512 stereo frames).
    const float *edge_block(odj_soundcard_node_name_t edge = ODJ_SOUNDCARD_NODE_NAME_DECK_1_EDGE) {
        return odj_test::samples(odj_soundcard_get_node_for_name(soundcard_.get(), edge));
    }

    // Whether the deck's pipeline thread was started and has not ended.
    static bool thread_runs(odj_deck_t *deck) {
        const std::vector<odj_deck_t *> &t = threads();
        return std::find(t.begin(), t.end(), deck) != t.end();
    }
    static int running_threads() { return int(threads().size()); }

private:
    static std::vector<odj_deck_t *> &threads() {
        static std::vector<odj_deck_t *> t;
        return t;
    }
    void run_posted_threads() {
        std::vector<odj_deck_t *> &t = threads();
        for (size_t i = 0; i < t.size();) {
            odj_dj_deck_state_t *s = odj_dj_deck_state(t[i]);
            const bool wakes = !s->thread_ready.load() || sem_trywait(&s->start_cycle) == 0;
            if (wakes && !odj_dj_deck_pipeline_thread_step(t[i])) {
                t.erase(t.begin() + long(i));
                continue;
            }
            ++i;
        }
    }

    odj_test::soundcard_ptr soundcard_;
    long blocks_ = 0;
};

}  // namespace odj_dj_deck_test

// What the mixer benchmarks share: decks that play a tone block through their edge callbacks, a
// soundcard record that frees its nodes, and the timing of two pieces of work in turn.
#pragma once

#include <time.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <numbers>
#include <utility>
#include <vector>

#include "oxeldj/signal/deck/odj_deck.h"
#include "oxeldj/signal/soundcard/odj_soundcard.h"
#include "oxeldj/signal/soundcard/odj_soundcard_db.h"
#include "oxeldj/signal/soundcard/odj_soundcard_dto.h"

namespace odj_bench {

// A deck that plays a tone block of `frames` frames through its edge callback, as a pipeline
// thread would have rendered it.
struct ToneDeck {
    odj_deck_t deck{};
    std::vector<float> block;
    int frames;

    ToneDeck(odj_deck_station_t station, double hz, int block_frames) : block(2 * block_frames), frames(block_frames) {
        for (int f = 0; f < frames; ++f)
            block[2 * f] = block[2 * f + 1] = float(0.5 * std::sin(2 * std::numbers::pi * hz * f / 44100.0));
        deck.station = station;
        deck.state = this;
        deck.get_edge_data = [](void *d, odj_pipeline_node_t *pipe, int stereo) {
            const auto *self = static_cast<ToneDeck *>(static_cast<odj_deck_t *>(d)->state);
            std::memcpy(odj_pipeline_node_get_data(pipe), self->block.data(),
                        sizeof(float) * self->frames * (stereo > 0 ? 2 : 1));
        };
        deck.push_edge_data = [](void *, odj_pipeline_node_t *, int) {};
    }
};

struct Soundcard {
    odj_soundcard_t *sc = new odj_soundcard_t{};
    Soundcard() = default;
    Soundcard(const Soundcard &) = delete;
    Soundcard &operator=(const Soundcard &) = delete;
    ~Soundcard() {
        odj_soundcard_remove_all_nodes(sc);
        odj_soundcard_dto_release_dsp_states(&sc->dto);
        delete sc;
    }
};

// The factory presets both benchmarks mix, by name.
struct MixPreset {
    odj_soundcard_factory_preset_t which;
    const char *name;
};
inline constexpr MixPreset kMixPresets[] = {{ODJ_SOUNDCARD_FACTORY_HEADPHONE_DJ, "Headphone DJ"},
                                            {ODJ_SOUNDCARD_FACTORY_BOOTH_DJ, "Booth DJ"},
                                            {ODJ_SOUNDCARD_FACTORY_DAWLESS_2X_STEREO, "DAWless 2x Stereo"}};

// Blocks per run: ODJ_BENCH_BLOCKS, else `fallback`.
inline int bench_blocks(int fallback) {
    const char *env = std::getenv("ODJ_BENCH_BLOCKS");
    return env ? std::atoi(env) : fallback;
}

// The calling thread's CPU time, ms: what other programs on a shared core take is not counted.
inline double thread_cpu_ms() {
    timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return 1e3 * double(t.tv_sec) + 1e-6 * double(t.tv_nsec);
}

// Best thread CPU time per block of each piece of work; the runs alternate so that both meet the
// same machine (cache neighbours, clock speed).
template <typename A, typename B>
std::pair<double, double> best_ms_per_block(int blocks, int runs, A &&a, B &&b) {
    for (int i = 0; i < blocks / 10; ++i) a(), b();  // warm the caches and the branch predictors
    auto time = [blocks](auto &&work) {
        const double t0 = thread_cpu_ms();
        for (int i = 0; i < blocks; ++i) work();
        return (thread_cpu_ms() - t0) / blocks;
    };
    double best_a = 1e18, best_b = 1e18;
    for (int r = 0; r < runs; ++r) {
        best_a = std::min(best_a, time(a));
        best_b = std::min(best_b, time(b));
    }
    return {best_a, best_b};
}

}  // namespace odj_bench

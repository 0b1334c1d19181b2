// The earliest generation's 256-frame mix cycle with its input meter feed, against the same cycle
// without the feed, in the same run, block by block in turn; and against the 5.8 ms block. Each
// factory preset, with every analog input port linked (two into the Main Bus, two into a CV
// node) and filled each block, and the three decks playing tones through their edge callbacks.
// Thread CPU time, best of several runs; prints both, the ratio (goal: within 3x) and the share of
// the block (goal: under 2 %).
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "bench_mix.h"
#include "oxeldj/gen1/odj_gen1.h"
#include "oxeldj/gen1/signal/odj_soundcard_meter.h"
#include "oxeldj/signal/deck/odj_deck_test_hooks.h"
#include "oxeldj/signal/soundcard/odj_soundcard.h"
#include "oxeldj/signal/soundcard/odj_soundcard_db.h"
#include "oxeldj/system/odj_generation.h"

namespace {

using odj_bench::bench_blocks;
using odj_bench::best_ms_per_block;
using odj_bench::kMixPresets;
using odj_bench::MixPreset;
using odj_bench::Soundcard;
using odj_bench::ToneDeck;

constexpr int kFrames = ODJ_SDK_EARLIEST_AUDIO_BLOCK_FRAMES;
constexpr double kBlockMs = 1000.0 * kFrames / 44100.0;
constexpr int kRuns = 9;

// Analog In 1/2 feed the Main Bus, Analog In 3/4 the first CV node.
void link_inputs(odj_soundcard_dto_t *dto) {
    const struct {
        int port, dest;
    } links[] = {{ODJ_SOUNDCARD_NODE_NAME_ANALOG_IN_0, ODJ_SOUNDCARD_NODE_NAME_MAIN_BUS},
                 {ODJ_SOUNDCARD_NODE_NAME_ANALOG_IN_1, ODJ_SOUNDCARD_NODE_NAME_MAIN_BUS},
                 {ODJ_SOUNDCARD_NODE_NAME_ANALOG_IN_2, ODJ_SOUNDCARD_NODE_NAME_CV_0},
                 {ODJ_SOUNDCARD_NODE_NAME_ANALOG_IN_3, ODJ_SOUNDCARD_NODE_NAME_CV_0}};
    for (const auto &l : links)
        odj_soundcard_dto_set_linkmap_for_node_name(
            dto, l.port,
            odj_soundcard_dto_get_linkmap_for_node_name(dto, l.port) | (odj_soundcard_link_bitmap_t{1} << l.dest));
}

// The analog input pairs' buffers, as the input pull fills them.
void fill_inputs(odj_soundcard_t *sc, void *tone) {
    const auto *block = static_cast<const std::vector<float> *>(tone);
    for (int port : {ODJ_SOUNDCARD_NODE_NAME_ANALOG_IN_0, ODJ_SOUNDCARD_NODE_NAME_ANALOG_IN_2})
        std::memcpy(odj_pipeline_node_get_data(odj_soundcard_get_node_for_name(sc, port)->data_pipe), block->data(),
                    sizeof(float) * 2 * kFrames);
}

void no_input_meter(odj_soundcard_t *, odj_soundcard_node_t *) {}

}  // namespace

int main() {
    odj_deck_test_hooks().manager_launcher = nullptr;  // no manager thread is wanted here
    odj_gen1::odj_gen1_install();
    const int blocks = bench_blocks(8000);
    std::printf("earliest generation: %d blocks of %d frames, best of %d runs; the block lasts %.2f ms\n", blocks,
                kFrames, kRuns, kBlockMs);
    std::printf("%-18s %12s %14s %7s %8s\n", "preset", "mix+feed us", "mix alone us", "ratio", "block %");
    ToneDeck deck_1(ODJ_DECK_STATION_1, 220.0, kFrames), deck_2(ODJ_DECK_STATION_2, 330.0, kFrames),
        ext(ODJ_DECK_STATION_EXT, 440.0, kFrames);
    std::vector<float> input(2 * kFrames);
    for (int f = 0; f < kFrames; ++f) input[2 * f] = input[2 * f + 1] = 0.25f * float(std::sin(0.01 * f));
    for (const MixPreset &p : kMixPresets) {
        odj_soundcard_dto_ptr preset = odj_soundcard_make_factory_dto(p.which);
        if (!preset) return 1;
        Soundcard card;
        odj_soundcard_t *sc = card.sc;
        odj_soundcard_copy_dto(preset.get(), &sc->dto);
        link_inputs(&sc->dto);
        if (odj_soundcard_create_all_nodes(sc) != ODJ_ERROR_OKAY) return 1;
        for (ToneDeck *d : {&deck_1, &deck_2, &ext})
            if (odj_soundcard_link_deck(sc, &d->deck) != ODJ_ERROR_OKAY) return 1;

        auto with_feed = [&] {
            odj_soundcard_set_input_meter(odj_gen1::_odj_soundcard_meter_analog_input_node);
            odj_soundcard_mix_block(sc, fill_inputs, &input);
        };
        auto without_feed = [&] {
            odj_soundcard_set_input_meter(no_input_meter);
            odj_soundcard_mix_block(sc, fill_inputs, &input);
        };
        const auto [feed_ms, alone_ms] = best_ms_per_block(blocks, kRuns, with_feed, without_feed);
        std::printf("%-18s %12.2f %14.2f %6.2fx %7.3f%%\n", p.name, 1000.0 * feed_ms, 1000.0 * alone_ms,
                    feed_ms / alone_ms, 100.0 * feed_ms / kBlockMs);
    }
    std::printf("goals: within 3x of the mix alone; under 2 %% of the block\n");
    return 0;
}

// The mix cycle of each factory preset with every node carrying signal (the three decks and the
// clock through their edge callbacks, the analog and USB inputs filled each block), per 512-frame
// block, against a plain loop doing the same number of buffer multiply-adds in the same run.
// Thread CPU time, best of several runs; prints both, the ratio and the share of the 11.6 ms block
// (goals: within 2x of the plain loop, under 2 % of the block), and the mix again without the
// chains' stages, which shows what the EQs take. Last the stages alone, each chain's on a block of
// its own, and the floor they set: the plain loop and the stages together against the plain loop.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <numbers>
#include <utility>
#include <vector>

#include "bench_mix.h"
#include "oxeldj/signal/deck/odj_deck.h"
#include "oxeldj/signal/deck/odj_deck_manager.h"
#include "oxeldj/signal/deck/odj_deck_test_hooks.h"
#include "oxeldj/signal/soundcard/odj_soundcard.h"
#include "oxeldj/signal/soundcard/odj_soundcard_db.h"
#include "oxeldj/signal/soundcard/odj_soundcard_dsp.h"

namespace {

using odj_bench::bench_blocks;
using odj_bench::best_ms_per_block;
using odj_bench::kMixPresets;
using odj_bench::MixPreset;
using odj_bench::Soundcard;
using odj_bench::ToneDeck;

constexpr int kFrames = 512;
constexpr double kBlockMs = 1000.0 * kFrames / 44100.0;
constexpr int kRuns = 9;
constexpr double kGoalRatio = 2.0;  // the mix against the plain loop

// The analog and USB input ports' buffers, as the input pulls fill them.
void fill_inputs(odj_soundcard_t *sc, void *tone) {
    const auto *block = static_cast<const std::vector<float> *>(tone);
    for (int port :
         {ODJ_SOUNDCARD_NODE_NAME_ANALOG_IN_0, ODJ_SOUNDCARD_NODE_NAME_ANALOG_IN_2, ODJ_SOUNDCARD_NODE_NAME_USB_IN_0})
        std::memcpy(odj_pipeline_node_get_data(odj_soundcard_get_node_for_name(sc, port)->data_pipe), block->data(),
                    sizeof(float) * 2 * kFrames);
}

// The multiply-adds of one block's links, as the mix adds them.
long link_multiply_adds(odj_soundcard_t *sc) {
    long count = 0;
    for (int name = ODJ_SOUNDCARD_NODE_NAME_ANALOG_OUT_0; name < ODJ_SOUNDCARD_NODE_NAME_COUNT; ++name) {
        odj_soundcard_node_t *node = odj_soundcard_get_node_for_name(sc, name);
        const bool right = odj_soundcard_node_name_is_right_channel(name);
        if (!node || (right && node->stereo > 0 && odj_soundcard_node_name_is_output(name))) continue;
        for (int i = 0; i < node->input_link_count; ++i) {
            odj_soundcard_node_t *source = odj_soundcard_get_node_for_name(sc, node->input_links[i].source_node);
            if (!source || (odj_soundcard_node_name_is_input(source->name) &&
                            odj_soundcard_node_name_is_right_channel(source->name) && source->stereo > 0))
                continue;
            count += long(odj_soundcard_get_accumulate_map(node, source).dest_channel_count) * kFrames;
        }
    }
    return count;
}

// The same number of multiply-adds over as many buffers as the mixer has nodes. The buffers are
// spaced off a multiple of 4 KiB, as separately allocated ones are, so that loads and stores do
// not falsely wait on each other. Out of line and aligned: the loop's code sits alike in every
// build, so the reference does not move with the size of the code around it.
constexpr int kBuffers = ODJ_SOUNDCARD_NODE_NAME_COUNT;
constexpr int kBufferSpacing = 2 * kFrames + 32;
float g_sink;
[[gnu::noinline, gnu::aligned(64)]] void plain_block(std::vector<float> &buffers, long multiply_adds) {
    float *base = buffers.data();
    for (long run = 0; run < multiply_adds / kFrames; ++run) {
        float *__restrict dest = base + (run % kBuffers) * kBufferSpacing;
        const float *__restrict source = base + ((run * 7 + 3) % kBuffers) * kBufferSpacing;
        for (int i = 0; i < kFrames; ++i) dest[i] += 0.5f * source[i];
    }
    g_sink += base[17];
}

// A chain with stages and a block of its own to run them on, stereo or mono as its node is.
struct ChainBlock {
    odj_soundcard_dsp_dto_t *dsp;
    int channels;
    std::vector<float> block;
};

std::vector<ChainBlock> chain_blocks(odj_soundcard_t *sc, const std::vector<float> &tone) {
    std::vector<ChainBlock> chains;
    for (int name : odj_soundcard_dsp_chain_names) {
        odj_soundcard_dsp_dto_t *dsp = odj_soundcard_dto_get_dsp_for_node_name(&sc->dto, name);
        const odj_soundcard_node_t *node = odj_soundcard_get_node_for_name(sc, name);
        if (!dsp || !dsp->has_stages || !node || node->stereo < 0) continue;
        const int channels = node->stereo > 0 ? 2 : 1;
        chains.push_back({dsp, channels, std::vector<float>(tone.begin(), tone.begin() + channels * kFrames)});
    }
    return chains;
}

// The stages as the mix runs them, in place; the EQs keep a block of tone bounded.
void run_stages_alone(std::vector<ChainBlock> &chains) {
    for (ChainBlock &c : chains)
        for (odj_soundcard_dsp_stage_dto_t &stage : c.dsp->stages)
            odj_soundcard_dsp_stage_process(&stage, c.block.data(), c.channels);
}

}  // namespace

int main() {
    odj_deck_test_hooks().manager_launcher = nullptr;  // the crossfader reaches the manager; no thread is wanted here
    const int blocks = bench_blocks(4000);
    std::printf("%d blocks of %d frames, best of %d runs; the block lasts %.2f ms\n", blocks, kFrames, kRuns, kBlockMs);
    std::printf("%-18s %7s %10s %10s %7s %-13s %8s %13s %7s %10s %10s\n", "preset", "MACs", "mix us", "plain us",
                "ratio", "goal", "block %", "no stages us", "ratio", "stages us", "floor");
    ToneDeck deck_1(ODJ_DECK_STATION_1, 220.0, kFrames), deck_2(ODJ_DECK_STATION_2, 330.0, kFrames);
    ToneDeck ext(ODJ_DECK_STATION_EXT, 440.0, kFrames), clock(ODJ_DECK_STATION_XPORT, 2.0, kFrames);
    std::vector<float> buffers(kBuffers * kBufferSpacing, 0.25f);
    for (const MixPreset &p : kMixPresets) {
        odj_soundcard_dto_ptr preset = odj_soundcard_make_factory_dto(p.which);
        Soundcard card;
        odj_soundcard_t *sc = card.sc;
        odj_soundcard_copy_dto(preset.get(), &sc->dto);
        if (!preset || odj_soundcard_create_all_nodes(sc) != ODJ_ERROR_OKAY) return 1;
        for (ToneDeck *d : {&deck_1, &deck_2, &ext, &clock})
            if (odj_soundcard_link_deck(sc, &d->deck) != ODJ_ERROR_OKAY) return 1;
        // Both faders up, the crossfader in the middle: every channel reaches the busses.
        for (const odj_control_event_t &e : {odj_control_event_t{ODJ_DECK_1_CONTROL_FADE, false, 0, 0.0, false},
                                             odj_control_event_t{ODJ_DECK_2_CONTROL_FADE, false, 0, 0.0, false},
                                             odj_control_event_t{ODJ_DECK_CONTROL_XFADE, false, 127, 0.0, false}})
            odj_soundcard_handle_deck_event(sc, &e);

        const long macs = link_multiply_adds(sc);
        auto mix = [&] { odj_soundcard_mix_block(sc, fill_inputs, &deck_1.block); };
        auto plain = [&] { plain_block(buffers, macs); };
        const auto [mix_ms, plain_ms] = best_ms_per_block(blocks, kRuns, mix, plain);
        // The chains' stages alone, each on a block of its own: what they cost whatever mixes.
        std::vector<ChainBlock> chains = chain_blocks(sc, deck_1.block);
        auto stages = [&] { run_stages_alone(chains); };
        const auto [stages_ms, plain_beside_ms] = best_ms_per_block(blocks, kRuns, stages, plain);
        // The same without the chains' stages (the prefade EQs): the mixing itself.
        for (int name : odj_soundcard_dsp_chain_names)
            odj_soundcard_dto_get_dsp_for_node_name(&sc->dto, name)->has_stages = false;
        const auto [bare_ms, plain_again_ms] = best_ms_per_block(blocks, kRuns, mix, plain);
        const double ratio = mix_ms / plain_ms;
        std::printf("%-18s %7ld %10.2f %10.2f %6.2fx <= %.0fx %-6s %7.3f%% %13.2f %6.2fx %10.2f %9.2fx\n", p.name, macs,
                    1000.0 * mix_ms, 1000.0 * plain_ms, ratio, kGoalRatio, ratio <= kGoalRatio ? "met" : "missed",
                    100.0 * mix_ms / kBlockMs, 1000.0 * bare_ms, bare_ms / plain_again_ms, 1000.0 * stages_ms,
                    (plain_beside_ms + stages_ms) / plain_beside_ms);
    }
    return g_sink == 12345.0f;  // keeps the plain loop's work
}

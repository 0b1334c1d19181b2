// Node constructors on a machine out of memory: whichever allocation fails, a constructor gives
// back nullptr or a usable node, and nothing it allocated outlives the node.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <new>
#include <string>

#include "oxeldj/signal/pipeline/node/analysis/odj_meter_node.h"
#include "oxeldj/signal/pipeline/node/analysis/waveform/odj_live_waveform.h"
#include "oxeldj/signal/pipeline/node/analysis/waveform/odj_thumbnail_waveform.h"
#include "oxeldj/signal/pipeline/node/analysis/waveform/odj_waveform_maker.h"
#include "oxeldj/signal/pipeline/node/audio/decode/odj_decode_node.h"
#include "oxeldj/signal/pipeline/node/audio/io/odj_io_analog_node.h"
#include "oxeldj/signal/pipeline/node/audio/odj_library_decode_node.h"
#include "oxeldj/signal/pipeline/node/audio/tsm/odj_tsm_pitch_node.h"
#include "oxeldj/signal/pipeline/node/audio/tsm/odj_tsm_tempo_node.h"
#include "oxeldj/signal/pipeline/odj_pipeline_node.h"
#include "signal/audio_test_support.h"
#include "support/odj_alloc_hook.h"
#include "support/odj_test_root.h"

namespace {

using odj_test::AllocCounts;
using odj_test::count_calls;

// A kind whose state holds one buffer of its own, built the way every node kind is.
struct held_buffer_t {
    float *samples;
};
void release_held(held_buffer_t *s) { delete[] s->samples; }
odj_pipeline_node_t *new_held_buffer_node() {
    odj_pipeline_node_t *node = odj_new_pipeline_node_with_state<held_buffer_t, release_held>();
    if (!node) return nullptr;
    auto *s = static_cast<held_buffer_t *>(node->state);
    s->samples = new (std::nothrow) float[64]();
    if (!s->samples) {
        node->deinit(node);
        return nullptr;
    }
    return node;
}

void free_node(odj_pipeline_node_t *node) {
    if (node) node->deinit(node);
}

class NodeConstruction : public OdjRootTest {
protected:
    void SetUp() override {
        OdjRootTest::SetUp();
        if (!odj_test::kAllocHooked) GTEST_SKIP() << "allocations are failed in the plain build";
    }
};

// Each allocation of a constructor fails in turn, one per run, until a run sees none fail.
TEST_F(NodeConstruction, AFailedAllocationLeavesNothingBehind) {
    odj_test::TestSong song("/media/internal/music/none.wav", 0, 2, 1.0);
    song.song.audio = nullptr;  // no file to open: the constructors' own allocations only
    odj_pipeline_node_ptr library_decode(odj_new_library_decode_node(&song.song));
    ASSERT_TRUE(library_decode);
    const std::string waveform = rooted("/media/internal/wave.dat", true);
    // A thumbnail file of three points.
    const std::string thumb = rooted("/media/internal/thumb.dat", true);
    {
        odj_waveform_header_t h{};
        h.frame_count = 3;
        h.norm_val = 200;
        h.samples_per_point = 100;
        const uint8_t points[3] = {10, 200, 50};
        std::FILE *f = std::fopen(thumb.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite(&h, sizeof h, 1, f);
        std::fwrite(points, 1, sizeof points, f);
        std::fclose(f);
    }

    auto free_analog = [](odj_pipeline_node_t *node) {
        // Its buffer nodes are handed over to the mixer, which frees them.
        if (auto *s = odj_io_analog_node_state(node))
            for (odj_pipeline_node_t *b : {s->out_1_buffer, s->out_2_buffer, s->in_1_buffer, s->in_2_buffer})
                free_node(b);
        free_node(node);
    };
    struct Kind {
        const char *name;
        std::function<odj_pipeline_node_t *()> make;
        void (*free)(odj_pipeline_node_t *node) = free_node;
        int first_own_allocation = 1;  // where the node, its window state and its state begin
    };
    const Kind kinds[] = {
        {"a kind with a buffer of its own", new_held_buffer_node},
        {"audio buffer", [] { return odj_new_audio_buffer_node(512, ODJ_AUDIO_BUFFER_STEREO); }},
        {"meter", [] { return odj_new_meter_node(ODJ_METER_NODE_TYPE_AUDIO, 2); }},
        {"varispeed", [] { return odj_new_tsm_pitch_node(true, 512, nullptr); }},
        {"key-locked stretch", [] { return odj_new_tsm_tempo_node(true, 512, nullptr); }},
        {"decode", [] { return odj_new_decode_node(nullptr, 1024, 1024); }},
        {"library decode", [&] { return odj_new_library_decode_node(&song.song); }},
        // The file's path comes first.
        {"waveform maker", [&] { return odj_new_waveform_maker(library_decode.get(), waveform.c_str(), 100, 6500.0f); },
         free_node, 2},
        {"analog I/O", [] { return odj_new_io_analog_node(); }, free_analog},
        {"live waveform", [] { return odj_new_live_waveform(); }},
        {"thumbnail waveform", [&] { return odj_new_thumbnail_waveform(thumb.c_str()); }},
    };

    constexpr int kLimit = 400;
    for (const Kind &k : kinds) {
        k.free(k.make());  // once first: windows mapped, tables made for the process's life
        int nth = 1;
        for (; nth < kLimit; ++nth) {
            bool made = false;
            const AllocCounts c = count_calls(
                [&] {
                    odj_pipeline_node_t *node = nullptr;
                    try {
                        node = k.make();
                    } catch (const std::bad_alloc &) {  // a text of the constructor's own
                    }
                    made = node != nullptr;
                    k.free(node);
                },
                nth);
            EXPECT_EQ(c.all_allocs(), c.frees) << k.name << " with allocation " << nth << " failing";
            if (nth >= k.first_own_allocation && nth < k.first_own_allocation + 3) {
                EXPECT_FALSE(made) << k.name << " without its node, window state or state";
            }
            if (!c.failed) break;  // every allocation has failed once
        }
        EXPECT_LT(nth, kLimit) << k.name;
        EXPECT_GT(nth, k.first_own_allocation + 2) << k.name;
    }
}

}  // namespace

// The earliest deck DSP node: a pass-through of 256-frame blocks of one or two channels, with an
// empty EQ node, that refuses more channels than its buffer holds.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "oxeldj/gen1/signal/odj_deck_dsp_node.h"

namespace {

using odj_gen1::odj_basic_eq_state_t;
using odj_gen1::odj_deck_dsp_node_process_buffer;
using odj_gen1::odj_deck_dsp_node_pull_buffer;
using odj_gen1::odj_deck_dsp_node_push_buffer;
using odj_gen1::odj_deck_dsp_node_state;
using odj_gen1::odj_deck_dsp_node_state_t;
using odj_gen1::odj_new_deck_dsp_node;

// These tests push blocks of counted samples through the node, either in one process call or as a
// push followed by a pull, and compare what comes out with what went in. Between a push and a pull
// the block rests in the node's in_buf, so the order of the two calls matters. Output buffers are
// filled with -1 beforehand, which makes both a missing copy and a write past the block visible.
constexpr int kDspBlock = odj_gen1::ODJ_DECK_DSP_NODE_FRAMES;

// Samples count up from 1, to 256 for one channel and 512 for two, so none equals the zeros of a
// new buffer or the -1 fill, and a shifted or swapped sample breaks the comparison.
std::vector<float> counting(int channels) {
    std::vector<float> v(size_t(channels) * kDspBlock);
    for (size_t i = 0; i < v.size(); ++i) v[i] = float(i + 1);
    return v;
}

TEST(Gen1DeckDspNode, ANewNodeHoldsAnEmptyEqAndNoOperations) {
    odj_pipeline_node_ptr node(odj_new_deck_dsp_node());
    ASSERT_NE(node, nullptr);
    const odj_deck_dsp_node_state_t *s = odj_deck_dsp_node_state(node.get());
    ASSERT_NE(s->eq_node, nullptr);
    EXPECT_EQ(s->filter_node, nullptr);
    for (float v : s->in_buf) ASSERT_EQ(v, 0.0f);
    const auto *eq = static_cast<const odj_basic_eq_state_t *>(s->eq_node->state);
    ASSERT_NE(eq, nullptr);
    EXPECT_EQ(eq->eq_node, nullptr);
    EXPECT_EQ(eq->filter_node, nullptr);
    // Neither the node nor its inner EQ node has these callbacks set, so code that holds one must
    // not call them without a check; blocks go through the push, pull and process functions
    // instead.
    for (const odj_pipeline_node_t *n : {node.get(), s->eq_node}) {
        EXPECT_EQ(n->get_data, nullptr);
        EXPECT_EQ(n->update_wait, nullptr);
        EXPECT_EQ(n->open, nullptr);
    }
}

TEST(Gen1DeckDspNode, BlocksPassThroughWholeForOneAndTwoChannels) {
    odj_pipeline_node_ptr node(odj_new_deck_dsp_node());
    ASSERT_NE(node, nullptr);
    for (int channels : {1, 2}) {
        SCOPED_TRACE(channels);
        const std::vector<float> in = counting(channels);
        std::vector<float> out(in.size() + 1, -1.0f);  // one past the block stays untouched
        // The sample count does not matter: a block is always 256 frames.
        ASSERT_EQ(odj_deck_dsp_node_process_buffer(node.get(), in.data(), out.data(), channels, 7), ODJ_ERROR_OKAY);
        EXPECT_TRUE(std::equal(in.begin(), in.end(), out.begin()));
        EXPECT_EQ(out.back(), -1.0f);

        // The output is wiped so that the samples left by the process call cannot pass for the
        // result of the pull.
        std::fill(out.begin(), out.end(), -1.0f);
        ASSERT_EQ(odj_deck_dsp_node_push_buffer(node.get(), in.data(), channels), ODJ_ERROR_OKAY);
        // The count differs from the 7 given above, and is even 0, yet the whole block is still
        // expected.
        ASSERT_EQ(odj_deck_dsp_node_pull_buffer(node.get(), out.data(), channels, 0), ODJ_ERROR_OKAY);
        EXPECT_TRUE(std::equal(in.begin(), in.end(), out.begin()));
        EXPECT_EQ(out.back(), -1.0f);
    }
}

// Three channels are 768 samples: the node's 512-sample buffer cannot hold them, so every call
// refuses them and copies nothing.
TEST(Gen1DeckDspNode, MoreChannelsThanTheBufferHoldsAreRefused) {
    odj_pipeline_node_ptr node(odj_new_deck_dsp_node());
    ASSERT_NE(node, nullptr);
    const std::vector<float> two = counting(2);
    // A good block goes in first, so that the end of the test can tell whether a refused call
    // changed the buffer.
    ASSERT_EQ(odj_deck_dsp_node_push_buffer(node.get(), two.data(), 2), ODJ_ERROR_OKAY);
    const std::vector<float> three(3 * kDspBlock, 9.0f);
    std::vector<float> out(3 * kDspBlock, -1.0f);
    // Zero and negative channel counts are refused in the same way as too many.
    for (int channels : {3, 0, -1}) {
        SCOPED_TRACE(channels);
        EXPECT_EQ(odj_deck_dsp_node_push_buffer(node.get(), three.data(), channels), ODJ_ERROR_BAD_COMMAND);
        EXPECT_EQ(odj_deck_dsp_node_pull_buffer(node.get(), out.data(), channels, kDspBlock), ODJ_ERROR_BAD_COMMAND);
        EXPECT_EQ(odj_deck_dsp_node_process_buffer(node.get(), three.data(), out.data(), channels, kDspBlock),
                  ODJ_ERROR_BAD_COMMAND);
        for (float v : out) ASSERT_EQ(v, -1.0f);
    }
    // By now three pushes and three process calls have been refused, and all 512 samples of the
    // first block must still be there.
    const float *kept = odj_deck_dsp_node_state(node.get())->in_buf;
    EXPECT_TRUE(std::equal(two.begin(), two.end(), kept)) << "a refused push leaves the last block";
    // A missing node or output buffer gives the same error code as a bad channel count.
    EXPECT_EQ(odj_deck_dsp_node_push_buffer(nullptr, two.data(), 2), ODJ_ERROR_BAD_COMMAND);
    EXPECT_EQ(odj_deck_dsp_node_pull_buffer(node.get(), nullptr, 2, kDspBlock), ODJ_ERROR_BAD_COMMAND);
}

}  // namespace

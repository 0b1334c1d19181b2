/*
 * Pins down the ground rules that the node kinds build on: what a new node holds, how missing
 * operations are treated, in what order a node is torn down, and how a window's valid range moves.
 * The node tests work on raw pointers, so each ends by calling the node's own deinit, after which
 * nothing may touch the node. The window state tests need no node and set the indexes directly on
 * a local struct.
 */
#include <gtest/gtest.h>

#include "oxeldj/signal/pipeline/odj_pipeline_node.h"

namespace {

TEST(PipelineNodeTest, NewNodeIsZeroedWithAFreshWindowState) {
    odj_pipeline_node_t *node = odj_new_pipeline_node();
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->state, nullptr);
    EXPECT_EQ(node->update_wait, nullptr);
    EXPECT_EQ(node->get_data, nullptr);
    EXPECT_EQ(node->deinit_state, nullptr);
    ASSERT_NE(node->window_state, nullptr);
    EXPECT_EQ(node->window_state->fwd_valid_index, -1);
    EXPECT_EQ(node->window_state->back_valid_index, -1);
    EXPECT_EQ(node->window_state->len, 0);
    // A kind without deinit_state: only the window state and the node are freed (ASan checks).
    node->deinit(node);
}

// A bare node's operation pointers are null, so these calls must go through the odj_pipeline_node_
// wrappers, which skip a null operation; get_data then gives nullptr. Calling the member directly
// would jump through a null pointer.
TEST(PipelineNodeTest, OperationsAKindDoesNotProvideAreSkipped) {
    odj_pipeline_node_t *bare = odj_new_pipeline_node();
    odj_pipeline_node_update_wait(bare);
    odj_pipeline_node_deinit_state(bare);
    EXPECT_EQ(odj_pipeline_node_get_data(bare), nullptr);
    bare->deinit(bare);
    // A buffer node is written by its owner: it has data but nothing to wait for.
    odj_pipeline_node_t *buffer = odj_new_audio_buffer_node(4, ODJ_AUDIO_BUFFER_STEREO);
    odj_pipeline_node_update_wait(buffer);
    EXPECT_NE(odj_pipeline_node_get_data(buffer), nullptr);
    buffer->deinit(buffer);
}

// The lambda that counts here captures nothing, and the count is read after the node is gone, so
// it lives outside both. The test zeroes it first so that a repeated run starts afresh.
int deinit_state_calls = 0;

TEST(PipelineNodeTest, DeinitCallsTheKindsStateDeinitFirst) {
    odj_pipeline_node_t *node = odj_new_pipeline_node();
    deinit_state_calls = 0;
    node->deinit_state = [](odj_pipeline_node_t *n) {
        deinit_state_calls++;
        // The window state must still exist while the kind's hook runs, so deinit may free it only
        // afterwards.
        EXPECT_NE(n->window_state, nullptr);
    };
    node->deinit(node);
    EXPECT_EQ(deinit_state_calls, 1);
}

TEST(PipelineNodeTest, AudioBufferHoldsTwoFloatsPerFrameInEveryMode) {
    for (auto mode : {ODJ_AUDIO_BUFFER_MONO, ODJ_AUDIO_BUFFER_STEREO}) {
        odj_pipeline_node_t *node = odj_new_audio_buffer_node(256, mode);
        ASSERT_NE(node, nullptr);
        auto *s = static_cast<odj_audio_buffer_node_state_t *>(node->state);
        // The count is in frames, not floats: 256 frames give 512 floats, in mono too.
        EXPECT_EQ(s->sample_count, 256);
        EXPECT_EQ(s->stereo_mode, mode);
        float *data = node->get_data(node);
        ASSERT_EQ(data, s->buffer);
        for (int i = 0; i < 512; i++) ASSERT_EQ(data[i], 0.0f);
        data[511] = 1.0f;  // the last float of 2N is ours to write
        EXPECT_EQ(node->update_wait, nullptr);
        node->deinit(node);
    }
}

// Both indexes move against the offset and stop at -1 and len. From 3 and 2, an offset of 5 would
// give -2 and -3, so both become -1; -10 would give 13 and 12, so both become 8.
TEST(PipelineNodeTest, WindowStateMoveClampsToTheWindow) {
    struct Case {
        int32_t offset, want_fwd, want_back;
    } const cases[] = {{5, -1, -1}, {-10, 8, 8}, {1, 2, 1}};
    for (const Case &c : cases) {
        odj_pipeline_window_state_t ws{};
        ws.len = 8;
        ws.fwd_valid_index = 3;
        ws.back_valid_index = 2;
        EXPECT_EQ(odj_pipeline_window_state_move(&ws, c.offset), ODJ_ERROR_OKAY);
        EXPECT_EQ(ws.fwd_valid_index, c.want_fwd) << c.offset;
        EXPECT_EQ(ws.back_valid_index, c.want_back) << c.offset;
    }
}

TEST(PipelineNodeTest, ValidIndexesOfAWindowState) {
    odj_pipeline_window_state_t ws{};
    ws.len = 8;
    odj_pipeline_window_state_valid_data_t v{};
    ws.fwd_valid_index = ws.back_valid_index = -1;
    EXPECT_FALSE(odj_pipeline_window_state_get_valid_indexes(&ws, &v));
    ws.fwd_valid_index = ws.back_valid_index = 8;
    EXPECT_FALSE(odj_pipeline_window_state_get_valid_indexes(&ws, &v));
    // The indexes may rest one step outside the window at either end. The range handed out is cut
    // to real entries, 0 to 7 here, with both ends inclusive.
    ws.back_valid_index = -1;
    ASSERT_TRUE(odj_pipeline_window_state_get_valid_indexes(&ws, &v));
    EXPECT_EQ(v.data_start, 0);
    EXPECT_EQ(v.data_end, 7);
    ws.back_valid_index = 2;
    ws.fwd_valid_index = 5;
    ASSERT_TRUE(odj_pipeline_window_state_get_valid_indexes(&ws, &v));
    EXPECT_EQ(v.data_start, 2);
    EXPECT_EQ(v.data_end, 5);
    EXPECT_EQ(odj_pipeline_window_state_reset(&ws, 3.0), ODJ_ERROR_OKAY);
    EXPECT_EQ(odj_pipeline_window_state_resize(&ws, 3.0, 4), ODJ_ERROR_OKAY);
    EXPECT_FALSE(odj_pipeline_window_contains_address_range(&ws, 0, 1));
    // Resizing to 4 did not pull the index back: it still stands at 5.
    EXPECT_EQ(ws.fwd_valid_index, 5);
}

}  // namespace

// This generation's layer rules for a fill: whether a direction can fill, how many packets, and
// where the batch starts. A small fixture: a window of play time 4000 ... 6000 around a head at
// 5000, packets of 100 samples, one layer whose packets are placed by each case.
#include <gtest/gtest.h>

#include <vector>

#include "oxeldj/gen1/decode/odj_decode_node.h"
#include "oxeldj/signal/pipeline/node/audio/decode/odj_decode_node.h"
#include "support/odj_test_root.h"

namespace odj_gen1 {
namespace decode_layer_rules_test {
namespace {

class Gen1LayerRules : public OdjRootTest {
protected:
    void SetUp() override {
        OdjRootTest::SetUp();
        node_.reset(odj_new_decode_node(nullptr, 1000, 1000));
        ASSERT_NE(node_, nullptr);
        odj_decode_node_state_t *s = odj_decode_node_state(node_.get());
        s->head.transport_i = 5000;
        s->estimated_packet_sample_count = 100;
        layer_.lead_in_start.transport_d = 0;
        layer_.lead_out_end.transport_d = 100000;
        layer_.first_packet = &first_;
        layer_.last_packet = &last_;
    }
    // The first packet starts and the last one ends at these play times (song positions the same).
    void place(double first_start, double last_end) {
        first_.start_addr.transport_d = first_.start_addr.origin_d = first_start;
        last_.end_addr.transport_d = last_.end_addr.origin_d = last_end;
        last_.end_addr.origin_i = int64_t(last_end);
    }

    odj_pipeline_node_ptr node_;
    odj_decode_layer_t layer_{};
    odj_decode_packet_t first_{}, last_{};
};

TEST_F(Gen1LayerRules, ForwardFillsUpToTheWindowEndWithinTheLeadOut) {
    struct Case {
        double last_end, lead_out_end;
        bool can_fill;
        int32_t count;
    };
    const Case cases[] = {
        {5500, 100000, true, 5},   // 500 samples short of the window end
        {5950, 100000, true, 1},   // a part packet is a packet
        {6000, 100000, false, 0},  // the window is full
        {5500, 5400, false, 5},    // past the lead-out: no fill, though the count only looks at the window
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.last_end);
        place(4500, c.last_end);
        layer_.lead_out_end.transport_d = c.lead_out_end;
        EXPECT_EQ(odj_decode_layer_can_fill(&layer_, node_.get(), ODJ_DECODE_DIR_FWD), c.can_fill);
        EXPECT_EQ(odj_decode_layer_fill_packet_count(&layer_, node_.get(), ODJ_DECODE_DIR_FWD), c.count);
        EXPECT_EQ(odj_decode_layer_seek_target(&layer_, node_.get(), ODJ_DECODE_DIR_FWD, c.count), int64_t(c.last_end));
    }
}

TEST_F(Gen1LayerRules, BackFillsDownToTheWindowStartWhateverTheDiscontinuity) {
    for (odj_decode_layer_discon_type_t type :
         {ODJ_DECODE_LAYER_DISCON_TYPE_NONE, ODJ_DECODE_LAYER_DISCON_TYPE_LOOP, ODJ_DECODE_LAYER_DISCON_TYPE_SKIP}) {
        SCOPED_TRACE(type);
        layer_.back_discon_type = type;
        place(4500, 5500);
        EXPECT_TRUE(odj_decode_layer_can_fill(&layer_, node_.get(), ODJ_DECODE_DIR_BACK));
        EXPECT_EQ(odj_decode_layer_fill_packet_count(&layer_, node_.get(), ODJ_DECODE_DIR_BACK), 5);
        EXPECT_EQ(odj_decode_layer_seek_target(&layer_, node_.get(), ODJ_DECODE_DIR_BACK, 5), 4000);
    }
    place(3900, 5500);  // already past the window start
    EXPECT_FALSE(odj_decode_layer_can_fill(&layer_, node_.get(), ODJ_DECODE_DIR_BACK));
    EXPECT_EQ(odj_decode_layer_fill_packet_count(&layer_, node_.get(), ODJ_DECODE_DIR_BACK), 0);
    place(4500, 5500);
    layer_.lead_in_start.transport_d = 4600;  // the layer starts after its first packet
    EXPECT_FALSE(odj_decode_layer_can_fill(&layer_, node_.get(), ODJ_DECODE_DIR_BACK));
}

TEST_F(Gen1LayerRules, AnyOtherDirectionOrAnEmptyLayerHasNothingToFill) {
    place(4500, 5500);
    const auto other = odj_decode_dir_t(2);
    EXPECT_FALSE(odj_decode_layer_can_fill(&layer_, node_.get(), other));
    EXPECT_EQ(odj_decode_layer_fill_packet_count(&layer_, node_.get(), other), 0);
    EXPECT_EQ(odj_decode_layer_seek_target(&layer_, node_.get(), other, 3), 0);
    layer_.first_packet = layer_.last_packet = nullptr;
    for (odj_decode_dir_t dir : {ODJ_DECODE_DIR_FWD, ODJ_DECODE_DIR_BACK}) {
        EXPECT_FALSE(odj_decode_layer_can_fill(&layer_, node_.get(), dir));
        EXPECT_EQ(odj_decode_layer_fill_packet_count(&layer_, node_.get(), dir), 0);
    }
}

// A layer renders every packet under the output, one that failed to decode too (it holds silence);
// today's layer leaves that one out. Neither renders a packet outside the output.
class Gen1LayerRender : public OdjRootTest {
protected:
    void TearDown() override {
        odj_decode_gen1_unregister();
        OdjRootTest::TearDown();
    }
    static inline std::vector<const odj_decode_packet_t *> rendered;
    static inline const odj_decode_packet_t *outside = nullptr;
};

TEST_F(Gen1LayerRender, EveryPacketUnderTheOutputIsRenderedOneThatFailedToDecodeToo) {
    const struct {
        bool earliest;
        size_t rendered;
    } cases[] = {{false, 1}, {true, 2}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.earliest ? "earliest" : "today");
        if (c.earliest) odj_decode_gen1_register();
        odj_pipeline_node_ptr node(odj_new_decode_node(nullptr, 1000, 1000));
        ASSERT_NE(node, nullptr);
        odj_decode_node_state_t *s = odj_decode_node_state(node.get());
        odj_decode_layer_t *layer = odj_new_decode_continuous_layer(node.get(), &s->head);
        ASSERT_NE(layer, nullptr);
        odj_decode_packet_t good{}, failed{}, beyond{};
        failed.has_decode_error = 1;
        outside = &beyond;
        good.next = &failed;
        failed.next = &beyond;
        // Every packet lies in the frames this update renders, and ends after the layer starts
        // (no silent lead); whether it is under the output is the packet's own answer.
        s->render_from = 0;
        s->render_to = 1000;
        for (odj_decode_packet_t *p : {&good, &failed, &beyond}) {
            p->end_addr.buf_i = 10;
            p->end_addr.transport_d = 10.0;
            p->intersects_out_buf = [](odj_decode_packet_t *p, odj_pipeline_node_t *) { return p != outside; };
            p->render_to_out_buf = [](odj_decode_packet_t *p, odj_decode_layer_t *, odj_pipeline_node_t *) {
                rendered.push_back(p);
            };
        }
        odj_decode_packet_t *const own_first = layer->first_packet;
        odj_decode_packet_t *const own_last = layer->last_packet;
        layer->first_packet = &good;
        layer->last_packet = &beyond;
        rendered.clear();
        layer->accum(layer, node.get());
        ASSERT_EQ(rendered.size(), c.rendered);
        EXPECT_EQ(rendered.front(), &good);
        if (c.earliest) {
            EXPECT_EQ(rendered.back(), &failed);
        }
        // The packets are the test's: the layer goes with what it had.
        layer->first_packet = own_first;
        layer->last_packet = own_last;
        layer->deinit(layer);
    }
}

}  // namespace
}  // namespace decode_layer_rules_test
}  // namespace odj_gen1

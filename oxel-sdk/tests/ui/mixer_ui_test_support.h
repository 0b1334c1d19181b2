// The fixture of the views that show mixer nodes: the UI up headless and a mixer (stereo main bus,
// mono recording bus, every chain's operations bound) published as the process's running
// soundcard, without its audio cycle.
#pragma once

#include "oxeldj/signal/pipeline/node/analysis/odj_meter_node.h"
#include "oxeldj/signal/soundcard/odj_soundcard_dsp.h"
#include "signal/soundcard_test_support.h"
#include "ui_test_support.h"

class OdjMixerUiTest : public OdjUiTest {
public:
    static constexpr int kMain = ODJ_SOUNDCARD_NODE_NAME_MAIN_BUS;
    static constexpr int kRecord = ODJ_SOUNDCARD_NODE_NAME_RECORD_BUS;

    odj_test::soundcard_ptr sc_;
    odj_test::soundcard_ptr other_;  // a second mixer, made by a test

    // A new mixer, published and running.
    odj_soundcard_t *bring_up_mixer() {
        odj_test::soundcard_ptr &slot = sc_ ? other_ : sc_;
        slot = odj_test::make_soundcard([](odj_soundcard_dto_t &dto) {
            odj_soundcard_dto_set_stereo_for_node_name(&dto, kMain, 1);
            for (int name : odj_soundcard_dsp_chain_names)
                odj_soundcard_put_dsp_state_for_dto(odj_soundcard_dto_get_dsp_for_node_name(&dto, name));
        });
        EXPECT_TRUE(slot);
        if (!slot) return nullptr;
        slot->state = ODJ_SOUNDCARD_STATE_RUNNING;
        odj_soundcard_register_deck_port();
        odj_soundcard().store(slot.get());
        return slot.get();
    }

protected:
    void SetUp() override {
        OdjUiTest::SetUp();
        start_ui();
        bring_up_mixer();
    }
    void TearDown() override {
        take_down_mixer();
        OdjUiTest::TearDown();
    }

    // The views go first, then the mixers they showed.
    void take_down_mixer() {
        odj_remove_all_subviews_of(odj_root_view());
        odj_remove_all_subviews_of(odj_widget_view());
        frames(1);
        odj_soundcard().store(nullptr);
        sc_.reset();
        other_.reset();
    }

    // Nodes and meter values of the published mixer.
    static odj_soundcard_node_t *node(int name) {
        return odj_soundcard_get_node_for_name(odj_soundcard().load(), name);
    }
    static odj_meter_node_state_t *levels(int name) { return odj_meter_node_state(node(name)->meter_pipe); }
    static void set_levels(int name, float l, float r) {
        levels(name)->instant_val_0.store(l);
        levels(name)->instant_val_1.store(r);
    }
};

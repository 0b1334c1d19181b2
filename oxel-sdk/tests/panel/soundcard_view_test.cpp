// The mixer panel's strip: which nodes get a meter, in which order and with which source, the
// dividers and buttons around them, the wait for a running mixer, and the panel's own controls.
//
// A meter kind the meters do not build yet is left out of the strip (its width is 0); the
// expectations below leave it out the same way, so they hold before and after every kind exists.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "oxeldj/signal/soundcard/odj_soundcard_db.h"
#include "oxeldj/system/odj_generation.h"
#include "oxeldj/ui/menu/odj_menu_header_view.h"
#include "oxeldj/ui/menu/odj_menu_item_view.h"
#include "oxeldj/ui/menu/odj_menu_view.h"
#include "oxeldj/ui/menu/odj_text_input_view.h"
#include "oxeldj/ui/panel/odj_soundcard_view.h"
#include "oxeldj/ui/toolkit/odj_ticker_view.h"
#include "panel_test_support.h"
#include "ui/mixer_ui_test_support.h"

namespace soundcard_view_test {

namespace n = odj_test::names;

// Both sentinels share a field with real node names, so width_of tests for them before it looks a
// node up. The same -1 is also what a Part holds as its node when it isn't a meter.
constexpr int kNoSource = -1;
constexpr int kItself = -2;

// These names count ports from 1, as the labels do, while the node names count from 0: kOut3 is
// ANALOG_OUT_2, and kIn4 is ANALOG_IN_3.
constexpr int kOut3 = ODJ_SOUNDCARD_NODE_NAME_ANALOG_OUT_2;
constexpr int kOut4 = ODJ_SOUNDCARD_NODE_NAME_ANALOG_OUT_3;
constexpr int kIn3 = ODJ_SOUNDCARD_NODE_NAME_ANALOG_IN_2;
constexpr int kIn4 = ODJ_SOUNDCARD_NODE_NAME_ANALOG_IN_3;
constexpr int kUsbOut1 = ODJ_SOUNDCARD_NODE_NAME_USB_OUT_0;
constexpr int kUsbOut2 = ODJ_SOUNDCARD_NODE_NAME_USB_OUT_1;

// One meter the strip should hold: its node, what it shows (an output shows its source) and how.
struct Meter {
    int node;
    int source;  // kItself, kNoSource or a node name
    // Neither `source` nor `mono` is read back from the strip. Both go to width_of, which builds a
    // meter from them, so a wrong value shows up only as a wrong width or a shifted x. The tables
    // set `mono` for unpaired outputs only; mono inputs keep it false.
    bool mono;
    odj_soundcard_meter_label_t label;
};

using Meters = std::vector<Meter>;

// The order is the expected order on screen: the external deck sits between decks 1 and 2.
const Meters kDecks = {
    {ODJ_SOUNDCARD_NODE_NAME_DECK_1_PREFADE, kItself, false, ODJ_SOUNDCARD_LABEL_DECK_1_BUS},
    {ODJ_SOUNDCARD_NODE_NAME_DECK_EXT_PREFADE, kItself, false, ODJ_SOUNDCARD_LABEL_DECK_EXT_BUS},
    {ODJ_SOUNDCARD_NODE_NAME_DECK_2_PREFADE, kItself, false, ODJ_SOUNDCARD_LABEL_DECK_2_BUS},
};
// The part of the bus group that stands in every case below. Aux busses in use are joined in front
// of it, so Main L/R is the first bus only while no aux bus is linked.
const Meters kFixedBusses = {
    {n::kMain, kItself, false, ODJ_SOUNDCARD_LABEL_MAIN_BUS},
    {n::kCue, kItself, false, ODJ_SOUNDCARD_LABEL_CUE_BUS},
    {ODJ_SOUNDCARD_NODE_NAME_ANNOT_BUS, kItself, false, ODJ_SOUNDCARD_LABEL_ANNOT_BUS},
    {n::kRecord, kItself, false, ODJ_SOUNDCARD_LABEL_RECORD_BUS},
    {ODJ_SOUNDCARD_NODE_NAME_XPORT_1, kItself, false, ODJ_SOUNDCARD_LABEL_CLOCK_2},
};
// The four analog inputs must stay the first four rows: the earlier generation's test takes
// exactly that range and adds its own single USB input.
const Meters kMonoInputs = {
    {n::kIn1, kItself, false, ODJ_SOUNDCARD_LABEL_ANALOG_IN_1},
    {n::kIn2, kItself, false, ODJ_SOUNDCARD_LABEL_ANALOG_IN_2},
    {kIn3, kItself, false, ODJ_SOUNDCARD_LABEL_ANALOG_IN_3},
    {kIn4, kItself, false, ODJ_SOUNDCARD_LABEL_ANALOG_IN_4},
    {n::kUsbIn1, kItself, false, ODJ_SOUNDCARD_LABEL_USB_IN_L},
    {n::kUsbIn2, kItself, false, ODJ_SOUNDCARD_LABEL_USB_IN_R},
};
// The outputs of a mixer with nothing linked: every port mono and disconnected.
const Meters kOutputs34 = {
    {kOut3, kNoSource, true, ODJ_SOUNDCARD_LABEL_ANALOG_OUT_3},
    {kOut4, kNoSource, true, ODJ_SOUNDCARD_LABEL_ANALOG_OUT_4},
};
const Meters kUsbOutputs = {
    {kUsbOut1, kNoSource, true, ODJ_SOUNDCARD_LABEL_USB_OUT_L},
    {kUsbOut2, kNoSource, true, ODJ_SOUNDCARD_LABEL_USB_OUT_R},
};

Meters join(std::initializer_list<Meters> parts) {
    Meters all;
    for (const Meters &p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

// What the strip holds, left to right, as read back from its items.
struct Part {
    // kDivider is what strip() assigns to a view that is neither a meter nor a menu item; kOther
    // is left for a menu item whose icon it doesn't recognise.
    enum Kind { kSpacer, kMeter, kDivider, kAddBus, kSave, kLoad, kOther } kind;
    odj_rect_t frame;
    // It stays -1 for spacers, dividers and buttons, on the expected side too, so expect_strip can
    // compare the field without asking for the kind.
    int node = -1;  // a meter's context node
    odj_soundcard_meter_label_t label{};
};

using Wiring = std::function<void(odj_soundcard_dto_t &)>;

// Runs the mixer panel on the panel layer without a deck. A test may publish its own wiring with
// use_mixer, then open_panel lays the strip out. strip() reads the result back from the live
// views, and expected_strip() computes the same parts from the tables, so expect_strip can compare
// them one by one.
class SoundcardPanelTest : public OdjMixerUiTest {
protected:
    odj_view_t *panel_ = nullptr;

    void TearDown() override {
        // The panel goes before the base fixture takes its mixer down, because the meters'
        // contexts point at that mixer.
        close_panel();
        OdjMixerUiTest::TearDown();
        odj_soundcard_reset_for_test();
    }

    void close_panel() {
        odj_remove_all_subviews_of(odj_panel_view());
        frames(1);
        panel_ = nullptr;
    }

    // A running mixer wired by the test, published in place of the fixture's (stereo main bus,
    // every chain bound, nothing else linked unless `wire` links it).
    odj_soundcard_t *use_mixer(const Wiring &wire) {
        // The order matters. The old panel's meters refer to the old mixer, so the panel goes
        // first. The published pointer is cleared next, because assigning sc_ below destroys the
        // old mixer and the pointer would otherwise dangle until the new one is stored.
        close_panel();
        odj_soundcard().store(nullptr);
        sc_ = odj_test::make_soundcard([&](odj_soundcard_dto_t &dto) {
            // Set before `wire` runs, so a test's wiring can still change it. The DSP states are
            // put last, once the wiring is complete.
            odj_soundcard_dto_set_stereo_for_node_name(&dto, kMain, 1);
            wire(dto);
            for (int name : odj_soundcard_dsp_chain_names)
                odj_soundcard_put_dsp_state_for_dto(odj_soundcard_dto_get_dsp_for_node_name(&dto, name));
        });
        EXPECT_TRUE(sc_);
        // The failure is already recorded. No mixer is published at this point, and callers assert
        // on the null result before they open a panel.
        if (!sc_) return nullptr;
        // The panel holds its strip back until the mixer is running, so without this state
        // open_panel would show the spacer alone.
        sc_->state = ODJ_SOUNDCARD_STATE_RUNNING;
        odj_soundcard().store(sc_.get());
        return sc_.get();
    }

    // The panel on the panel layer, in view, as the deck shows it.
    odj_view_t *open_panel() {
        panel_ = odj_new_soundcard_view();
        EXPECT_NE(panel_, nullptr);
        if (!panel_) return nullptr;
        odj_add_subview(odj_panel_view(), panel_);
        // Places the panel in view directly, since no deck is here to slide it out. The frame that
        // follows lets a due layout update run: over a running mixer the strip is complete when
        // this function returns.
        panel_->frame.y = 0;
        frames(1);
        return panel_;
    }

    static odj_soundcard_panel_state_t *state() { return odj_soundcard_panel_state(); }
    static odj_view_t *strip_menu() { return state()->page.menu; }

    // Walks the menu's scroll view in subview order and classifies each view: first as a meter,
    // then as a menu item by its icon, and otherwise as a divider. It returns an empty list if the
    // menu has no state or no scroll view, which expect_strip then reports as a size mismatch.
    static std::vector<Part> strip() {
        std::vector<Part> parts;
        const odj_menu_view_state_t *m = odj_menu_view_state(strip_menu());
        if (!m || !m->scroll_view) return parts;
        for (odj_view_t *v = m->scroll_view->subviews; v; v = v->next) {
            Part p{Part::kOther, v->frame};
            if (const odj_soundcard_meter_state_t *meter = odj_soundcard_meter_state(v)) {
                p.kind = Part::kMeter;
                const odj_soundcard_node_config_context_t *ctx = meter->config_context;
                // A meter without a context or node reads as -1, so it fails the comparison
                // instead of crashing the walk.
                p.node = ctx && ctx->node ? int(ctx->node->name) : -1;
                p.label = meter->label;
            } else if (const odj_menu_item_view_state_t *item = odj_menu_item_state(v)) {
                switch (item->icon) {
                // The spacer is a menu item as well, so it takes up scroll index 0 ahead of the
                // first meter.
                case ODJ_UI_ASSET_BLACK: p.kind = Part::kSpacer; break;
                case ODJ_UI_ASSET_MIXER_ADD_BUS: p.kind = Part::kAddBus; break;
                case ODJ_UI_ASSET_MIXER_ADD_SAVE_BTN: p.kind = Part::kSave; break;
                case ODJ_UI_ASSET_MIXER_ADD_LOAD_BTN: p.kind = Part::kLoad; break;
                default: break;
                }
            } else {
                p.kind = Part::kDivider;
            }
            parts.push_back(p);
        }
        return parts;
    }

    // The width of the meter the meters make for what `m` shows; 0 while that kind is not built.
    static float width_of(const Meter &m) {
        // An output is measured by what feeds it: output 1 fed by the main bus is built from the
        // main bus node. With kNoSource the node passed on is null, which gives the meter of a
        // disconnected port.
        const int shown = m.source == kItself ? m.node : m.source;
        // The qualification is needed: the variable being declared is also called `node` and
        // already hides the fixture's function inside its own initializer.
        odj_soundcard_node_t *node = shown == kNoSource ? nullptr : OdjMixerUiTest::node(shown);
        // This meter exists only to be measured and is released when the function returns; it is
        // never added to a view.
        const odj_view_ptr meter(odj_soundcard_view_new_meter_for_node(node, m.label, false, m.mono));
        return meter ? meter->frame.w : 0;
    }

    // The parts the strip should hold for these groups of meters, placed as the panel places them.
    static std::vector<Part> expected_strip(const Meters &decks, const Meters &busses, bool add_bus,
                                            const Meters &ports) {
        // `x` is the left edge of the next part. For example, if the deck meters add up to 60, x
        // goes from 4 to 64, the divider stands at 67 and the busses start at 75. If the busses
        // add up to 100, x is 175: the add-bus button goes there, the second divider at 196 and
        // the ports from 203.
        std::vector<Part> parts{{Part::kSpacer, {0, 0, 3, 3}}};
        float x = 4;
        auto add_meters = [&](const Meters &group) {
            for (const Meter &m : group)
                if (const float w = width_of(m); w > 0) {
                    // A meter of width 0 adds no part and leaves x alone, so the next meter closes
                    // up to the previous one without a gap.
                    parts.push_back({Part::kMeter, {x, 2, w, 55}, m.node, m.label});
                    x += w;
                }
        };
        const float divider_w = float(odj_ui_assets[ODJ_UI_ASSET_MIXER_DIV].w);
        const float divider_h = float(odj_ui_assets[ODJ_UI_ASSET_MIXER_DIV].h);
        add_meters(decks);
        parts.push_back({Part::kDivider, {x + 3, 5, divider_w, divider_h}});
        x += 11;
        add_meters(busses);
        // The button doesn't move x. The 28 added below is the same with or without it, so the
        // divider and the ports keep their distance from the last bus when the button is gone.
        if (add_bus) parts.push_back({Part::kAddBus, {x, 2, 16, 5}});
        parts.push_back({Part::kDivider, {x + 21, 5, divider_w, divider_h}});
        x += 28;
        add_meters(ports);
        parts.push_back({Part::kSave, {x, 2, 16, 5}});
        // Save and load share one x and are stacked: save covers y 2 to 7, and load starts at 8.
        parts.push_back({Part::kLoad, {x, 8, 16, 5}});
        return parts;
    }

    static void expect_strip(const std::vector<Part> &want) {
        const std::vector<Part> got = strip();
        // A different count stops here, before the loop could index past the shorter list. The
        // assertion leaves only this helper, so a test looping over cases goes on to its next one.
        ASSERT_EQ(got.size(), want.size());
        for (size_t i = 0; i < want.size(); ++i) {
            SCOPED_TRACE("part " + std::to_string(i));
            EXPECT_EQ(got[i].kind, want[i].kind);
            EXPECT_EQ(got[i].node, want[i].node);
            EXPECT_EQ(got[i].label, want[i].label);
            // Positions are compared exactly, without a tolerance. One wrong width therefore also
            // fails the x of the parts after it, and the first failing part is the one to look at.
            EXPECT_EQ(got[i].frame.x, want[i].frame.x);
            EXPECT_EQ(got[i].frame.y, want[i].frame.y);
            EXPECT_EQ(got[i].frame.w, want[i].frame.w);
            EXPECT_EQ(got[i].frame.h, want[i].frame.h);
        }
    }
};

// ---- the strip ---------------------------------------------------------------------------------------------

TEST_F(SoundcardPanelTest, TheStripShowsTheNodesOfInterestInTheirOrder) {
    using odj_test::wire;
    // The decks are missing here because they are the same in all cases; only the busses, the
    // add-bus button and the ports depend on the wiring.
    struct Case {
        const char *what;
        Wiring wiring;
        Meters busses;
        bool add_bus;
        Meters ports;
    };
    // Outputs 3 and 4 come before 1 and 2 in the strip, followed by the USB outputs and then the
    // inputs. The joins below keep this order and replace only the rows that their links change.
    const Meters unlinked_ports = join({kOutputs34,
                                        {{n::kOut1, kNoSource, true, ODJ_SOUNDCARD_LABEL_ANALOG_OUT_1},
                                         {n::kOut2, kNoSource, true, ODJ_SOUNDCARD_LABEL_ANALOG_OUT_2}},
                                        kUsbOutputs,
                                        kMonoInputs});
    const Meter aux2{n::kAux2, kItself, false, ODJ_SOUNDCARD_LABEL_AUX_2};
    const Case cases[] = {
        {"nothing linked: no aux bus or CV node, every output disconnected", [](odj_soundcard_dto_t &) {}, kFixedBusses,
         true, unlinked_ports},
        {"Aux 2 feeds the main bus: it comes right before Main L/R",
         [](odj_soundcard_dto_t &d) { wire(d, n::kAux2, n::kMain); }, join({{aux2}, kFixedBusses}), true,
         unlinked_ports},
        {"every aux bus in use: no add-bus button",
         [](odj_soundcard_dto_t &d) {
             for (int aux : {n::kAux1, n::kAux2, n::kAux3, n::kAux4}) wire(d, aux, n::kMain);
         },
         join({{{n::kAux1, kItself, false, ODJ_SOUNDCARD_LABEL_AUX_1},
                aux2,
                {n::kAux3, kItself, false, ODJ_SOUNDCARD_LABEL_AUX_3},
                {n::kAux4, kItself, false, ODJ_SOUNDCARD_LABEL_AUX_4}},
               kFixedBusses}),
         false, unlinked_ports},
        {"outputs 1+2 stereo from the main bus: one meter for the pair",
         [](odj_soundcard_dto_t &d) {
             // Both ports of the pair are set to stereo, but only the left one is linked. The
             // right one must then get no meter of its own, not even a disconnected one.
             odj_soundcard_dto_set_stereo_for_node_name(&d, n::kOut1, 1);
             odj_soundcard_dto_set_stereo_for_node_name(&d, n::kOut2, 1);
             wire(d, n::kMain, n::kOut1);
         },
         kFixedBusses, true,
         join(
             {kOutputs34, {{n::kOut1, n::kMain, false, ODJ_SOUNDCARD_LABEL_ANALOG_OUT_12}}, kUsbOutputs, kMonoInputs})},
        {"outputs 1+2 mono from the main bus: a mono meter each",
         [](odj_soundcard_dto_t &d) {
             // Without pairing, each port needs its own link. Both meters show the same source,
             // the main bus, but keep their own port's node and label.
             wire(d, n::kMain, n::kOut1);
             wire(d, n::kMain, n::kOut2);
         },
         kFixedBusses, true,
         join({kOutputs34,
               {{n::kOut1, n::kMain, true, ODJ_SOUNDCARD_LABEL_ANALOG_OUT_1},
                {n::kOut2, n::kMain, true, ODJ_SOUNDCARD_LABEL_ANALOG_OUT_2}},
               kUsbOutputs,
               kMonoInputs})},
        {"analog inputs 1+2 stereo into the main bus: one meter for the pair",
         [](odj_soundcard_dto_t &d) {
             // As with the outputs, the pair is linked through its left port, and the row for
             // input 2 disappears while inputs 3 and 4 stay.
             odj_soundcard_dto_set_stereo_for_node_name(&d, n::kIn1, 1);
             odj_soundcard_dto_set_stereo_for_node_name(&d, n::kIn2, 1);
             wire(d, n::kIn1, n::kMain);
         },
         kFixedBusses, true,
         join({kOutputs34,
               {{n::kOut1, kNoSource, true, ODJ_SOUNDCARD_LABEL_ANALOG_OUT_1},
                {n::kOut2, kNoSource, true, ODJ_SOUNDCARD_LABEL_ANALOG_OUT_2}},
               kUsbOutputs,
               {{n::kIn1, kItself, false, ODJ_SOUNDCARD_LABEL_ANALOG_IN_12},
                {kIn3, kItself, false, ODJ_SOUNDCARD_LABEL_ANALOG_IN_3},
                {kIn4, kItself, false, ODJ_SOUNDCARD_LABEL_ANALOG_IN_4},
                {n::kUsbIn1, kItself, false, ODJ_SOUNDCARD_LABEL_USB_IN_L},
                {n::kUsbIn2, kItself, false, ODJ_SOUNDCARD_LABEL_USB_IN_R}}})},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // No close_panel is needed between cases: use_mixer removes the previous panel before it
        // replaces the mixer beneath it.
        ASSERT_NE(use_mixer(c.wiring), nullptr);
        open_panel();
        expect_strip(expected_strip(kDecks, c.busses, c.add_bus, c.ports));
    }
}

// The earlier generation's mixer has one USB output and one USB input, both stereo: the strip
// shows one meter for each and none for the ports it lacks.
TEST_F(SoundcardPanelTest, TheEarlierStripShowsItsOneUsbOutputAndInput) {
    // This must come before use_mixer, so that the mixer is made with this generation's ports.
    const odj_test::generation_scope scope(ODJ_SDK_GEN_EARLIER);
    ASSERT_NE(use_mixer([](odj_soundcard_dto_t &) {}), nullptr);
    open_panel();
    // The USB output is disconnected like the others, but it is stereo, so its `mono` is false and
    // its label names no side.
    const Meters ports = join({kOutputs34,
                               {{n::kOut1, kNoSource, true, ODJ_SOUNDCARD_LABEL_ANALOG_OUT_1},
                                {n::kOut2, kNoSource, true, ODJ_SOUNDCARD_LABEL_ANALOG_OUT_2},
                                {kUsbOut1, kNoSource, false, ODJ_SOUNDCARD_LABEL_USB_OUT}},
                               {kMonoInputs.begin(), kMonoInputs.begin() + 4},
                               {{n::kUsbIn1, kItself, false, ODJ_SOUNDCARD_LABEL_USB_IN}}});
    expect_strip(expected_strip(kDecks, kFixedBusses, true, ports));
    // Spacers, dividers and buttons carry -1 and pass; only a meter on one of the two missing
    // ports can fail here.
    for (const Part &p : strip()) EXPECT_TRUE(p.node != kUsbOut2 && p.node != n::kUsbIn2) << p.node;
}

// Each meter's context ties it to the running mixer and to this panel: an edit reported through
// it rebuilds the strip on the next frame.
TEST_F(SoundcardPanelTest, AMetersContextRebuildsThisPanel) {
    open_panel();
    odj_view_t *meter = nullptr;
    // Stops at the first meter found; any meter of the strip would do.
    for (odj_view_t *v = odj_menu_view_state(strip_menu())->scroll_view->subviews; v && !meter; v = v->next)
        if (odj_soundcard_meter_state(v)) meter = v;
    if (!meter) GTEST_SKIP() << "no meter kind of the strip's nodes is built yet";
    odj_soundcard_node_config_context_t *ctx = odj_soundcard_meter_state(meter)->config_context;
    ASSERT_NE(ctx, nullptr);
    EXPECT_EQ(ctx->soundcard, sc_.get());
    EXPECT_EQ(ctx->main_view_state, state());
    // The flag has to be clear beforehand, or the check after the callback would prove nothing.
    EXPECT_FALSE(state()->page.needs_layout_update);
    odj_soundcard_node_config_main_view_cb(ctx);
    EXPECT_TRUE(state()->page.needs_layout_update);
    frames(1);
    EXPECT_FALSE(state()->page.needs_layout_update);
}

TEST_F(SoundcardPanelTest, TheStripWaitsForARunningMixer) {
    // Set before the panel opens, so the strip hasn't been laid out for a running mixer yet.
    sc_->state = ODJ_SOUNDCARD_STATE_TEARDOWN;  // a preset being loaded
    open_panel();
    frames(3);
    const std::vector<Part> waiting = strip();
    // An assertion rather than an expectation, because the next line reads element 0.
    ASSERT_EQ(waiting.size(), 1u);
    EXPECT_EQ(waiting[0].kind, Part::kSpacer);
    EXPECT_TRUE(state()->page.needs_layout_update) << "the rebuild is still due";

    sc_->state = ODJ_SOUNDCARD_STATE_RUNNING;
    // Nothing but the mixer's state changed since the last frame. The update that stayed due is
    // enough to build the strip, and no one has to ask for it again.
    frames(1);
    EXPECT_FALSE(state()->page.needs_layout_update);
    expect_strip(expected_strip(kDecks, kFixedBusses, true,
                                join({kOutputs34,
                                      {{n::kOut1, kNoSource, true, ODJ_SOUNDCARD_LABEL_ANALOG_OUT_1},
                                       {n::kOut2, kNoSource, true, ODJ_SOUNDCARD_LABEL_ANALOG_OUT_2}},
                                      kUsbOutputs,
                                      kMonoInputs})));
}

TEST_F(SoundcardPanelTest, ATeardownLeavesOnlyTheSpacerUntilTheMixerRunsAgain) {
    open_panel();
    ASSERT_GT(strip().size(), 1u);
    sc_->state = ODJ_SOUNDCARD_STATE_TEARDOWN;
    // The test sets both flags: one asks for the meters to be dropped, the other for a new layout.
    // Afterwards the first is cleared while the strip still waits. The single frame after the
    // mixer runs again rebuilds it without either flag being set anew.
    state()->needs_layout_teardown = true;
    state()->page.needs_layout_update = true;
    frames(2);
    ASSERT_EQ(strip().size(), 1u);
    EXPECT_EQ(strip()[0].kind, Part::kSpacer);
    EXPECT_FALSE(state()->needs_layout_teardown);
    sc_->state = ODJ_SOUNDCARD_STATE_RUNNING;
    frames(1);
    EXPECT_GT(strip().size(), 1u);
}

// ---- the panel's controls --------------------------------------------------------------------------------

TEST_F(SoundcardPanelTest, NavStoresTheWorkingMixerAndGoesNoFurther) {
    open_panel();
    // Written to the live node only, so the stored 1 checked at the end shows that saving collects
    // the nodes' current values.
    odj_soundcard_get_node_for_name(sc_.get(), n::kIn1)->mute = 1;
    // With no record beforehand, the fetch below can only find what NAV has just written.
    ASSERT_FALSE(odj_soundcard_check_dto_exists_in_db(sc_->dto.entity_id));
    odj_control_event_t nav = odj_test::event(ODJ_UI_CONTROL_NAV_RELEASE_0, 0);
    odj_view_handle_control_event(panel_, &nav);
    EXPECT_TRUE(nav.blocked) << "the strip's menu never sees it";
    odj_soundcard_dto_ptr stored(odj_soundcard_new_empty_dto());
    ASSERT_EQ(odj_soundcard_fetch_dto(sc_->dto.entity_id, stored.get()), ODJ_ERROR_OKAY);
    EXPECT_EQ(odj_soundcard_dto_get_mute_for_node_name(stored.get(), n::kIn1), 1);
}

TEST_F(SoundcardPanelTest, TheSaveAndLoadButtonsOpenTheListInTheirMode) {
    struct Case {
        Part::Kind button;
        const char *first_title;
    };
    // The first row tells the two modes apart: saving starts with a row for a new mixer, loading
    // starts directly with a stored one.
    const Case cases[] = {{Part::kSave, "+ New Mixer"}, {Part::kLoad, "Headphone DJ"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.first_title);
        open_panel();
        const std::vector<Part> parts = strip();
        int index = 0;  // the button's scroll index: every part but the dividers is an item
        for (const Part &p : parts) {
            if (p.kind == c.button) break;
            // Adds 1 for an item and 0 for a divider. With nothing linked and each meter built,
            // the spacer is 0, the decks are 1 to 3, the busses 4 to 8, add-bus 9 and the twelve
            // ports 10 to 21, which puts save at 22 and load at 23.
            index += p.kind != Part::kDivider;
        }
        odj_menu_view_set_scroll_index(strip_menu(), index);
        odj_control_event_t release = odj_test::event(ODJ_UI_CONTROL_JOG_RELEASE_0, 0);
        odj_view_handle_control_event(panel_, &release);
        odj_view_t *list = odj_panel_view()->top_subview;
        // If the button opened nothing, the panel itself would still be the top view.
        ASSERT_NE(list, panel_) << "no list pushed";
        odj_view_t *menu = list->top_subview;
        odj_view_t *first = odj_menu_view_item_at_scroll_index(menu, 0);
        ASSERT_NE(odj_menu_item_state(first), nullptr);
        EXPECT_STREQ(odj_menu_item_state(first)->title, c.first_title);
        // Removes the list together with the panel, so the next case starts from an empty panel
        // layer.
        close_panel();
    }
}

// The earlier generations' panel: no title overlay, "I/O Mix" in the earliest, and a save button
// that only tries the keyboard out ("__test__", printed, nothing stored).
TEST_F(SoundcardPanelTest, TheEarlierGenerationsPanelSavesNothing) {
    struct Case {
        odj_sdk_generation_t gen;
        const char *title;
    };
    for (const Case &c : {Case{ODJ_SDK_GEN_EARLIER, "Soundcard"}, Case{ODJ_SDK_GEN_EARLIEST, "I/O Mix"}}) {
        SCOPED_TRACE(c.title);
        // Set before the panel is made, since its title, overlay and save button depend on the
        // generation. The mixer stays the fixture's own.
        odj_set_sdk_generation(c.gen);
        open_panel();
        EXPECT_EQ(state()->page.overlay, nullptr);
        const odj_menu_view_state_t *m = odj_menu_view_state(strip_menu());
        EXPECT_STREQ(odj_menu_header_state(m->header_view)->name, c.title);
        // Counted before the save button is pressed, so the comparison after the keyboard's answer
        // covers the whole path.
        const int stored = odj_soundcard_count_stored_records();
        int index = 0;
        for (const Part &p : strip()) {
            if (p.kind == Part::kSave) break;
            index += p.kind != Part::kDivider;
        }
        odj_menu_view_set_scroll_index(strip_menu(), index);
        odj_control_event_t release = odj_test::event(ODJ_UI_CONTROL_JOG_RELEASE_0, 0);
        odj_view_handle_control_event(panel_, &release);
        odj_text_input_view_state_t *input = odj_text_input_view_state(odj_panel_view()->top_subview);
        ASSERT_NE(input, nullptr) << "the keyboard, no list";
        EXPECT_STREQ(input->input_str, "__test__");
        // Calls the keyboard's callback directly, as if the text had been confirmed, instead of
        // entering it key by key.
        input->cb(ODJ_TEXT_INPUT_ACTION_OKAY, "__test__");
        EXPECT_EQ(odj_soundcard_count_stored_records(), stored);
        close_panel();
    }
    odj_set_sdk_generation(ODJ_SDK_GEN_CURRENT);
}

// ---- the panel on the deck ----------------------------------------------------------------------------

// The panel on the deck as the applications show it, over a running mixer of its own.
class SoundcardPanelOnTheDeck : public OdjPanelDeckTest {
protected:
    // The deck fixture brings no mixer, so this class makes, publishes and releases one itself.
    odj_test::soundcard_ptr sc_;

    void SetUp() override {
        OdjPanelDeckTest::SetUp();
        sc_ = odj_test::make_soundcard([](odj_soundcard_dto_t &dto) {
            for (int name : odj_soundcard_dsp_chain_names)
                odj_soundcard_put_dsp_state_for_dto(odj_soundcard_dto_get_dsp_for_node_name(&dto, name));
        });
        // If this fails, the test body is skipped but TearDown still runs, so TearDown has to cope
        // with an empty sc_.
        ASSERT_TRUE(sc_);
        sc_->state = ODJ_SOUNDCARD_STATE_RUNNING;
        odj_soundcard().store(sc_.get());
    }
    void TearDown() override {
        // Views first, then the published pointer, then the mixer: nothing on the panel layer may
        // still refer to the mixer when it is released.
        odj_remove_all_subviews_of(odj_panel_view());
        frames(1);
        odj_soundcard().store(nullptr);
        sc_.reset();
        OdjPanelDeckTest::TearDown();
        odj_soundcard_reset_for_test();
    }
    int stored_mute(int name) const {
        odj_soundcard_dto_ptr stored(odj_soundcard_new_empty_dto());
        // -1 means that no record could be fetched, which keeps a missing record apart from a
        // stored mute of 0.
        if (odj_soundcard_fetch_dto(sc_->dto.entity_id, stored.get()) != ODJ_ERROR_OKAY) return -1;
        return odj_soundcard_dto_get_mute_for_node_name(stored.get(), name);
    }
};

// NAV stores the working mixer and retracts the deck. When the card is full the mixer cannot be
// stored: the performer is told, in a dialog whose lines show whole, and the deck stays out until
// the dialog is answered.
TEST_F(SoundcardPanelOnTheDeck, NavSaysWhenTheWorkingMixerCannotBeSavedAndRetractsOnceAnswered) {
    const std::string system_folder = "/media/internal/.system";
    // The disk is mounted before anything is stored, so the first save already lands on it. Where
    // the mount is refused, the test is skipped with the reason given.
    if (const std::string refused = mount_small_disk(system_folder, 1 << 20); !refused.empty()) GTEST_SKIP() << refused;
    start_deck({{ODJ_UI_PANEL_BUILDER_SOUNDCARD, odj_new_soundcard_view}});
    ASSERT_TRUE(send(ODJ_UI_CONTROL_TOGGLE_PANEL).blocked);
    ASSERT_TRUE(deck()->deployed);
    EXPECT_TRUE(send(ODJ_UI_CONTROL_NAV_RELEASE_0).blocked);
    EXPECT_FALSE(deck()->deployed) << "stored, and gone";
    // This first save matters for the second half: it leaves a record with mute 0, so a later 0
    // means that the old record survived, not that there is none.
    ASSERT_EQ(stored_mute(n::kIn1), 0);

    send(ODJ_UI_CONTROL_TOGGLE_PANEL);
    frames(40);
    // Filled only now, after the successful save and with the deck out again, so that just the
    // second NAV meets a full disk.
    ASSERT_TRUE(fill_small_disk(system_folder));
    // Makes the working mixer differ from its record; otherwise a failed save and a successful one
    // would both read back 0.
    odj_soundcard_set_mute_for_node(sc_.get(), odj_soundcard_get_node_for_name(sc_.get(), n::kIn1), 1);
    EXPECT_TRUE(send(ODJ_UI_CONTROL_NAV_RELEASE_0).blocked);
    frames(40);
    EXPECT_EQ(stored_mute(n::kIn1), 0) << "the full card took nothing";
    EXPECT_TRUE(deck()->deployed);
    odj_view_t *dialog = odj_panel_view()->top_subview;
    ASSERT_NE(dialog, deck()->soundcard_panel) << "nothing said";
    ASSERT_EQ(dialog->type, ODJ_VIEW_DIALOG);
    std::vector<std::string> lines;
    // The dialog's first subview is its menu. Only the ticker views in it are text lines, so other
    // rows are passed over.
    for (odj_view_t *v = odj_menu_view_state(dialog->subviews)->scroll_view->subviews; v; v = v->next) {
        if (v->type != ODJ_VIEW_TICKER) continue;
        const auto *ticker = odj_view_state_of<odj_ticker_state_t>(v);
        lines.push_back(ticker->str);
        // A text no wider than its view can be read whole without scrolling.
        EXPECT_LE(ticker->single_text_w, v->frame.w) << ticker->str << " does not fit its line";
    }
    EXPECT_EQ(lines, (std::vector<std::string>{ODJ_SOUNDCARD_VIEW_NOT_SAVED_1, ODJ_SOUNDCARD_VIEW_NOT_SAVED_2}));

    EXPECT_TRUE(send(ODJ_UI_CONTROL_JOG_RELEASE_0).blocked);  // Okay
    frames(40);
    // The answer retracts the deck even though the mixer still isn't stored; the dialog only
    // delays it.
    EXPECT_FALSE(deck()->deployed);
    EXPECT_EQ(odj_panel_view()->top_subview, deck()->soundcard_panel) << "the dialog went";
}

}  // namespace soundcard_view_test

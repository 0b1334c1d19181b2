// The mixer meters: the kind and label each node gets, the vertical level meters (level covers,
// mute, highlight marker and gain fader) and what the encoders do on them, the disconnected, clock,
// CV and MIDI meters, and the recording bus's two horizontal meters, read from a running mixer's
// nodes every frame, and what they do when the node or the mixer is gone.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "mixer_ui_test_support.h"
#include "oxeldj/signal/deck/odj_xport_deck.h"
#include "oxeldj/system/odj_generation.h"
#include "oxeldj/ui/deck/odj_soundcard_meter_view.h"
#include "oxeldj/ui/toolkit/odj_asset_view.h"
#include "oxeldj/ui/toolkit/odj_label_view.h"

namespace {

// Checks what mixer meters show and edit, using the nodes of a running mixer. A typical test
// builds a meter, ties it to a node through a config context, writes levels, gain or mute into
// that node, runs a frame and reads the frames of the meter's subviews. Drawing picks up changes
// during a frame, so frames() has to come between a write and the check, whereas control events
// sent with send() edit the node at once. The published mixer, the hook that opens a node's page
// and the SDK generation are global, and tests that alter them depend on their being put back.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// Meters on the root screen, given their nodes as the panels give them.
class MeterTest : public OdjMixerUiTest {
protected:
    // A meter of the node of the running mixer, on screen at `at`.
    odj_view_t *show(odj_view_t *meter, int name, odj_point_t at = {10, 4}) {
        EXPECT_NE(meter, nullptr);
        meter->frame.x = at.x;
        meter->frame.y = at.y;
        // The context pairs the node with the mixer published at this moment, so a test that swaps
        // or withdraws the mixer later leaves the meter holding the earlier pair. The name has to
        // be that of the node the meter was built for, or layout and readings would belong to
        // different nodes.
        odj_meter_view_set_config_context(meter,
                                          odj_soundcard_new_node_config_context(odj_soundcard().load(), node(name)));
        odj_add_subview(odj_root_view(), meter);
        return meter;
    }
    odj_view_t *stereo_meter(int name = kMain, bool hilite = false) {
        odj_view_t *m = show(odj_new_audio_stereo_meter_view(node(name), ODJ_SOUNDCARD_LABEL_MAIN_BUS, false), name);
        // Set after the view is on screen, which is early enough because the highlight is looked
        // at when the next frame runs.
        meter(m)->item.is_hilite = hilite;
        return m;
    }
    static odj_soundcard_meter_state_t *meter(odj_view_t *v) { return odj_soundcard_meter_state(v); }
    void TearDown() override {
        // The hook is a global function pointer, so a recorder left in it would go on receiving
        // releases from meters in later tests.
        odj_soundcard_meter_set_open_options(nullptr);
        OdjMixerUiTest::TearDown();
    }
    // One control event as a menu hands it to its selected item.
    static odj_control_event_t send(odj_view_t *v, odj_control_id_t id, int steps = 0, bool blocked = false) {
        // Zeroed first, so the fields not set here hold no leftovers. The event is returned by
        // value after handling because blocked works both ways: it tells the meter whether the
        // event was already taken, and tells the caller whether it is now.
        odj_control_event_t e{};
        e.id = id;
        e.i_val = steps;
        e.blocked = blocked;
        odj_view_handle_control_event(v, &e);
        return e;
    }
    // Lit pixels in a rectangle of the screen.
    static int lit_in(int x0, int y0, int w, int h) {
        // The rectangle is half open: x0 + w and y0 + h are not counted, so a 12 x 43 bar covers
        // 516 pixels.
        int lit = 0;
        for (int y = y0; y < y0 + h; ++y)
            for (int x = x0; x < x0 + w; ++x) lit += odj_test_screen_pixel(x, y) != 0;
        return lit;
    }
};

TEST_F(MeterTest, TheStereoMeterIsAMenuItemThatAMenuCanHold) {
    odj_view_t *v = stereo_meter();
    EXPECT_EQ(v->type, ODJ_VIEW_MENU_ITEM);
    EXPECT_EQ(v->frame.w, 15);
    EXPECT_EQ(v->frame.h, 55);
    ASSERT_NE(odj_menu_item_state(v), nullptr);
    EXPECT_TRUE(odj_menu_item_state(v)->handles_hmi);
    // A plain view owned by the smart pointer and not added to the screen; asking it for meter
    // state has to give null instead of reading its state as the wrong type.
    const odj_view_ptr other(odj_new_view(nullptr));
    EXPECT_EQ(odj_soundcard_meter_state(other.get()), nullptr) << "another kind is no meter";
}

// Each side's cover hides the unlit part of a 43-pixel bar; whatever the audio thread left in
// the levels, a cover stays within its bar.
TEST_F(MeterTest, CoversFollowTheLevelsAndStayWithinTheirBars) {
    struct Case {
        float l, r;
        float cover_l, cover_r;
    };
    // A cover is 43 * (1 - level) high after the level is held to 0..1, so 0.25 gives 32.25 and
    // 1.7 gives 0. NaN counts as silence, while the infinities go to the end on their side. The
    // one meter runs through the whole table, so its covers have to shrink and grow again within a
    // single frame.
    const Case cases[] = {
        {0.0f, 0.0f, 43, 43}, {1.0f, 1.0f, 0, 0},  {0.5f, 0.25f, 21.5f, 32.25f},
        {1.7f, -0.3f, 0, 43}, {kNaN, kInf, 43, 0}, {-kInf, 1e30f, 43, 0},
    };
    odj_view_t *v = stereo_meter();
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.l << " / " << c.r);
        set_levels(kMain, c.l, c.r);
        frames(1);
        EXPECT_FLOAT_EQ(meter(v)->meter_cover_l->frame.h, c.cover_l);
        EXPECT_FLOAT_EQ(meter(v)->meter_cover_r->frame.h, c.cover_r);
        EXPECT_EQ(meter(v)->mute_cover->frame.w, 0);
    }
}

TEST_F(MeterTest, AFullLevelLightsTheBarAndSilenceLeavesItDark) {
    stereo_meter();  // at (10, 4): the bars from (10, 13), 12 x 43
    set_levels(kMain, 0, 0);
    frames(1);
    EXPECT_EQ(lit_in(10, 13, 12, 43), 0);
    set_levels(kMain, 1, 1);
    frames(1);
    // 100 is a loose floor out of 516 pixels, so the test does not depend on the exact pattern of
    // the bar's sprite.
    EXPECT_GT(lit_in(10, 13, 12, 43), 100);
}

TEST_F(MeterTest, AMonoNodeMovesOnlyTheLeftCover) {
    odj_view_t *v = stereo_meter(kRecord);
    // The right level is set to full on purpose: if the meter read it for a mono node, the right
    // cover would drop from 43 to 0.
    set_levels(kRecord, 0.5f, 1.0f);
    frames(1);
    EXPECT_FLOAT_EQ(meter(v)->meter_cover_l->frame.h, 21.5f);
    EXPECT_FLOAT_EQ(meter(v)->meter_cover_r->frame.h, 43) << "no right channel to show";
}

TEST_F(MeterTest, AMutedNodeShowsTheMuteSpriteAndNoLevelWhateverTheSignal) {
    // Highlighted, because the fader has no width on an unhighlighted meter anyway and its hiding
    // would then prove nothing about the mute.
    odj_view_t *v = stereo_meter(kMain, true);
    set_levels(kMain, 0.5f, 0.5f);
    frames(1);
    for (int by_chain = 0; by_chain < 2; ++by_chain) {
        SCOPED_TRACE(by_chain ? "chain muted" : "node muted");
        // The passes set one of the two mute flags and clear the other, so each is shown to be
        // enough by itself.
        node(kMain)->mute = by_chain ? 0 : 1;
        node(kMain)->dsp_dto->mute = by_chain != 0;
        // The level rises to full while muted. The cover staying at 21.5, from the 0.5 drawn
        // before, shows that a muted meter leaves its covers alone instead of moving them to
        // silence.
        set_levels(kMain, 1, 1);
        frames(1);
        EXPECT_EQ(meter(v)->mute_cover->frame.w, 11);
        EXPECT_EQ(meter(v)->fader->frame.w, 0) << "the fader hides";
        EXPECT_FLOAT_EQ(meter(v)->meter_cover_l->frame.h, 21.5f) << "the level stays where it was";
    }
    node(kMain)->dsp_dto->mute = false;
    // With both flags clear the next frame takes up the level of 1 written during the mute, so the
    // covers go from 21.5 straight to 0.
    frames(1);
    EXPECT_EQ(meter(v)->mute_cover->frame.w, 0);
    EXPECT_FLOAT_EQ(meter(v)->meter_cover_l->frame.h, 0);
}

// The fader runs from y 42 (display value 0) to y 10 (1), 13 wide on a stereo node and 10 on a
// mono one, and shows only while the meter is highlighted.
TEST_F(MeterTest, TheFaderShowsTheGainWhileHighlighted) {
    struct Case {
        int name;
        float gain;  // the gain models show 0 at gain 0 and 1 at gain 4
        bool hilite;
        float fader_w, fader_y, detail_w;
    };
    // The fader's y is 42 - 32 * display value, with the value held to 0..1: gain 9 stops at 10
    // like gain 4, and NaN falls back to 42. The unhighlighted case still expects y 10, so the
    // position is kept up to date while the width of 0 hides it.
    const Case cases[] = {
        {kMain, 0.0f, true, 13, 42, 7}, {kMain, 4.0f, true, 13, 10, 7}, {kRecord, 0.0f, true, 10, 42, 7},
        {kMain, 4.0f, false, 0, 10, 0}, {kMain, 9.0f, true, 13, 10, 7}, {kMain, kNaN, true, 13, 42, 7},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "node " << c.name << " gain " << c.gain << " hilite " << c.hilite);
        odj_view_t *v = stereo_meter(c.name, c.hilite);
        node(c.name)->dsp_dto->gain = c.gain;
        frames(1);
        ASSERT_NE(meter(v)->fader, nullptr);
        EXPECT_EQ(meter(v)->fader->frame.w, c.fader_w);
        EXPECT_FLOAT_EQ(meter(v)->fader->frame.y, c.fader_y);
        EXPECT_EQ(meter(v)->detail->frame.w, c.detail_w);
        odj_remove_subview_of(odj_root_view(), v);
    }
}

TEST_F(MeterTest, AnAnalogOutputHasNoFader) {
    odj_view_t *v = stereo_meter(ODJ_SOUNDCARD_NODE_NAME_ANALOG_OUT_0, true);
    frames(1);
    EXPECT_EQ(meter(v)->fader, nullptr);
    // The detail still gets its width of 7, so highlighting works on an output without a fader and
    // the drawing code must cope with the fader being null.
    EXPECT_EQ(meter(v)->detail->frame.w, 7);
}

// Levels of 0.4 are drawn; then the mixer is taken away in one of several ways, the levels change,
// and the meter keeps what it showed without reading the node (freed in the last case).
TEST_F(MeterTest, AMeterWhoseMixerOrNodeIsGoneDrawsNothing) {
    struct Case {
        const char *what;
        // A plain function pointer is enough because the lambdas capture nothing; they get the
        // fixture as an argument to reach its mixer.
        void (*take_away)(MeterTest &t);
    };
    const Case cases[] = {
        {"no mixer published", [](MeterTest &) { odj_soundcard().store(nullptr); }},
        {"the mixer is being torn down", [](MeterTest &t) { t.sc_->state = ODJ_SOUNDCARD_STATE_TEARDOWN; }},
        {"another mixer runs", [](MeterTest &t) { t.bring_up_mixer(); }},
        {"the node left the mixer", [](MeterTest &t) { odj_soundcard_remove_all_nodes(t.sc_.get()); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The case before may have left the mixer unpublished, in teardown or without nodes, so
        // each one starts from a newly built mixer.
        take_down_mixer();
        bring_up_mixer();
        odj_view_t *stereo = stereo_meter(kMain, true);
        odj_view_t *mini = show(odj_new_record_mini_meter_view(), kRecord, {40, 4});
        set_levels(kMain, 0.4f, 0.4f);
        set_levels(kRecord, 0.4f, 0.4f);
        frames(1);
        // The new levels have to be written before the mixer is taken away, since the nodes may
        // not exist afterwards. They differ from the drawn ones, so a meter that still read its
        // node would give itself away.
        set_levels(kMain, 1, 1);
        set_levels(kRecord, 1, 1);
        c.take_away(*this);
        frames(2);
        // The values of the 0.4 frame: 43 - 17.2 = 25.8 for the cover and 11.2 for the mini bar.
        // Reading the later level of 1 would give 0 and 28.
        EXPECT_FLOAT_EQ(meter(stereo)->meter_cover_l->frame.h, 43 - 43 * 0.4f);
        EXPECT_FLOAT_EQ(meter(mini)->level_bar->frame.w, 28 * 0.4f);
    }
}

TEST_F(MeterTest, TheMiniMeterShowsTheLouderSideTheOverloadAndTheGain) {
    struct Case {
        float l, r;
        bool overload_l, overload_r;
        float gain;
        float bar_w, overload_w, fader_x;
    };
    // The bar is 28 * the larger side, held to 0..1: 0.25 and 0.5 give 14. A NaN side does not win
    // over a number, so NaN with 3 gives 28 and -1 with NaN gives 0. The fader's x is -2 + 28 *
    // display value, from -2 to 26, so it is centred on the end it marks.
    const Case cases[] = {
        {0.0f, 0.0f, false, false, 0.0f, 0, 0, -2},   {0.25f, 0.5f, false, false, 4.0f, 14, 0, 26},
        {0.5f, 0.25f, true, false, 4.0f, 14, 28, 26}, {0.1f, 0.1f, false, true, 0.0f, 2.8f, 28, -2},
        {kNaN, 3.0f, false, false, kInf, 28, 0, 26},  {-1.0f, kNaN, false, false, -5.0f, 0, 0, -2},
    };
    odj_view_t *v = show(odj_new_record_mini_meter_view(), kRecord);
    EXPECT_EQ(v->frame.w, 28);
    EXPECT_EQ(v->frame.h, 11);
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.l << " / " << c.r << " gain " << c.gain);
        set_levels(kRecord, c.l, c.r);
        // The overload flags are separate from the levels: at a level of 0.1 the bar is 2.8 wide,
        // yet a flag on either side shows the overload bar at its full 28.
        levels(kRecord)->has_ol_0_0.store(c.overload_l);
        levels(kRecord)->has_ol_0_1.store(c.overload_r);
        node(kRecord)->dsp_dto->gain = c.gain;
        frames(1);
        EXPECT_FLOAT_EQ(meter(v)->level_bar->frame.w, c.bar_w);
        EXPECT_EQ(meter(v)->overload_bar->frame.w, c.overload_w);
        EXPECT_FLOAT_EQ(meter(v)->fader->frame.x, c.fader_x);
    }
}

TEST_F(MeterTest, LabelsOutsideTheTableGiveSpriteZero) {
    EXPECT_EQ(odj_meter_asset_for_label(ODJ_SOUNDCARD_LABEL_MAIN_BUS), ODJ_UI_ASSET_MIXER_LR_BUS);
    EXPECT_EQ(odj_meter_asset_for_label(ODJ_SOUNDCARD_LABEL_CLOCK_3), ODJ_UI_ASSET_MIXER_CLOCK_BUS);
    // One label beyond the table's end and one below its start; both have to give a sprite number
    // without being used as an index.
    EXPECT_EQ(odj_meter_asset_for_label(43), odj_ui_asset_t(0));
    EXPECT_EQ(odj_meter_asset_for_label(-1), odj_ui_asset_t(0));
}

// ---- the kinds ----------------------------------------------------------------------------------------

constexpr int kIn1 = ODJ_SOUNDCARD_NODE_NAME_ANALOG_IN_0;
constexpr int kOut1 = ODJ_SOUNDCARD_NODE_NAME_ANALOG_OUT_0;
constexpr int kUsbIn1 = ODJ_SOUNDCARD_NODE_NAME_USB_IN_0;
constexpr int kUsbOut1 = ODJ_SOUNDCARD_NODE_NAME_USB_OUT_0;
constexpr int kClockIn = ODJ_SOUNDCARD_NODE_NAME_XPORT_0;
constexpr int kClockOut = ODJ_SOUNDCARD_NODE_NAME_XPORT_1;
constexpr int kCv1 = ODJ_SOUNDCARD_NODE_NAME_CV_0;
constexpr int kCv2 = ODJ_SOUNDCARD_NODE_NAME_CV_1;
// Marks both "build the meter without a node" and "feeds nothing" in the tables, so it has to be
// tested for before a name goes to node().
constexpr int kNoNode = -1;
// The label passed where a test is about something else; it does not decide which kind of meter is
// made.
constexpr odj_soundcard_meter_label_t kMainLabel = ODJ_SOUNDCARD_LABEL_MAIN_BUS;

// A meter's kind, told from what it shows: the stereo level meters have two bars (the audio and
// USB ones look alike), the USB mono bar's cover is a pixel wider than the audio one's.
std::string kind_of(odj_view_t *v) {
    if (!v) return "none";
    const odj_soundcard_meter_state_t *m = odj_soundcard_meter_state(v);
    if (!m) return "not a meter";
    if (v->type == ODJ_VIEW_SOUNDCARD) return "midi";
    // The order of the tests matters: clock and CV are recognised by their own parts before a
    // missing left cover is taken to mean a disconnected meter. Among the disconnected ones the
    // width tells them apart, 15 for stereo and 13 for mono.
    if (m->clock_pulse) return "clock";
    if (m->cv_value) return "cv";
    if (!m->meter_cover_l) return v->frame.w == 15 ? "disconnected stereo" : "disconnected mono";
    if (m->meter_cover_r) return "stereo";
    return m->meter_cover_l->frame.w == 12 ? "usb mono" : "audio mono";
}

// The kind chooser's table, on the running mixer's nodes as they are wired and paired.
TEST_F(MeterTest, EachNodeGetsTheMeterOfItsKind) {
    struct Case {
        const char *what;
        int name;
        bool stereo;
        int feeds;  // a node it feeds, or kNoNode
        bool mono;  // the caller asks for mono
        const char *kind;
        float w, h;
    };
    // Links matter for analog inputs: one feeding nothing gets the mono disconnected meter even
    // when paired, whereas USB ports and analog outputs get a level meter without a link. Asking
    // for mono narrows the main bus and a linked stereo input, but not a stereo USB port.
    const Case cases[] = {
        {"no node", kNoNode, false, kNoNode, false, "disconnected mono", 13, 55},
        {"an input feeding nothing", kIn1, false, kNoNode, false, "disconnected mono", 13, 55},
        {"a stereo input feeding nothing", kIn1, true, kNoNode, false, "disconnected mono", 13, 55},
        {"a linked mono input", kIn1, false, kMain, false, "audio mono", 12, 55},
        {"a linked stereo input", kIn1, true, kMain, false, "stereo", 15, 55},
        {"a linked stereo input shown mono", kIn1, true, kMain, true, "audio mono", 12, 55},
        {"a mono USB input, linked or not", kUsbIn1, false, kNoNode, false, "usb mono", 12, 55},
        {"a stereo USB output, even asked for mono", kUsbOut1, true, kNoNode, true, "stereo", 15, 55},
        {"the stereo main bus", kMain, true, kNoNode, false, "stereo", 15, 55},
        {"the main bus shown mono", kMain, true, kNoNode, true, "audio mono", 12, 55},
        {"the mono recording bus", kRecord, false, kNoNode, false, "audio mono", 12, 55},
        {"an analog output", kOut1, false, kNoNode, false, "audio mono", 12, 55},
        {"Clock In", kClockIn, false, kNoNode, false, "clock", 12, 55},
        {"Clock Out", kClockOut, false, kNoNode, false, "clock", 12, 55},
        {"a CV node", kCv1, false, kNoNode, false, "cv", 12, 40},
        {"the None node", ODJ_SOUNDCARD_NODE_NAME_NONE, false, kNoNode, false, "none", 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Pairing and links stay in the mixer, so a new one is built for each case; kIn1 linked in
        // one row would otherwise count as linked in a later row that expects no link.
        take_down_mixer();
        odj_soundcard_t *sc = bring_up_mixer();
        odj_soundcard_node_t *n = c.name == kNoNode ? nullptr : node(c.name);
        if (n) odj_soundcard_set_stereo_for_node(sc, n, c.stereo);
        if (c.feeds != kNoNode) {
            ASSERT_EQ(odj_soundcard_link_source_node_to_dest_node(sc, n, node(c.feeds)), ODJ_ERROR_OKAY);
        }
        // The meter is not put on screen, since its kind and size are settled when it is built.
        // The smart pointer also takes the null that the None node gives.
        const odj_view_ptr v(odj_soundcard_view_new_meter_for_node(n, kMainLabel, false, c.mono));
        EXPECT_EQ(kind_of(v.get()), c.kind);
        // The None node has no meter, so its zero width and height in the table are not compared.
        if (!v) continue;
        EXPECT_EQ(v->type, ODJ_VIEW_MENU_ITEM);
        EXPECT_TRUE(meter(v.get())->item.handles_hmi);
        EXPECT_EQ(v->frame.w, c.w);
        EXPECT_EQ(v->frame.h, c.h);
    }
}

// The two kinds the chooser never makes for the strip.
TEST_F(MeterTest, TheStereoDisconnectedMeterAndTheMidiPlaceholder) {
    // Built by calling the constructors directly, because the chooser gives the mono form even to
    // a paired input that feeds nothing.
    const odj_view_ptr discon(odj_new_discon_stereo_meter_view(node(kIn1), kMainLabel, false));
    EXPECT_EQ(kind_of(discon.get()), "disconnected stereo");
    EXPECT_EQ(discon->frame.h, 55);
    const odj_view_ptr midi(odj_new_midi_meter_view(nullptr, ODJ_SOUNDCARD_LABEL_MIDI_1, false));
    EXPECT_EQ(kind_of(midi.get()), "midi");
    EXPECT_EQ(midi->frame.w, odj_modal_rect()->w);
    EXPECT_EQ(midi->frame.h, odj_modal_rect()->h);
    EXPECT_EQ(midi->handle_control_event, nullptr) << "it takes no input";
}

TEST_F(MeterTest, AnUnlinkedInputShowsDisconnectedUntilItFeedsSomething) {
    odj_soundcard_node_t *in = node(kIn1);
    // The temporary pointer lives until the whole statement ends, and kind_of returns its text by
    // value, so nothing refers to the meter once it is destroyed.
    EXPECT_EQ(kind_of(odj_view_ptr(odj_soundcard_view_new_meter_for_node(in, kMainLabel, false, false)).get()),
              "disconnected mono");
    ASSERT_EQ(odj_soundcard_link_source_node_to_dest_node(sc_.get(), in, node(kMain)), ODJ_ERROR_OKAY);
    // The strip's next rebuild asks again.
    EXPECT_EQ(kind_of(odj_view_ptr(odj_soundcard_view_new_meter_for_node(in, kMainLabel, false, false)).get()),
              "audio mono");
}

// The label a node's meter carries and the sprite it shows: ports by their stereo pairing.
TEST_F(MeterTest, ANodesLabelFollowsItsNameAndPairing) {
    struct Case {
        int name;
        bool stereo;
        odj_soundcard_meter_label_t label;
        odj_ui_asset_t sprite;
    };
    // Either port of a pair gives the shared label, so the second output paired gives 12 and the
    // third gives 34. Node names count from 0 and labels from 1, so AUX_BUS_2 becomes AUX_3. The
    // last two rows are nodes that fall back to the main bus label.
    const Case cases[] = {
        {ODJ_SOUNDCARD_NODE_NAME_ANALOG_OUT_0, false, ODJ_SOUNDCARD_LABEL_ANALOG_OUT_1, ODJ_UI_ASSET_MIXER_ANA_OUT_1},
        {ODJ_SOUNDCARD_NODE_NAME_ANALOG_OUT_1, true, ODJ_SOUNDCARD_LABEL_ANALOG_OUT_12, ODJ_UI_ASSET_MIXER_ANA_OUT_12},
        {ODJ_SOUNDCARD_NODE_NAME_ANALOG_OUT_3, false, ODJ_SOUNDCARD_LABEL_ANALOG_OUT_4, ODJ_UI_ASSET_MIXER_ANA_OUT_4},
        {ODJ_SOUNDCARD_NODE_NAME_ANALOG_OUT_2, true, ODJ_SOUNDCARD_LABEL_ANALOG_OUT_34, ODJ_UI_ASSET_MIXER_ANA_OUT_34},
        {ODJ_SOUNDCARD_NODE_NAME_ANALOG_IN_0, true, ODJ_SOUNDCARD_LABEL_ANALOG_IN_12, ODJ_UI_ASSET_MIXER_ANA_IN_12},
        {ODJ_SOUNDCARD_NODE_NAME_ANALOG_IN_2, false, ODJ_SOUNDCARD_LABEL_ANALOG_IN_3, ODJ_UI_ASSET_MIXER_ANA_IN_3},
        {ODJ_SOUNDCARD_NODE_NAME_ANALOG_IN_3, true, ODJ_SOUNDCARD_LABEL_ANALOG_IN_34, ODJ_UI_ASSET_MIXER_ANA_IN_34},
        {ODJ_SOUNDCARD_NODE_NAME_USB_OUT_0, true, ODJ_SOUNDCARD_LABEL_USB_OUT, ODJ_UI_ASSET_MIXER_USB_IO_OUT},
        {ODJ_SOUNDCARD_NODE_NAME_USB_OUT_1, false, ODJ_SOUNDCARD_LABEL_USB_OUT_R, ODJ_UI_ASSET_MIXER_USB_OUT_R},
        {ODJ_SOUNDCARD_NODE_NAME_USB_IN_0, false, ODJ_SOUNDCARD_LABEL_USB_IN_L, ODJ_UI_ASSET_MIXER_USB_IN_L},
        {ODJ_SOUNDCARD_NODE_NAME_USB_IN_1, true, ODJ_SOUNDCARD_LABEL_USB_IN, ODJ_UI_ASSET_MIXER_USB_IO_IN},
        {ODJ_SOUNDCARD_NODE_NAME_CUE_BUS, true, ODJ_SOUNDCARD_LABEL_CUE_BUS, ODJ_UI_ASSET_MIXER_CUE_BUS},
        {ODJ_SOUNDCARD_NODE_NAME_ANNOT_BUS, false, ODJ_SOUNDCARD_LABEL_ANNOT_BUS, ODJ_UI_ASSET_MIXER_ANNOT_BUS},
        {ODJ_SOUNDCARD_NODE_NAME_RECORD_BUS, false, ODJ_SOUNDCARD_LABEL_RECORD_BUS, ODJ_UI_ASSET_MIXER_RECORD_BUS},
        {ODJ_SOUNDCARD_NODE_NAME_AUX_BUS_2, true, ODJ_SOUNDCARD_LABEL_AUX_3, ODJ_UI_ASSET_MIXER_AUX_3},
        {ODJ_SOUNDCARD_NODE_NAME_XPORT_3, false, ODJ_SOUNDCARD_LABEL_CLOCK_4, ODJ_UI_ASSET_MIXER_CLOCK_BUS},
        {ODJ_SOUNDCARD_NODE_NAME_CV_1, false, ODJ_SOUNDCARD_LABEL_CV_2, ODJ_UI_ASSET_MIXER_CV_2},
        {ODJ_SOUNDCARD_NODE_NAME_DECK_1_PREFADE, true, ODJ_SOUNDCARD_LABEL_DECK_1_BUS, ODJ_UI_ASSET_MIXER_DECK_1},
        {ODJ_SOUNDCARD_NODE_NAME_DECK_EXT_PREFADE, true, ODJ_SOUNDCARD_LABEL_DECK_EXT_BUS, ODJ_UI_ASSET_MIXER_DECK_EXT},
        {ODJ_SOUNDCARD_NODE_NAME_MAIN_BUS, true, ODJ_SOUNDCARD_LABEL_MAIN_BUS, ODJ_UI_ASSET_MIXER_LR_BUS},
        {ODJ_SOUNDCARD_NODE_NAME_DECK_2_CUE, true, ODJ_SOUNDCARD_LABEL_MAIN_BUS, ODJ_UI_ASSET_MIXER_LR_BUS},
        {ODJ_SOUNDCARD_NODE_NAME_XFADE_A, true, ODJ_SOUNDCARD_LABEL_MAIN_BUS, ODJ_UI_ASSET_MIXER_LR_BUS},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(odj_soundcard_node_name[size_t(c.name)]);
        // The flag is written straight into the node, with no change to its partner, because the
        // label is worked out from this node's own name and flag.
        node(c.name)->stereo = c.stereo;
        EXPECT_EQ(odj_meter_label_for_node(node(c.name)), c.label);
        EXPECT_EQ(odj_meter_asset_for_label(c.label), c.sprite);
    }
    EXPECT_EQ(odj_meter_label_for_node(nullptr), ODJ_SOUNDCARD_LABEL_MAIN_BUS);
}

TEST_F(MeterTest, ANewLabelShowsItsSpriteInTheOldOnesPlace) {
    odj_view_t *v = stereo_meter();
    // Kept to compare with the new label view. It is dereferenced only before the frame below,
    // because the old sprite is taken out of the meter by then; after that the pointer serves
    // merely as an address to look for.
    odj_view_t *old = meter(v)->label_view;
    ASSERT_NE(old, nullptr);
    odj_meter_view_set_label(v, ODJ_SOUNDCARD_LABEL_AUX_2);
    EXPECT_EQ(meter(v)->label, ODJ_SOUNDCARD_LABEL_AUX_2);
    ASSERT_NE(meter(v)->label_view, old);
    // A sprite is recognised by its corner in the sprite sheet. The rectangle holds floats and the
    // asset table is compared as integers, hence the casts.
    const odj_rect_t &shown = static_cast<odj_asset_view_state_t *>(meter(v)->label_view->state)->asset_rect;
    EXPECT_EQ(int(shown.x), odj_ui_assets[ODJ_UI_ASSET_MIXER_AUX_2].x);
    EXPECT_EQ(int(shown.y), odj_ui_assets[ODJ_UI_ASSET_MIXER_AUX_2].y);
    EXPECT_EQ(meter(v)->label_view->frame.y, old->frame.y) << "the same height of sprite sits at the same place";
    frames(1);
    EXPECT_FALSE(odj_subview_exists_in(v, old)) << "the old sprite is gone";
}

// ---- levels -------------------------------------------------------------------------------------------

using meter_maker = odj_view_t *(*)(odj_soundcard_node_t *);
// These wrappers give the meter constructors one signature, so that the tables below can hold them
// as meter_maker values. They fix the label and the flag, which those tests do not vary.
odj_view_t *audio_stereo(odj_soundcard_node_t *n) { return odj_new_audio_stereo_meter_view(n, kMainLabel, false); }
odj_view_t *audio_mono(odj_soundcard_node_t *n) { return odj_new_audio_mono_meter_view(n, kMainLabel, false); }
odj_view_t *usb_stereo(odj_soundcard_node_t *n) { return odj_new_usb_stereo_meter_view(n, kMainLabel, false); }
odj_view_t *usb_mono(odj_soundcard_node_t *n) { return odj_new_usb_mono_meter_view(n, kMainLabel, false); }
odj_view_t *discon_stereo(odj_soundcard_node_t *n) { return odj_new_discon_stereo_meter_view(n, kMainLabel, false); }
odj_view_t *discon_mono(odj_soundcard_node_t *n) { return odj_new_discon_mono_meter_view(n, kMainLabel, false); }
// The parameter keeps this apart from the C library's clock(), which takes none.
odj_view_t *clock(odj_soundcard_node_t *n) { return odj_new_clock_meter_view(n, kMainLabel, false); }
odj_view_t *cv(odj_soundcard_node_t *n) { return odj_new_cv_meter_view(n, kMainLabel, false); }
// The record meters are built without a node, so the argument is ignored here; show() still gives
// them a context for the node named in the table.
odj_view_t *record(odj_soundcard_node_t *) { return odj_new_record_meter_view(); }
odj_view_t *mini(odj_soundcard_node_t *) { return odj_new_record_mini_meter_view(); }

// A clipping signal (level 1.3) lights a bar fully and no further: each meter's moving part sits
// where it sits at level 1, inside its meter; silence leaves the bars dark.
TEST_F(MeterTest, LevelsAboveOneStayInsideTheMeter) {
    struct Case {
        const char *what;
        meter_maker make;
        int name;
        bool stereo;
        float level;  // both channels
        // A pointer to member that picks the subview to measure, so one loop can check covers, the
        // CV value and the mini meter's bar.
        odj_view_t *odj_soundcard_meter_state_t::*part;
        odj_rect_t at;
    };
    using S = odj_soundcard_meter_state_t;
    // Vertical covers lose height, 43 at silence and 0 from level 1 on. The record meter's covers
    // start at x = 3 + 112 * level and end at 115, so they lose width instead. The bipolar CV
    // value sits at y = 20 + 20 * level, which would be 46 at 1.3 but stops at 40, and stops at 0
    // on the other side.
    const Case cases[] = {
        {"audio mono, silent", audio_mono, kRecord, false, 0.0f, &S::meter_cover_l, {0, 9, 11, 43}},
        {"audio mono, full", audio_mono, kRecord, false, 1.0f, &S::meter_cover_l, {0, 9, 11, 0}},
        {"audio mono, clipping", audio_mono, kRecord, false, 1.3f, &S::meter_cover_l, {0, 9, 11, 0}},
        {"audio stereo, clipping right", audio_stereo, kMain, true, 1.3f, &S::meter_cover_r, {6, 9, 6, 0}},
        {"USB mono, silent", usb_mono, kUsbIn1, false, 0.0f, &S::meter_cover_l, {0, 9, 12, 43}},
        {"USB mono, clipping", usb_mono, kUsbIn1, false, 1.3f, &S::meter_cover_l, {0, 9, 12, 0}},
        {"USB stereo, clipping left", usb_stereo, kUsbIn1, true, 1.3f, &S::meter_cover_l, {0, 9, 6, 0}},
        {"USB stereo, clipping right", usb_stereo, kUsbIn1, true, 1.3f, &S::meter_cover_r, {6, 9, 6, 0}},
        {"record meter, silent", record, kRecord, false, 0.0f, &S::meter_cover_l, {3, 1, 112, 5}},
        {"record meter, full", record, kRecord, false, 1.0f, &S::meter_cover_r, {115, 9, 0, 5}},
        {"record meter, clipping", record, kRecord, false, 1.3f, &S::meter_cover_l, {115, 1, 0, 5}},
        {"record meter, clipping right", record, kRecord, false, 1.3f, &S::meter_cover_r, {115, 9, 0, 5}},
        {"CV, full", cv, kCv1, false, 1.0f, &S::cv_value, {0, 40, 11, 5}},
        {"CV, clipping", cv, kCv1, false, 1.3f, &S::cv_value, {0, 40, 11, 5}},
        {"CV, clipping below", cv, kCv1, false, -1.3f, &S::cv_value, {0, 0, 11, 5}},
        {"mini meter, clipping", mini, kRecord, false, 1.3f, &S::level_bar, {0, 0, 28, 5}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        node(c.name)->stereo = c.stereo;
        // Bipolar lets the CV value go both ways from the middle; the rows that use other nodes
        // are not affected.
        node(kCv1)->signal_type = ODJ_SOUNDCARD_SIGNAL_CV_BIPOLAR;
        odj_view_t *v = show(c.make(node(c.name)), c.name);
        set_levels(c.name, c.level, c.level);
        frames(1);
        // Applies the case's member pointer to the meter's state. It is a reference, so it has to
        // be read before the view is removed below.
        const odj_rect_t &f = (meter(v)->*c.part)->frame;
        EXPECT_FLOAT_EQ(f.x, c.at.x);
        EXPECT_FLOAT_EQ(f.y, c.at.y);
        EXPECT_FLOAT_EQ(f.w, c.at.w);
        EXPECT_FLOAT_EQ(f.h, c.at.h);
        odj_remove_subview_of(odj_root_view(), v);
    }
}

// A mono meter's fader is 10 wide on a mono node and 13 on a stereo one shown mono; it runs from y
// 42 (display value 0) to y 10 (1) like the stereo meter's. The analog outputs have none.
TEST_F(MeterTest, TheMonoMetersFaderShowsTheGainWhileHighlighted) {
    struct Case {
        const char *what;
        meter_maker make;
        int name;
        float gain;
        float fader_w, fader_y;
    };
    // The width follows the node and not the meter: the main bus is stereo, so its fader is 13
    // wide even on a mono meter. USB gain 7 lies beyond the top of the scale and stops at y 10.
    const Case cases[] = {
        {"audio mono at gain 0", audio_mono, kRecord, 0.0f, 10, 42},
        {"audio mono at full gain", audio_mono, kRecord, 4.0f, 10, 10},
        {"a stereo node shown mono", audio_mono, kMain, 4.0f, 13, 10},
        {"USB mono at gain 0", usb_mono, kUsbIn1, 0.0f, 10, 42},
        {"USB mono past full gain", usb_mono, kUsbIn1, 7.0f, 10, 10},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        odj_view_t *v = show(c.make(node(c.name)), c.name);
        // Without the highlight the fader's width would be 0 in each case, and the 10 or 13
        // expected here could not be seen.
        meter(v)->item.is_hilite = true;
        node(c.name)->dsp_dto->gain = c.gain;
        frames(1);
        ASSERT_NE(meter(v)->fader, nullptr);
        EXPECT_EQ(meter(v)->fader->frame.w, c.fader_w);
        EXPECT_FLOAT_EQ(meter(v)->fader->frame.y, c.fader_y);
        EXPECT_EQ(meter(v)->detail->frame.w, 7);
        EXPECT_EQ(meter(v)->detail->frame.x, 1);
        odj_remove_subview_of(odj_root_view(), v);
    }
    odj_view_t *out = show(audio_mono(node(kOut1)), kOut1);
    EXPECT_EQ(meter(out)->fader, nullptr);
}

TEST_F(MeterTest, AMutedMonoNodeShowsTheMonoMuteSpriteAndNoLevel) {
    odj_view_t *v = show(audio_mono(node(kRecord)), kRecord);
    // Needed so that the fader's width of 0 below comes from the mute and not from a missing
    // highlight.
    meter(v)->item.is_hilite = true;
    set_levels(kRecord, 0.5f, 0.5f);
    frames(1);
    node(kRecord)->mute = 1;
    set_levels(kRecord, 1, 1);
    frames(1);
    EXPECT_EQ(meter(v)->mute_cover->frame.w, 11);
    EXPECT_EQ(meter(v)->mute_cover->frame.x, 1);
    EXPECT_EQ(meter(v)->fader->frame.w, 0);
    EXPECT_FLOAT_EQ(meter(v)->meter_cover_l->frame.h, 21.5f) << "the level stays where it was";
}

// ---- input --------------------------------------------------------------------------------------------

// The encoders edit the meter's node at once: the gain, the mute, a mono node's pan. Each of these
// steps is the meter's (blocked); a step another view took already, or another control, is not.
TEST_F(MeterTest, TheEncodersStepGainMuteAndAMonoNodesPan) {
    struct Case {
        const char *what;
        meter_maker make;
        int name;
        odj_control_id_t id;
        int steps;
        int times;
        bool already_blocked;
        int gain_moves;  // -1 down, 0 not, 1 up
        int mute;
        float pan;
        bool blocked;
    };
    // One pan step is 0.021, so -2 steps give -0.042. Tone 2 on a stereo node changes nothing but
    // is still marked as taken, so it goes no further. An event that arrives blocked stays blocked
    // and edits nothing. Two releases bring the mute back to 0, which shows that it toggles.
    const Case cases[] = {
        {"jog adjust raises the gain", audio_stereo, kMain, ODJ_UI_CONTROL_JOG_ADJUST_1, 3, 1, false, 1, 0, 0, true},
        {"tone 1 lowers the gain", audio_mono, kRecord, ODJ_UI_CONTROL_TONE_1_ADJUST_0, -3, 1, false, -1, 0, 0, true},
        {"tone 1 on a USB meter", usb_mono, kUsbIn1, ODJ_UI_CONTROL_TONE_1_ADJUST_0, 2, 1, false, 1, 0, 0, true},
        {"tone 1 release mutes", audio_stereo, kMain, ODJ_UI_CONTROL_TONE_1_RELEASE_0, 0, 1, false, 0, 1, 0, true},
        {"a second release unmutes", usb_mono, kUsbIn1, ODJ_UI_CONTROL_TONE_1_RELEASE_0, 0, 2, false, 0, 0, 0, true},
        {"tone 2 pans a mono node one step", audio_mono, kRecord, ODJ_UI_CONTROL_TONE_2_ADJUST_0, 1, 1, false, 0, 0,
         0.021f, true},
        {"tone 2 pans a mono node back", usb_mono, kUsbIn1, ODJ_UI_CONTROL_TONE_2_ADJUST_0, -2, 1, false, 0, 0, -0.042f,
         true},
        {"tone 2 leaves a stereo node", audio_stereo, kMain, ODJ_UI_CONTROL_TONE_2_ADJUST_0, 1, 1, false, 0, 0, 0,
         true},
        {"a blocked step is another view's", audio_stereo, kMain, ODJ_UI_CONTROL_JOG_ADJUST_1, 3, 1, true, 0, 0, 0,
         true},
        {"a blocked release is another view's", audio_mono, kRecord, ODJ_UI_CONTROL_TONE_1_RELEASE_0, 0, 1, true, 0, 0,
         0, true},
        {"other controls pass", audio_stereo, kMain, ODJ_UI_CONTROL_JOG_ADJUST_0, 3, 1, false, 0, 0, 0, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        take_down_mixer();
        // A new mixer per case brings gain, mute and pan back to their starting values, so an edit
        // made in one row does not count in the next.
        bring_up_mixer();
        odj_view_t *v = show(c.make(node(c.name)), c.name);
        const float gain = node(c.name)->dsp_dto->gain;
        odj_control_event_t e{};
        // The last event is kept for the check on blocked. Each pass sends a new one, since an
        // event already blocked by the first release would not toggle the mute a second time.
        for (int i = 0; i < c.times; ++i) e = send(v, c.id, c.steps, c.already_blocked);
        const float moved = node(c.name)->dsp_dto->gain - gain;
        // Gives 1, 0 or -1 for up, unchanged or down. Only the direction is compared, so the test
        // does not depend on how much gain a step is worth.
        EXPECT_EQ((moved > 0) - (moved < 0), c.gain_moves);
        EXPECT_EQ(node(c.name)->mute, c.mute);
        EXPECT_NEAR(node(c.name)->dsp_dto->pan, c.pan, 1e-6);
        EXPECT_EQ(e.blocked, c.blocked);
    }
}

TEST_F(MeterTest, AMeterWhoseMixerIsGoneEditsNothing) {
    odj_view_t *v = stereo_meter();
    const float gain = node(kMain)->dsp_dto->gain;
    sc_->state = ODJ_SOUNDCARD_STATE_TEARDOWN;
    // The meter takes the event although it has nothing to edit, so a step on a meter that is
    // about to go does not fall through to another view.
    EXPECT_TRUE(send(v, ODJ_UI_CONTROL_JOG_ADJUST_1, 3).blocked);
    EXPECT_TRUE(send(v, ODJ_UI_CONTROL_TONE_1_RELEASE_0).blocked);
    EXPECT_EQ(node(kMain)->dsp_dto->gain, gain);
    EXPECT_EQ(node(kMain)->mute, 0);
}

// The hook is a plain function pointer and cannot carry state, so what it received is recorded in
// globals, which the tests reset before they send.
odj_soundcard_node_config_context_t *g_opened;
int g_open_calls;
void record_open(odj_soundcard_node_config_context_t *context) {
    g_opened = context;
    ++g_open_calls;
}

// A JOG release on every meter but the MIDI placeholder opens the page of the meter's node through
// the panels' hook, with the meter's context, and takes the release even when the strip's menu
// blocked it on the way.
TEST_F(MeterTest, AJogReleaseOpensTheNodesPageWithTheMetersContext) {
    struct Case {
        const char *what;
        meter_maker make;
        int name;
    };
    const Case cases[] = {
        {"audio stereo", audio_stereo, kMain},
        {"audio mono", audio_mono, kRecord},
        {"USB stereo", usb_stereo, kUsbOut1},
        {"USB mono", usb_mono, kUsbIn1},
        {"disconnected stereo", discon_stereo, kOut1},
        {"disconnected mono", discon_mono, kIn1},
        {"clock", clock, kClockOut},
        {"CV", cv, kCv1},
    };
    odj_soundcard_meter_set_open_options(record_open);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        odj_view_t *v = show(c.make(node(c.name)), c.name);
        // The release is handled with blocked set as well as clear, unlike the gain, mute and pan
        // steps, which a meter leaves alone when they arrive blocked.
        for (bool blocked : {false, true}) {
            g_opened = nullptr;
            g_open_calls = 0;
            EXPECT_TRUE(send(v, ODJ_UI_CONTROL_JOG_RELEASE_0, 0, blocked).blocked);
            EXPECT_EQ(g_open_calls, 1);
            // Stops the test here if the hook got no context, because the node is read through the
            // pointer two lines on.
            ASSERT_NE(g_opened, nullptr);
            EXPECT_EQ(g_opened, meter(v)->config_context);
            EXPECT_EQ(g_opened->node, node(c.name));
        }
        g_open_calls = 0;
        EXPECT_FALSE(send(v, ODJ_UI_CONTROL_JOG_ADJUST_0, 1).blocked) << "only the release opens the page";
        EXPECT_EQ(g_open_calls, 0);
    }
    odj_view_t *v = stereo_meter();
    // With the hook cleared the release has nothing to call, so the meter must check for null
    // first; it still blocks the event.
    odj_soundcard_meter_set_open_options(nullptr);
    g_open_calls = 0;
    EXPECT_TRUE(send(v, ODJ_UI_CONTROL_JOG_RELEASE_0).blocked) << "no panels: the release is still the meter's";
    EXPECT_EQ(g_open_calls, 0);
}

// A page open on the meter's node shows the gain, pan and mute the meter changes: each of the
// four steps marks it for a rebuild. Once the page has gone (cleared from the context), a step
// reaches no page.
struct fake_page_t {
    // The flag says that a rebuild is due; the count beside it catches a step that marks the page
    // twice, which the flag cannot show.
    bool needs_layout_update;
    int marks;
};
// Counts callbacks that arrive while the context has no page. The test expects 0, so the meter
// itself has to look at options_view_state before it calls.
int g_marks_without_page;
void mark_fake_page(odj_soundcard_node_config_context_t *context) {
    if (auto *page = static_cast<fake_page_t *>(context->options_view_state)) {
        page->needs_layout_update = true;
        ++page->marks;
    } else {
        ++g_marks_without_page;
    }
}

TEST_F(MeterTest, AStepOnAMeterMarksTheOpenPageForARebuild) {
    fake_page_t page{};
    const odj_control_id_t steps[] = {ODJ_UI_CONTROL_JOG_ADJUST_1, ODJ_UI_CONTROL_TONE_1_ADJUST_0,
                                      ODJ_UI_CONTROL_TONE_1_RELEASE_0, ODJ_UI_CONTROL_TONE_2_ADJUST_0};
    // The recording bus is mono, which the pan step needs: tone 2 on a stereo node changes
    // nothing. Both meters run on this same node, since being a stereo meter does not make its
    // node stereo.
    for (meter_maker make : {audio_stereo, audio_mono}) {
        odj_view_t *v = show(make(node(kRecord)), kRecord);
        odj_soundcard_node_config_context_t *ctx = meter(v)->config_context;
        ctx->options_view_state = &page;
        ctx->options_view_dirty_cb = mark_fake_page;
        for (odj_control_id_t id : steps) {
            SCOPED_TRACE(id);
            // Cleared before each step, so that a mark left by the step before cannot pass for
            // this one's. The struct is overwritten in place, which keeps the pointer in the
            // context valid.
            page = {};
            send(v, id, 1);
            EXPECT_TRUE(page.needs_layout_update);
            EXPECT_EQ(page.marks, 1);
        }
        page = {};
        send(v, ODJ_UI_CONTROL_JOG_ADJUST_0, 1);
        EXPECT_EQ(page.marks, 0) << "a control the meter leaves changes nothing on the page";
        ctx->options_view_state = nullptr;  // the page was popped
        g_marks_without_page = 0;
        // The callback is still installed here and only the page pointer is null, so a meter that
        // tested just the callback would raise the count.
        for (odj_control_id_t id : steps) send(v, id, 1);
        EXPECT_EQ(g_marks_without_page, 0);
        odj_remove_subview_of(odj_root_view(), v);
    }
}

// The earlier generations know no disconnected meter: every audio node gets a level meter (USB
// ports and inputs feeding nothing included), and a missing source none; the earliest shows a
// fixed BPM on its clock meter.
TEST_F(MeterTest, TheEarlierGenerationsGiveEveryAudioNodeALevelMeter) {
    struct Case {
        const char *what;
        int name;
        bool stereo;
        const char *kind;
    };
    // The USB input reads as "audio mono" here, meaning that its cover is 11 wide and not the 12
    // of the USB mono meter. With no node there is no meter at all, where the current generation
    // gives a disconnected one.
    const Case cases[] = {
        {"no node", kNoNode, false, "none"},
        {"an input feeding nothing", kIn1, false, "audio mono"},
        {"a mono USB input", kUsbIn1, false, "audio mono"},
        {"a stereo USB output", kUsbOut1, true, "stereo"},
        {"Clock In", kClockIn, false, "clock"},
    };
    for (odj_sdk_generation_t gen : {ODJ_SDK_GEN_EARLIER, ODJ_SDK_GEN_EARLIEST}) {
        odj_set_sdk_generation(gen);
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(c.what) + (gen == ODJ_SDK_GEN_EARLIER ? ", earlier" : ", earliest"));
            odj_soundcard_node_t *n = c.name == kNoNode ? nullptr : node(c.name);
            // The mixer is not rebuilt between cases, so the pairing is set explicitly each time,
            // also when it is to be off.
            if (n) odj_soundcard_set_stereo_for_node(sc_.get(), n, c.stereo);
            const odj_view_ptr v(odj_soundcard_view_new_meter_for_node(n, kMainLabel, false, false));
            EXPECT_EQ(kind_of(v.get()), c.kind);
        }
    }
    // Owned by this test while the mixer holds only a raw pointer to it, so the deck has to
    // outlive the clock meter that reads it.
    const odj_deck_ptr deck(odj_new_deck(ODJ_DECK_TYPE_XPORT, ODJ_DECK_STATION_XPORT, nullptr, 0));
    ASSERT_NE(odj_xport_deck_state(deck.get()), nullptr);
    odj_xport_deck_state(deck.get())->set_bpm = 120.0;
    sc_->clock_deck = deck.get();
    // The loop above ended on the earliest generation, and that is still in force here. The label
    // therefore has to show 124.3 and not the deck's 120.
    odj_view_t *v = show(clock(node(kClockOut)), kClockOut);
    frames(1);
    ASSERT_NE(meter(v)->clock_bpm, nullptr);
    EXPECT_STREQ(static_cast<odj_label_state_t *>(meter(v)->clock_bpm->state)->str, "124.3");
    odj_set_sdk_generation(ODJ_SDK_GEN_CURRENT);
    take_down_mixer();  // the views go before the deck
}

// ---- clock, CV and record meters ---------------------------------------------------------------------

// The clock meter follows the transport deck: its pulse blinks, the arrow says whether the
// stored preset makes Clock In the lead, the BPM stands as vertical text on y 40.
// The earlier generations read no level off the USB ports: a USB meter keeps its covers where they
// were made, whatever the level, while an audio meter beside it follows.
TEST_F(MeterTest, TheEarlierGenerationsUsbMetersShowNoLevel) {
    odj_set_sdk_generation(ODJ_SDK_GEN_EARLIER);
    odj_view_t *usb = show(usb_stereo(node(kUsbIn1)), kUsbIn1);
    odj_view_t *audio = show(audio_stereo(node(kMain)), kMain, {40, 4});
    // Taken before the first frame, so it is the height the cover was built with and the test
    // needs no number of its own.
    const float made = meter(usb)->meter_cover_l->frame.h;
    set_levels(kUsbIn1, 1, 1);
    set_levels(kMain, 1, 1);
    frames(1);
    EXPECT_EQ(meter(usb)->meter_cover_l->frame.h, made);
    // The audio meter beside it reaches full in the same frame, which proves that a frame ran and
    // levels were read, so the USB cover stands still for its own reason.
    EXPECT_EQ(meter(audio)->meter_cover_l->frame.h, 0);
    odj_set_sdk_generation(ODJ_SDK_GEN_CURRENT);
}

TEST_F(MeterTest, TheClockMeterShowsTheTransportsPulseDirectionAndBpm) {
    const odj_deck_ptr deck(odj_new_deck(ODJ_DECK_TYPE_XPORT, ODJ_DECK_STATION_XPORT, nullptr, 0));
    ASSERT_NE(odj_xport_deck_state(deck.get()), nullptr);
    odj_xport_deck_state_t *xport = odj_xport_deck_state(deck.get());
    sc_->clock_deck = deck.get();
    struct Case {
        bool pulse;
        int source;
        double bpm;
        float pulse_y;
        odj_ui_asset_t arrow;
        const char *text;
    };
    // At y 55 the pulse lies just below the meter's 55-pixel height and is out of sight; y 49
    // brings it in. The BPM is rounded to two decimals, so 128.456 becomes 128.46. The last two
    // rows share a BPM but differ in pulse and arrow, so those have to follow even when the text
    // does not change.
    const Case cases[] = {
        {false, ODJ_SOUNDCARD_CLOCK_DIRECTION_INPUT, 120.0, 55, ODJ_UI_ASSET_MIXER_CLOCK_METER_IN, "120.00"},
        {true, ODJ_SOUNDCARD_CLOCK_DIRECTION_OUTPUT, 128.456, 49, ODJ_UI_ASSET_MIXER_CLOCK_METER_OUT, "128.46"},
        {false, ODJ_SOUNDCARD_CLOCK_DIRECTION_OUTPUT, 96.5, 55, ODJ_UI_ASSET_MIXER_CLOCK_METER_OUT, "96.50"},
        {true, ODJ_SOUNDCARD_CLOCK_DIRECTION_INPUT, 96.5, 49, ODJ_UI_ASSET_MIXER_CLOCK_METER_IN, "96.50"},
    };
    odj_view_t *v = show(clock(node(kClockOut)), kClockOut);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        xport->meter_on = c.pulse;
        xport->set_bpm = c.bpm;
        // The arrow comes from the source stored for Clock In, although the meter shown here
        // belongs to Clock Out.
        odj_soundcard_dto_set_source_for_node_name(&sc_->dto, kClockIn, c.source);
        frames(1);
        EXPECT_EQ(meter(v)->clock_pulse->frame.y, c.pulse_y);
        const odj_rect_t &arrow = static_cast<odj_asset_view_state_t *>(meter(v)->clock_dir->state)->asset_rect;
        EXPECT_EQ(int(arrow.x), odj_ui_assets[c.arrow].x);
        EXPECT_EQ(int(arrow.y), odj_ui_assets[c.arrow].y);
        EXPECT_EQ(meter(v)->clock_dir->frame.y, 7);
        EXPECT_EQ(meter(v)->clock_dir->frame.h, 3);
        ASSERT_NE(meter(v)->clock_bpm, nullptr);
        EXPECT_STREQ(static_cast<odj_label_state_t *>(meter(v)->clock_bpm->state)->str, c.text);
        EXPECT_EQ(meter(v)->clock_bpm->frame.x, 1);
        // The text is fixed at its lower end, so a longer BPM grows upwards from y 40 and its y
        // changes with its height.
        EXPECT_EQ(meter(v)->clock_bpm->frame.y + meter(v)->clock_bpm->frame.h, 40);
        EXPECT_GT(meter(v)->clock_bpm->frame.h, meter(v)->clock_bpm->frame.w) << "the text stands upright";
    }
    odj_view_t *text = meter(v)->clock_bpm;
    // The pointer is compared across two more frames with the same BPM; a label built anew each
    // frame would show up as a different view.
    frames(2);
    EXPECT_EQ(meter(v)->clock_bpm, text) << "an unchanged BPM is not rendered again";
    take_down_mixer();  // the views go before the deck
}

// The CV meter's baseline marks the signal's zero: low for unipolar, mid-way for bipolar; a port
// shows the type of the CV node it feeds or is fed by. Other types leave the meter as it was.
TEST_F(MeterTest, TheCvMeterDrawsByItsSignalType) {
    struct Case {
        const char *what;
        int name;
        int cv_type;  // of CV 2
        int link;     // 1: the port feeds CV 2, -1: CV 2 feeds it, 0: none
        float level;
        float baseline_y, value_y;
    };
    // The value's y is 20 + 20 * level for both drawn types, so 0.5 gives 30 and -0.5 gives 10;
    // the type moves just the baseline, to 45 or 20. An input feeding nothing is drawn as
    // unipolar. For 1V/oct the baseline stays at -1 and the value at 20, even with a level of 0.5.
    const Case cases[] = {
        {"unipolar CV", kCv2, ODJ_SOUNDCARD_SIGNAL_CV_UNIPOLAR, 0, 0.5f, 45, 30},
        {"bipolar CV", kCv2, ODJ_SOUNDCARD_SIGNAL_CV_BIPOLAR, 0, -0.5f, 20, 10},
        {"1V/oct CV draws nothing", kCv2, ODJ_SOUNDCARD_SIGNAL_CV_1V_OCT, 0, 0.5f, -1, 20},
        {"an input feeding a bipolar CV", kIn1, ODJ_SOUNDCARD_SIGNAL_CV_BIPOLAR, 1, 0.25f, 20, 25},
        {"an input feeding nothing", kIn1, ODJ_SOUNDCARD_SIGNAL_CV_BIPOLAR, 0, 0.25f, 45, 25},
        {"an output fed by a bipolar CV", kOut1, ODJ_SOUNDCARD_SIGNAL_CV_BIPOLAR, -1, 0.0f, 20, 20},
        {"an output fed by a 1V/oct CV", kOut1, ODJ_SOUNDCARD_SIGNAL_CV_1V_OCT, -1, 0.0f, -1, 20},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        take_down_mixer();
        odj_soundcard_t *sc = bring_up_mixer();
        // The type goes on CV 2 even when the meter is for a port, because the port has to find it
        // by following its link.
        node(kCv2)->signal_type = c.cv_type;
        if (c.link != 0) {
            // The sign of link chooses the direction, so that the type is looked up both through
            // what a port feeds and through what feeds it.
            odj_soundcard_node_t *from = c.link > 0 ? node(c.name) : node(kCv2);
            odj_soundcard_node_t *to = c.link > 0 ? node(kCv2) : node(c.name);
            ASSERT_EQ(odj_soundcard_link_source_node_to_dest_node(sc, from, to), ODJ_ERROR_OKAY);
        }
        odj_view_t *v = show(cv(node(c.name)), c.name);
        set_levels(c.name, c.level, 0);
        frames(1);
        EXPECT_EQ(meter(v)->cv_baseline->frame.y, c.baseline_y);
        EXPECT_FLOAT_EQ(meter(v)->cv_value->frame.y, c.value_y);
        EXPECT_EQ(meter(v)->detail->frame.x, 2);
        EXPECT_EQ(meter(v)->detail->frame.y, 43);
    }
}

// The recording panel's meter, given no node, shows the running mixer's Recording bus: both
// levels as covers pulled back from the right and the gain as a fader over 106 pixels.
TEST_F(MeterTest, TheRecordMeterShowsTheRecordingBusLevelsAndGain) {
    struct Case {
        float l, r, gain;
        float cover_l_x, cover_r_x, fader_x;
    };
    // Covers start at 3 + 112 * level, so 0.5 gives 59 and 0.25 gives 31, and the fader stands at
    // 3 + 106 * display value, so gain 4 gives 109. A NaN level counts as silence and an infinite
    // gain as the top of the scale.
    const Case cases[] = {
        {0.0f, 0.0f, 0.0f, 3, 3, 3},
        {0.5f, 0.25f, 4.0f, 59, 31, 109},
        {kNaN, 1.0f, kInf, 3, 115, 109},
    };
    odj_view_t *v = odj_new_record_meter_view();
    ASSERT_NE(v, nullptr);
    // Added directly and not through show(), so the meter has no context from the test and has to
    // find the recording bus in the published mixer by itself.
    odj_add_subview(odj_root_view(), v);
    EXPECT_EQ(v->frame.w, 115);
    EXPECT_EQ(v->frame.h, 15);
    EXPECT_NE(odj_menu_item_state(v), nullptr) << "the panel holds it as one of its rows";
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.l << " / " << c.r << " gain " << c.gain);
        set_levels(kRecord, c.l, c.r);
        node(kRecord)->dsp_dto->gain = c.gain;
        frames(1);
        EXPECT_FLOAT_EQ(meter(v)->meter_cover_l->frame.x, c.cover_l_x);
        // The right edge stays at 115 whatever the level, so x and width have to change together;
        // moving x alone would push the cover out of the meter.
        EXPECT_FLOAT_EQ(meter(v)->meter_cover_l->frame.x + meter(v)->meter_cover_l->frame.w, 115);
        EXPECT_FLOAT_EQ(meter(v)->meter_cover_r->frame.x, c.cover_r_x);
        EXPECT_FLOAT_EQ(meter(v)->meter_cover_r->frame.x + meter(v)->meter_cover_r->frame.w, 115);
        EXPECT_FLOAT_EQ(meter(v)->fader->frame.x, c.fader_x);
    }
    // The levels drop to 0 before the mixer is withdrawn, so a meter that still read the node
    // would move its right cover to 3. It stays at 115, left from the last case's level of 1.
    set_levels(kRecord, 0, 0);
    odj_soundcard().store(nullptr);
    frames(1);
    EXPECT_FLOAT_EQ(meter(v)->meter_cover_r->frame.x, 115) << "no mixer: the meter keeps what it showed";
}

}  // namespace

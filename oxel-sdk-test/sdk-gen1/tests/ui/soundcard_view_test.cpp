// The earliest generation's mixer view and node option pages, with this generation's presets
// registered as its program registers them: the gain and pan steps of the preset's levels and their
// ranges (a level reaches the mix through the fader law), the link changes the link menu hands back (a refused
// replacement keeps the old link), the view's layout read back from its items' frames, its save keyboard and its back.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "oxeldj/gen1/signal/odj_soundcard_presets.h"
#include "oxeldj/gen1/ui/odj_soundcard_options.h"
#include "oxeldj/gen1/ui/odj_soundcard_view.h"
#include "oxeldj/signal/soundcard/odj_soundcard_db.h"
#include "oxeldj/signal/soundcard/odj_soundcard_presets.h"
#include "oxeldj/system/odj_generation.h"
#include "oxeldj/ui/menu/odj_menu_header_view.h"
#include "oxeldj/ui/menu/odj_menu_item_view.h"
#include "oxeldj/ui/menu/odj_menu_view.h"
#include "oxeldj/ui/menu/odj_text_input_view.h"
#include "oxeldj/ui/panel/odj_soundcard_options.h"
#include "oxeldj/ui/panel/odj_soundcard_view.h"
#include "oxeldj/ui/toolkit/odj_ticker_view.h"
#include "oxeldj/ui/toolkit/odj_view_kind.h"
#include "ui/menu_test_reading.h"
#include "ui/mixer_ui_test_support.h"

namespace gen1_soundcard_view_test {
namespace {

namespace g1 = odj_gen1;
using bitmap_t = odj_soundcard_link_bitmap_t;
// The one is widened to the bitmap's type before the shift, so a high node name is not cut to the
// width of an int. Name 3 gives 8.
constexpr bitmap_t bit(int name) { return bitmap_t{1} << name; }

// These constants count from 1 as the display does, the node names from 0: kOut3 is ANALOG_OUT_2.
constexpr int kOut1 = ODJ_SOUNDCARD_NODE_NAME_ANALOG_OUT_0;
constexpr int kOut2 = ODJ_SOUNDCARD_NODE_NAME_ANALOG_OUT_1;
constexpr int kOut3 = ODJ_SOUNDCARD_NODE_NAME_ANALOG_OUT_2;
constexpr int kIn1 = ODJ_SOUNDCARD_NODE_NAME_ANALOG_IN_0;
constexpr int kAux1 = ODJ_SOUNDCARD_NODE_NAME_AUX_BUS_0;
constexpr int kAux2 = ODJ_SOUNDCARD_NODE_NAME_AUX_BUS_1;
constexpr int kCv1 = ODJ_SOUNDCARD_NODE_NAME_CV_0;

// Lets a unique_ptr give a context back through the library's own release call instead of delete.
struct context_releaser {
    void operator()(odj_soundcard_node_config_context_t *c) const { odj_soundcard_node_config_context_release(c); }
};
using context_ptr = std::unique_ptr<odj_soundcard_node_config_context_t, context_releaser>;

// Puts the earliest generation and its presets under the shared mixer fixture. A test opens a
// node's page with open_page, then either sends it control events or plays the link menu through
// choose, and reads the result from the mixer's nodes and its dto.
class Gen1MixerTest : public OdjMixerUiTest {
protected:
    void SetUp() override {
        OdjMixerUiTest::SetUp();
        odj_set_sdk_generation(ODJ_SDK_GEN_EARLIEST);
        g1::odj_soundcard_presets_register();
    }
    void TearDown() override {
        // The context was made from the mixer and one of its nodes, so it is released before the
        // base takes the mixer down.
        context_.reset();
        OdjMixerUiTest::TearDown();
        // The preset registration and the generation are process-wide; left in place they would
        // reach the tests that run next.
        odj_soundcard_set_presets(nullptr);
        odj_set_sdk_generation(ODJ_SDK_GEN_CURRENT);
    }
    // A level as the preset holds it.
    static void set_gain_steps(int name, int steps) {
        // Goes through the preset table that SetUp registered, so it cannot be used before that.
        odj_soundcard_registered_presets()->set_gain_steps(node(name), steps);
    }

    static odj_soundcard_t *sc() { return odj_soundcard().load(); }
    static bitmap_t links_of(int name) { return odj_soundcard_dto_get_linkmap_for_node_name(&sc()->dto, name); }
    // A failed ASSERT here ends this helper, not the test that called it; the test goes on with
    // the failure recorded.
    static void link(int from, int to) {
        ASSERT_EQ(odj_soundcard_link_source_node_to_dest_node(sc(), node(from), node(to)), ODJ_ERROR_OKAY);
    }

    // The node's page on the root view, slid in and laid out.
    odj_view_t *open_page(int name) {
        // The fixture keeps its own hold on the context, because choose writes the menu's answer
        // into it long after the page has opened. Opening another page releases the one before.
        context_.reset(odj_soundcard_new_node_config_context(sc(), node(name)));
        odj_add_subview(odj_root_view(), odj_new_view(odj_screen_rect()));  // what the page covers
        odj_soundcard_options_open(context_.get());
        // The opening call hands no view back here, so the page is picked up as the topmost view
        // and checked to be an options page.
        odj_view_t *page = odj_root_view()->top_subview;
        EXPECT_NE(odj_soundcard_options_state(page), nullptr);
        settle();
        return page;
    }
    void settle() {
        // Stops as soon as nothing moves, or after 300 frames. Running out is not reported here;
        // the caller's own checks would meet the half-finished slide. The frame that follows draws
        // the views at rest.
        for (int i = 0; i < 300 && odj_test_view_moving(odj_root_view()); ++i) frames(1);
        frames(1);
    }
    // The link menu's choice, handed to the page's callback as the menu hands it.
    void choose(odj_soundcard_node_config_cb cb, int edited, int chosen, int removed) {
        // All four fields are written on each call, so nothing of an earlier choice lingers. An
        // edited name other than NONE means replace, a chosen node alone means add, and a removed
        // node alone means unlink. NONE becomes a null pointer and is never looked up as a node.
        context_->node_selection_is_edit = edited != ODJ_SOUNDCARD_NODE_NAME_NONE;
        context_->edit_name = edited;
        context_->new_node_selection = chosen == ODJ_SOUNDCARD_NODE_NAME_NONE ? nullptr : node(chosen);
        context_->remove_node_selection = removed == ODJ_SOUNDCARD_NODE_NAME_NONE ? nullptr : node(removed);
        cb(context_.get());
    }

    context_ptr context_;
};

// ---- the pages -------------------------------------------------------------------------------------

std::vector<std::string> rows_of(odj_view_t *page) {
    return odj_test_menu_rows(odj_soundcard_options_state(page)->menu);
}

// This generation's four page kinds: every node that is not a port or a CV bus gets the bus page.
// A page is titled by its node alone, lists its links by node name, and has no meter beside its
// rows; it lies on the root view over the mixer view.
TEST_F(Gen1MixerTest, EachNodeKindShowsItsOwnPlainPage) {
    // With no link yet, the add row follows straight after the "[Outputs]" heading; linked names
    // would stand between the two.
    const std::vector<std::string> bus = {"Gain", "Pan", "Stereo", "Mute", "[Outputs]", "+ Add Output"};
    struct Case {
        int name;
        std::vector<std::string> rows;
    };
    // The crossport and USB output nodes stand here for kinds without a page of their own: they
    // must fall through to the bus rows.
    const Case cases[] = {
        {kAux1, bus},
        {kIn1, bus},
        {kRecord, bus},
        {ODJ_SOUNDCARD_NODE_NAME_XPORT_0, bus},
        {ODJ_SOUNDCARD_NODE_NAME_USB_OUT_0, bus},
        {kCv1, {"Mute", "Scope", "[Outputs]", "+ Add Output"}},
        {kOut1, {"Pad", "Stereo", "Scope", "[Inputs]", "+ Add Input"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(odj_soundcard_node_display_name(c.name));
        odj_view_t *page = open_page(c.name);
        EXPECT_EQ(odj_root_view()->top_subview, page);
        const odj_soundcard_options_state_t *s = odj_soundcard_options_state(page);
        // The header belongs to the menu, not to the page, so it is reached through the menu's
        // state.
        const odj_menu_header_view_state_t *h = odj_menu_header_state(odj_menu_view_state(s->menu)->header_view);
        ASSERT_NE(h, nullptr);
        EXPECT_STREQ(h->name, odj_soundcard_node_display_name(c.name));
        EXPECT_STREQ(h->title, " ");
        EXPECT_EQ(rows_of(page), c.rows);
        EXPECT_EQ(s->meter, nullptr);
        // The menu is the first child and has no sibling after it, which rules out both a divider
        // and a meter view.
        EXPECT_EQ(page->subviews, s->menu) << "no divider";
        EXPECT_EQ(s->menu->next, nullptr);
        // Takes away the page and the view it covered, so the next kind starts from an empty root.
        odj_remove_all_subviews_of(odj_root_view());
        frames(1);
    }

    // A stereo port it feeds is listed by its own name.
    odj_soundcard_set_stereo_for_node(sc(), node(kOut1), 1);
    link(kIn1, kOut1);
    EXPECT_EQ(rows_of(open_page(kIn1)),
              (std::vector<std::string>{"Gain", "Pan", "Stereo", "Mute", "[Outputs]",
                                        odj_soundcard_node_display_name(kOut1), "+ Add Output"}));
}

// ---- gain and pan ----------------------------------------------------------------------------------

TEST_F(Gen1MixerTest, GainAndPanStepTheirWayAndStayInRange) {
    struct Case {
        bool pan;
        int start, steps, expected;
    };
    // A positive step lowers the value: gain moves by 2 a step, pan by 1. So 255 by 1 gives 253,
    // and 100 by -3 gives 106. The ends hold: gain 1 by 1 would be -1 and stays at 0, 254 by -5
    // would be 264 and stays at 255, and pan -126 by 3 would be -129 and stays at -127.
    const Case cases[] = {
        {false, 255, 1, 253}, {false, 100, -3, 106}, {false, 1, 1, 0},      {false, 254, -5, 255},
        {true, 0, 1, -1},     {true, 10, -4, 14},    {true, -126, 3, -127}, {true, 127, -1, 127},
    };
    odj_soundcard_node_t *aux = node(kAux1);
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message() << (c.pan ? "pan " : "gain ") << c.start << " by " << c.steps);
        if (c.pan) {
            // Pan is held as a fraction of 127, so 10 is stored as 10/127. The read-back that
            // follows makes sure the conversion returns the exact start, or the step would be
            // judged from the wrong place.
            odj_soundcard_dsp_pan_set(aux, float(c.start) / 127);
            ASSERT_EQ(odj_soundcard_options_pan_for_node(aux), c.start);
            odj_soundcard_options_step_pan(aux, c.steps);
            EXPECT_EQ(odj_soundcard_options_pan_for_node(aux), c.expected);
            EXPECT_FLOAT_EQ(aux->dsp_dto->pan.load(), float(c.expected) / 127) << "the mixer hears it";
        } else {
            // The start is set in preset steps and not as a mixer gain, since the fader law lies
            // between the two and the page steps the former.
            set_gain_steps(kAux1, c.start);
            ASSERT_EQ(odj_soundcard_options_gain_for_node(aux), c.start);
            odj_soundcard_options_step_gain(aux, c.steps);
            EXPECT_EQ(odj_soundcard_options_gain_for_node(aux), c.expected);
            // The expected level is worked out from the expected steps by the preset's own law, so
            // this checks that the step reached the mixer, not the shape of the law.
            EXPECT_FLOAT_EQ(aux->dsp_dto->gain.load(), g1::odj_soundcard_preset_gain_for_steps(c.expected))
                << "the mixer hears it through the fader law";
        }
    }
}

TEST_F(Gen1MixerTest, TheEncoderStepsTheSelectedRowOfABusPage) {
    set_gain_steps(kAux1, 255);
    odj_view_t *page = open_page(kAux1);
    odj_soundcard_options_state_t *s = odj_soundcard_options_state(page);
    // Both rows must exist on this page before their indexes are used to scroll.
    ASSERT_GE(s->menu_index_gain, 0);
    ASSERT_GE(s->menu_index_pan, 0);

    // The encoder works on whichever row is selected, so the selection has to come before the
    // event.
    odj_menu_view_set_scroll_index(s->menu, s->menu_index_gain);
    testing::internal::CaptureStdout();
    odj_control_event_t turn = odj_test::event(ODJ_UI_CONTROL_TONE_1_ADJUST_0, 3);
    odj_view_handle_control_event(page, &turn);
    const std::string printed = testing::internal::GetCapturedStdout();
    // The page takes the event, so views that are handed it later see it as used.
    EXPECT_TRUE(turn.blocked);
    EXPECT_NE(printed.find("odj_soundcard_options_audio_bus_hmi: " + std::to_string(s->menu_index_gain)),
              std::string::npos)
        << printed;
    // Three steps of 2 down from 255.
    EXPECT_EQ(odj_soundcard_options_gain_for_node(node(kAux1)), 249);
    EXPECT_TRUE(s->needs_layout_update) << "the row shows the new value";
    // Lets the pending layout update run before another row is selected.
    frames(1);

    odj_menu_view_set_scroll_index(s->menu, s->menu_index_pan);
    // The second tone encoder drives the selected row too. Two steps back from the centre raise
    // the pan from 0 to 2.
    odj_control_event_t pan = odj_test::event(ODJ_UI_CONTROL_TONE_2_ADJUST_0, -2);
    odj_view_handle_control_event(page, &pan);
    EXPECT_EQ(odj_soundcard_options_pan_for_node(node(kAux1)), 2);
    EXPECT_EQ(odj_soundcard_options_gain_for_node(node(kAux1)), 249) << "only the selected row";
}

// ---- links -----------------------------------------------------------------------------------------

TEST_F(Gen1MixerTest, ABusPageAddsAndRemovesItsOutputs) {
    // The page is opened for the context it is given; the callback is then called directly,
    // without going through the link menu.
    open_page(kAux1);
    testing::internal::CaptureStdout();
    // Nothing edited and nothing removed: the plain add.
    choose(g1::_odj_soundcard_options_audio_bus_cb, ODJ_SOUNDCARD_NODE_NAME_NONE, kOut3, ODJ_SOUNDCARD_NODE_NAME_NONE);
    EXPECT_TRUE(links_of(kAux1) & bit(kOut3));
    // The same callback unlinks when only the removed node is set.
    choose(g1::_odj_soundcard_options_audio_bus_cb, ODJ_SOUNDCARD_NODE_NAME_NONE, ODJ_SOUNDCARD_NODE_NAME_NONE, kOut3);
    EXPECT_FALSE(links_of(kAux1) & bit(kOut3));
    // Both calls ran under one capture, so the add line and the remove line are looked for in the
    // same text.
    const std::string printed = testing::internal::GetCapturedStdout();
    const std::string aux = odj_soundcard_node_display_name(kAux1), out = odj_soundcard_node_display_name(kOut3);
    EXPECT_NE(printed.find("_odj_soundcard_options_audio_bus_cb add/edit: " + aux + " -> " + out), std::string::npos);
    EXPECT_NE(printed.find("_odj_soundcard_options_audio_bus_cb remove: " + aux + " -> " + out), std::string::npos);
}

// Replacing a link first removes the old one; when the mixer refuses the new one (it would close a
// loop), the old link is back and nothing else changed.
TEST_F(Gen1MixerTest, ARefusedReplacementKeepsTheOldLink) {
    struct Case {
        int page;
        odj_soundcard_node_config_cb cb;
    };
    // A bus and an input port have callbacks of their own, and both must restore the link.
    for (const Case &c :
         {Case{kAux1, g1::_odj_soundcard_options_audio_bus_cb}, Case{kIn1, g1::_odj_soundcard_options_port_input_cb}}) {
        SCOPED_TRACE(odj_soundcard_node_display_name(c.page));
        // After these two links the signal runs from Aux 2 through the page's node to output 3.
        // Replacing output 3 by Aux 2 would lead it back to where it starts, which is what makes
        // the mixer refuse.
        link(c.page, kOut3);
        link(kAux2, c.page);  // Aux 2 feeds the page's node: the page's node may not feed Aux 2
        // Taken once both links stand, so any difference afterwards comes from the replacement.
        const bitmap_t page_before = links_of(c.page), aux2_before = links_of(kAux2);
        open_page(c.page);
        choose(c.cb, kOut3, kAux2, ODJ_SOUNDCARD_NODE_NAME_NONE);
        EXPECT_EQ(links_of(c.page), page_before) << "the replaced link is back";
        EXPECT_EQ(links_of(kAux2), aux2_before);
        // The bitmaps tell what the dto holds, this count what the node holds. One means the link
        // was put back neither lost nor doubled.
        EXPECT_EQ(node(kOut3)->input_link_count, 1) << "the node lists agree";
        // An accepted replacement moves the link.
        choose(c.cb, kOut3, kOut1, ODJ_SOUNDCARD_NODE_NAME_NONE);
        // The mask leaves other links out of the comparison: of the two outputs, only the new one
        // may remain.
        EXPECT_EQ(links_of(c.page) & (bit(kOut1) | bit(kOut3)), bit(kOut1));
        // Aux 2 and output 1 serve both rounds, so this round's links are cleared before the next
        // page is wired.
        odj_soundcard_unlink_all_nodes_from_node(sc(), node(kOut1));
        odj_soundcard_unlink_all_nodes_from_node(sc(), node(c.page));
    }
}

TEST_F(Gen1MixerTest, AnOutputTakesItsSignalKindFromItsSource) {
    struct Case {
        int source;
        int signal;
    };
    // One source for each kind of signal: an audio bus gives line level, a CV bus a bipolar
    // voltage, and a crossport the clock kind that this generation defines itself.
    const Case cases[] = {{kAux1, ODJ_SOUNDCARD_SIGNAL_CON_0_DBV},
                          {kCv1, ODJ_SOUNDCARD_SIGNAL_CV_BIPOLAR},
                          {ODJ_SOUNDCARD_NODE_NAME_XPORT_1, g1::ODJ_SOUNDCARD_SIGNAL_CLOCK_PPQN}};
    // One page and its context serve all the cases; the output being edited stays the same and the
    // source changes.
    open_page(kOut1);
    for (const Case &c : cases) {
        SCOPED_TRACE(odj_soundcard_node_display_name(c.source));
        testing::internal::CaptureStdout();
        // On an output's page the chosen node is the source, so the link runs from the choice to
        // the page's node, the reverse of a bus page. That is why the bitmap of the source is read
        // below.
        choose(g1::_odj_soundcard_options_port_output_cb, ODJ_SOUNDCARD_NODE_NAME_NONE, c.source,
               ODJ_SOUNDCARD_NODE_NAME_NONE);
        const std::string printed = testing::internal::GetCapturedStdout();
        EXPECT_TRUE(links_of(c.source) & bit(kOut1));
        // The kind is kept twice, on the live node and in the dto that gets stored, and the two
        // must agree.
        EXPECT_EQ(node(kOut1)->signal_type.load(), c.signal);
        EXPECT_EQ(odj_soundcard_dto_get_sigtype_for_node_name(&sc()->dto, kOut1), c.signal);
        EXPECT_NE(printed.find(std::string("Linking ") + odj_soundcard_node_display_name(c.source)), std::string::npos);
        // Unlinked before the next case, so that the output has a single source to take its kind
        // from.
        choose(g1::_odj_soundcard_options_port_output_cb, ODJ_SOUNDCARD_NODE_NAME_NONE, ODJ_SOUNDCARD_NODE_NAME_NONE,
               c.source);
        EXPECT_FALSE(links_of(c.source) & bit(kOut1));
    }
}

// ---- the mixer view --------------------------------------------------------------------------------

struct Item {
    int node;  // a meter's node, else -1
    // Stays at the black asset for a meter, and for a sprite that is not a menu item; a search for
    // that icon would therefore match sprites.
    odj_ui_asset_t icon;
    odj_rect_t frame;
};

// Opens the mixer view on the root view and reads its layout back from the scroll view's children.
// The list is built anew on each call, so it shows the layout as of the last frame drawn.
class Gen1MixerViewTest : public Gen1MixerTest {
protected:
    // Not owned: the view belongs to the root view once pushed. After the view has left, the
    // pointer serves for comparison and must not be followed.
    odj_view_t *view_ = nullptr;

    odj_view_t *open_view() {
        view_ = g1::odj_new_soundcard_view();
        EXPECT_NE(view_, nullptr);
        odj_add_subview(odj_root_view(), odj_new_view(odj_screen_rect()));
        odj_push_subview(odj_root_view(), view_, false);
        // Puts the view at its resting place outright, so one frame is enough to lay it out for
        // reading.
        view_->frame.y = 0;
        frames(1);
        return view_;
    }
    odj_view_t *menu() const { return g1::odj_soundcard_view_state(view_)->menu; }

    // The view's parts, left to right as added: meters by node, buttons and sprites by frame.
    std::vector<Item> items() const {
        std::vector<Item> out;
        const odj_menu_view_state_t *m = odj_menu_view_state(menu());
        // A menu without state gives an empty list.
        for (odj_view_t *v = m ? m->scroll_view->subviews : nullptr; v; v = v->next) {
            Item it{-1, ODJ_UI_ASSET_BLACK, v->frame};
            // Tried first, as a meter is told by its node; what is neither a meter nor a menu item
            // keeps the defaults and contributes its frame alone.
            if (const odj_soundcard_meter_state_t *meter = odj_soundcard_meter_state(v))
                it.node = meter->config_context->node->name;
            else if (const odj_menu_item_view_state_t *is = odj_menu_item_state(v))
                it.icon = is->icon;
            out.push_back(it);
        }
        return out;
    }
    std::vector<int> meters() const {
        std::vector<int> out;
        for (const Item &it : items())
            if (it.node >= 0) out.push_back(it.node);
        return out;
    }
    // The first match is returned as a copy, so it can still be read after the view is gone. The
    // node test keeps meters out, whose icon field is just the default.
    std::optional<Item> button(odj_ui_asset_t icon) const {
        for (const Item &it : items())
            if (it.node < 0 && it.icon == icon) return it;
        return std::nullopt;
    }
    // Zero when no meter shows, which leaves the add button at its least position.
    float meters_end() const {
        float end = 0;
        for (const Item &it : items())
            if (it.node >= 0) end = std::max(end, it.frame.x + it.frame.w);
        return end;
    }
};

TEST_F(Gen1MixerViewTest, PairsShowAsOneMeterWhileStereoAndLinkedBussesJoinTheStrip) {
    struct Case {
        const char *name;
        // A plain function pointer, so the wiring reaches the mixer through the fixture's static
        // helpers. An ASSERT inside ends the lambda, not the test.
        void (*wire)();
        std::vector<int> meters;
    };
    // The wiring is not undone between cases, so the untouched mixer has to come first.
    const Case cases[] = {
        // An output fed by nothing has no meter to show.
        {"mono ports",
         [] {},
         {kIn1, ODJ_SOUNDCARD_NODE_NAME_ANALOG_IN_1, ODJ_SOUNDCARD_NODE_NAME_ANALOG_IN_2,
          ODJ_SOUNDCARD_NODE_NAME_ANALOG_IN_3, kMain, ODJ_SOUNDCARD_NODE_NAME_CUE_BUS,
          ODJ_SOUNDCARD_NODE_NAME_ANNOT_BUS, kRecord}},
        {"stereo pairs and a linked aux",
         [] {
             // Output 1 and input 1 now speak for their pairs: output 2 and input 2 drop out of
             // the list. Output 3 appears because Aux 1 feeds it, and Aux 1 joins the busses
             // because it has a link.
             odj_soundcard_set_stereo_for_node(sc(), node(kOut1), 1);
             odj_soundcard_set_stereo_for_node(sc(), node(kIn1), 1);
             ASSERT_EQ(odj_soundcard_link_source_node_to_dest_node(sc(), node(kMain), node(kOut1)), ODJ_ERROR_OKAY);
             ASSERT_EQ(odj_soundcard_link_source_node_to_dest_node(sc(), node(kAux1), node(kOut3)), ODJ_ERROR_OKAY);
         },
         {kOut1, kOut3, kIn1, ODJ_SOUNDCARD_NODE_NAME_ANALOG_IN_2, ODJ_SOUNDCARD_NODE_NAME_ANALOG_IN_3, kAux1, kMain,
          ODJ_SOUNDCARD_NODE_NAME_CUE_BUS, ODJ_SOUNDCARD_NODE_NAME_ANNOT_BUS, kRecord}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        c.wire();
        open_view();
        EXPECT_EQ(meters(), c.meters);
        // Left to right, never overlapping.
        float x = 0;
        for (const Item &it : items()) {
            if (it.node < 0) continue;
            // At least, not exactly: gaps between groups are allowed here, and the next test
            // measures them.
            EXPECT_GE(it.frame.x, x) << odj_soundcard_node_display_name(it.node);
            x = it.frame.x + it.frame.w;
        }
        const std::optional<Item> add_bus = button(ODJ_UI_ASSET_MIXER_ADD_BUS);
        ASSERT_TRUE(add_bus.has_value());
        // The button follows the last meter but never stands left of 100: meters ending at 80
        // leave it at 100, meters ending at 130 move it to 130.
        EXPECT_EQ(add_bus->frame.x, std::max(meters_end(), 100.0f));
        EXPECT_EQ(add_bus->frame.y, 2);
        EXPECT_EQ(add_bus->frame.w, 16);
        const std::optional<Item> save = button(ODJ_UI_ASSET_MIXER_ADD_SAVE_BTN);
        ASSERT_TRUE(save.has_value());
        EXPECT_EQ(save->frame.y, 38);
        const std::optional<Item> load = button(ODJ_UI_ASSET_MIXER_ADD_LOAD_BTN);
        ASSERT_TRUE(load.has_value());
        EXPECT_EQ(load->frame.y, 44);
        // Load sits in the same column, six pixels below save.
        EXPECT_EQ(load->frame.x, save->frame.x);
        // The next case builds a new view from its own wiring instead of reading this one.
        odj_remove_all_subviews_of(odj_root_view());
        frames(1);
    }
}

TEST_F(Gen1MixerViewTest, TheMetersFollowTheGapsOfTheLayout) {
    // An output shows a meter only when something feeds it, so the main bus is linked to all four.
    // The loop relies on the four output names following one another.
    for (int out = kOut1; out <= ODJ_SOUNDCARD_NODE_NAME_ANALOG_OUT_3; ++out) link(kMain, out);
    open_view();
    // The pointers collected below lead into this list, so it has to outlive them unchanged.
    const std::vector<Item> all = items();
    std::vector<const Item *> m;
    for (const Item &it : all)
        if (it.node >= 0) m.push_back(&it);
    // The ninth meter is read below, so a shorter list must stop the test here.
    ASSERT_GE(m.size(), 9u);
    // Outputs 1 and 2, a 4-pixel gap, outputs 3 and 4, a 4-pixel gap and the group's 11.
    EXPECT_EQ(m[0]->frame.x, 0);
    // The two outputs of a pair touch, with no gap between them.
    EXPECT_EQ(m[1]->frame.x, m[0]->frame.x + m[0]->frame.w);
    EXPECT_EQ(m[2]->frame.x, m[1]->frame.x + m[1]->frame.w + 4);
    EXPECT_EQ(m[4]->frame.x, m[3]->frame.x + m[3]->frame.w + 4 + 11);
    // Meters 4 to 7 are the inputs, so this is the same distance of 15 between the last input and
    // the first bus.
    EXPECT_EQ(m[8]->frame.x, m[7]->frame.x + m[7]->frame.w + 4 + 11);
}

TEST_F(Gen1MixerViewTest, SaveTriesTheKeyboardOutAndStoresNothing) {
    open_view();
    struct Case {
        odj_text_input_view_action_t action;
        const char *printed;
    };
    // Both ways out of the keyboard are tried on the same open view: okay repeats the text it was
    // given, cancel does not.
    for (const Case &c : {Case{ODJ_TEXT_INPUT_ACTION_OKAY, "name edit exit okay: __test__\n"},
                          Case{ODJ_TEXT_INPUT_ACTION_CANCEL, "name edit exit cancel\n"}}) {
        // The scroll index of the save button depends on how many meters come before it, so it is
        // searched for. A meter has no menu item state, hence the null check before the icon is
        // read.
        int index = 0;
        for (odj_view_t *it; (it = odj_menu_view_item_at_scroll_index(menu(), index)); ++index)
            if (odj_menu_item_state(it) && odj_menu_item_state(it)->icon == ODJ_UI_ASSET_MIXER_ADD_SAVE_BTN) break;
        odj_menu_view_set_scroll_index(menu(), index);
        const int stored = odj_soundcard_count_stored_records();
        // Releasing the jog wheel acts on the item just selected and brings up the keyboard as the
        // topmost view.
        odj_control_event_t release = odj_test::event(ODJ_UI_CONTROL_JOG_RELEASE_0, 0);
        odj_view_handle_control_event(view_, &release);
        odj_text_input_view_state_t *input = odj_text_input_view_state(odj_root_view()->top_subview);
        ASSERT_NE(input, nullptr);
        EXPECT_STREQ(input->input_str, "__test__");
        // Started after the keyboard is up, so the text begins with what the callback prints.
        testing::internal::CaptureStdout();
        input->cb(c.action, "__test__");
        // Then the map the revealed view activates, as this generation prints its log lines.
        EXPECT_THAT(testing::internal::GetCapturedStdout(), testing::StartsWith(c.printed));
        settle();
        EXPECT_EQ(odj_root_view()->top_subview, view_) << "the keyboard went";
        // Even okay leaves the number of stored records as it was.
        EXPECT_EQ(odj_soundcard_count_stored_records(), stored);
    }
}

TEST_F(Gen1MixerViewTest, BackStoresTheWorkingPresetAndLeaves) {
    open_view();
    node(kIn1)->mute = 1;
    odj_soundcard_set_mute_for_node(sc(), node(kIn1), 1);
    // Nothing is stored under this id yet, so the record fetched below can only come from going
    // back.
    ASSERT_FALSE(odj_soundcard_check_dto_exists_in_db(sc()->dto.entity_id));
    odj_control_event_t nav = odj_test::event(ODJ_UI_CONTROL_NAV_RELEASE_0, 0);
    odj_view_handle_control_event(view_, &nav);
    odj_soundcard_dto_ptr stored(odj_soundcard_new_empty_dto());
    // Read before any frame has passed: the preset is stored while the event is handled, not when
    // the view has slid away.
    ASSERT_EQ(odj_soundcard_fetch_dto(sc()->dto.entity_id, stored.get()), ODJ_ERROR_OKAY);
    EXPECT_EQ(odj_soundcard_dto_get_mute_for_node_name(stored.get(), kIn1), 1);
    settle();
    EXPECT_NE(odj_root_view()->top_subview, view_) << "popped";
}

// A full card keeps the working preset from being stored: back says so in a dialog over the view,
// and the view leaves with the dialog once it is answered.
TEST_F(Gen1MixerViewTest, BackSaysWhenTheWorkingPresetCannotBeSavedAndLeavesOnceAnswered) {
    const std::string store_folder = "/etc/oxel_data";
    // A disk of 1 MiB over the store's folder can be filled quickly without touching the real one.
    // Where it cannot be mounted, the reason comes back as text and the test is skipped.
    if (const std::string refused = mount_small_disk(store_folder, 1 << 20); !refused.empty()) GTEST_SKIP() << refused;
    // Counted before open_view, which adds two views: the plain one underneath and the mixer view.
    const int views_before = odj_root_view()->subview_count;
    open_view();
    // Saved once while there is room, unmuted, so that a record exists to show later whether the
    // failed save changed it.
    ASSERT_EQ(odj_soundcard_save_temp(sc()), ODJ_ERROR_OKAY);
    ASSERT_TRUE(fill_small_disk(store_folder));
    // The working preset now differs from the stored one by this mute alone.
    odj_soundcard_set_mute_for_node(sc(), node(kIn1), 1);
    odj_control_event_t nav = odj_test::event(ODJ_UI_CONTROL_NAV_RELEASE_0, 0);
    odj_view_handle_control_event(view_, &nav);
    settle();
    odj_soundcard_dto_ptr stored(odj_soundcard_new_empty_dto());
    ASSERT_EQ(odj_soundcard_fetch_dto(sc()->dto.entity_id, stored.get()), ODJ_ERROR_OKAY);
    EXPECT_EQ(odj_soundcard_dto_get_mute_for_node_name(stored.get(), kIn1), 0) << "the full card took nothing";
    odj_view_t *dialog = odj_root_view()->top_subview;
    // Stops here if no dialog came, since the checks below look inside it.
    ASSERT_NE(dialog, view_) << "nothing said";
    ASSERT_EQ(dialog->type, ODJ_VIEW_DIALOG);
    // The dialog lies directly over the mixer view, which has not left yet.
    EXPECT_EQ(dialog->prev, view_);
    std::vector<std::string> lines;
    // The dialog's rows are mixed; only the tickers carry its text, so other kinds are passed
    // over.
    for (odj_view_t *v = odj_menu_view_state(dialog->subviews)->scroll_view->subviews; v; v = v->next)
        if (v->type == ODJ_VIEW_TICKER) lines.push_back(odj_view_state_of<odj_ticker_state_t>(v)->str);
    EXPECT_EQ(lines, (std::vector<std::string>{ODJ_SOUNDCARD_VIEW_NOT_SAVED_1, ODJ_SOUNDCARD_VIEW_NOT_SAVED_2}));

    odj_control_event_t okay = odj_test::event(ODJ_UI_CONTROL_JOG_RELEASE_0, 0);
    // The answer goes to the dialog, not to the view, and must take both away.
    odj_view_handle_control_event(dialog, &okay);
    settle();
    // The one view left over is the plain one that open_view laid underneath.
    EXPECT_EQ(odj_root_view()->subview_count, views_before + 1) << "the view and the dialog went";
    EXPECT_NE(odj_root_view()->top_subview, view_);
}

}  // namespace
}  // namespace gen1_soundcard_view_test

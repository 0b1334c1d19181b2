// The option page of one mixer node: its rows by node kind, what each row shows and does to the
// running mixer, the link changes the link menu hands back, and the page's tie to the node's
// config context. Events reach the page as the panel deck passes them: to the panel layer's top
// view.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "oxeldj/signal/deck/odj_xport_deck.h"
#include "oxeldj/system/odj_generation.h"
#include "oxeldj/system/odj_settings.h"
#include "oxeldj/ui/menu/odj_dialog_view.h"
#include "oxeldj/ui/menu/odj_menu_header_view.h"
#include "oxeldj/ui/menu/odj_menu_item_view.h"
#include "oxeldj/ui/menu/odj_menu_section_view.h"
#include "oxeldj/ui/menu/odj_menu_view.h"
#include "oxeldj/ui/panel/odj_soundcard_options.h"
#include "oxeldj/ui/toolkit/odj_label_view.h"
#include "oxeldj/ui/toolkit/odj_modal_view.h"
#include "oxeldj/ui/toolkit/odj_view_kind.h"
#include "ui/mixer_ui_test_support.h"

namespace {

using odj_test::names::kAux1;
using odj_test::names::kAux2;
using odj_test::names::kCue;
using odj_test::names::kIn1;
using odj_test::names::kMain;
using odj_test::names::kOut1;
using odj_test::names::kOut2;
using odj_test::names::kRecord;
// Node names are plain ints here because the tests use them in three ways: as arguments to the
// name-based mixer calls, as bit positions in a link bitmap, and as indices into
// odj_soundcard_node_name, where they are cast to size_t.
constexpr int kDeck1 = ODJ_SOUNDCARD_NODE_NAME_DECK_1_PREFADE;
constexpr int kDeck1Cue = ODJ_SOUNDCARD_NODE_NAME_DECK_1_CUE;
constexpr int kExtDeck = ODJ_SOUNDCARD_NODE_NAME_DECK_EXT_PREFADE;
// The clock tests read and write the stored clock settings under kClockIn even when the page they
// open is the one for kClockOut: both pages act on the same transport deck.
constexpr int kClockIn = ODJ_SOUNDCARD_NODE_NAME_XPORT_0;
constexpr int kClockOut = ODJ_SOUNDCARD_NODE_NAME_XPORT_1;
constexpr int kCv1 = ODJ_SOUNDCARD_NODE_NAME_CV_0;
constexpr int kUsbIn1 = ODJ_SOUNDCARD_NODE_NAME_USB_IN_0;
constexpr int kUsbOut1 = ODJ_SOUNDCARD_NODE_NAME_USB_OUT_0;

using bitmap_t = odj_soundcard_link_bitmap_t;
// The one takes the bitmap's type before the shift, so the shift is not limited to the width of a
// plain int. bit(3) is 8. The name must stay below the bitmap's width.
constexpr bitmap_t bit(int name) { return bitmap_t{1} << name; }

// Deleting through this drops one reference and need not end the context: an open page holds a
// reference of its own, so the fixture may let go of its share while others still stand.
struct context_releaser {
    void operator()(odj_soundcard_node_config_context_t *c) const { odj_soundcard_node_config_context_release(c); }
};
using context_ptr = std::unique_ptr<odj_soundcard_node_config_context_t, context_releaser>;

// A null label, or one without state, reads as an empty string, so a missing label shows up as a
// failed comparison and not as a crash. The cast does not check the view's kind: the caller must
// pass a label.
std::string label_text(const odj_view_t *label) {
    return label && label->state ? static_cast<const odj_label_state_t *>(label->state)->str : "";
}

// Holds one context at a time, that of the page opened last, and one transport deck that is lent
// to the mixer by address. Tests drive the page through events and then check three places against
// each other: the row as shown, the running node or deck, and the stored settings behind
// sc()->dto.
class OptionsPageTest : public OdjMixerUiTest {
protected:
    // The base goes first because the lines after it reach into the mixer through sc(). An ASSERT
    // that fails here leaves this function early, so the transport would not be wired.
    void SetUp() override {
        OdjMixerUiTest::SetUp();
        ASSERT_EQ(odj_settings_init(), ODJ_ERROR_OKAY);
        // The transport deck, as the mixer configures it from the Clock In settings.
        transport_.type = ODJ_DECK_TYPE_XPORT;
        transport_.station = ODJ_DECK_STATION_XPORT;
        transport_.state = &xport_;
        // The mixer gets the bare address of a fixture member. Whoever takes the mixer down,
        // TearDown or the loop that rebuilds it between cases, sets this back to null first, so
        // that the mixer does not go down with a deck it does not own.
        sc()->clock_deck = &transport_;
        // The mixer panel's place: a page pops back to it.
        odj_add_subview(odj_panel_view(), odj_new_modal_view(odj_screen_rect()));
    }
    // Goes from borrower to owner: the views leave first and get a frame to finish, then the
    // fixture's context reference goes, then the mixer forgets the deck, and last the base takes
    // its part down. The context was made for a node of this mixer, so it must not be kept past
    // the mixer.
    void TearDown() override {
        odj_remove_all_subviews_of(odj_panel_view());
        frames(1);
        context_.reset();
        sc()->clock_deck = nullptr;
        OdjMixerUiTest::TearDown();
    }

    // Loads the pointer afresh on each call. A test that takes the mixer down and brings it up
    // again would otherwise go on with the old one.
    static odj_soundcard_t *sc() { return odj_soundcard().load(); }
    static bitmap_t links_of(int name) { return odj_soundcard_dto_get_linkmap_for_node_name(&sc()->dto, name); }
    // Takes source, then destination. The ASSERT leaves just this helper, so a refused link is
    // reported as a fatal failure but the calling test runs on.
    static void link(int from, int to) {
        ASSERT_EQ(odj_soundcard_link_source_node_to_dest_node(sc(), node(from), node(to)), ODJ_ERROR_OKAY);
    }

    // Opens the node's page as a meter's JOG release does and lets it slide in and lay out.
    odj_view_t *open(int name) {
        // Replaces the context of the previous open() and drops the fixture's reference to it.
        // Loops therefore remove the old page before opening the next. A test that wants a second
        // page on the same context must call odj_soundcard_options_open itself.
        context_.reset(odj_soundcard_new_node_config_context(sc(), node(name)));
        // The lambda captures nothing so that it can serve as a plain callback, which is why the
        // count sits in a static function and not in a fixture member.
        context_->main_view_cb = [](odj_soundcard_node_config_context_t *) { ++strip_rebuilds(); };
        odj_soundcard_options_open(context_.get());
        odj_view_t *page = odj_panel_view()->top_subview;
        EXPECT_NE(odj_soundcard_options_state(page), nullptr);
        // The animation pointer is read again in each round because it may be gone once the slide
        // ends. The cap of 200 frames turns an animation that never ends into a failing test
        // instead of a hang, and the one frame after the loop lets the page lay out at its final
        // place.
        for (int i = 0; i < 200 && page->anim && page->anim->alive; ++i) frames(1);
        frames(1);
        return page;
    }
    // Counts for the whole test program and is not set back between tests, so a test must note the
    // count beforehand and compare the difference.
    static int &strip_rebuilds() {
        static int count = 0;
        return count;
    }
    static odj_soundcard_options_state_t *state(odj_view_t *page) { return odj_soundcard_options_state(page); }
    static odj_view_t *scroll_view(odj_view_t *page) { return odj_menu_view_state(state(page)->menu)->scroll_view; }

    // The rows as the page lists them: sections as [TITLE], rows by title.
    static std::vector<std::string> rows(odj_view_t *page) {
        std::vector<std::string> out;
        // Walks the children in list order, so the result also pins the order of rows. Children
        // that are neither a section nor a menu item are left out. A section titled Outputs comes
        // out as "[Outputs]", which keeps it apart from a row of the same name.
        for (odj_view_t *v = scroll_view(page)->subviews; v; v = v->next) {
            if (v->type == ODJ_VIEW_MENU_SECTION)
                out.push_back("[" + label_text(static_cast<odj_menu_section_view_state_t *>(v->state)->title_norm) +
                              "]");
            else if (const odj_menu_item_view_state_t *is = odj_menu_item_state(v))
                out.push_back(is->title);
        }
        return out;
    }
    // Gives the first row with that title, or null. Sections are passed over. Titles can repeat:
    // on the external deck's page "Main L/R Bus" can name the waveform source as well as an
    // output, and the waveform row comes first. The pointer should not be kept over a rebuild;
    // look the row up again.
    static odj_view_t *row(odj_view_t *page, const std::string &title) {
        for (odj_view_t *v = scroll_view(page)->subviews; v; v = v->next)
            if (const odj_menu_item_view_state_t *is = odj_menu_item_state(v); is && title == is->title) return v;
        return nullptr;
    }
    // What a data row shows as its value, as drawn.
    static std::string value(odj_view_t *page, const std::string &title) {
        // Reads the text of the row's value label and not the data behind it, so a frame must have
        // run since the last change. A missing row is reported and gives an empty string.
        odj_view_t *r = row(page, title);
        EXPECT_NE(r, nullptr) << title;
        return r ? label_text(odj_menu_item_state(r)->data_view) : "";
    }

    // The panel deck hands the page every event while it is in front.
    static void send(odj_control_id_t id, int value = 0) {
        odj_control_event_t e = odj_test::event(id, value);
        // The target is looked up at the moment of sending. If a dialog or the link menu lies over
        // the page, that view gets the event and the page does not.
        odj_view_handle_control_event(odj_panel_view()->top_subview, &e);
    }
    // Moves the selection to the row and presses it, or turns a tone encoder on it; the page
    // rebuilds on the next frame.
    static void select(odj_view_t *page, const std::string &title) {
        // Sets the selection directly instead of turning the jog to it, then presses. The
        // selection goes to the given page but the press goes to the front view, so the page must
        // be in front. Callers run a frame before they read rows again.
        odj_view_t *r = row(page, title);
        ASSERT_NE(r, nullptr) << title;
        odj_menu_view_set_scroll_index(state(page)->menu, odj_menu_item_state(r)->scroll_index);
        send(ODJ_UI_CONTROL_JOG_RELEASE_0);
    }
    static void turn(odj_view_t *page, const std::string &title, int steps) {
        odj_view_t *r = row(page, title);
        ASSERT_NE(r, nullptr) << title;
        odj_menu_view_set_scroll_index(state(page)->menu, odj_menu_item_state(r)->scroll_index);
        // The sign of steps gives the direction: 12 raises the value and -5 lowers it.
        send(ODJ_UI_CONTROL_TONE_2_ADJUST_0, steps);
    }

    // The link menu's answer, as it hands a choice back to the page's callback and leaves.
    void choose(odj_soundcard_node_t *chosen, odj_soundcard_node_t *removed = nullptr) {
        // The page sets this callback when a link row is pressed, so a null here means that the
        // select() before it did not open the link menu.
        ASSERT_NE(context_->options_view_cb, nullptr) << "no link row opened the link menu";
        context_->new_node_selection = chosen;
        context_->remove_node_selection = removed;
        context_->options_view_cb(context_.get());
        // The menu is popped after the callback has run, and only if the front view is no option
        // page. Without that test, a menu that had already left would cost the page itself its
        // place.
        odj_view_t *front = odj_panel_view()->top_subview;
        if (front && !odj_soundcard_options_state(front)) odj_pop_subview_of(odj_panel_view(), false);
    }

    context_ptr context_;
    // Kept as a member so that tests can read directly what the mixer wrote to the deck.
    // transport_.state points at it, so the two must live equally long.
    odj_xport_deck_state_t xport_{};
    odj_deck_t transport_{};
};

// ---- rows by node kind ---------------------------------------------------------------------------------

TEST_F(OptionsPageTest, EachKindOfNodeGetsItsHeaderAndRows) {
    using Rows = std::vector<std::string>;
    struct Case {
        int name;
        std::function<void()> wire;
        const char *title, *subtitle;
        Rows rows;
    };
    const Rows outputs_end = {"[Outputs]", "+ Add Output"};
    // Takes the head by value and appends to that copy, so the shared tail stays as it is for the
    // next case.
    auto with = [](Rows head, const Rows &tail) {
        head.insert(head.end(), tail.begin(), tail.end());
        return head;
    };
    // A null wire means that the node is shown as a fresh mixer has it. The two Analog In cases
    // differ in stereo alone: the pair loses Pan and is titled 1+2. Clock In has its direction
    // stored as output beforehand, and this is what brings the Status row that Clock Out's list
    // lacks.
    const Case cases[] = {
        {kMain, nullptr, "Bus Setup", "Main L/R Bus", with({"Gain", "Mute"}, outputs_end)},
        {kAux1, nullptr, "Bus Setup", "Aux Bus 1", with({"Gain", "Stereo", "Mute"}, outputs_end)},
        {kDeck1Cue, nullptr, "Bus Setup", "Deck 1 Cue", with({"Gain", "Stereo", "Mute"}, outputs_end)},
        {kRecord,
         nullptr,
         "Record Bus Setup",
         "Recording Bus",
         {"[Settings]", "Gain", "Scope", "[Input]", "+ Add Input"}},
        {kIn1, nullptr, "Input Setup", "Analog In 1", with({"Gain", "Pan", "Stereo", "Mute"}, outputs_end)},
        {kIn1, [] { odj_soundcard_set_stereo_for_node(sc(), node(kIn1), 1); }, "Input Setup", "Analog In 1+2",
         with({"Gain", "Stereo", "Mute"}, outputs_end)},
        {kUsbIn1, nullptr, "Input Setup", "USB In 1", with({"Gain", "Pan", "Stereo", "Mute"}, outputs_end)},
        {kOut1, nullptr, "Output Setup", "Analog Out 1", {"Signal", "Stereo", "Scope", "[Input]", "+ Add Input"}},
        {kOut1,
         [] {
             odj_soundcard_set_stereo_for_node(sc(), node(kOut1), 1);
             link(kMain, kOut1);
             link(kCue, kOut1);
         },
         "Output Setup",
         "Analog Out 1+2",
         {"Signal", "Stereo", "Scope", "[Input]", "Main L/R Bus", "Cue Bus", "+ Add Input"}},
        {kUsbOut1, nullptr, "Output Setup", "USB Out 1", {"Stereo", "[Input]", "+ Add Input"}},
        {kDeck1,
         [] {
             // The link to Aux 1 is made before the one to Analog Out 1, yet the expected rows
             // name the output first: the page does not list links in the order they were made. As
             // the output is stereo, its row reads "Analog Out 1/2".
             link(kDeck1, kAux1);
             odj_soundcard_set_stereo_for_node(sc(), node(kOut1), 1);
             link(kDeck1, kOut1);
         },
         "Bus Setup",
         "Deck 1 Prefade",
         {"Gain", "Mute", "[EQ Settings]", "Hi X-Over", "Lo X-Over", "EQ Model", "[Outputs]", "Analog Out 1/2",
          "Aux Bus 1", "+ Add Output"}},
        {kExtDeck, nullptr, "Bus Setup", "Ext. Deck Prefade",
         with({"Gain", "Mute", "[EQ Settings]", "Hi X-Over", "Lo X-Over", "EQ Model", "[Waveform Source]",
               "Main L/R Bus"},
              outputs_end)},
        {kClockOut, nullptr, "Bus Setup", "Clock Out", with({"Mode", "Sync", "PPQN"}, outputs_end)},
        {kClockIn,
         [] { odj_soundcard_dto_set_source_for_node_name(&sc()->dto, kClockIn, ODJ_SOUNDCARD_CLOCK_DIRECTION_OUTPUT); },
         "Bus Setup", "Clock In", with({"Mode", "Status", "Sync", "PPQN"}, outputs_end)},
        {kCv1, nullptr, "Bus Setup", "CV 1", with({"Gain", "Mute", "Scope"}, outputs_end)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(odj_soundcard_node_name[size_t(c.name)]);
        // The wiring must be done before the page opens, since the rows are read after the first
        // layout and no later change would mark the page for a rebuild.
        if (c.wire) c.wire();
        odj_view_t *page = open(c.name);
        EXPECT_EQ(state(page)->update_layout, odj_soundcard_options_get_update_layout_for_node(node(c.name)));
        const odj_menu_header_view_state_t *h =
            odj_menu_header_state(odj_menu_view_state(state(page)->menu)->header_view);
        ASSERT_NE(h, nullptr);
        // Mind the crossed names: the header's name field carries the page heading, such as "Input
        // Setup", and its title field carries the node's label, such as "Analog In 1".
        EXPECT_STREQ(h->name, c.title);
        EXPECT_STREQ(h->title, c.subtitle);
        EXPECT_EQ(rows(page), c.rows);
        // A fresh mixer for the next case.
        odj_remove_subview_of(odj_panel_view(), page);
        frames(1);
        context_.reset();
        // Same order as in TearDown: page, context, deck pointer, mixer. The new mixer knows
        // nothing of the fixture's deck, so the pointer is set again after it is up, and the panel
        // gets its base view again as in SetUp.
        sc()->clock_deck = nullptr;
        take_down_mixer();
        bring_up_mixer();
        sc()->clock_deck = &transport_;
        odj_add_subview(odj_panel_view(), odj_new_modal_view(odj_screen_rect()));
    }
}

// The external station picks its waveform source here in the current generation only; the earlier
// one's page is the DJ deck's.
TEST_F(OptionsPageTest, TheEarlierGenerationsExtDeckPageHasNoWaveformSource) {
    // Must be set before the page opens, as the rows are chosen by the generation. It is put back
    // by hand at the end; the EXPECT between does not leave the test on failure, so that line is
    // still reached.
    odj_set_sdk_generation(ODJ_SDK_GEN_EARLIER);
    EXPECT_EQ(rows(open(kExtDeck)), (std::vector<std::string>{"Gain", "Mute", "[EQ Settings]", "Hi X-Over", "Lo X-Over",
                                                              "EQ Model", "[Outputs]", "+ Add Output"}));
    odj_set_sdk_generation(ODJ_SDK_GEN_CURRENT);
}

// The earlier generation stores nothing of its USB ports (they are stereo, and its USB input feeds
// nothing): the output's page lists only its sources, the input's page only shows its level.
TEST_F(OptionsPageTest, TheEarlierGenerationsUsbPagesOfferNothingItCannotStore) {
    const odj_test::generation_scope scope(ODJ_SDK_GEN_EARLIER);
    const std::pair<int, std::vector<std::string>> cases[] = {{kUsbOut1, {"[Input]", "+ Add Input"}}, {kUsbIn1, {}}};
    for (const auto &[name, expected] : cases) {
        SCOPED_TRACE(odj_soundcard_node_name[size_t(name)]);
        odj_view_t *page = open(name);
        EXPECT_EQ(rows(page), expected);
        // An empty row list alone would also fit a page that built nothing, so the meter is
        // checked to show that the input's page is there.
        if (name == kUsbIn1) {
            EXPECT_NE(state(page)->meter, nullptr) << "the input's level beside";
        }
        odj_remove_subview_of(odj_panel_view(), page);
        frames(1);
    }
}

// ---- values and their rows ---------------------------------------------------------------------------------

TEST_F(OptionsPageTest, GainAndPanShowTheChainWithTheSideThePanLeansTo) {
    struct Case {
        float gain, pan;
        const char *gain_text, *pan_text;
    };
    // Gain is a linear factor shown in decibels, 20 * log10(gain): 0.5 gives -6.02 and shows "-6.0
    // dB", 2.0 gives "6.0 dB". The arrow stands on the side the pan leans to, before a negative
    // value and after a positive one; the centre has none.
    const Case cases[] = {
        {1.0f, 0.0f, "0.0 dB", "0.00"},
        {0.5f, -0.25f, "-6.0 dB", "<-0.25"},
        {2.0f, 0.5f, "6.0 dB", "0.50>"},
    };
    odj_soundcard_dsp_dto_t *dsp = node(kIn1)->dsp_dto;
    ASSERT_NE(dsp, nullptr);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.pan_text);
        // Written straight to the running chain, past the page and the stored settings, so the
        // texts must come from the chain itself.
        dsp->gain = c.gain;
        dsp->pan = c.pan;
        odj_view_t *page = open(kIn1);
        EXPECT_EQ(value(page, "Gain"), c.gain_text);
        EXPECT_EQ(value(page, "Pan"), c.pan_text);
        odj_remove_subview_of(odj_panel_view(), page);
        frames(1);
    }
}

TEST_F(OptionsPageTest, ATurnOnTheGainOrPanRowStepsTheChainAndTheRowFollows) {
    odj_soundcard_dsp_dto_t *dsp = node(kIn1)->dsp_dto;
    odj_view_t *page = open(kIn1);
    // Checked against bounds and not exact values, so the step size may change within limits:
    // twelve steps must move the pan from its start to above 0.2, which from the centre means more
    // than about 0.017 a step.
    turn(page, "Pan", 12);
    frames(1);
    EXPECT_GT(dsp->pan, 0.2f);
    EXPECT_EQ(value(page, "Pan").back(), '>');
    const float gain = dsp->gain;
    turn(page, "Gain", -5);
    frames(1);
    EXPECT_LT(dsp->gain, gain);
    EXPECT_EQ(value(page, "Gain").front(), '-');
}

TEST_F(OptionsPageTest, AMonoInputLosesItsPanRowWhenMadeStereo) {
    odj_view_t *page = open(kIn1);
    ASSERT_NE(row(page, "Pan"), nullptr);
    // The counter runs on across tests, so the check further down is for exactly one more rebuild
    // than this reading.
    const int rebuilds = strip_rebuilds();
    select(page, "Stereo");
    frames(1);
    EXPECT_EQ(node(kIn1)->stereo, 1);
    EXPECT_EQ(strip_rebuilds(), rebuilds + 1) << "the strip shows the pair as one meter";
    EXPECT_EQ(row(page, "Pan"), nullptr);
    EXPECT_TRUE(odj_menu_item_state(row(page, "Stereo"))->data.b_val);
}

TEST_F(OptionsPageTest, MuteAndSignalRowsStepTheNode) {
    odj_view_t *page = open(kOut1);
    const int sig = node(kOut1)->signal_type;
    select(page, "Signal");
    frames(1);
    EXPECT_NE(node(kOut1)->signal_type, sig);
    // The press must reach both the running node and the stored settings; a change in one alone
    // would be lost or undone later.
    EXPECT_EQ(odj_soundcard_dto_get_sigtype_for_node_name(&sc()->dto, kOut1), node(kOut1)->signal_type.load());
    odj_remove_subview_of(odj_panel_view(), page);
    frames(1);

    page = open(kAux1);
    select(page, "Mute");
    frames(1);
    EXPECT_EQ(node(kAux1)->mute, 1);
    EXPECT_TRUE(odj_menu_item_state(row(page, "Mute"))->data.b_val);
}

// ---- the clock ------------------------------------------------------------------------------------------

TEST_F(OptionsPageTest, PpqnStepsThroughItsValuesAndAStoredEightStays) {
    // The pulse rate is stored as Clock In's signal type, and odj_soundcard_init_clock_deck
    // carries it over to the deck. Without that call the deck would not have the value the page
    // starts from.
    odj_soundcard_dto_set_sigtype_for_node_name(&sc()->dto, kClockIn, ODJ_SOUNDCARD_SIGNAL_XPORT_ANALOG_PPQN_1);
    ASSERT_EQ(odj_soundcard_init_clock_deck(sc()), ODJ_ERROR_OKAY);
    odj_view_t *page = open(kClockOut);
    std::vector<std::string> shown = {value(page, "PPQN")};
    for (int i = 0; i < 5; ++i) {
        select(page, "PPQN");
        frames(1);
        shown.push_back(value(page, "PPQN"));
        EXPECT_EQ(std::to_string(xport_.ppqn), shown.back());
        EXPECT_EQ(odj_soundcard_ppqn_for_signal_type(odj_soundcard_dto_get_sigtype_for_node_name(&sc()->dto, kClockIn)),
                  xport_.ppqn);
    }
    // One reading before the first press and one after each of five presses: 1, 2, 4, 24, 96 and
    // round to 1. Eight is not among the steps, which is why it gets its own check below.
    EXPECT_EQ(shown, (std::vector<std::string>{"1", "2", "4", "24", "96", "1"}));

    odj_soundcard_dto_set_sigtype_for_node_name(&sc()->dto, kClockIn, ODJ_SOUNDCARD_SIGNAL_XPORT_ANALOG_PPQN_8);
    ASSERT_EQ(odj_soundcard_init_clock_deck(sc()), ODJ_ERROR_OKAY);
    // Noted from the deck after the new set-up and not written as a number, because the check is
    // that a press changes nothing, neither here nor in the stored type.
    const int ppqn = xport_.ppqn;
    select(page, "PPQN");
    frames(1);
    EXPECT_EQ(odj_soundcard_dto_get_sigtype_for_node_name(&sc()->dto, kClockIn),
              ODJ_SOUNDCARD_SIGNAL_XPORT_ANALOG_PPQN_8);
    EXPECT_EQ(xport_.ppqn, ppqn);
}

TEST_F(OptionsPageTest, SyncCyclesAndOnlyALeadDecoupledClockShowsItsBpm) {
    const char *const steps[] = {"Normal", "Half", "Double", "Decoupled", "Normal"};
    for (const bool lead : {false, true}) {
        SCOPED_TRACE(lead ? "lead" : "follow");
        // For Clock In the stored source field holds the clock's direction, output for lead and
        // input for follow. Direction and sync are both stored before the deck is set up from
        // them, so each round starts from Normal.
        odj_soundcard_dto_set_source_for_node_name(
            &sc()->dto, kClockIn, lead ? ODJ_SOUNDCARD_CLOCK_DIRECTION_OUTPUT : ODJ_SOUNDCARD_CLOCK_DIRECTION_INPUT);
        odj_soundcard_dto_set_sync_for_node_name(&sc()->dto, kClockIn, ODJ_XPORT_DECK_SYNC_MODE_NORMAL);
        ASSERT_EQ(odj_soundcard_init_clock_deck(sc()), ODJ_ERROR_OKAY);
        odj_view_t *page = open(kClockOut);
        for (int i = 0; i < 5; ++i) {
            SCOPED_TRACE(steps[i]);
            if (i > 0) {
                select(page, "Sync");
                frames(1);
            }
            EXPECT_EQ(value(page, "Sync"), steps[i]);
            // Relies on the sync modes being numbered in the order of steps: Normal 0, Half 1,
            // Double 2, Decoupled 3. At i = 4 the remainder is 0 again, Normal. The BPM row is due
            // at i = 3 in the lead round alone.
            EXPECT_EQ(int(xport_.sync_mode.load()), i % 4);
            EXPECT_EQ(odj_soundcard_dto_get_sync_for_node_name(&sc()->dto, kClockIn), i % 4);
            EXPECT_EQ(row(page, "BPM") != nullptr, lead && i == 3);
        }
        odj_remove_subview_of(odj_panel_view(), page);
        frames(1);
    }
}

TEST_F(OptionsPageTest, ModeSwitchesTheTransportsDirectionAndStatusItsMotor) {
    odj_view_t *page = open(kClockIn);
    EXPECT_EQ(value(page, "Mode"), "Follow");
    select(page, "Mode");
    frames(1);
    EXPECT_EQ(value(page, "Mode"), "Lead");
    // One press has to change the deck and the mixer node alike: the deck runs by the first, and
    // the second is what a save picks up.
    EXPECT_EQ(xport_.direction, ODJ_XPORT_DECK_DIRECTION_OUTPUT);
    EXPECT_EQ(node(kClockIn)->direction, ODJ_SOUNDCARD_CLOCK_DIRECTION_OUTPUT) << "kept by the next save";
    EXPECT_EQ(value(page, "Status"), "Stopped");
    // Can be pressed only while the clock leads; after the switch back to Follow the row is gone,
    // as the end of the test checks.
    select(page, "Status");
    frames(1);
    EXPECT_TRUE(transport_.controls.platter.motor.enabled);
    EXPECT_EQ(value(page, "Status"), "Running");
    select(page, "Mode");
    frames(1);
    EXPECT_EQ(value(page, "Mode"), "Follow");
    EXPECT_EQ(xport_.direction, ODJ_XPORT_DECK_DIRECTION_INPUT);
    EXPECT_EQ(row(page, "Status"), nullptr);
}

// ---- stereo on a linked bus ---------------------------------------------------------------------------------

TEST_F(OptionsPageTest, StereoOnALinkedBusAsksFirstAndCancelChangesNothing) {
    for (const bool okay : {false, true}) {
        SCOPED_TRACE(okay ? "Okay" : "Cancel");
        // Cancel runs first and leaves the state as it was, so the Okay round starts from the same
        // point. In that round both links already exist, so the test also relies on linking a
        // linked pair again being accepted.
        link(kDeck1, kAux1);
        link(kAux1, kMain);
        const int stereo = node(kAux1)->stereo;
        const bitmap_t deck_links = links_of(kDeck1), aux_links = links_of(kAux1);
        odj_view_t *page = open(kAux1);
        select(page, "Stereo");
        odj_view_t *dialog = odj_panel_view()->top_subview;
        odj_dialog_view_state_t *d = odj_dialog_view_state(dialog);
        ASSERT_NE(d, nullptr) << "no question asked";
        EXPECT_EQ(node(kAux1)->stereo, stereo) << "nothing changes before the answer";
        // Answers through the dialog's own exit handler, with its own selection data, instead of
        // by events. The dialog takes some frames to leave, hence the capped wait after it.
        d->handle_dialog_exit(dialog, d->selection_data, okay);
        for (int i = 0; i < 200 && odj_subview_exists_in(odj_panel_view(), dialog); ++i) frames(1);
        frames(1);
        EXPECT_EQ(odj_panel_view()->top_subview, page) << "the dialog went";
        EXPECT_EQ(node(kAux1)->stereo, okay ? 1 - stereo : stereo);
        EXPECT_EQ(odj_menu_item_state(row(page, "Stereo"))->data.b_val, node(kAux1)->stereo > 0);
        // The links on both sides of the bus, the deck's into it and its own to Main, must survive
        // the answer, also when stereo did change.
        EXPECT_EQ(links_of(kDeck1), deck_links);
        EXPECT_EQ(links_of(kAux1), aux_links);
        odj_remove_subview_of(odj_panel_view(), page);
        frames(1);
    }
}

// ---- the external deck's waveform source -----------------------------------------------------------------

TEST_F(OptionsPageTest, TheWaveformSourceAlternatesBetweenTheMainBusAndTheDeck) {
    odj_view_t *page = open(kExtDeck);
    // Nothing stored shows the Main L/R bus; the first choice stores it.
    const struct {
        const char *title;
        int stored;
    } steps[] = {{"Main L/R Bus", kMain}, {"Ext. Deck Prefade", kExtDeck}, {"Main L/R Bus", kMain}};
    // The row's title is the choice itself, so the row must be looked for under what it shows now.
    // The first press stores Main and leaves the title as it is, the second shows and stores the
    // deck, the third goes back to Main.
    const char *shown = "Main L/R Bus";
    for (const auto &s : steps) {
        SCOPED_TRACE(s.title);
        select(page, shown);
        frames(1);
        EXPECT_NE(row(page, s.title), nullptr);
        const odj_setting_ptr setting(odj_setting_get(ODJ_SETTING_EXT_WAVEFORM_SOURCE));
        EXPECT_TRUE(setting->valid);
        EXPECT_EQ(setting->i_val, s.stored);
        shown = s.title;
    }
}

// ---- links -------------------------------------------------------------------------------------------------

// The page node feeds the link's other end on a bus page and is fed on an output page.
TEST_F(OptionsPageTest, ReplacingALinkLeavesExactlyTheNewOne) {
    struct Case {
        const char *what;
        int page_node;
        int old_from, old_to, new_from, new_to;
        const char *new_title;
    };
    const Case cases[] = {
        {"a bus's output", kDeck1, kDeck1, kAux1, kDeck1, kAux2, "Aux Bus 2"},
        {"an output's input", kOut1, kMain, kOut1, kCue, kOut1, "Cue Bus"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const bool output_page = c.page_node == kOut1;
        link(c.old_from, c.old_to);
        odj_view_t *page = open(c.page_node);
        // The row on the page names the far end of the link: the destination on a bus page, the
        // source on an output page. With Deck 1 feeding Aux 1 that is Aux 1; with Main feeding
        // Analog Out 1 it is Main. The same side is handed to choose() below.
        const int old_end = output_page ? c.old_from : c.old_to;
        select(page, odj_soundcard_node_name[size_t(old_end)]);
        // These two fields tell the callback that the choice replaces a link, and which one. From
        // the add row the flag is false and the choice is simply added.
        EXPECT_TRUE(context_->node_selection_is_edit);
        EXPECT_EQ(context_->edit_name, old_end);
        choose(node(output_page ? c.new_from : c.new_to));
        frames(1);
        EXPECT_EQ(links_of(c.old_from) & bit(c.old_to), bitmap_t{0}) << "the old link went";
        EXPECT_EQ(links_of(c.new_from) & bit(c.new_to), bit(c.new_to)) << "the new link came";
        const int count = output_page ? odj_soundcard_count_input_nodes_to_node_name(&sc()->dto, c.page_node)
                                      : odj_soundcard_count_output_nodes_from_node(&sc()->dto, node(c.page_node));
        // The masks above look at one link each; the count also rules out a leftover or doubled
        // link at the page's node.
        EXPECT_EQ(count, 1);
        EXPECT_NE(row(page, c.new_title), nullptr) << "the page shows the new link";
        odj_remove_subview_of(odj_panel_view(), page);
        frames(1);
    }
}

TEST_F(OptionsPageTest, AReplacementTheMixerRefusesKeepsTheOldLink) {
    // Aux 1 feeds Aux 2: Aux 2 feeding Aux 1 would close a loop.
    link(kAux1, kAux2);
    link(kAux2, kMain);
    odj_view_t *page = open(kAux2);
    select(page, "Main L/R Bus");
    choose(node(kAux1));
    frames(1);
    // Compares the whole bitmap and not one bit, so neither a lost old link nor a half-made new
    // one can pass. The old link must be there even though the new one was refused.
    EXPECT_EQ(links_of(kAux2), bit(kMain));
    EXPECT_EQ(links_of(kAux1), bit(kAux2));
    EXPECT_NE(row(page, "Main L/R Bus"), nullptr);
}

TEST_F(OptionsPageTest, AddingAndRemovingLinksFromTheAddAndLinkRows) {
    odj_view_t *page = open(kAux1);
    select(page, "+ Add Output");
    EXPECT_FALSE(context_->node_selection_is_edit);
    choose(node(kMain));
    frames(1);
    EXPECT_EQ(links_of(kAux1), bit(kMain));
    EXPECT_EQ(rows(page),
              (std::vector<std::string>{"Gain", "Stereo", "Mute", "[Outputs]", "Main L/R Bus", "+ Add Output"}));
    select(page, "Main L/R Bus");
    choose(nullptr, node(kMain));
    frames(1);
    EXPECT_EQ(links_of(kAux1), bitmap_t{0});
    EXPECT_EQ(row(page, "Main L/R Bus"), nullptr);
}

TEST_F(OptionsPageTest, AnOutputTakesTheSignalTypeOfItsFirstSource) {
    struct Case {
        int source;
        int sig;
    };
    const Case cases[] = {
        {kCv1, ODJ_SOUNDCARD_SIGNAL_CV_BIPOLAR},
        {kMain, ODJ_SOUNDCARD_SIGNAL_CON_0_DBV},
        {kClockOut, ODJ_SOUNDCARD_SIGNAL_CV_TRIGGER},  // a clock leaves the type as it was
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(odj_soundcard_node_name[size_t(c.source)]);
        // Set anew for each source, to a type that neither the CV nor the Main case expects, so a
        // change can be told from a type left alone.
        node(kOut2)->signal_type = ODJ_SOUNDCARD_SIGNAL_CV_TRIGGER;
        odj_view_t *page = open(kOut2);
        select(page, "+ Add Input");
        choose(node(c.source));
        // Read before any frame has run: the callback itself has to set the type. The unlinking
        // after it makes the next source a first source again.
        EXPECT_EQ(node(kOut2)->signal_type, c.sig);
        odj_soundcard_unlink_all_nodes_from_node(sc(), node(kOut2));
        odj_remove_subview_of(odj_panel_view(), page);
        frames(1);
    }
}

// ---- the page and its context --------------------------------------------------------------------------

// The context belongs to the strip's meter and outlives the page: once the page goes, a step on the
// strip must find no page to mark.
TEST_F(OptionsPageTest, APoppedPageIsClearedFromItsContext) {
    odj_view_t *page = open(kAux1);
    EXPECT_EQ(context_->options_view_state, state(page));
    EXPECT_EQ(odj_view_is_leaving(page), false);
    send(ODJ_UI_CONTROL_NAV_RELEASE_0);  // back
    EXPECT_TRUE(odj_view_is_leaving(page));
    for (int i = 0; i < 200 && odj_subview_exists_in(odj_panel_view(), page); ++i) frames(1);
    frames(1);
    ASSERT_FALSE(odj_subview_exists_in(odj_panel_view(), page));
    // The context holds a bare pointer to the page's state. If it stayed set, the strip's call at
    // the end of this test would mark a page that is gone.
    EXPECT_EQ(context_->options_view_state, nullptr);
    EXPECT_EQ(context_->options_view_dirty_cb, nullptr);
    EXPECT_EQ(context_->refs, 1) << "the page let go of its reference";
    // What the strip meter does after a gain step.
    odj_soundcard_node_config_options_view_dirty(context_.get());
}

// The strip's meter and the page share the node's context: a step on the meter shows on the page.
TEST_F(OptionsPageTest, AStepOnTheStripMeterRebuildsTheOpenPage) {
    odj_view_t *page = open(kAux1);
    odj_view_ptr meter(odj_soundcard_view_new_meter_for_node(node(kAux1), ODJ_SOUNDCARD_LABEL_AUX_1, false, false));
    ASSERT_NE(meter, nullptr);
    // The meter gets a reference of its own, apart from the one the fixture keeps, so that each
    // can let go in its own time.
    odj_meter_view_set_config_context(meter.get(), odj_soundcard_node_config_context_retain(context_.get()));
    ASSERT_FALSE(state(page)->needs_layout_update);
    odj_control_event_t step = odj_test::event(ODJ_UI_CONTROL_TONE_1_ADJUST_0, -1);
    odj_view_handle_control_event(meter.get(), &step);
    EXPECT_TRUE(step.blocked);
    // Checked without running a frame, since the rebuild is due on the next one. The mark was seen
    // to be down before the step, so the step must have set it.
    EXPECT_TRUE(state(page)->needs_layout_update);
}

TEST_F(OptionsPageTest, APageForAnotherPageOfTheSameContextLeavesItsMarkAlone) {
    odj_view_t *first = open(kAux1);
    // Opened directly and not through open(), which would make a new context; the point is two
    // pages on one.
    odj_soundcard_options_open(context_.get());
    odj_view_t *second = odj_panel_view()->top_subview;
    ASSERT_NE(second, first);
    EXPECT_EQ(context_->options_view_state, state(second));
    // The older page goes while the newer one is named in the context. Its clean-up may clear the
    // mark only if the mark is its own, or the strip's steps would no longer reach the page still
    // open.
    odj_remove_subview_of(odj_panel_view(), first);
    frames(1);
    EXPECT_EQ(context_->options_view_state, state(second)) << "the open page is still named";
}

}  // namespace

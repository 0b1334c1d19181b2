// The link menu: the list each kind of page node is offered, the right port of a pair while the
// pair is stereo, the "Remove" row of an edit, and what choosing a row hands back to the option
// page before the menu leaves the panel layer.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "oxeldj/system/odj_generation.h"
#include "oxeldj/ui/menu/odj_menu_header_view.h"
#include "oxeldj/ui/menu/odj_menu_item_view.h"
#include "oxeldj/ui/menu/odj_menu_section_view.h"
#include "oxeldj/ui/menu/odj_menu_view.h"
#include "oxeldj/ui/panel/odj_soundcard_select_node.h"
#include "oxeldj/ui/toolkit/odj_label_view.h"
#include "ui/mixer_ui_test_support.h"

namespace link_menu_test {

using rows_t = std::vector<std::string>;

// What the option page and the mixer strip were told, in order, with the choice as they saw it.
struct heard_t {
    std::string who;
    odj_soundcard_node_t *chosen;
    odj_soundcard_node_t *removed;
    bool operator==(const heard_t &) const = default;
};
std::vector<heard_t> heard;

void option_page_heard(odj_soundcard_node_config_context_t *c) {
    heard.push_back({"options", c->new_node_selection, c->remove_node_selection});
}
void mixer_strip_heard(odj_soundcard_node_config_context_t *c) {
    heard.push_back({"strip", c->new_node_selection, c->remove_node_selection});
}

// Each list in full, sections in brackets, every port mono.
const rows_t kOutputPorts = {"[Output Ports]", "Analog Out 1", "Analog Out 2", "Analog Out 3",
                             "Analog Out 4",   "USB Out 1",    "USB Out 2"};
const rows_t kTail = {"[Crossfader]", "Crossfader A", "Crossfader B", "[Clocks]", "Clock In", "Clock Out",
                      "[CV]",         "CV 1",         "CV 2",         "CV 3",     "CV 4"};
const rows_t kAllBusses = {"[Busses]",  "Main L/R Bus", "Cue Bus",   "Annotation Bus", "Recording Bus",
                           "Aux Bus 1", "Aux Bus 2",    "Aux Bus 3", "Aux Bus 4"};

rows_t joined(std::initializer_list<rows_t> parts) {
    rows_t all;
    for (const rows_t &p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

const rows_t kInputList = joined({kOutputPorts,
                                  kAllBusses,
                                  {"[Decks]", "Deck 1 Input", "Deck 1 Prefade", "Fader 1", "Deck 2 Input",
                                   "Deck 2 Prefade", "Fader 2", "Ext. Deck Input", "Ext. Deck Prefade", "Ext. Fader"},
                                  kTail});
const rows_t kAuxBusList = joined({kOutputPorts,
                                   kAllBusses,
                                   {"[Decks]", "Deck 1 Input", "Deck 1 Cue", "Fader 1", "Deck 2 Input", "Deck 2 Cue",
                                    "Fader 2", "Ext. Deck Input", "Ext. Deck Cue", "Ext. Fader"},
                                   kTail});
const rows_t kOutputList = joined(
    {{"[Input Ports]", "Analog In 1", "Analog In 2", "Analog In 3", "Analog In 4", "USB In 1", "USB In 2"},
     {"[Busses]", "Main L/R Bus", "Cue Bus", "Annotation Bus", "Aux Bus 1", "Aux Bus 2", "Aux Bus 3", "Aux Bus 4"},
     {"[Decks]", "Deck 1 Prefade", "Fader 1", "Deck 1 Cue", "Deck 2 Prefade", "Fader 2", "Deck 2 Cue",
      "Ext. Deck Prefade", "Ext. Fader", "Ext. Deck Cue"},
     kTail});
const rows_t kInternalBusList =
    joined({kOutputPorts, {"[Busses]", "Recording Bus", "Aux Bus 1", "Aux Bus 2", "Aux Bus 3", "Aux Bus 4"}});
const rows_t kClockList = {"[Output Ports]", "Analog Out 1", "Analog Out 2", "Analog Out 3",
                           "Analog Out 4",   "USB Out 1",    "USB Out 2",    "Recording Bus"};
const rows_t kCvList = joined(
    {kOutputPorts, {"[Recording]", "Recording Bus", "[Decks]", "Deck 1 Input", "Deck 2 Input", "Ext. Deck Input"}});

// Link menus opened on the panel layer over a stand-in for the option page that opens them.
class LinkMenuTest : public OdjMixerUiTest {
protected:
    std::vector<odj_soundcard_node_config_context_t *> contexts_;

    void SetUp() override {
        OdjMixerUiTest::SetUp();
        heard.clear();
        odj_push_subview(odj_panel_view(), odj_test_probe_view(), false);
    }
    void TearDown() override {
        odj_remove_all_subviews_of(odj_panel_view());
        frames(1);
        for (odj_soundcard_node_config_context_t *c : contexts_) odj_soundcard_node_config_context_release(c);
        OdjMixerUiTest::TearDown();
    }

    // A context for the page node as an option page hands it over, held by the test.
    odj_soundcard_node_config_context_t *context_for(int page_name) {
        odj_soundcard_node_config_context_t *c =
            odj_soundcard_new_node_config_context(odj_soundcard().load(), node(page_name));
        EXPECT_NE(c, nullptr);
        c->options_view_cb = option_page_heard;
        c->main_view_cb = mixer_strip_heard;
        contexts_.push_back(c);
        return c;
    }
    odj_view_t *open(odj_soundcard_node_config_context_t *c, int edited = ODJ_SOUNDCARD_NODE_NAME_UNKNOWN) {
        odj_view_t *page = odj_new_soundcard_select_node(c, edited);
        EXPECT_NE(page, nullptr);
        if (page) odj_push_subview(odj_panel_view(), page, false);
        return page;
    }
    odj_view_t *open(int page_name) { return open(context_for(page_name)); }
    odj_view_t *open_edit(int page_name, int edited) {
        odj_soundcard_node_config_context_t *c = context_for(page_name);
        c->node_selection_is_edit = true;
        c->edit_name = edited;
        return open(c, edited);
    }

    static odj_view_t *menu_of(odj_view_t *page) {
        for (odj_view_t *v = page ? page->subviews : nullptr; v; v = v->next)
            if (odj_menu_view_state(v)) return v;
        return nullptr;
    }
    // The menu's rows from the top: sections as "[caption]", items by title.
    static rows_t rows(odj_view_t *page) {
        rows_t out;
        odj_menu_view_state_t *m = odj_menu_view_state(menu_of(page));
        if (!m) return out;
        for (odj_view_t *v = m->scroll_view->subviews; v; v = v->next) {
            if (const odj_menu_item_view_state_t *item = odj_menu_item_state(v)) {
                out.push_back(item->title);
            } else if (v->type == ODJ_VIEW_MENU_SECTION) {
                auto *sec = static_cast<odj_menu_section_view_state_t *>(v->state);
                out.push_back("[" + std::string(static_cast<odj_label_state_t *>(sec->title_norm->state)->str) + "]");
            }
        }
        return out;
    }
    static int count(const rows_t &r, const std::string &title) { return int(std::count(r.begin(), r.end(), title)); }

    // The jog's selecting release on the row at that index, as the panel deck passes it on.
    static void choose(odj_view_t *page, int index) {
        odj_menu_view_set_scroll_index(menu_of(page), index);
        odj_control_event_t release{};
        release.id = ODJ_UI_CONTROL_JOG_RELEASE_0;
        odj_view_handle_control_event(page, &release);
    }
    static int index_of(odj_view_t *page, const char *title) {
        for (int i = 0;; ++i) {
            const odj_menu_item_view_state_t *s =
                odj_menu_item_state(odj_menu_view_item_at_scroll_index(menu_of(page), i));
            if (!s) return -1;
            if (std::string(s->title) == title) return i;
        }
    }
    // Frames until the page has left the panel layer (its hide animation has run); false if it stays.
    bool left_the_panel_layer(odj_view_t *page) {
        for (int i = 0; i < 600 && odj_subview_exists_in(odj_panel_view(), page); ++i) frames(1);
        return !odj_subview_exists_in(odj_panel_view(), page);
    }
    static void set_stereo(int left, int stereo) {
        odj_soundcard_set_stereo_for_node(odj_soundcard().load(), node(left), stereo);
    }
};

TEST_F(LinkMenuTest, EachKindOfPageNodeIsOfferedItsList) {
    struct Case {
        int page;
        const rows_t &expected;
    };
    static const rows_t none;
    const Case cases[] = {
        {ODJ_SOUNDCARD_NODE_NAME_ANALOG_IN_0, kInputList},
        {ODJ_SOUNDCARD_NODE_NAME_USB_IN_1, kInputList},
        {ODJ_SOUNDCARD_NODE_NAME_ANALOG_OUT_2, kOutputList},
        {ODJ_SOUNDCARD_NODE_NAME_USB_OUT_0, kOutputList},
        {ODJ_SOUNDCARD_NODE_NAME_RECORD_BUS, kOutputList},  // its "+ Add Input" takes an output's sources
        {ODJ_SOUNDCARD_NODE_NAME_MAIN_BUS, kInternalBusList},
        {ODJ_SOUNDCARD_NODE_NAME_ANNOT_BUS, kInternalBusList},
        {ODJ_SOUNDCARD_NODE_NAME_AUX_BUS_1, kAuxBusList},
        {ODJ_SOUNDCARD_NODE_NAME_DECK_1_PREFADE, kInputList},
        {ODJ_SOUNDCARD_NODE_NAME_DECK_EXT_PREFADE, kInputList},
        {ODJ_SOUNDCARD_NODE_NAME_XPORT_1, kClockList},
        {ODJ_SOUNDCARD_NODE_NAME_CV_2, kCvList},
        {ODJ_SOUNDCARD_NODE_NAME_DECK_1_CUE, none},
        {ODJ_SOUNDCARD_NODE_NAME_XFADE_A, none},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(odj_soundcard_node_name[c.page]);
        EXPECT_EQ(rows(open(c.page)), c.expected);
    }
}

TEST_F(LinkMenuTest, TheHeaderNamesThePageNodeAndItsBackGlyphLeavesThePage) {
    odj_view_t *page = open(ODJ_SOUNDCARD_NODE_NAME_AUX_BUS_2);
    odj_menu_view_state_t *m = odj_menu_view_state(menu_of(page));
    ASSERT_NE(m, nullptr);
    const odj_menu_header_view_state_t *h = odj_menu_header_state(m->header_view);
    ASSERT_NE(h, nullptr);
    EXPECT_STREQ(h->name, "Select Linkage");
    EXPECT_STREQ(h->title, "Aux Bus 3");
    EXPECT_TRUE(h->has_back);

    odj_menu_view_set_scroll_index(menu_of(page), -1);
    odj_control_event_t release{};
    release.id = ODJ_UI_CONTROL_JOG_RELEASE_0;
    odj_view_handle_control_event(page, &release);
    EXPECT_TRUE(release.blocked);
    EXPECT_TRUE(heard.empty()) << "going back chooses nothing";
    EXPECT_TRUE(left_the_panel_layer(page));
    EXPECT_EQ(odj_panel_view()->subview_count, 1) << "the option page stays";
}

// A stereo pair is offered once, under its pair title; split, both ports are offered. Only the
// clock list offers each jack of a pair whatever its pairing.
TEST_F(LinkMenuTest, TheRightPortOfAPairIsOfferedOnlyWhileThePairIsSplit) {
    struct Case {
        int page;
        int pair;  // its left port
        bool stereo;
        rows_t present, absent;
    };
    const Case cases[] = {
        {ODJ_SOUNDCARD_NODE_NAME_ANALOG_IN_0,
         ODJ_SOUNDCARD_NODE_NAME_ANALOG_OUT_0,
         true,
         {"Analog Out 1/2"},
         {"Analog Out 1", "Analog Out 2"}},
        {ODJ_SOUNDCARD_NODE_NAME_ANALOG_IN_0,
         ODJ_SOUNDCARD_NODE_NAME_ANALOG_OUT_0,
         false,
         {"Analog Out 1", "Analog Out 2"},
         {"Analog Out 1/2"}},
        {ODJ_SOUNDCARD_NODE_NAME_MAIN_BUS,
         ODJ_SOUNDCARD_NODE_NAME_ANALOG_OUT_2,
         true,
         {"Analog Out 3/4"},
         {"Analog Out 4"}},
        {ODJ_SOUNDCARD_NODE_NAME_ANALOG_OUT_0,
         ODJ_SOUNDCARD_NODE_NAME_ANALOG_IN_2,
         true,
         {"Analog In 3/4"},
         {"Analog In 3", "Analog In 4"}},
        // A USB pair keeps its port titles in the lists; its right port still goes.
        {ODJ_SOUNDCARD_NODE_NAME_DECK_2_PREFADE,
         ODJ_SOUNDCARD_NODE_NAME_USB_OUT_0,
         true,
         {"USB Out 1"},
         {"USB Out 2", "USB Out 1/2"}},
        {ODJ_SOUNDCARD_NODE_NAME_CV_0,
         ODJ_SOUNDCARD_NODE_NAME_ANALOG_OUT_0,
         true,
         {"Analog Out 1/2"},
         {"Analog Out 2"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << odj_soundcard_node_name[c.page] << " page, "
                                        << odj_soundcard_node_name[c.pair] << (c.stereo ? " stereo" : " mono"));
        set_stereo(c.pair, c.stereo);
        const rows_t r = rows(open(c.page));
        for (const std::string &t : c.present) EXPECT_EQ(count(r, t), 1) << t;
        for (const std::string &t : c.absent) EXPECT_EQ(count(r, t), 0) << t;
    }

    set_stereo(ODJ_SOUNDCARD_NODE_NAME_ANALOG_OUT_0, 1);
    const rows_t clock = rows(open(ODJ_SOUNDCARD_NODE_NAME_XPORT_0));
    EXPECT_EQ(count(clock, "Analog Out 1/2"), 2) << "both jacks of the pair";
    EXPECT_EQ(clock.size(), kClockList.size());
}

TEST_F(LinkMenuTest, AnAuxBusIsOfferedADecksCueWhereAnInputIsOfferedItsPrefade) {
    const rows_t aux = rows(open(ODJ_SOUNDCARD_NODE_NAME_AUX_BUS_0));
    const rows_t input = rows(open(ODJ_SOUNDCARD_NODE_NAME_ANALOG_IN_1));
    for (const char *deck : {"Deck 1", "Deck 2", "Ext. Deck"}) {
        SCOPED_TRACE(deck);
        const std::string cue = std::string(deck) + " Cue", prefade = std::string(deck) + " Prefade";
        EXPECT_EQ(count(aux, cue), 1);
        EXPECT_EQ(count(aux, prefade), 0);
        EXPECT_EQ(count(input, prefade), 1);
        EXPECT_EQ(count(input, cue), 0);
        // In the same place of the deck's three.
        EXPECT_EQ(std::find(aux.begin(), aux.end(), cue) - aux.begin(),
                  std::find(input.begin(), input.end(), prefade) - input.begin());
    }
}

// The earliest generation's mixer had no crossfader to link: its lists end with clocks and CV.
TEST_F(LinkMenuTest, TheEarliestGenerationOffersNoCrossfader) {
    odj_set_sdk_generation(ODJ_SDK_GEN_EARLIEST);
    const rows_t input = rows(open(ODJ_SOUNDCARD_NODE_NAME_ANALOG_IN_1));
    odj_set_sdk_generation(ODJ_SDK_GEN_CURRENT);
    EXPECT_EQ(count(input, "[Crossfader]"), 0);
    EXPECT_EQ(count(input, "Crossfader A"), 0);
    EXPECT_EQ(count(input, "Crossfader B"), 0);
    EXPECT_EQ(count(input, "Clock In"), 1);
    EXPECT_EQ(count(rows(open(ODJ_SOUNDCARD_NODE_NAME_ANALOG_IN_1)), "Crossfader A"), 1);
}

// An edit opens with the removal of the edited link, set apart by a 3-pixel gap above and a
// 2-pixel gap below; a port is named for its pair while the pair is stereo, in the USB pairs too.
TEST_F(LinkMenuTest, AnEditBeginsWithRemovingTheEditedLink) {
    struct Case {
        int page, edited;
        bool stereo;  // the edited port's pair
        const char *title;
    };
    const Case cases[] = {
        {ODJ_SOUNDCARD_NODE_NAME_ANALOG_OUT_0, ODJ_SOUNDCARD_NODE_NAME_MAIN_BUS, false, "Remove Main L/R Bus"},
        {ODJ_SOUNDCARD_NODE_NAME_MAIN_BUS, ODJ_SOUNDCARD_NODE_NAME_ANALOG_OUT_2, true, "Remove Analog Out 3/4"},
        {ODJ_SOUNDCARD_NODE_NAME_MAIN_BUS, ODJ_SOUNDCARD_NODE_NAME_ANALOG_OUT_2, false, "Remove Analog Out 3"},
        {ODJ_SOUNDCARD_NODE_NAME_MAIN_BUS, ODJ_SOUNDCARD_NODE_NAME_USB_OUT_0, true, "Remove USB Out 1/2"},
        {ODJ_SOUNDCARD_NODE_NAME_XPORT_0, ODJ_SOUNDCARD_NODE_NAME_RECORD_BUS, false, "Remove Recording Bus"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.title);
        if (odj_soundcard_node_name_stereo_partner(c.edited) != ODJ_SOUNDCARD_NODE_NAME_UNKNOWN)
            set_stereo(c.edited, c.stereo);
        const rows_t plain = rows(open(c.page));
        odj_view_t *page = open_edit(c.page, c.edited);
        rows_t expected = {c.title};
        expected.insert(expected.end(), plain.begin(), plain.end());
        EXPECT_EQ(rows(page), expected);
    }

    odj_view_t *plain = open(ODJ_SOUNDCARD_NODE_NAME_CUE_BUS);
    odj_view_t *edit = open_edit(ODJ_SOUNDCARD_NODE_NAME_CUE_BUS, ODJ_SOUNDCARD_NODE_NAME_AUX_BUS_0);
    const odj_view_t *first_section = odj_menu_view_state(menu_of(plain))->scroll_view->subviews;
    const odj_view_t *remove = odj_menu_view_state(menu_of(edit))->scroll_view->subviews;
    ASSERT_TRUE(first_section && remove && remove->next);
    EXPECT_FLOAT_EQ(remove->frame.y, first_section->frame.y + 3);
    EXPECT_FLOAT_EQ(remove->next->frame.y, remove->frame.y + remove->frame.h + 2);
}

// A choice reaches the option page first (which makes the change), then the mixer strip, and the
// menu then leaves: the option page is in front again.
TEST_F(LinkMenuTest, ChoosingARowHandsTheChoiceBackAndLeaves) {
    struct Case {
        const char *row;
        int chosen, removed;  // ODJ_SOUNDCARD_NODE_NAME_UNKNOWN: none
    };
    const Case cases[] = {
        {"Remove Cue Bus", ODJ_SOUNDCARD_NODE_NAME_UNKNOWN, ODJ_SOUNDCARD_NODE_NAME_CUE_BUS},
        {"Aux Bus 2", ODJ_SOUNDCARD_NODE_NAME_AUX_BUS_1, ODJ_SOUNDCARD_NODE_NAME_UNKNOWN},
        {"Main L/R Bus", ODJ_SOUNDCARD_NODE_NAME_MAIN_BUS, ODJ_SOUNDCARD_NODE_NAME_UNKNOWN},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.row);
        heard.clear();
        odj_view_t *page = open_edit(ODJ_SOUNDCARD_NODE_NAME_ANALOG_IN_0, ODJ_SOUNDCARD_NODE_NAME_CUE_BUS);
        odj_soundcard_node_config_context_t *ctx = contexts_.back();
        ctx->new_node_selection = ctx->remove_node_selection = node(ODJ_SOUNDCARD_NODE_NAME_CV_0);  // left over
        const int index = index_of(page, c.row);
        ASSERT_GE(index, 0);
        choose(page, index);

        odj_soundcard_node_t *chosen = c.chosen == ODJ_SOUNDCARD_NODE_NAME_UNKNOWN ? nullptr : node(c.chosen);
        odj_soundcard_node_t *removed = c.removed == ODJ_SOUNDCARD_NODE_NAME_UNKNOWN ? nullptr : node(c.removed);
        EXPECT_EQ(heard, (std::vector<heard_t>{{"options", chosen, removed}, {"strip", chosen, removed}}));
        choose(page, index);
        EXPECT_EQ(heard.size(), 2u) << "a leaving menu chooses no more";
        EXPECT_TRUE(left_the_panel_layer(page));
        EXPECT_EQ(odj_panel_view()->subview_count, 1) << "only the option page is left";
    }
}

TEST_F(LinkMenuTest, AChoiceWithoutCallbacksStillLeaves) {
    odj_soundcard_node_config_context_t *c = context_for(ODJ_SOUNDCARD_NODE_NAME_XPORT_1);
    c->options_view_cb = nullptr;
    c->main_view_cb = nullptr;
    odj_view_t *page = open(c);
    choose(page, index_of(page, "Analog Out 4"));
    EXPECT_EQ(c->new_node_selection, node(ODJ_SOUNDCARD_NODE_NAME_ANALOG_OUT_3));
    EXPECT_TRUE(left_the_panel_layer(page));
}

// The page keeps a reference of its own: the meter that opened it may go first (the sanitizer
// build sees a freed context read, a double free, or a context never freed).
TEST_F(LinkMenuTest, ThePageHoldsTheContextWhileItLives) {
    odj_soundcard_node_config_context_t *c = context_for(ODJ_SOUNDCARD_NODE_NAME_CUE_BUS);
    odj_view_t *page = open(c);
    EXPECT_EQ(c->refs, 2);
    contexts_.pop_back();
    odj_soundcard_node_config_context_release(c);  // the opener's
    choose(page, index_of(page, "Recording Bus"));
    EXPECT_EQ(heard, (std::vector<heard_t>{{"options", node(ODJ_SOUNDCARD_NODE_NAME_RECORD_BUS), nullptr},
                                           {"strip", node(ODJ_SOUNDCARD_NODE_NAME_RECORD_BUS), nullptr}}));
    EXPECT_TRUE(left_the_panel_layer(page));
}

// A context outlives the mixer it was made for when a new one is brought up: the page reads none
// of the old mixer's freed nodes and offers nothing.
TEST_F(LinkMenuTest, APageOverAMixerThatHasGoneOffersNothing) {
    odj_soundcard_node_config_context_t *c = context_for(ODJ_SOUNDCARD_NODE_NAME_MAIN_BUS);
    c->node_selection_is_edit = true;
    c->edit_name = ODJ_SOUNDCARD_NODE_NAME_ANALOG_OUT_0;
    ASSERT_NE(bring_up_mixer(), nullptr);
    sc_.reset();
    odj_view_t *page = open(c, ODJ_SOUNDCARD_NODE_NAME_ANALOG_OUT_0);
    EXPECT_EQ(rows(page), (rows_t{"Remove Analog Out 1"}));
    EXPECT_STREQ(odj_menu_header_state(odj_menu_view_state(menu_of(page))->header_view)->title, "");
    choose(page, 0);
    EXPECT_EQ(heard, (std::vector<heard_t>{{"options", nullptr, nullptr}, {"strip", nullptr, nullptr}}));
}

// The earlier generation's mixer, which has one USB output and one USB input that feeds nothing.
class EarlierLinkMenuTest : public LinkMenuTest {
protected:
    void SetUp() override {
        LinkMenuTest::SetUp();
        // The UI's start put the current generation back: the mixer is made again in the earlier.
        odj_set_sdk_generation(ODJ_SDK_GEN_EARLIER);
        take_down_mixer();
        bring_up_mixer();
    }
    void TearDown() override {
        LinkMenuTest::TearDown();
        odj_set_sdk_generation(ODJ_SDK_GEN_CURRENT);
    }
    static rows_t without(const rows_t &list, const rows_t &gone) {
        rows_t kept;
        for (const std::string &r : list)
            if (std::find(gone.begin(), gone.end(), r) == gone.end()) kept.push_back(r);
        return kept;
    }
};

// No list offers a port the generation lacks, nor its USB input as a source.
TEST_F(EarlierLinkMenuTest, NoListOffersAMissingPortOrTheUsbInputAsASource) {
    struct Case {
        int page;
        rows_t expected;
    };
    const Case cases[] = {
        {ODJ_SOUNDCARD_NODE_NAME_ANALOG_IN_0, without(kInputList, {"USB Out 2"})},
        {ODJ_SOUNDCARD_NODE_NAME_DECK_1_PREFADE, without(kInputList, {"USB Out 2"})},
        {ODJ_SOUNDCARD_NODE_NAME_ANALOG_OUT_2, without(kOutputList, {"USB In 1", "USB In 2"})},
        {ODJ_SOUNDCARD_NODE_NAME_USB_OUT_0, without(kOutputList, {"USB In 1", "USB In 2"})},
        {ODJ_SOUNDCARD_NODE_NAME_MAIN_BUS, without(kInternalBusList, {"USB Out 2"})},
        {ODJ_SOUNDCARD_NODE_NAME_XPORT_1, without(kClockList, {"USB Out 2"})},
        {ODJ_SOUNDCARD_NODE_NAME_CV_2, without(kCvList, {"USB Out 2"})},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(odj_soundcard_node_name[c.page]);
        EXPECT_EQ(rows(open(c.page)), c.expected);
    }
}

}  // namespace link_menu_test

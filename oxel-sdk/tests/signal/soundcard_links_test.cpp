// Mixer nodes and links: the node set built from a preset, the link lists that mirror the preset's
// bitmaps, stereo pairs, and the editor's helpers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "oxeldj/signal/pipeline/node/analysis/odj_meter_node.h"
#include "signal/soundcard_test_support.h"
#include "support/odj_alloc_hook.h"

namespace {

using odj_test::make_soundcard;
using odj_test::node;
using odj_test::soundcard_ptr;
using odj_test::wire;

using odj_test::names::kAux1;
using odj_test::names::kAux2;
using odj_test::names::kAux3;
using odj_test::names::kAux4;
using odj_test::names::kCue;
using odj_test::names::kIn1;
using odj_test::names::kIn2;
using odj_test::names::kMain;
using odj_test::names::kOut1;
using odj_test::names::kOut2;

// A link to node n is bit n of its source's map. The 1 takes the bitmap's own type before the
// shift, because a plain int would overflow for the higher node names.
odj_soundcard_link_bitmap_t bit(int name) { return odj_soundcard_link_bitmap_t{1} << name; }

// Reads the preset's side of a link: the destinations of the named source. The lists read by
// inputs_of and outputs_of are the nodes' side, and many tests compare the two.
odj_soundcard_link_bitmap_t map_of(const soundcard_ptr &sc, int name) {
    return odj_soundcard_dto_get_linkmap_for_node_name(&sc->dto, name);
}

// Returns the sources in list order, so comparisons also pin the order. Each entry must name this
// node as its destination; a wrong one fails the test, but the walk goes on. The node must exist,
// as the pointer is used unchecked.
std::vector<int> inputs_of(const soundcard_ptr &sc, int name) {
    odj_soundcard_node_t *n = node(sc, name);
    std::vector<int> sources;
    for (int i = 0; i < n->input_link_count; ++i) {
        EXPECT_EQ(n->input_links[i].dest_node, name);
        sources.push_back(n->input_links[i].source_node);
    }
    return sources;
}

std::vector<int> outputs_of(const soundcard_ptr &sc, int name) {
    odj_soundcard_node_t *n = node(sc, name);
    std::vector<int> dests;
    for (int i = 0; i < n->output_link_count; ++i) dests.push_back(n->output_links[i].dest_node);
    return dests;
}

// Links two live nodes through the library call, which may refuse. wire, by contrast, writes the
// link into the preset inside the make_soundcard callback.
odj_error_type_t link(const soundcard_ptr &sc, int from, int to) {
    return odj_soundcard_link_source_node_to_dest_node(sc.get(), node(sc, from), node(sc, to));
}

// Sets the stereo flag on both halves and copies no links. The right half must be the next name
// after the left, so pass the left one only.
void stereo_pair(odj_soundcard_dto_t &dto, int left) {
    odj_soundcard_dto_set_stereo_for_node_name(&dto, left, 1);
    odj_soundcard_dto_set_stereo_for_node_name(&dto, left + 1, 1);
}

// ---- The node set ----------------------------------------------------------------------------------------

TEST(SoundcardNodes, TheWholeSetIsBuiltFromThePresetInNameOrder) {
    soundcard_ptr sc = make_soundcard([](odj_soundcard_dto_t &dto) {
        wire(dto, ODJ_SOUNDCARD_NODE_NAME_DECK_1_EDGE, ODJ_SOUNDCARD_NODE_NAME_DECK_1_PREFADE);
        odj_soundcard_dto_set_sigtype_for_node_name(&dto, kOut1, ODJ_SOUNDCARD_SIGNAL_HEADPHONE_HI);
        odj_soundcard_dto_set_val_for_node_name(&dto, ODJ_SOUNDCARD_NODE_NAME_XPORT_0, 128.0);
    });
    ASSERT_TRUE(sc);
    // Names must run from NONE upwards in steps of one, which rules out gaps and duplicates. A
    // list that stops early would pass the loop, so the count after it is needed as well.
    int expected = ODJ_SOUNDCARD_NODE_NAME_NONE;
    for (odj_soundcard_node_t *n = sc->nodes; n; n = n->next) EXPECT_EQ(n->name, expected++);
    EXPECT_EQ(expected, ODJ_SOUNDCARD_NODE_NAME_COUNT);

    // The three edits made in the callback must show up in the nodes: a signal type, a value and a
    // link. No link call is made here, so the input list can only come from the preset.
    EXPECT_EQ(node(sc, kOut1)->signal_type, ODJ_SOUNDCARD_SIGNAL_HEADPHONE_HI);
    EXPECT_EQ(node(sc, ODJ_SOUNDCARD_NODE_NAME_XPORT_0)->val, 128.0);
    EXPECT_EQ(inputs_of(sc, ODJ_SOUNDCARD_NODE_NAME_DECK_1_PREFADE),
              std::vector<int>{ODJ_SOUNDCARD_NODE_NAME_DECK_1_EDGE});

    // The placeholder has nothing; a clock has a buffer and a clock meter but no chain.
    EXPECT_EQ(node(sc, ODJ_SOUNDCARD_NODE_NAME_NONE)->data_pipe, nullptr);
    EXPECT_EQ(node(sc, ODJ_SOUNDCARD_NODE_NAME_NONE)->meter_pipe, nullptr);
    odj_soundcard_node_t *clock = node(sc, ODJ_SOUNDCARD_NODE_NAME_XPORT_1);
    ASSERT_NE(clock->data_pipe, nullptr);
    EXPECT_EQ(odj_meter_node_state(clock->meter_pipe)->type, ODJ_METER_NODE_TYPE_CLOCK);
    EXPECT_EQ(clock->dsp_dto, nullptr);
    EXPECT_EQ(odj_meter_node_state(node(sc, ODJ_SOUNDCARD_NODE_NAME_CV_0)->meter_pipe)->type, ODJ_METER_NODE_TYPE_CV);

    // A chain is the preset's own: turning it turns the preset.
    EXPECT_EQ(node(sc, kMain)->dsp_dto, odj_soundcard_dto_get_dsp_for_node_name(&sc->dto, kMain));
    // Ports of a pair keep both slots even while mono; deck channels are always stereo.
    auto *in1 = static_cast<odj_audio_buffer_node_state_t *>(node(sc, kIn1)->data_pipe->state);
    EXPECT_EQ(node(sc, kIn1)->stereo, 0);
    EXPECT_EQ(in1->stereo_mode, ODJ_AUDIO_BUFFER_STEREO);
    EXPECT_EQ(node(sc, ODJ_SOUNDCARD_NODE_NAME_DECK_2_CUE)->stereo, 1);
}

// Makes node creation fail at a later point on each round, with n running 1, 8, 15 and so on. It
// ends at the first run in which no allocation failed, and that run must succeed.
TEST(SoundcardNodes, AFailedAllocationLeavesNoNodeAndNothingAllocated) {
    if (!odj_test::kAllocHooked) GTEST_SKIP() << "allocations are counted in the plain build";
    // Built by hand and not by make_soundcard, so that node creation first runs inside the counted
    // call. The same object serves every round, so a failed run has to leave it fit for the next
    // try.
    odj_test::soundcard_ptr sc(new odj_soundcard_t{});
    odj_soundcard_dto_ptr fresh(odj_soundcard_create_dto());
    sc->dto = *fresh;
    for (int n = 1;; n += 7) {
        // Starts as a value that neither check below accepts, so a call that never sets it cannot
        // pass.
        odj_error_type_t result = ODJ_ERROR_UNKNOWN;
        const odj_test::AllocCounts c =
            odj_test::count_calls([&] { result = odj_soundcard_create_all_nodes(sc.get()); }, n);
        if (!c.failed) {
            EXPECT_EQ(result, ODJ_ERROR_OKAY);
            break;
        }
        SCOPED_TRACE(n);
        EXPECT_EQ(result, ODJ_ERROR_SYS_ERROR);
        EXPECT_EQ(sc->nodes, nullptr);
        // Lookup by name has to agree with the empty list, and must not hand out a node that was
        // freed on the way out.
        EXPECT_EQ(odj_soundcard_get_node_for_name(sc.get(), kMain), nullptr);
        // Only calls made inside the counted lambda matter here. The soundcard and its preset were
        // allocated earlier and do not upset the balance.
        EXPECT_EQ(c.allocs, c.frees);
    }
}

// ---- Links ------------------------------------------------------------------------------------------------

TEST(SoundcardLinks, AStereoSourcesPartnerGetsTheSameLinks) {
    soundcard_ptr sc = make_soundcard([](odj_soundcard_dto_t &dto) { stereo_pair(dto, kIn1); });
    // Only the left half is linked by hand. The right half's bit, its output entry and the second
    // input of Main must all come from this one call.
    ASSERT_EQ(link(sc, kIn1, kMain), ODJ_ERROR_OKAY);
    EXPECT_EQ(map_of(sc, kIn1), bit(kMain));
    EXPECT_EQ(map_of(sc, kIn2), bit(kMain));
    EXPECT_EQ(inputs_of(sc, kMain), (std::vector<int>{kIn1, kIn2}));
    EXPECT_EQ(outputs_of(sc, kIn2), std::vector<int>{kMain});
    EXPECT_TRUE(sc->has_edits);

    // An existing link changes nothing.
    sc->has_edits = false;
    // A repeated link still reports success. The edit flag was cleared by hand just above, so it
    // would show a needless change.
    EXPECT_EQ(link(sc, kIn1, kMain), ODJ_ERROR_OKAY);
    EXPECT_FALSE(sc->has_edits);
}

TEST(SoundcardLinks, ListsHoldEveryLinkANodeCanHave) {
    // Sixteen sources into one bus and one source into sixteen nodes: more than eight each.
    std::vector<int> sources;
    // Ascending and without XFADE_B, which is kept back as the single source for the second half
    // of the test.
    for (int n = ODJ_SOUNDCARD_NODE_NAME_DECK_1_INPUT; n < ODJ_SOUNDCARD_NODE_NAME_XFADE_B; ++n) sources.push_back(n);
    soundcard_ptr sc = make_soundcard([&](odj_soundcard_dto_t &dto) {
        for (int n : sources) wire(dto, n, kMain);
    });
    // The vectors are compared whole, so the sources must also come out in ascending name order.
    EXPECT_EQ(inputs_of(sc, kMain), sources);

    std::vector<int> dests;
    // XFADE_B is left out because a node may not feed itself.
    for (int n = ODJ_SOUNDCARD_NODE_NAME_ANALOG_OUT_0; n <= ODJ_SOUNDCARD_NODE_NAME_AUX_BUS_3; ++n)
        if (n != ODJ_SOUNDCARD_NODE_NAME_XFADE_B) dests.push_back(n);
    // These links are made one by one on live nodes, so the output list has to grow after it was
    // built, unlike the input list above.
    for (int n : dests) ASSERT_EQ(link(sc, ODJ_SOUNDCARD_NODE_NAME_XFADE_B, n), ODJ_ERROR_OKAY) << n;
    EXPECT_EQ(outputs_of(sc, ODJ_SOUNDCARD_NODE_NAME_XFADE_B), dests);
    // Main is also one of the destinations just linked, so its sixteen preset sources become
    // seventeen.
    EXPECT_EQ(node(sc, kMain)->input_link_count, int(sources.size()) + 1);
}

TEST(SoundcardLinks, ALinkThatWouldFeedANodeBackIsRefused) {
    struct Case {
        const char *what;
        // Links already in the preset before the refused one is tried, as source and destination.
        std::vector<std::pair<int, int>> before;
        int from, to;
    };
    constexpr int kEdge = ODJ_SOUNDCARD_NODE_NAME_DECK_1_EDGE;
    constexpr int kPre = ODJ_SOUNDCARD_NODE_NAME_DECK_1_PREFADE;
    constexpr int kPost = ODJ_SOUNDCARD_NODE_NAME_DECK_1_POSTFADE;
    // Each case closes a loop of a different length. In the chain, Edge feeds Prefade, Prefade
    // feeds Postfade and Postfade feeds Main, so Main to Edge is found only by following every
    // step, not just direct links.
    const Case cases[] = {
        {"itself", {}, kMain, kMain},
        {"back to its source", {{kMain, kAux1}}, kAux1, kMain},
        {"round a chain", {{kEdge, kPre}, {kPre, kPost}, {kPost, kMain}}, kMain, kEdge},
        // Analog In 1 is stereo: its partner would feed Aux 1, which feeds the partner.
        {"through the stereo partner's copy", {{kAux1, kIn2}}, kIn1, kAux1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        soundcard_ptr sc = make_soundcard([&](odj_soundcard_dto_t &dto) {
            stereo_pair(dto, kIn1);
            for (auto [from, to] : c.before) wire(dto, from, to);
        });
        // A snapshot of every node's map, not just the two ends. A refusal must leave nothing half
        // done, such as a link added to one half of a pair before the other is found to loop.
        std::vector<odj_soundcard_link_bitmap_t> before;
        for (int n = 0; n < ODJ_SOUNDCARD_NODE_NAME_COUNT; ++n) before.push_back(map_of(sc, n));
        EXPECT_EQ(link(sc, c.from, c.to), ODJ_ERROR_BAD_COMMAND);
        for (int n = 0; n < ODJ_SOUNDCARD_NODE_NAME_COUNT; ++n) EXPECT_EQ(map_of(sc, n), before[n]) << n;
        EXPECT_FALSE(sc->has_edits);
    }
}

// The error differs from the one for a loop, so a caller can tell the two refusals apart.
TEST(SoundcardLinks, AnOutputCannotFeedANode) {
    soundcard_ptr sc = make_soundcard();
    EXPECT_EQ(link(sc, kOut1, kMain), ODJ_ERROR_MISSING);
    EXPECT_EQ(node(sc, kMain)->input_link_count, 0);
}

TEST(SoundcardLinks, UnlinkingFromAStereoOutputClearsBothOutputs) {
    soundcard_ptr sc = make_soundcard([](odj_soundcard_dto_t &dto) {
        stereo_pair(dto, kOut1);
        wire(dto, kMain, kOut1);  // Analog Out 2's bit is not set
        wire(dto, kMain, kCue);
        wire(dto, kCue, kOut1);
        wire(dto, kCue, kOut2);
    });
    testing::internal::CaptureStdout();
    // The first call reports the partner although the preset has no bit for Analog Out 2. The
    // second clears two set bits, and the third finds the link already gone and so reports no
    // partner.
    odj_soundcard_unlink_source_node_from_dest_node(sc.get(), node(sc, kMain), node(sc, kOut1));
    odj_soundcard_unlink_source_node_from_dest_node(sc.get(), node(sc, kCue), node(sc, kOut1));
    odj_soundcard_unlink_source_node_from_dest_node(sc.get(), node(sc, kCue), node(sc, kOut1));
    const std::string printed = testing::internal::GetCapturedStdout();
    // Main keeps its link to Cue: unlinking touches only the bits of the output pair.
    EXPECT_EQ(map_of(sc, kMain), bit(kCue));
    EXPECT_EQ(map_of(sc, kCue), 0u);
    EXPECT_TRUE(inputs_of(sc, kOut1).empty());
    EXPECT_TRUE(inputs_of(sc, kOut2).empty());
    // The text is matched exactly, so a change to the library's messages or their order fails
    // here.
    EXPECT_EQ(printed,
              "odj_soundcard_unlink_source_node_from_dest_node Main L/R Bus x-> Analog Out 1\n"
              "unlinking partner: Analog Out 2\n"
              "odj_soundcard_unlink_source_node_from_dest_node Cue Bus x-> Analog Out 1\n"
              "unlinking partner: Analog Out 2\n"
              "odj_soundcard_unlink_source_node_from_dest_node Cue Bus x-> Analog Out 1\n");
}

TEST(SoundcardLinks, UnlinkingAStereoSourceKeepsBothHalvesAlike) {
    // Any stereo input pair, Analog In 3/4 as well as 1/2.
    for (int left : {kIn1, int(ODJ_SOUNDCARD_NODE_NAME_ANALOG_IN_2)}) {
        SCOPED_TRACE(left);
        soundcard_ptr sc = make_soundcard([&](odj_soundcard_dto_t &dto) { stereo_pair(dto, left); });
        ASSERT_EQ(link(sc, left, kMain), ODJ_ERROR_OKAY);
        // A second link that must survive, to show that unlinking clears one bit in both halves
        // and not the whole map.
        ASSERT_EQ(link(sc, left, kAux1), ODJ_ERROR_OKAY);
        testing::internal::CaptureStdout();
        odj_soundcard_unlink_source_node_from_dest_node(sc.get(), node(sc, left), node(sc, kMain));
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(map_of(sc, left), bit(kAux1));
        EXPECT_EQ(map_of(sc, left + 1), bit(kAux1));
        EXPECT_TRUE(inputs_of(sc, kMain).empty());
    }
}

TEST(SoundcardLinks, UnlinkingAllInputsEmptiesTheNodesOwnList) {
    soundcard_ptr sc = make_soundcard([](odj_soundcard_dto_t &dto) {
        // Aux 1 gets two sources because a list that shrinks while it is walked could leave one
        // behind. Main also feeds Aux 2, and that link must stay.
        wire(dto, kCue, kAux1);
        wire(dto, kMain, kAux1);
        wire(dto, kMain, kAux2);
    });
    odj_soundcard_unlink_all_nodes_from_node(sc.get(), node(sc, kAux1));
    EXPECT_TRUE(inputs_of(sc, kAux1).empty());
    EXPECT_EQ(outputs_of(sc, kMain), std::vector<int>{kAux2});
    EXPECT_TRUE(outputs_of(sc, kCue).empty());
    EXPECT_TRUE(sc->has_edits);
}

// ---- Stereo pairs -----------------------------------------------------------------------------------------

TEST(SoundcardPairs, MergingAnOutputPairDropsTheRightInputsAndSplittingSharesTheLeftOnes) {
    soundcard_ptr sc = make_soundcard([](odj_soundcard_dto_t &dto) {
        // Set on the left half only, so that finding it on the right after the merge proves it was
        // copied across.
        odj_soundcard_dto_set_sigtype_for_node_name(&dto, kOut1, ODJ_SOUNDCARD_SIGNAL_PRO_PLUS_4_DBU);
        wire(dto, kMain, kOut1);
        wire(dto, kCue, kOut2);
    });
    testing::internal::CaptureStdout();
    // The left half wins a merge: Analog Out 2 loses its Cue input and takes over the left one's
    // signal type, while Analog Out 1 keeps Main.
    odj_soundcard_set_stereo_for_node(sc.get(), node(sc, kOut1), 1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "unlinking node for stereo merge: Analog Out 2\n");
    EXPECT_EQ(node(sc, kOut2)->stereo, 1);
    EXPECT_EQ(node(sc, kOut2)->signal_type, ODJ_SOUNDCARD_SIGNAL_PRO_PLUS_4_DBU);
    EXPECT_TRUE(inputs_of(sc, kOut2).empty());
    EXPECT_EQ(inputs_of(sc, kOut1), std::vector<int>{kMain});

    // Split from either half: Analog Out 2 gets Analog Out 1's sources.
    odj_soundcard_set_stereo_for_node(sc.get(), node(sc, kOut2), 0);
    // The call was made on the right half, so the left half's flag shows that a split reaches
    // both.
    EXPECT_EQ(node(sc, kOut1)->stereo, 0);
    EXPECT_EQ(inputs_of(sc, kOut2), std::vector<int>{kMain});
    EXPECT_EQ(inputs_of(sc, kOut1), std::vector<int>{kMain});
}

TEST(SoundcardPairs, MergingAnInputPairDropsTheRightLinksAndSplittingSharesTheLeftOnes) {
    soundcard_ptr sc = make_soundcard([](odj_soundcard_dto_t &dto) {
        // Mute is set on the left only and must reach the right through the merge.
        odj_soundcard_dto_set_mute_for_node_name(&dto, kIn1, 1);
        wire(dto, kIn1, kMain);
        wire(dto, kIn2, kAux1);
    });
    odj_soundcard_set_stereo_for_node(sc.get(), node(sc, kIn1), 1);
    EXPECT_EQ(node(sc, kIn2)->mute, 1);
    // For inputs the links are outgoing, so the merge empties the right half's own map, and Aux 1
    // loses its only source.
    EXPECT_EQ(map_of(sc, kIn2), 0u);
    EXPECT_TRUE(inputs_of(sc, kAux1).empty());

    // Splitting does not bring back what the merge dropped: Analog In 2 now feeds Main like its
    // partner, not Aux 1 as before.
    odj_soundcard_set_stereo_for_node(sc.get(), node(sc, kIn1), 0);
    EXPECT_EQ(map_of(sc, kIn2), bit(kMain));
    EXPECT_EQ(inputs_of(sc, kMain), (std::vector<int>{kIn1, kIn2}));
}

TEST(SoundcardPairs, MuteFollowsAStereoPair) {
    soundcard_ptr sc =
        make_soundcard([](odj_soundcard_dto_t &dto) { stereo_pair(dto, ODJ_SOUNDCARD_NODE_NAME_USB_IN_0); });
    // Muted through the right half and read from the left, so the pair must follow whichever half
    // is used.
    odj_soundcard_set_mute_for_node(sc.get(), node(sc, ODJ_SOUNDCARD_NODE_NAME_USB_IN_1), 1);
    EXPECT_EQ(node(sc, ODJ_SOUNDCARD_NODE_NAME_USB_IN_0)->mute, 1);
    odj_soundcard_set_mute_for_node(sc.get(), node(sc, kIn1), 1);  // mono: alone
    EXPECT_EQ(node(sc, kIn2)->mute, 0);
}

TEST(SoundcardPairs, APortTakesItsPairsTitleWhileStereo) {
    soundcard_ptr sc = make_soundcard([](odj_soundcard_dto_t &dto) {
        stereo_pair(dto, ODJ_SOUNDCARD_NODE_NAME_ANALOG_OUT_2);
        stereo_pair(dto, ODJ_SOUNDCARD_NODE_NAME_USB_IN_0);
    });
    struct Case {
        int name;
        const char *title;
    };
    // Names count from 0 and titles from 1, so ANALOG_OUT_2 and ANALOG_OUT_3 share the title 3/4.
    // The first case asks by the right half, the second by the left.
    const Case cases[] = {
        {ODJ_SOUNDCARD_NODE_NAME_ANALOG_OUT_3, "Analog Out 3/4"},
        {ODJ_SOUNDCARD_NODE_NAME_USB_IN_0, "USB In 1/2"},
        {kOut1, "as given"},  // a mono pair
        {kMain, "as given"},  // no pair
    };
    for (const Case &c : cases) {
        // Filled afresh for each case, since a port without a stereo pair must leave the caller's
        // text as it was.
        char text[32] = "as given";
        odj_soundcard_get_port_title_with_stereo(sc.get(), c.name, text, sizeof text);
        EXPECT_STREQ(text, c.title) << c.name;
    }
}

// ---- The editor's helpers ------------------------------------------------------------------------------

TEST(SoundcardEditor, PadCyclingStepsAPortsLineLevel) {
    struct Case {
        int name;
        int type, next;
    };
    // The third case wraps from the last level to the first. The last one holds a line level but
    // sits on a CV node, so the kind of node counts as well as the signal type.
    const Case cases[] = {
        {kOut1, ODJ_SOUNDCARD_SIGNAL_MINUS_10_DBV, ODJ_SOUNDCARD_SIGNAL_CON_0_DBV},
        {kIn2, ODJ_SOUNDCARD_SIGNAL_HEADPHONE_HI, ODJ_SOUNDCARD_SIGNAL_AUDIO_RAIL_TO_RAIL},
        {kOut2, ODJ_SOUNDCARD_SIGNAL_AUDIO_RAIL_TO_RAIL, ODJ_SOUNDCARD_SIGNAL_MINUS_10_DBV},
        {kOut1, ODJ_SOUNDCARD_SIGNAL_CLOCK_TRIG, ODJ_SOUNDCARD_SIGNAL_CLOCK_TRIG},  // not a line level
        {ODJ_SOUNDCARD_NODE_NAME_CV_0, ODJ_SOUNDCARD_SIGNAL_MINUS_10_DBV, ODJ_SOUNDCARD_SIGNAL_MINUS_10_DBV},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        soundcard_ptr sc = make_soundcard(
            [&](odj_soundcard_dto_t &dto) { odj_soundcard_dto_set_sigtype_for_node_name(&dto, c.name, c.type); });
        odj_soundcard_cycle_pad_for_io_node(sc.get(), node(sc, c.name));
        // The node and the preset each hold the signal type, and both must move together.
        EXPECT_EQ(node(sc, c.name)->signal_type, c.next);
        EXPECT_EQ(odj_soundcard_dto_get_sigtype_for_node_name(&sc->dto, c.name), c.next);
    }
}

TEST(SoundcardEditor, TheFirstBusThatFeedsNothingIsAvailable) {
    soundcard_ptr sc = make_soundcard([](odj_soundcard_dto_t &dto) {
        wire(dto, kAux1, kMain);
        wire(dto, kAux2, kCue);
        wire(dto, ODJ_SOUNDCARD_NODE_NAME_XPORT_0, kOut1);
    });
    // A bus is taken once it feeds something. Aux 1 and Aux 2 do, so Aux 3 is next; the first
    // clock does, so the second is next; no CV bus does, so the first is offered.
    EXPECT_EQ(odj_soundcard_get_available_aux_bus_node(sc.get()), node(sc, kAux3));
    EXPECT_EQ(odj_soundcard_get_available_clock_bus_node(sc.get()), node(sc, ODJ_SOUNDCARD_NODE_NAME_XPORT_1));
    EXPECT_EQ(odj_soundcard_get_available_cv_bus_node(sc.get()), node(sc, ODJ_SOUNDCARD_NODE_NAME_CV_0));
    EXPECT_FALSE(odj_soundcard_can_add_midi_bus(sc.get()));

    // Uses up the last two aux buses through live links, so availability must follow edits and not
    // just the preset as loaded. With none left the getter gives null, which callers must check
    // for.
    ASSERT_EQ(link(sc, kAux3, kMain), ODJ_ERROR_OKAY);
    ASSERT_EQ(link(sc, kAux4, kMain), ODJ_ERROR_OKAY);
    EXPECT_FALSE(odj_soundcard_can_add_aux_bus(sc.get()));
    EXPECT_EQ(odj_soundcard_get_available_aux_bus_node(sc.get()), nullptr);
}

}  // namespace

// The generations' node numberings: which nodes each has, their numbers in its stored bitmaps, a
// mixer built under the earlier one, which lacks the second USB output and input, and one built
// under the earliest, which also lacks the crossfader and the channels' cue taps.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "oxeldj/signal/soundcard/odj_soundcard_numbering.h"
#include "oxeldj/system/odj_generation.h"
#include "signal/soundcard_test_support.h"

namespace soundcard_numbering_test {
namespace {

using bitmap = odj_soundcard_link_bitmap_t;
using odj_test::make_soundcard;
using odj_test::node;
using odj_test::wire;

// Positions may be node names or a generation's stored numbers, as both kinds of bitmap share one
// type. The compiler can't catch a mix-up, so each caller must know which kind it is building. A
// position given twice sets its bit once.
bitmap bits(std::initializer_list<int> positions) {
    bitmap m = 0;
    // The one is widened to the bitmap's type before the shift: positions here go up to 63, and
    // shifting a plain int that far is undefined.
    for (int p : positions) m |= bitmap{1} << p;
    return m;
}

// Each case under its generation, the current one put back after.
class SoundcardNumbering : public testing::Test {
protected:
    // The generation is a process-wide setting that would leak into later tests. GoogleTest calls
    // this even when an ASSERT ends the body early. A mixer held by the body is destroyed before
    // this runs, so it is released under the generation it was built with.
    void TearDown() override { odj_set_sdk_generation(ODJ_SDK_GEN_CURRENT); }
};

// Checks name to number, presence and number back to name against one table, so the three lookups
// can't drift apart.
TEST_F(SoundcardNumbering, EachGenerationNumbersTheNodesItHas) {
    struct Case {
        odj_sdk_generation_t gen;
        int name;
        // -1 where the generation has no such node, and also for a value past the last name, such
        // as COUNT.
        int number;
    };
    // Under the earlier generation a number drops by one for each absent name before it: Deck 1
    // Input goes from 30 to 28, past two USB ports, while USB In 1 loses only one place and gets
    // 27. The earliest generation can't be derived by subtraction alone: within a channel it puts
    // the postfade before the prefade (30, then 31 for Deck 1), and with no cue tap each channel
    // takes four numbers, so Deck 2 starts at 32.
    const Case cases[] = {
        {ODJ_SDK_GEN_CURRENT, ODJ_SOUNDCARD_NODE_NAME_USB_OUT_1, 27},
        {ODJ_SDK_GEN_CURRENT, ODJ_SOUNDCARD_NODE_NAME_USB_IN_1, 29},
        {ODJ_SDK_GEN_CURRENT, ODJ_SOUNDCARD_NODE_NAME_DECK_1_INPUT, 30},
        {ODJ_SDK_GEN_CURRENT, ODJ_SOUNDCARD_NODE_NAME_XFADE_B, 46},
        {ODJ_SDK_GEN_EARLIER, ODJ_SOUNDCARD_NODE_NAME_NONE, 1},
        {ODJ_SDK_GEN_EARLIER, ODJ_SOUNDCARD_NODE_NAME_CV_3, 25},
        {ODJ_SDK_GEN_EARLIER, ODJ_SOUNDCARD_NODE_NAME_USB_OUT_0, 26},
        {ODJ_SDK_GEN_EARLIER, ODJ_SOUNDCARD_NODE_NAME_USB_OUT_1, -1},
        {ODJ_SDK_GEN_EARLIER, ODJ_SOUNDCARD_NODE_NAME_USB_IN_0, 27},
        {ODJ_SDK_GEN_EARLIER, ODJ_SOUNDCARD_NODE_NAME_USB_IN_1, -1},
        {ODJ_SDK_GEN_EARLIER, ODJ_SOUNDCARD_NODE_NAME_DECK_1_INPUT, 28},
        {ODJ_SDK_GEN_EARLIER, ODJ_SOUNDCARD_NODE_NAME_DECK_EXT_CUE, 42},
        {ODJ_SDK_GEN_EARLIER, ODJ_SOUNDCARD_NODE_NAME_XFADE_A, 43},
        {ODJ_SDK_GEN_EARLIER, ODJ_SOUNDCARD_NODE_NAME_XFADE_B, 44},
        {ODJ_SDK_GEN_EARLIER, ODJ_SOUNDCARD_NODE_NAME_COUNT, -1},
        {ODJ_SDK_GEN_EARLIEST, ODJ_SOUNDCARD_NODE_NAME_CV_3, 25},
        {ODJ_SDK_GEN_EARLIEST, ODJ_SOUNDCARD_NODE_NAME_USB_OUT_0, 26},
        {ODJ_SDK_GEN_EARLIEST, ODJ_SOUNDCARD_NODE_NAME_USB_OUT_1, -1},
        {ODJ_SDK_GEN_EARLIEST, ODJ_SOUNDCARD_NODE_NAME_USB_IN_0, 27},
        {ODJ_SDK_GEN_EARLIEST, ODJ_SOUNDCARD_NODE_NAME_USB_IN_1, -1},
        // A channel: input, edge, bus (the fader's node), prefade; no cue tap.
        {ODJ_SDK_GEN_EARLIEST, ODJ_SOUNDCARD_NODE_NAME_DECK_1_INPUT, 28},
        {ODJ_SDK_GEN_EARLIEST, ODJ_SOUNDCARD_NODE_NAME_DECK_1_EDGE, 29},
        {ODJ_SDK_GEN_EARLIEST, ODJ_SOUNDCARD_NODE_NAME_DECK_1_POSTFADE, 30},
        {ODJ_SDK_GEN_EARLIEST, ODJ_SOUNDCARD_NODE_NAME_DECK_1_PREFADE, 31},
        {ODJ_SDK_GEN_EARLIEST, ODJ_SOUNDCARD_NODE_NAME_DECK_1_CUE, -1},
        {ODJ_SDK_GEN_EARLIEST, ODJ_SOUNDCARD_NODE_NAME_DECK_2_INPUT, 32},
        {ODJ_SDK_GEN_EARLIEST, ODJ_SOUNDCARD_NODE_NAME_DECK_2_POSTFADE, 34},
        {ODJ_SDK_GEN_EARLIEST, ODJ_SOUNDCARD_NODE_NAME_DECK_2_PREFADE, 35},
        {ODJ_SDK_GEN_EARLIEST, ODJ_SOUNDCARD_NODE_NAME_DECK_EXT_EDGE, 37},
        {ODJ_SDK_GEN_EARLIEST, ODJ_SOUNDCARD_NODE_NAME_DECK_EXT_POSTFADE, 38},
        {ODJ_SDK_GEN_EARLIEST, ODJ_SOUNDCARD_NODE_NAME_DECK_EXT_PREFADE, 39},
        {ODJ_SDK_GEN_EARLIEST, ODJ_SOUNDCARD_NODE_NAME_DECK_EXT_CUE, -1},
        {ODJ_SDK_GEN_EARLIEST, ODJ_SOUNDCARD_NODE_NAME_XFADE_A, -1},
        {ODJ_SDK_GEN_EARLIEST, ODJ_SOUNDCARD_NODE_NAME_XFADE_B, -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.gen) + ": " + odj_soundcard_node_display_name(c.name));
        odj_set_sdk_generation(c.gen);
        EXPECT_EQ(odj_soundcard_node_number(c.name), c.number);
        EXPECT_EQ(odj_soundcard_node_name_is_present(c.name), c.number >= 0);
        // The way back is checked just for real numbers; -1 stands for no node and names nothing.
        if (c.number >= 0) {
            EXPECT_EQ(odj_soundcard_node_name_of_number(c.number), c.name);
        }
    }
    odj_set_sdk_generation(ODJ_SDK_GEN_EARLIER);
    // The count includes number 0, so the numbers run from 0 to 44, Crossfader B being the last,
    // and 45 is the first one unused.
    EXPECT_EQ(odj_soundcard_node_number_count(), 45);
    EXPECT_EQ(odj_soundcard_node_name_of_number(45), ODJ_SOUNDCARD_NODE_NAME_UNKNOWN);
    odj_set_sdk_generation(ODJ_SDK_GEN_EARLIEST);
    // Three cue taps and two crossfader sides fewer than the earlier 45.
    EXPECT_EQ(odj_soundcard_node_number_count(), 40);
    EXPECT_EQ(odj_soundcard_node_name_of_number(40), ODJ_SOUNDCARD_NODE_NAME_UNKNOWN);
    odj_set_sdk_generation(ODJ_SDK_GEN_CURRENT);
    EXPECT_EQ(odj_soundcard_node_number_count(), ODJ_SOUNDCARD_NODE_NAME_COUNT);
}

// Links are held in memory by node name and stored by the generation's number, so each case is
// converted both ways.
TEST_F(SoundcardNumbering, BitmapsAreStoredByTheGenerationsNumbers) {
    struct Case {
        const char *what;
        odj_sdk_generation_t gen;
        // Bit positions are node name values, the same under every generation.
        bitmap names;    // in memory
        // Bit positions are the numbers of this case's generation, written out by hand so the
        // expectation doesn't rest on the code under test.
        bitmap numbers;  // as stored
    };
    const Case cases[] = {
        {"Deck 1 Prefade's links, as the current generation stores them", ODJ_SDK_GEN_CURRENT,
         bits({ODJ_SOUNDCARD_NODE_NAME_DECK_1_POSTFADE, ODJ_SOUNDCARD_NODE_NAME_DECK_1_CUE}), bits({33, 34})},
        {"the same links in the earlier numbering", ODJ_SDK_GEN_EARLIER,
         bits({ODJ_SOUNDCARD_NODE_NAME_DECK_1_POSTFADE, ODJ_SOUNDCARD_NODE_NAME_DECK_1_CUE}), bits({31, 32})},
        {"the main bus to the recording bus, USB Out 1 and Crossfader B's place", ODJ_SDK_GEN_EARLIER,
         bits({ODJ_SOUNDCARD_NODE_NAME_RECORD_BUS, ODJ_SOUNDCARD_NODE_NAME_USB_OUT_0, ODJ_SOUNDCARD_NODE_NAME_XFADE_B}),
         bits({13, 26, 44})},
        {"Deck 1 Edge to its prefade and Deck 2's bus to the main bus, in the earliest numbering", ODJ_SDK_GEN_EARLIEST,
         bits({ODJ_SOUNDCARD_NODE_NAME_DECK_1_PREFADE, ODJ_SOUNDCARD_NODE_NAME_DECK_2_POSTFADE,
               ODJ_SOUNDCARD_NODE_NAME_MAIN_BUS, ODJ_SOUNDCARD_NODE_NAME_USB_IN_0}),
         bits({31, 34, 10, 27})},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        odj_set_sdk_generation(c.gen);
        EXPECT_EQ(odj_soundcard_link_map_to_numbers(c.names), c.numbers);
        // The way back is exact because each case uses only nodes its generation has; a link to an
        // absent node would be lost on storing.
        EXPECT_EQ(odj_soundcard_link_map_from_numbers(c.numbers), c.names);
    }
    // A node the generation lacks is never stored; a number it does not use reads as no link.
    odj_set_sdk_generation(ODJ_SDK_GEN_EARLIER);
    // The expected bitmap uses the main bus's name as its number. That holds because the bus,
    // number 10, comes before the first absent node and so isn't shifted.
    EXPECT_EQ(
        odj_soundcard_link_map_to_numbers(bits({ODJ_SOUNDCARD_NODE_NAME_USB_OUT_1, ODJ_SOUNDCARD_NODE_NAME_MAIN_BUS})),
        bits({ODJ_SOUNDCARD_NODE_NAME_MAIN_BUS}));
    // 45 is the first number past the earlier generation's last, and 63 lies far beyond it; both
    // must be dropped without disturbing bit 10.
    EXPECT_EQ(odj_soundcard_link_map_from_numbers(bits({10, 45, 63})), bits({ODJ_SOUNDCARD_NODE_NAME_MAIN_BUS}));
}

// Built under the earlier generation, the mixer has no USB Out 2 and no USB In 2: no node, no link
// into them, and USB Out 1 stands alone, titled as itself.
TEST_F(SoundcardNumbering, TheEarlierMixerLacksTheSecondUsbPorts) {
    // This must come before the mixer is built, since the generation decides which nodes and links
    // are made.
    odj_set_sdk_generation(ODJ_SDK_GEN_EARLIER);
    // The second link goes to an absent port on purpose: the preset asks for it and the build has
    // to leave it out.
    auto sc = make_soundcard([](odj_soundcard_dto_t &dto) {
        wire(dto, ODJ_SOUNDCARD_NODE_NAME_MAIN_BUS, ODJ_SOUNDCARD_NODE_NAME_USB_OUT_0);
        wire(dto, ODJ_SOUNDCARD_NODE_NAME_MAIN_BUS, ODJ_SOUNDCARD_NODE_NAME_USB_OUT_1);
    });
    ASSERT_TRUE(sc);
    std::vector<int> built;
    for (odj_soundcard_node_t *n = sc->nodes; n; n = n->next) built.push_back(n->name);
    // One off for UNKNOWN, which gets no node, and two for the second USB ports.
    EXPECT_EQ(built.size(), size_t(ODJ_SOUNDCARD_NODE_NAME_COUNT - 1 - 2));
    EXPECT_EQ(node(sc, ODJ_SOUNDCARD_NODE_NAME_USB_OUT_1), nullptr);
    EXPECT_EQ(node(sc, ODJ_SOUNDCARD_NODE_NAME_USB_IN_1), nullptr);
    ASSERT_NE(node(sc, ODJ_SOUNDCARD_NODE_NAME_USB_OUT_0), nullptr);
    ASSERT_NE(node(sc, ODJ_SOUNDCARD_NODE_NAME_USB_IN_0), nullptr);

    const odj_soundcard_node_t *main = node(sc, ODJ_SOUNDCARD_NODE_NAME_MAIN_BUS);
    // Stops the test here if the count is wrong, as the next line reads the first link.
    ASSERT_EQ(main->output_link_count, 1);
    EXPECT_EQ(main->output_links[0].dest_node, ODJ_SOUNDCARD_NODE_NAME_USB_OUT_0);
    // These counts are asked of the preset, not of the built links, and must leave out the absent
    // port too: one of the two wired outputs counts, and none into USB_OUT_1.
    EXPECT_EQ(odj_soundcard_count_output_nodes_from_node(&sc->dto, main), 1);
    EXPECT_EQ(odj_soundcard_count_input_nodes_to_node_name(&sc->dto, ODJ_SOUNDCARD_NODE_NAME_USB_OUT_1), 0);

    odj_soundcard_node_t *usb_out = node(sc, ODJ_SOUNDCARD_NODE_NAME_USB_OUT_0);
    EXPECT_EQ(odj_soundcard_node_get_stereo_partner_node(sc.get(), usb_out), nullptr);
    // The buffer goes in already holding the plain title and must come back unchanged, as there is
    // no partner to pair it with.
    char title[32] = "USB Out 1";
    odj_soundcard_get_port_title_with_stereo(sc.get(), ODJ_SOUNDCARD_NODE_NAME_USB_OUT_0, title, sizeof title);
    EXPECT_STREQ(title, "USB Out 1");
    // A whole block mixes without the missing ports.
    odj_soundcard_mix_block(sc.get(), nullptr, nullptr);
    EXPECT_TRUE(main->mix_complete);
}

// Built under the earliest generation, the mixer has its forty nodes (names 1 to 39 of its own):
// nothing links into a crossfader side or a cue tap, and a whole block mixes without them.
TEST_F(SoundcardNumbering, TheEarliestMixerBuildsOnlyItsOwnNodes) {
    odj_set_sdk_generation(ODJ_SDK_GEN_EARLIEST);
    // Deck 1's prefade and postfade each get one link to a node this generation has and one to a
    // node it lacks, so each should end up with exactly one.
    auto sc = make_soundcard([](odj_soundcard_dto_t &dto) {
        wire(dto, ODJ_SOUNDCARD_NODE_NAME_DECK_1_EDGE, ODJ_SOUNDCARD_NODE_NAME_DECK_1_PREFADE);
        wire(dto, ODJ_SOUNDCARD_NODE_NAME_DECK_1_PREFADE, ODJ_SOUNDCARD_NODE_NAME_DECK_1_POSTFADE);
        wire(dto, ODJ_SOUNDCARD_NODE_NAME_DECK_1_PREFADE, ODJ_SOUNDCARD_NODE_NAME_DECK_1_CUE);
        wire(dto, ODJ_SOUNDCARD_NODE_NAME_DECK_1_POSTFADE, ODJ_SOUNDCARD_NODE_NAME_XFADE_A);
        wire(dto, ODJ_SOUNDCARD_NODE_NAME_DECK_1_POSTFADE, ODJ_SOUNDCARD_NODE_NAME_MAIN_BUS);
    });
    ASSERT_TRUE(sc);
    int built = 0;
    for (odj_soundcard_node_t *n = sc->nodes; n; n = n->next) {
        ++built;
        // The total alone could hide an absent node standing in for a real one, so each built node
        // is checked as well.
        EXPECT_TRUE(odj_soundcard_node_name_is_present(n->name)) << odj_soundcard_node_display_name(n->name);
    }
    EXPECT_EQ(built, 39) << "every name but UNKNOWN";
    // These seven are what separates the 39 nodes here from the current generation's 46.
    for (int absent :
         {ODJ_SOUNDCARD_NODE_NAME_USB_OUT_1, ODJ_SOUNDCARD_NODE_NAME_USB_IN_1, ODJ_SOUNDCARD_NODE_NAME_DECK_1_CUE,
          ODJ_SOUNDCARD_NODE_NAME_DECK_2_CUE, ODJ_SOUNDCARD_NODE_NAME_DECK_EXT_CUE, ODJ_SOUNDCARD_NODE_NAME_XFADE_A,
          ODJ_SOUNDCARD_NODE_NAME_XFADE_B})
        EXPECT_EQ(node(sc, absent), nullptr) << odj_soundcard_node_display_name(absent);

    const odj_soundcard_node_t *prefade = node(sc, ODJ_SOUNDCARD_NODE_NAME_DECK_1_PREFADE);
    ASSERT_EQ(prefade->output_link_count, 1) << "no link to the cue tap";
    // A link's destination is a node name, not a stored number, so it compares with the same
    // constant under any generation.
    EXPECT_EQ(prefade->output_links[0].dest_node, ODJ_SOUNDCARD_NODE_NAME_DECK_1_POSTFADE);
    const odj_soundcard_node_t *bus = node(sc, ODJ_SOUNDCARD_NODE_NAME_DECK_1_POSTFADE);
    ASSERT_EQ(bus->output_link_count, 1) << "no link to a crossfader side";
    EXPECT_EQ(bus->output_links[0].dest_node, ODJ_SOUNDCARD_NODE_NAME_MAIN_BUS);
    odj_soundcard_mix_block(sc.get(), nullptr, nullptr);
    // No deck is linked in this test, yet the main bus, at the end of Deck 1's wired path, must
    // still be marked as mixed.
    EXPECT_TRUE(node(sc, ODJ_SOUNDCARD_NODE_NAME_MAIN_BUS)->mix_complete);
}

}  // namespace
}  // namespace soundcard_numbering_test

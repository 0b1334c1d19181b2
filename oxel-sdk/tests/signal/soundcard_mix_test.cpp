// The mix cycle: each node once per block, pulled through the channel maps, with gain ramps, pans,
// mutes, line levels and meters, on hand-wired presets.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include "oxeldj/signal/pipeline/node/analysis/odj_meter_node.h"
#include "oxeldj/signal/soundcard/odj_soundcard_db.h"
#include "oxeldj/system/odj_generation.h"
#include "signal/soundcard_test_support.h"

namespace {

using odj_test::kMixFrames;
using odj_test::make_soundcard;
using odj_test::node;
using odj_test::samples;
using odj_test::soundcard_ptr;
using odj_test::wire;

using odj_test::names::kAux1;
using odj_test::names::kAux2;
using odj_test::names::kCue;
using odj_test::names::kEdge1;
using odj_test::names::kExtInput;
using odj_test::names::kIn1;
using odj_test::names::kIn2;
using odj_test::names::kMain;
using odj_test::names::kOut1;
using odj_test::names::kOut2;
using odj_test::names::kRecord;
using odj_test::names::kUsbIn1;
using odj_test::names::kUsbIn2;

void stereo(odj_soundcard_dto_t &dto, std::initializer_list<int> names) {
    for (int n : names) odj_soundcard_dto_set_stereo_for_node_name(&dto, n, 1);
}

odj_soundcard_dsp_dto_t *chain(const soundcard_ptr &sc, int name) { return node(sc, name)->dsp_dto; }

// One block, with `inputs` writing the input ports' buffers after they are cleared.
void mix(const soundcard_ptr &sc, const std::function<void(odj_soundcard_t *)> &inputs = {}) {
    odj_soundcard_mix_block(
        sc.get(),
        [](odj_soundcard_t *s, void *f) {
            auto &fill = *static_cast<const std::function<void(odj_soundcard_t *)> *>(f);
            if (fill) fill(s);
        },
        const_cast<std::function<void(odj_soundcard_t *)> *>(&inputs));
}

// Writes a pair's buffer: left slot, right slot.
void pair_input(odj_soundcard_t *sc, int left_port, float left, float right) {
    float *s = odj_pipeline_node_get_data(odj_soundcard_get_node_for_name(sc, left_port)->data_pipe);
    for (int f = 0; f < kMixFrames; ++f) {
        s[2 * f] = left;
        s[2 * f + 1] = right;
    }
}

// Frame f, channel c of an interleaved stereo node (or a pair's buffer).
float at(odj_soundcard_node_t *n, int frame, int channel) { return samples(n)[2 * frame + channel]; }

odj_meter_node_state_t *meter(const soundcard_ptr &sc, int name) {
    return odj_meter_node_state(node(sc, name)->meter_pipe);
}

// ---- Pulling --------------------------------------------------------------------------------------------

// Deck 1's edge into Main, and Main -> Aux 1 -> Aux 2 -> Main: a loop a stored preset may hold.
auto with_cyclic_preset() {
    return odj_test::with_deck(make_soundcard([](odj_soundcard_dto_t &dto) {
                                   stereo(dto, {kMain, kAux1, kAux2});
                                   wire(dto, kEdge1, kMain);
                                   wire(dto, kMain, kAux1);
                                   wire(dto, kAux1, kAux2);
                                   wire(dto, kAux2, kMain);
                               }),
                               0.25f);
}

TEST(SoundcardMix, ANodeFedByTwoPathsIsMixedOncePerBlock) {
    // Deck 1's edge feeds Main and Cue, which both feed Aux 1: a diamond.
    auto [sc, deck] = odj_test::with_deck(make_soundcard([](odj_soundcard_dto_t &dto) {
                                              stereo(dto, {kMain, kCue, kAux1});
                                              wire(dto, kEdge1, kMain);
                                              wire(dto, kEdge1, kCue);
                                              wire(dto, kMain, kAux1);
                                              wire(dto, kCue, kAux1);
                                          }),
                                          0.25f);
    for (int block = 1; block <= 2; ++block) {
        mix(sc);
        EXPECT_EQ(deck->pulls, block);
        for (int f : {0, 511})
            for (int c : {0, 1}) EXPECT_FLOAT_EQ(at(node(sc, kAux1), f, c), 0.5f);
        EXPECT_FLOAT_EQ(at(node(sc, kMain), 7, 1), 0.25f);
    }
}

TEST(SoundcardMix, ACyclicStoredPresetStillMixesEachNodeOnce) {
    auto [sc, deck] = with_cyclic_preset();
    mix(sc);
    EXPECT_EQ(deck->pulls, 1);
    for (odj_soundcard_node_t *n = sc->nodes->next; n; n = n->next) EXPECT_TRUE(n->mix_complete) << n->name;
    // Main pulls Aux 2 before its deck; when the loop comes back round, Main is still in progress
    // and Aux 1 takes its block as it stands (silent), so Main ends with the deck alone.
    EXPECT_FLOAT_EQ(at(node(sc, kMain), 3, 0), 0.25f);
    EXPECT_EQ(at(node(sc, kAux2), 3, 0), 0.0f);
}

// ---- Block to block ---------------------------------------------------------------------------------------

// Every block starts from silence: a node further up a loop is read as it stands in this block,
// never as it ended the last one.
TEST(SoundcardMix, ACyclicPresetMixesEveryBlockAsItsFirst) {
    auto [sc, deck] = with_cyclic_preset();
    for (int block = 1; block <= 3; ++block) {
        SCOPED_TRACE(block);
        mix(sc);
        EXPECT_FLOAT_EQ(at(node(sc, kMain), 3, 0), 0.25f);
        EXPECT_EQ(at(node(sc, kAux1), 3, 0), 0.0f);
        EXPECT_EQ(at(node(sc, kAux2), 3, 0), 0.0f);
    }
}

// What a node held in the last block never reaches the next: not once its input is gone, and not
// past the end of a shorter block.
TEST(SoundcardMix, WhatANodeHeldInTheLastBlockNeverReachesTheNext) {
    struct Case {
        const char *change;
        bool unlink;
        bool shorter;
        int silent_from;  // the first frame of Main that is silent in the second block
    };
    const Case cases[] = {
        {"its input unlinked", true, false, 0},
        {"a 400-frame block", false, true, 400},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.change);
        auto [sc, deck] = odj_test::with_deck(make_soundcard([](odj_soundcard_dto_t &dto) {
                                                  stereo(dto, {kMain});
                                                  wire(dto, kEdge1, kMain);
                                                  wire(dto, kMain, kAux1);
                                              }),
                                              0.25f);
        mix(sc);
        ASSERT_FLOAT_EQ(at(node(sc, kMain), 511, 1), 0.25f);
        ASSERT_FLOAT_EQ(samples(node(sc, kAux1))[511], 0.25f);
        if (c.unlink) odj_soundcard_unlink_source_node_from_dest_node(sc.get(), node(sc, kEdge1), node(sc, kMain));
        if (c.shorter) odj_set_sdk_generation(ODJ_SDK_GEN_EARLIER);
        mix(sc);
        odj_set_sdk_generation(ODJ_SDK_GEN_CURRENT);
        for (int f = 0; f < kMixFrames; ++f) {
            const float expected = f < c.silent_from ? 0.25f : 0.0f;
            ASSERT_EQ(at(node(sc, kMain), f, 0), expected) << f;
            ASSERT_EQ(at(node(sc, kMain), f, 1), expected) << f;
            ASSERT_EQ(samples(node(sc, kAux1))[f], expected) << f;
        }
    }
}

// A silent block leaves its silence for the next silent one to keep: whatever writes the node in
// between, or a second channel it gains, is cleared again when it falls silent.
TEST(SoundcardMix, ANodeWrittenBetweenTwoSilentBlocksIsClearedAgain) {
    struct Case {
        const char *between;
        int source;       // linked into Main for the middle block, or kNone
        bool mono_first;  // Main is mono in the first block, stereo after
    };
    constexpr int kNone = ODJ_SOUNDCARD_NODE_NAME_NONE;
    const Case cases[] = {
        {"a link that writes it whole", kEdge1, false},
        {"a panned link", kAux1, false},
        {"a second channel", kNone, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.between);
        auto [sc, deck] = odj_test::with_deck(make_soundcard([](odj_soundcard_dto_t &dto) {
                                                  stereo(dto, {kMain});
                                                  wire(dto, kEdge1, kMain);
                                                  wire(dto, kEdge1, kAux1);
                                              }),
                                              0.25f);
        odj_soundcard_node_t *main = node(sc, kMain);
        mix(sc);  // Main holds the deck in both channels
        ASSERT_FLOAT_EQ(at(main, 511, 1), 0.25f);
        odj_soundcard_unlink_source_node_from_dest_node(sc.get(), node(sc, kEdge1), main);
        if (c.mono_first) main->stereo = 0;
        mix(sc);  // silent
        if (c.source != kNone) {
            ASSERT_EQ(odj_soundcard_link_source_node_to_dest_node(sc.get(), node(sc, c.source), main), ODJ_ERROR_OKAY);
        }
        main->stereo = 1;
        mix(sc);
        if (c.source != kNone) {
            ASSERT_GT(at(main, 511, 0), 0.0f);
            odj_soundcard_unlink_source_node_from_dest_node(sc.get(), node(sc, c.source), main);
        }
        mix(sc);  // silent again
        for (int i = 0; i < 2 * kMixFrames; ++i) ASSERT_EQ(samples(main)[i], 0.0f) << i;
    }
}

// Deck 1 at full level straight into a stereo Main Bus, whose gain moves from `from` to `to`.
odj_test::DeckMixer main_bus_from_a_deck(float from, float to) {
    auto rig = odj_test::with_deck(make_soundcard([](odj_soundcard_dto_t &dto) {
                                       stereo(dto, {kMain});
                                       wire(dto, kEdge1, kMain);
                                   }),
                                   1.0f);
    chain(rig.sc, kMain)->gain_n1 = from;
    chain(rig.sc, kMain)->gain = to;
    return rig;
}

TEST(SoundcardMix, AGainChangeRampsOverTheNextBlock) {
    auto [sc, deck] = main_bus_from_a_deck(0.0f, 1.0f);
    mix(sc);
    for (int f : {0, 1, 256, 511})
        for (int c : {0, 1}) EXPECT_NEAR(at(node(sc, kMain), f, c), f / 512.0, 1e-6) << f;
    EXPECT_EQ(float(chain(sc, kMain)->gain_n1), 1.0f);
    mix(sc);
    for (int f : {0, 511}) EXPECT_FLOAT_EQ(at(node(sc, kMain), f, 0), 1.0f);
}

// A node nothing writes carries silence without its samples being read or scaled; it still ends
// its gain ramp, and what it feeds first mixes the other inputs as if it had added its zeros.
TEST(SoundcardMix, ASilentNodeEndsItsGainRampAndAddsNothing) {
    auto [sc, deck] = odj_test::with_deck(make_soundcard([](odj_soundcard_dto_t &dto) {
                                              stereo(dto, {kMain, kAux1});
                                              wire(dto, kAux1, kMain);
                                              wire(dto, kEdge1, kMain);
                                          }),
                                          0.25f);
    chain(sc, kAux1)->gain_n1 = 1.0f;
    chain(sc, kAux1)->gain = 0.5f;
    meter(sc, kAux1)->instant_val_0 = 0.5f;
    for (int block = 1; block <= 2; ++block) {
        mix(sc);
        EXPECT_EQ(float(chain(sc, kAux1)->gain_n1), 0.5f);
        for (int f = 0; f < kMixFrames; ++f)
            for (int c : {0, 1}) {
                ASSERT_EQ(at(node(sc, kAux1), f, c), 0.0f) << f;
                ASSERT_EQ(at(node(sc, kMain), f, c), 0.25f) << f;
            }
        EXPECT_EQ(meter(sc, kAux1)->instant_val_0, 0.0f);
    }
}

// The earlier generation mixes 400-frame blocks and applies a gain as it stands, keeping no
// previous one.
TEST(SoundcardMix, EarlierGenerationMixesShorterBlocksWithoutAGainRamp) {
    odj_set_sdk_generation(ODJ_SDK_GEN_EARLIER);
    auto [sc, deck] = main_bus_from_a_deck(0.0f, 0.5f);
    mix(sc);
    odj_set_sdk_generation(ODJ_SDK_GEN_CURRENT);
    for (int f : {0, 1, 256, 399})
        for (int c : {0, 1}) EXPECT_FLOAT_EQ(at(node(sc, kMain), f, c), 0.5f) << f;
    for (int f : {400, 511}) EXPECT_EQ(at(node(sc, kMain), f, 0), 0.0f) << f;
    EXPECT_EQ(float(chain(sc, kMain)->gain_n1), 0.0f);
}

TEST(SoundcardMix, AMonoSourceIsPannedIntoAStereoNode) {
    struct Case {
        float pan, left, right;
    };
    const Case cases[] = {{-1.0f, 0.8f, 0.0f}, {0.0f, 0.4f, 0.4f}, {0.5f, 0.2f, 0.6f}, {1.0f, 0.0f, 0.8f}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.pan);
        // A mono aux bus carries the deck's left channel into the stereo main bus.
        auto [sc, deck] = odj_test::with_deck(make_soundcard([](odj_soundcard_dto_t &dto) {
                                                  stereo(dto, {kMain});
                                                  wire(dto, kEdge1, kAux1);
                                                  wire(dto, kAux1, kMain);
                                              }),
                                              0.8f);
        chain(sc, kAux1)->pan = c.pan;
        mix(sc);
        EXPECT_FLOAT_EQ(at(node(sc, kMain), 100, 0), c.left);
        EXPECT_FLOAT_EQ(at(node(sc, kMain), 100, 1), c.right);
    }
}

TEST(SoundcardMix, AClockNodeHasNoChainAndPansToTheCentre) {
    auto [sc, clock] = odj_test::with_deck(make_soundcard([](odj_soundcard_dto_t &dto) {
                                               stereo(dto, {kMain});
                                               wire(dto, ODJ_SOUNDCARD_NODE_NAME_XPORT_1, kMain);
                                           }),
                                           1.0f, ODJ_DECK_STATION_XPORT);
    mix(sc);
    EXPECT_EQ(clock->pulls, 1);
    EXPECT_FLOAT_EQ(at(node(sc, kMain), 0, 0), 0.5f);
    EXPECT_FLOAT_EQ(at(node(sc, kMain), 0, 1), 0.5f);
}

// ---- Channel maps ----------------------------------------------------------------------------------------

TEST(SoundcardMix, ChannelMapsFollowTheRules) {
    soundcard_ptr sc = make_soundcard();
    struct Side {
        int name;
        int stereo;
    };
    struct Case {
        Side dest, source;
        odj_soundcard_accumulate_map_t map;  // counts, strides, offsets; the sizes stay 0
    };
    auto m = [](int sc_, int ss, int so, int dc, int ds, int dof, bool pan) {
        return odj_soundcard_accumulate_map_t{sc_, ss, so, 0, 0, dc, ds, dof, 0, pan};
    };
    const Case cases[] = {
        // Into an analog output: its own slot of the pair's buffer.
        {{kOut1, 1}, {kMain, 1}, m(2, 2, 0, 2, 2, 0, false)},
        {{kOut1, 0}, {kMain, 1}, m(1, 2, 0, 1, 2, 0, false)},
        {{kOut2, 0}, {kMain, 1}, m(1, 2, 0, 1, 2, 1, false)},
        {{kOut2, 0}, {kAux1, 0}, m(1, 1, 0, 1, 2, 1, false)},
        {{kOut1, 1}, {kAux1, 0}, m(1, 1, 0, 1, 2, 0, false)},
        // A mono input port keeps its slot on the way to an output too.
        {{kOut1, 0}, {kIn2, 0}, m(1, 2, 1, 1, 2, 0, false)},
        // From an input port.
        {{kMain, 1}, {kIn1, 1}, m(2, 2, 0, 2, 2, 0, false)},
        {{kAux1, 0}, {kIn1, 1}, m(2, 2, 0, 1, 1, 0, false)},
        {{kMain, 1}, {kIn2, 0}, m(1, 2, 1, 2, 2, 0, true)},
        {{kAux1, 0}, {kIn2, 0}, m(1, 2, 1, 1, 1, 0, false)},
        {{kMain, 1}, {kUsbIn2, 0}, m(1, 2, 1, 2, 2, 0, true)},
        // Between other nodes.
        {{kMain, 1}, {kEdge1, 1}, m(2, 2, 0, 2, 2, 0, false)},
        {{kMain, 1}, {kAux1, 0}, m(1, 1, 0, 2, 2, 0, true)},
        {{kAux1, 0}, {kMain, 1}, m(1, 2, 0, 1, 1, 0, false)},
        {{kAux1, 0}, {kAux2, 0}, m(1, 1, 0, 1, 1, 0, false)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.source.name << " -> " << c.dest.name);
        node(sc, c.dest.name)->stereo = c.dest.stereo;
        node(sc, c.source.name)->stereo = c.source.stereo;
        const odj_soundcard_accumulate_map_t got =
            odj_soundcard_get_accumulate_map(node(sc, c.dest.name), node(sc, c.source.name));
        EXPECT_EQ(got.source_channel_count, c.map.source_channel_count);
        EXPECT_EQ(got.source_channel_stride, c.map.source_channel_stride);
        EXPECT_EQ(got.source_channel_offset, c.map.source_channel_offset);
        EXPECT_EQ(got.dest_channel_count, c.map.dest_channel_count);
        EXPECT_EQ(got.dest_channel_stride, c.map.dest_channel_stride);
        EXPECT_EQ(got.dest_channel_offset, c.map.dest_channel_offset);
        EXPECT_EQ(got.accum_pan, c.map.accum_pan);
        EXPECT_EQ(got.source_data_size + got.source_pan + got.dest_data_size, 0);
    }
}

TEST(SoundcardMix, AnalogOutputsScaleToTheirLineLevel) {
    struct Case {
        int type;
        float level;
    };
    const Case cases[] = {
        {ODJ_SOUNDCARD_SIGNAL_MINUS_10_DBV, 0.149f},   {ODJ_SOUNDCARD_SIGNAL_CON_0_DBV, 0.471f},
        {ODJ_SOUNDCARD_SIGNAL_PRO_PLUS_4_DBU, 0.579f}, {ODJ_SOUNDCARD_SIGNAL_HEADPHONE_LOW, 0.30f},
        {ODJ_SOUNDCARD_SIGNAL_HEADPHONE_HI, 0.60f},    {ODJ_SOUNDCARD_SIGNAL_AUDIO_RAIL_TO_RAIL, 1.0f},
        {ODJ_SOUNDCARD_SIGNAL_CV_BIPOLAR, 0.149f},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.type);
        EXPECT_EQ(odj_soundcard_line_level_for_signal_type(c.type), c.level);
        // A full-scale block into a mono Analog Out 2 lands scaled in slot 1 of Out 1's buffer;
        // Out 1 (rail to rail, fed by a quiet bus) keeps its slot at 0.
        auto [sc, deck] = odj_test::with_deck(make_soundcard([&](odj_soundcard_dto_t &dto) {
                                                  stereo(dto, {kMain});
                                                  odj_soundcard_dto_set_sigtype_for_node_name(&dto, kOut2, c.type);
                                                  odj_soundcard_dto_set_sigtype_for_node_name(
                                                      &dto, kOut1, ODJ_SOUNDCARD_SIGNAL_AUDIO_RAIL_TO_RAIL);
                                                  wire(dto, kEdge1, kMain);
                                                  wire(dto, kMain, kOut2);
                                                  wire(dto, kCue, kOut1);
                                              }),
                                              1.0f);
        mix(sc);
        EXPECT_FLOAT_EQ(at(node(sc, kOut1), 9, 1), c.level);
        EXPECT_FLOAT_EQ(at(node(sc, kOut1), 9, 0), 0.0f);
        // Each output meters its own slot.
        EXPECT_NEAR(odj_meter_node_state(node(sc, kOut2)->meter_pipe)->instant_val_0, 0.96f * c.level, 1e-5);
        EXPECT_EQ(odj_meter_node_state(node(sc, kOut1)->meter_pipe)->instant_val_0, 0.0f);
    }
}

// ---- Input ports ------------------------------------------------------------------------------------------

// A node fed by one link keeps its steady gain and its line level, applied after the link's own
// factor (an input's trim) as one pass after another would: to the bit, block after block.
TEST(SoundcardMix, ASingleInputTakesTheGainAndLineLevelAfterTheLinkToTheBit) {
    constexpr float kDeck = 0.3f, kLeft = 0.7f, kRight = 0.61f, kTrim = 0.3f, kGain = 0.8f, kLevel = 0.60f;
    struct Case {
        const char *what;
        bool from_input;  // Analog In 1 (trimmed) instead of the deck
        bool to_output;   // the main bus goes on into Analog Out 1 at headphone level
    };
    const Case cases[] = {{"deck into the main bus", false, false},
                          {"trimmed input into the main bus", true, false},
                          {"and on into an analog output", false, true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        auto [sc, deck] = odj_test::with_deck(make_soundcard([&](odj_soundcard_dto_t &dto) {
                                                  stereo(dto, {kMain, kIn1, kOut1, kOut2});
                                                  wire(dto, c.from_input ? kIn1 : kEdge1, kMain);
                                                  odj_soundcard_dto_set_sigtype_for_node_name(
                                                      &dto, kOut1, ODJ_SOUNDCARD_SIGNAL_HEADPHONE_HI);
                                                  if (c.to_output) wire(dto, kMain, kOut1);
                                              }),
                                              kDeck);
        chain(sc, kIn1)->gain = kTrim;
        chain(sc, kMain)->gain = chain(sc, kMain)->gain_n1 = kGain;
        const float left = c.from_input ? kTrim * kLeft * kGain : kDeck * kGain;
        const float right = c.from_input ? kTrim * kRight * kGain : kDeck * kGain;
        for (int block = 1; block <= 2; ++block) {
            mix(sc, [](odj_soundcard_t *s) { pair_input(s, kIn1, kLeft, kRight); });
            EXPECT_EQ(float(chain(sc, kMain)->gain_n1), kGain);
            for (int f : {0, 255, 511}) {
                ASSERT_EQ(at(node(sc, kMain), f, 0), left) << f;
                ASSERT_EQ(at(node(sc, kMain), f, 1), right) << f;
                ASSERT_EQ(at(node(sc, kOut1), f, 0), c.to_output ? left * kLevel : 0.0f) << f;
                ASSERT_EQ(at(node(sc, kOut1), f, 1), c.to_output ? right * kLevel : 0.0f) << f;
            }
        }
    }
}

// A node's meter shows its block as it leaves the node: after its gain (steady or ramping) and its
// mute, over everything its inputs added.
TEST(SoundcardMix, AMeterShowsTheBlockAsItLeavesTheNode) {
    constexpr float kDeck = 0.25f;
    struct Case {
        const char *what;
        float gain_from, gain;
        bool muted;
        bool second_input;  // Analog In 1 adds 0.5 on both channels
        double level;       // the block's mean absolute value
    };
    const Case cases[] = {
        {"at unity", 1.0f, 1.0f, false, false, kDeck},
        {"at a steady gain", 0.5f, 0.5f, false, false, kDeck * 0.5},
        {"while the gain ramps", 0.0f, 1.0f, false, false, kDeck * (511.0 / 2.0 / 512.0)},
        {"muted", 1.0f, 1.0f, true, false, 0.0},
        {"with a second input", 1.0f, 1.0f, false, true, kDeck + 0.5},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        auto [sc, deck] = odj_test::with_deck(make_soundcard([&](odj_soundcard_dto_t &dto) {
                                                  stereo(dto, {kMain, kIn1});
                                                  wire(dto, kEdge1, kMain);
                                                  if (c.second_input) wire(dto, kIn1, kMain);
                                              }),
                                              kDeck);
        chain(sc, kMain)->gain_n1 = c.gain_from;
        chain(sc, kMain)->gain = c.gain;
        chain(sc, kMain)->mute = c.muted;
        mix(sc, [](odj_soundcard_t *s) { pair_input(s, kIn1, 0.5f, 0.5f); });
        EXPECT_NEAR(meter(sc, kMain)->instant_val_0, 0.96 * c.level, 1e-6);
        EXPECT_NEAR(meter(sc, kMain)->instant_val_1, 0.96 * c.level, 1e-6);
    }
}

TEST(SoundcardMix, AMonoInputPortDeliversItsSlotWithItsTrimOnce) {
    soundcard_ptr sc = make_soundcard([](odj_soundcard_dto_t &dto) {
        wire(dto, kIn2, kAux1);
        wire(dto, kIn1, kAux2);
    });
    chain(sc, kIn2)->gain = 2.0f;
    chain(sc, kIn2)->gain_n1 = 0.0f;  // an input's trim does not ramp
    mix(sc, [](odj_soundcard_t *s) { pair_input(s, kIn1, 0.75f, 0.25f); });
    EXPECT_FLOAT_EQ(samples(node(sc, kAux1))[200], 0.5f);
    EXPECT_FLOAT_EQ(samples(node(sc, kAux2))[200], 0.75f);
    // The input's own meter shows its slot after the trim.
    EXPECT_FLOAT_EQ(meter(sc, kIn2)->instant_val_0, 0.96f * 0.5f);
    EXPECT_EQ(meter(sc, kIn2)->instant_val_1, 0.0f);
}

TEST(SoundcardMix, AStereoUsbInputIsAddedOnceWithItsTrimOnce) {
    // As the factory wiring does: both halves of the USB input feed the external deck's input.
    soundcard_ptr sc = make_soundcard([](odj_soundcard_dto_t &dto) {
        stereo(dto, {kUsbIn1, kUsbIn2});
        wire(dto, kUsbIn1, kExtInput);
        wire(dto, kUsbIn2, kExtInput);
    });
    chain(sc, kUsbIn1)->gain = chain(sc, kUsbIn2)->gain = 0.5f;
    chain(sc, kUsbIn1)->gain_n1 = chain(sc, kUsbIn2)->gain_n1 = 0.5f;
    mix(sc, [](odj_soundcard_t *s) { pair_input(s, kUsbIn1, 0.4f, 0.2f); });
    EXPECT_FLOAT_EQ(at(node(sc, kExtInput), 50, 0), 0.2f);
    EXPECT_FLOAT_EQ(at(node(sc, kExtInput), 50, 1), 0.1f);
}

TEST(SoundcardMix, ASplitInputsMuteAndStagesTouchOnlyItsSlot) {
    soundcard_ptr sc = make_soundcard([](odj_soundcard_dto_t &dto) {
        wire(dto, kIn1, kAux1);
        wire(dto, kIn2, kAux2);
        odj_soundcard_dto_set_mute_for_node_name(&dto, kIn2, 1);
    });
    // A stage on Analog In 1 that doubles its mono block.
    odj_soundcard_dsp_dto_t *dsp = chain(sc, kIn1);
    dsp->has_stages = true;
    dsp->stages[3].fn = [](odj_soundcard_dsp_stage_dto_t *, float *buffer, int channels) {
        ASSERT_EQ(channels, 1);
        for (int f = 0; f < kMixFrames; ++f) buffer[f] *= 2.0f;
    };
    mix(sc, [](odj_soundcard_t *s) { pair_input(s, kIn1, 0.3f, 0.7f); });
    EXPECT_FLOAT_EQ(samples(node(sc, kAux1))[0], 0.6f);
    EXPECT_FLOAT_EQ(samples(node(sc, kAux1))[511], 0.6f);
    EXPECT_EQ(samples(node(sc, kAux2))[0], 0.0f);
    EXPECT_EQ(samples(node(sc, kAux2))[511], 0.0f);

    // The chain's own mute (the cue button's) silences as well.
    node(sc, kIn2)->mute = 0;
    dsp->has_stages = false;
    dsp->mute = true;
    mix(sc, [](odj_soundcard_t *s) { pair_input(s, kIn1, 0.3f, 0.7f); });
    EXPECT_EQ(samples(node(sc, kAux1))[100], 0.0f);
    EXPECT_FLOAT_EQ(samples(node(sc, kAux2))[100], 0.7f);
}

// ---- Meters -----------------------------------------------------------------------------------------------

TEST(SoundcardMix, ALoudRecordingBusRaisesItsOverloadAndCallsTheClipHookOnce) {
    static int clips = 0;
    clips = 0;
    odj_soundcard_set_record_clip_hook([] { ++clips; });
    auto [sc, deck] = odj_test::with_deck(make_soundcard([](odj_soundcard_dto_t &dto) {
                                              stereo(dto, {kRecord});
                                              wire(dto, kEdge1, kRecord);
                                          }),
                                          0.95f);
    mix(sc);
    EXPECT_EQ(clips, 1);
    EXPECT_EQ(meter(sc, kRecord)->has_ol_0_0, 1);
    EXPECT_EQ(meter(sc, kRecord)->timer_ol_0_0, 99);
    EXPECT_EQ(meter(sc, kRecord)->has_ol_0_1, 1);

    deck->level = 0.0f;
    mix(sc);
    EXPECT_EQ(clips, 1);
    EXPECT_EQ(meter(sc, kRecord)->has_ol_0_0, 0);
    EXPECT_EQ(meter(sc, kRecord)->has_ol_0_1, 0);
    odj_soundcard_set_record_clip_hook(nullptr);
}

TEST(SoundcardMix, AnOutputWithoutInputsIsNotMeteredAndANodeWithoutInputsResetsItsMeter) {
    soundcard_ptr sc = make_soundcard();
    meter(sc, kAux1)->instant_val_0 = 0.5f;
    meter(sc, kOut1)->instant_val_0 = 0.5f;
    mix(sc);
    EXPECT_EQ(meter(sc, kAux1)->instant_val_0, 0.0f);
    // Reset, and then not metered: its add_frame would have let the level decay instead.
    EXPECT_EQ(meter(sc, kOut1)->instant_val_0, 0.0f);
}

// ---- The factory presets -------------------------------------------------------------------------------

TEST(SoundcardFactoryMix, HeadphoneDjCarriesDeckOneToEveryOutput) {
    odj_soundcard_dto_ptr preset = odj_soundcard_make_factory_dto(ODJ_SOUNDCARD_FACTORY_HEADPHONE_DJ);
    ASSERT_TRUE(preset);
    auto [sc, deck] = odj_test::with_deck(odj_test::make_soundcard_from(*preset), 0.5f);
    // Fader 1 at the top, the crossfader on side A.
    for (const odj_control_event_t &e :
         {odj_test::event(ODJ_DECK_1_CONTROL_FADE, 0), odj_test::event(ODJ_DECK_CONTROL_XFADE, 0)})
        odj_soundcard_handle_deck_event(sc.get(), &e);
    mix(sc);
    mix(sc);  // the EQ's three frames of delay are filled

    struct Case {
        int name;
        float level;  // each channel
    };
    const Case cases[] = {
        {kOut1, 0.5f * 0.579f},                                // main at +4 dBu
        {ODJ_SOUNDCARD_NODE_NAME_ANALOG_OUT_2, 1.0f * 0.60f},  // main and cue at headphone level
        {kRecord, 0.5f},
        {ODJ_SOUNDCARD_NODE_NAME_USB_OUT_0, 0.5f},  // the USB pair's buffer
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        for (int f : {0, 300, 511})
            for (int ch : {0, 1}) EXPECT_NEAR(at(node(sc, c.name), f, ch), c.level, 1e-5) << f << "/" << ch;
    }
    EXPECT_EQ(deck->pulls, 2);
}

TEST(SoundcardFactoryMix, DawlessSendsTheClockToAnalogOutTwoAtLineLevel) {
    odj_soundcard_dto_ptr preset = odj_soundcard_make_factory_dto(ODJ_SOUNDCARD_FACTORY_DAWLESS_2X_STEREO);
    ASSERT_TRUE(preset);
    // A clock pulse held high.
    auto [sc, clock] = odj_test::with_deck(odj_test::make_soundcard_from(*preset), 1.0f, ODJ_DECK_STATION_XPORT);
    mix(sc);
    for (int f : {0, 511}) {
        EXPECT_FLOAT_EQ(at(node(sc, kOut1), f, 1), 0.149f);
        EXPECT_NEAR(at(node(sc, kOut1), f, 0), 0.0f, 1e-9);  // Analog Out 1 carries deck 2, silent here
    }
}

}  // namespace
